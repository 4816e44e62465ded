// InputInjector: queues the events a player would cause.
#include "engine/input/input_state.h"
#include "engine/input/ui_hook.h"
#include "platform/system.h"

#include <algorithm>
#include <map>
#include <string>

namespace bw {

namespace input {
namespace {
// Turns calls such as a key press or a click on a UI element into events queued on the shared
// input state. Each event carries the number of frames it waits, which lets one call spread a
// press and its release over several frames. Names are resolved to indices first; an unknown one
// is logged and queues nothing. UI calls ask the installed locator for a point and act there as a
// finger, and Pressed() remembers fingers held down between PressUi and ReleaseUi.
UiLocator& Locator() {
    static UiLocator l;
    return l;
}
// Fingers PressUi put down, by element path.
std::map<std::string, int, std::less<>>& Pressed() {
    // The transparent comparator lets a string_view path be looked up without building a string.
    static std::map<std::string, int, std::less<>> p;
    return p;
}
}  // namespace
void SetUiLocator(UiLocator locator) { Locator() = std::move(locator); }
}  // namespace input

namespace {

using input::Event;
using input::EventKind;

// With ahead 0 the event goes into the nearest queued frame, with 1 into the frame after it, and
// so on.
void Queue(EventKind kind, int id = 0, Vector2 v = {}, float value = 0, size_t ahead = 0) {
    input::Get().Queue(Event{kind, id, v, value}, ahead);
}

int KeyOrReport(std::string_view name) {
    int k = input::KeyIndex(name);
    if (k < 0) Log::Error("InputInjector: unknown key name \"" + std::string(name) + "\"");
    return k;
}

int AxisOrReport(std::string_view name) {
    int a = input::AxisIndex(name);
    if (a < 0) Log::Error("InputInjector: unknown axis name \"" + std::string(name) + "\"");
    return a;
}

bool LocateUi(const char* verb, std::string_view path, Vector2& point) {
    auto& locate = input::Locator();
    // This text is logged when no locator is installed; an installed one receives the string and
    // can put its own reason there.
    std::string problem = "no UI system is installed";
    if (locate && locate(path, point, problem)) return true;
    Log::Warning(std::string("InputInjector: cannot ") + verb + " \"" + std::string(path) + "\": " + problem);
    return false;
}

}  // namespace

namespace InputInjector {

void TouchBegin(int fingerId, Vector2 p) { Queue(EventKind::TouchBegin, fingerId, p); }
void TouchMove(int fingerId, Vector2 p) { Queue(EventKind::TouchMove, fingerId, p); }
void TouchEnd(int fingerId) { Queue(EventKind::TouchEnd, fingerId); }
void TouchCancel(int fingerId) { Queue(EventKind::TouchCancel, fingerId); }
int FreeFingerId() { return input::Get().FreeFingerId(); }

void KeyDown(std::string_view name) {
    if (int k = KeyOrReport(name); k >= 0) Queue(EventKind::KeyDown, k);
}
void KeyUp(std::string_view name) {
    if (int k = KeyOrReport(name); k >= 0) Queue(EventKind::KeyUp, k);
}
void KeyPress(std::string_view name) {
    int k = KeyOrReport(name);
    if (k < 0) return;
    Queue(EventKind::KeyDown, k);
    // Released one frame after the press, so the key is held in between instead of going down and
    // up within a single frame.
    Queue(EventKind::KeyUp, k, {}, 0, 1);
}

void ButtonDown(std::string_view button) {
    // Buttons and axes share one name table, so a button's id is its axis index.
    if (int a = AxisOrReport(button); a >= 0) Queue(EventKind::ButtonDown, a);
}
void ButtonUp(std::string_view button) {
    if (int a = AxisOrReport(button); a >= 0) Queue(EventKind::ButtonUp, a);
}
void SetAxis(std::string_view axis, float value) {
    if (int a = AxisOrReport(axis); a >= 0) Queue(EventKind::AxisValue, a, {}, value);
}

void MouseMove(Vector2 p) { Queue(EventKind::MouseMove, 0, p); }
void MouseButtonDown(int button) { Queue(EventKind::MouseDown, button); }
void MouseButtonUp(int button) { Queue(EventKind::MouseUp, button); }
void MouseScroll(Vector2 steps) { Queue(EventKind::MouseScroll, 0, steps); }
void MouseMotion(Vector2 counts) { Queue(EventKind::MouseMotion, 0, counts); }

void PadConnect() { Queue(EventKind::PadAdded); }
void PadDisconnect() { Queue(EventKind::PadRemoved); }
void PadButtonDown(PadButton b) { Queue(EventKind::PadDown, int(b)); }
void PadButtonUp(PadButton b) { Queue(EventKind::PadUp, int(b)); }
void PadAxisValue(PadAxis a, float value) {
    // Stored as SDL reports it: stick y grows downwards.
    bool y = a == PadAxis::LeftY || a == PadAxis::RightY;
    // Callers give up as positive. An up value of 0.5 is stored as -0.5, and GetPadAxis flips the
    // sign again on reading.
    Queue(EventKind::PadAxis, int(a), {}, y ? -value : value);
}

bool ClickUi(std::string_view path) {
    Vector2 p;
    if (!LocateUi("click", path, p)) return false;
    int id = FreeFingerId();
    Queue(EventKind::TouchBegin, id, p);
    Queue(EventKind::TouchEnd, id, {}, 0, 1);
    return true;
}

bool PressUi(std::string_view path) {
    auto& pressed = input::Pressed();
    // One finger per path: emplace would not store a second id, and ReleaseUi could then never
    // lift that finger.
    if (pressed.count(path)) {
        Log::Warning("InputInjector: \"" + std::string(path) + "\" is already pressed");
        return false;
    }
    Vector2 p;
    if (!LocateUi("press", path, p)) return false;
    int id = FreeFingerId();
    Queue(EventKind::TouchBegin, id, p);
    pressed.emplace(std::string(path), id);
    return true;
}

bool ReleaseUi(std::string_view path) {
    auto& pressed = input::Pressed();
    auto it = pressed.find(path);
    if (it == pressed.end()) {
        Log::Warning("InputInjector: \"" + std::string(path) + "\" is not pressed");
        return false;
    }
    // Uses the remembered finger id and does not locate the element again, so the release works
    // even if the element has moved or gone.
    Queue(EventKind::TouchEnd, it->second);
    pressed.erase(it);
    return true;
}

bool DragUi(std::string_view path, Vector2 delta, int frames) {
    Vector2 p;
    if (!LocateUi("drag", path, p)) return false;
    // Zero or negative counts become one, which also keeps the division below from dividing by
    // zero.
    frames = std::max(frames, 1);
    int id = FreeFingerId();
    Queue(EventKind::TouchBegin, id, p);
    // A delta of 100 over 4 frames goes down in frame 0, moves to 25, 50, 75 and 100 in frames 1
    // to 4, and lifts in frame 5. Each point is worked out from the start, so rounding errors do
    // not add up.
    for (int k = 1; k <= frames; ++k) Queue(EventKind::TouchMove, id, p + delta * (float(k) / float(frames)), 0, size_t(k));
    Queue(EventKind::TouchEnd, id, {}, 0, size_t(frames) + 1);
    return true;
}

int pendingFrames() {
    const auto& pending = input::Get().pending;
    // Empty frames at the end are not counted, but gaps before a later event are. Frames holding
    // 2, 0, 1 and 0 events give 3.
    int n = int(pending.size());
    while (n > 0 && pending[size_t(n) - 1].empty()) --n;
    return n;
}

void Clear() {
    // The record of pressed fingers goes with the queue. No TouchEnd is queued for fingers already
    // down.
    input::Get().pending.clear();
    input::Pressed().clear();
}

}  // namespace InputInjector

namespace input {
// Drops the finger record alone and leaves queued events in place, unlike Clear.
void ForgetPressedUi() { Pressed().clear(); }
}  // namespace input

}  // namespace bw
