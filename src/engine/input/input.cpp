// Reads of the per-frame input state (the Input namespace) and the shared screen size.
#include "engine/input/axes.h"
#include "engine/input/input_state.h"
#include "engine/input/sdl_input.h"
#include "platform/system.h"

#include <algorithm>

#include <cmath>
#include <set>
#include <string>

namespace bw {

namespace input {
// Answers questions about the current input from the shared state behind input::Get(). Names are
// resolved to an index into that state's arrays; an unknown name is reported once and then reads
// as released or zero. An axis combines its keys or mouse, the pad and an injected value, and the
// one furthest from zero wins. A few functions write instead: the mouse-as-touch switch, pointer
// capture, the axis reset and the screen size, which is kept here and not in the shared state.
float PadValue(const AxisDef& d);
int KeyDirection(const AxisDef& d);
}  // namespace input

namespace {
int g_screenWidth = 1280;
int g_screenHeight = 720;

// Names that are not keys or axes: each one is reported once per run.
void ReportUnknown(const char* what, std::string_view name) {
    // One set serves both keys and axes, so a name that is neither is reported just for the kind
    // asked about first.
    static std::set<std::string, std::less<>> reported;
    if (reported.count(name)) return;
    reported.emplace(name);
    Log::Error(std::string("Input: unknown ") + what + " name \"" + std::string(name) + "\"");
}

const input::Digital* KeyState(std::string_view name) {
    int k = input::KeyIndex(name);
    if (k < 0) {
        ReportUnknown("key", name);
        return nullptr;
    }
    return &input::Get().keys[size_t(k)];
}

int Axis(std::string_view name) {
    int a = input::AxisIndex(name);
    if (a < 0) ReportUnknown("axis", name);
    return a;
}

// Compares sizes but keeps the sign: 0.3 and -0.8 give -0.8. On a tie the first argument wins, so
// 0.5 and -0.5 give 0.5.
float LargestMagnitude(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

float MouseAxis(const input::AxisDef& d) {
    const auto& s = input::Get();
    switch (d.source) {
        // Movement is scaled, not clamped: a delta of 20 reads as 2.0, so mouse axes can go beyond
        // the -1 to 1 of a key direction.
        case input::AxisSource::MouseX: return s.mouseDelta.x * 0.1f;
        case input::AxisSource::MouseY: return s.mouseDelta.y * 0.1f;
        case input::AxisSource::Wheel: return s.scroll.y * 0.1f;
        default: return 0;
    }
}

const input::Digital* MouseButton(int b) {
    if (b < 0 || b >= input::kMouseButtons) return nullptr;
    return &input::Get().mouse[size_t(b)];
}

}  // namespace

namespace UiScreen {
int width() { return g_screenWidth; }
int height() { return g_screenHeight; }
void SetSize(int w, int h) {
    // Sizes below 1 become 1, so a caller dividing by the width or height does not meet zero.
    g_screenWidth = w > 0 ? w : 1;
    g_screenHeight = h > 0 ? h : 1;
}
}  // namespace UiScreen

namespace Input {

int touchCount() { return int(input::Get().touches.size()); }

Touch GetTouch(int index) {
    const auto& s = input::Get();
    Touch t;
    // An index out of range yields a default Touch, so a caller with an outdated count does not
    // read past the list.
    if (index < 0 || index >= int(s.touches.size())) return t;
    const auto& r = s.touches[size_t(index)];
    t.fingerId = r.fingerId;
    t.position = r.position;
    // Where the finger first went down, not an unfiltered current position.
    t.rawPosition = r.start;
    // A touch that has just begun has no earlier position to compare with, so its delta is set to
    // zero.
    t.deltaPosition = r.phase == TouchPhase::Began ? Vector2{} : r.position - r.previous;
    t.deltaTime = s.lastDeltaTime;
    t.phase = r.phase;
    return t;
}

bool touchSupported() { return true; }
bool simulateTouchWithMouse() { return input::Get().simulateTouchWithMouse; }
void SetSimulateTouchWithMouse(bool on) { input::Get().simulateTouchWithMouse = on; }

bool mousePresent() { return input::Get().mouseSeen; }
Vector2 mousePosition() { return input::Get().mousePosition; }
Vector2 mouseDelta() { return input::Get().mouseDelta; }
Vector2 mouseScrollDelta() { return input::Get().scroll; }
bool GetMouseButton(int b) { auto* d = MouseButton(b); return d && d->held; }
bool GetMouseButtonDown(int b) { auto* d = MouseButton(b); return d && input::DownThisFrame(*d); }
bool GetMouseButtonUp(int b) { auto* d = MouseButton(b); return d && input::UpThisFrame(*d); }

void SetPointerCaptured(bool on) {
    // Repeating the current setting does nothing, so the shared state and SDL are told only about
    // real changes.
    if (on == input::Get().pointerCaptured) return;
    input::SetPointerCaptured(on);
    CaptureSdlPointer(on);
}
bool pointerCaptured() { return input::Get().pointerCaptured; }

int padCount() { return input::Get().padsConnected; }
bool GetPadButton(PadButton b) { return input::Get().pad[size_t(b)].held; }
bool GetPadButtonDown(PadButton b) { return input::DownThisFrame(input::Get().pad[size_t(b)]); }
bool GetPadButtonUp(PadButton b) { return input::UpThisFrame(input::Get().pad[size_t(b)]); }
float GetPadAxis(PadAxis a) {
    float v = input::Get().padAxes[size_t(a)];
    switch (a) {
        case PadAxis::LeftTrigger:
        // Triggers go one way from 0 to 1 and skip the dead zone that the sticks pass through.
        case PadAxis::RightTrigger: return std::clamp(v, 0.0f, 1.0f);
        case PadAxis::LeftY:
        case PadAxis::RightY: return -input::DeadZone(v);  // SDL's y grows downwards
        default: return input::DeadZone(v);
    }
}

bool GetKey(std::string_view name) { auto* d = KeyState(name); return d && d->held; }
bool GetKeyDown(std::string_view name) { auto* d = KeyState(name); return d && input::DownThisFrame(*d); }
bool GetKeyUp(std::string_view name) { auto* d = KeyState(name); return d && input::UpThisFrame(*d); }
// Checks a name without reporting it, so it can be used to probe names that may be unknown.
bool IsKeyName(std::string_view name) { return input::KeyIndex(name) >= 0; }

bool anyKey() {
    // Covers keyboard keys and mouse buttons; pad buttons and touches do not count here or in
    // anyKeyDown.
    for (const auto& k : input::Get().keys)
        if (k.held) return true;
    for (const auto& m : input::Get().mouse)
        if (m.held) return true;
    return false;
}

bool anyKeyDown() {
    for (const auto& k : input::Get().keys)
        if (input::DownThisFrame(k)) return true;
    for (const auto& m : input::Get().mouse)
        if (input::DownThisFrame(m)) return true;
    return false;
}

float GetAxis(std::string_view name) {
    int a = Axis(name);
    if (a < 0) return 0;
    const auto& s = input::Get();
    const auto& d = input::Axes()[size_t(a)];
    // Key-driven axes use the value smoothed over time, while mouse axes are read directly.
    float v = d.source == input::AxisSource::Keys ? s.smoothed[size_t(a)] : MouseAxis(d);
    v = LargestMagnitude(v, input::PadValue(d));
    // An injected value competes and does not override: 0.4 loses to a key at full 1, and
    // injecting 0 does not silence a real device.
    return LargestMagnitude(v, s.injectedAxes[size_t(a)]);
}

float GetAxisRaw(std::string_view name) {
    int a = Axis(name);
    if (a < 0) return 0;
    const auto& s = input::Get();
    const auto& d = input::Axes()[size_t(a)];
    // Unlike GetAxis, this takes the direction of the keys as it is now, with no ramp up or down.
    // Pad and injected values are combined in the same way.
    float v = d.source == input::AxisSource::Keys ? float(input::KeyDirection(d)) : MouseAxis(d);
    v = LargestMagnitude(v, input::PadValue(d));
    return LargestMagnitude(v, s.injectedAxes[size_t(a)]);
}

bool GetButton(std::string_view name) {
    int a = Axis(name);
    // The sign is tested first because -1 converted to size_t would be a huge index.
    return a >= 0 && input::Get().buttons[size_t(a)].held;
}
bool GetButtonDown(std::string_view name) {
    int a = Axis(name);
    return a >= 0 && input::DownThisFrame(input::Get().buttons[size_t(a)]);
}
bool GetButtonUp(std::string_view name) {
    int a = Axis(name);
    return a >= 0 && input::UpThisFrame(input::Get().buttons[size_t(a)]);
}
bool IsAxisName(std::string_view name) { return input::AxisIndex(name) >= 0; }

void ResetInputAxes() {
    auto& s = input::Get();
    // Clears just the smoothed key values. Held keys, the pad and injected values still count, and
    // GetAxisRaw is unaffected.
    for (auto& v : s.smoothed) v = 0;
}

}  // namespace Input
}  // namespace bw
