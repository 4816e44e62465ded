// SDL events to input events. SDL's window space has its origin at the top-left corner;
// ours is at the bottom-left.
#include "engine/input/sdl_input.h"
#include "engine/input/input_state.h"

#include "platform/system.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <string>

namespace bw {
namespace {

using input::Event;
using input::EventKind;

// Turns SDL events into the engine's own events and queues them for the next input phase; a window
// resize is the exception and goes straight to UiScreen. FeedSdlEvent sorts events by type and
// hands keys, fingers, pads and windows to their helpers. Two process-wide maps tie SDL's finger
// ids to engine finger ids and its controller ids to open handles. The handles belong to the map:
// PadAdded opens them, and PadRemoved or CloseSdlGamePads closes them.
std::map<SDL_FingerID, int>& Fingers() {
    static std::map<SDL_FingerID, int> f;
    return f;
}
std::map<SDL_JoystickID, SDL_GameController*>& Pads() {
    static std::map<SDL_JoystickID, SDL_GameController*> p;
    return p;
}

// Appends to the batch the next BeginFrame applies, so events keep the order in which SDL sent
// them.
void Queue(EventKind kind, int id = 0, Vector2 v = {}, float value = 0) {
    input::Get().Queue(Event{kind, id, v, value});
}

// SDL gives mouse positions in window points; a high-density window has more pixels per point.
float PixelsPerPoint(uint32_t windowId) {
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    // The window may be gone by the time its event is handled; points then count as pixels.
    if (!w) return 1;
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &pw, &ph);
    // The width ratio serves both axes: 800 points with 1600 drawable pixels give 2. A width of
    // zero falls back to 1 instead of dividing by it.
    return ww > 0 && pw > 0 ? float(pw) / float(ww) : 1.0f;
}

// Scales before flipping y, because UiScreen is in pixels: at scale 2 and height 1200, the point
// (100, 50) becomes (200, 1100).
Vector2 FromWindow(uint32_t windowId, int x, int y) {
    float k = PixelsPerPoint(windowId);
    return {float(x) * k, float(UiScreen::height()) - float(y) * k};
}
Vector2 FromNormalised(float x, float y) {
    return {x * float(UiScreen::width()), (1 - y) * float(UiScreen::height())};
}

// The names must be spelled exactly as in the key table, because Key looks them up there and drops
// a key it cannot find.
std::string KeyNameOf(SDL_Keycode k) {
    // SDL's keycodes for letters and digits are their ASCII codes, so the cast gives the name
    // itself.
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, char(k));
    if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, char(k));
    if (k >= SDLK_F1 && k <= SDLK_F12) return "f" + std::to_string(k - SDLK_F1 + 1);
    // SDL numbers keypad 1 to 9 in a row but puts 0 after 9, so 0 has its own case below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return "[" + std::to_string(k - SDLK_KP_1 + 1) + "]";
    switch (k) {
        case SDLK_KP_0: return "[0]";
        case SDLK_KP_PLUS: return "[+]";
        case SDLK_KP_MINUS: return "[-]";
        case SDLK_KP_MULTIPLY: return "[*]";
        case SDLK_KP_DIVIDE: return "[/]";
        case SDLK_KP_PERIOD: return "[.]";
        case SDLK_KP_ENTER: return "enter";
        case SDLK_SPACE: return "space";
        case SDLK_RETURN: return "return";
        case SDLK_ESCAPE: return "escape";
        case SDLK_TAB: return "tab";
        case SDLK_BACKSPACE: return "backspace";
        case SDLK_DELETE: return "delete";
        case SDLK_INSERT: return "insert";
        case SDLK_HOME: return "home";
        case SDLK_END: return "end";
        case SDLK_PAGEUP: return "page up";
        case SDLK_PAGEDOWN: return "page down";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_LSHIFT: return "left shift";
        case SDLK_RSHIFT: return "right shift";
        case SDLK_LCTRL: return "left ctrl";
        case SDLK_RCTRL: return "right ctrl";
        case SDLK_LALT: return "left alt";
        case SDLK_RALT: return "right alt";
        case SDLK_LGUI: return "left cmd";
        case SDLK_RGUI: return "right cmd";
        case SDLK_CAPSLOCK: return "caps lock";
        case SDLK_MINUS: return "-";
        case SDLK_EQUALS: return "=";
        case SDLK_LEFTBRACKET: return "[";
        case SDLK_RIGHTBRACKET: return "]";
        case SDLK_SEMICOLON: return ";";
        case SDLK_QUOTE: return "'";
        case SDLK_COMMA: return ",";
        case SDLK_PERIOD: return ".";
        case SDLK_SLASH: return "/";
        case SDLK_BACKSLASH: return "\\";
        case SDLK_BACKQUOTE: return "`";
        case SDLK_AC_BACK: return "back";
        default: return "";
    }
}

// SDL counts left, middle, right; here right is 1 and middle is 2. Other buttons give -1 and are
// dropped by the caller.
int MouseButtonOf(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

void Key(const SDL_KeyboardEvent& e, bool down) {
    // SDL repeats the key-down while a key is held; only the first is a press.
    if (e.repeat) return;
    int k = input::KeyIndex(KeyNameOf(e.keysym.sym));
    if (k >= 0) Queue(down ? EventKind::KeyDown : EventKind::KeyUp, k);
}

// Gives an SDL finger a small engine id for as long as it is down. The id is chosen when the begin
// is queued, and FreeFingerId counts queued begins, so two fingers landing before the same frame
// get different ids.
void Finger(const SDL_TouchFingerEvent& e, EventKind kind) {
    if (e.touchId == SDL_MOUSE_TOUCHID) return;  // SDL's own copy of the mouse
    auto& fingers = Fingers();
    Vector2 p = FromNormalised(e.x, e.y);
    if (kind == EventKind::TouchBegin) {
        int id = input::Get().FreeFingerId();
        fingers[e.fingerId] = id;
        Queue(kind, id, p);
        return;
    }
    auto it = fingers.find(e.fingerId);
    // No begin was recorded for this finger, for instance because the map was cleared while it was
    // down.
    if (it == fingers.end()) return;
    // An end queues a move first, since the end event itself carries no position and the touch
    // should finish where the finger lifted.
    Queue(EventKind::TouchMove, it->second, p);
    if (kind == EventKind::TouchEnd) {
        Queue(kind, it->second);
        fingers.erase(it);
    }
}

// True while this code holds SDL's controller subsystem open, so that closing gives back only what
// was started here.
bool g_padsStarted = false;

// deviceIndex is a place in SDL's current device list and can shift as pads come and go. The
// instance id stays with the pad while it is plugged in, so the map uses that.
void PadAdded(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (Pads().count(id)) {  // SDL reports a pad again: keep the one open
        // SDL counts opens of the same controller; this gives back the extra one and leaves the
        // first handle open.
        SDL_GameControllerClose(c);
        return;
    }
    Pads()[id] = c;
    Queue(EventKind::PadAdded);
}

// Takes the instance id, not a device index as PadAdded does. A pad that was not opened here
// queues nothing, which keeps added and removed events paired.
void PadRemoved(SDL_JoystickID id) {
    auto it = Pads().find(id);
    if (it == Pads().end()) return;
    SDL_GameControllerClose(it->second);
    Pads().erase(it);
    Queue(EventKind::PadRemoved);
}

void Window(const SDL_WindowEvent& e) {
    if (e.event == SDL_WINDOWEVENT_FOCUS_LOST) Queue(EventKind::FocusLost);
    if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The screen is measured in drawable pixels (the event's size is in points).
        float k = PixelsPerPoint(e.windowID);
        // Adding 0.5 rounds to the nearest pixel: 799 points at scale 1.25 are 998.75 and become
        // 999.
        UiScreen::SetSize(int(float(e.data1) * k + 0.5f), int(float(e.data2) * k + 0.5f));
    }
}

}  // namespace

void FeedSdlEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN: Key(e.key, true); break;
        case SDL_KEYUP: Key(e.key, false); break;
        case SDL_MOUSEMOTION:
            // SDL can make mouse events out of touches. They are skipped here, and Finger skips
            // touches made from the mouse, so one gesture is not counted twice.
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // A captured pointer stays put; its counts turn the view (SDL's y grows downwards).
            if (input::Get().pointerCaptured) Queue(EventKind::MouseMotion, 0, {float(e.motion.xrel), -float(e.motion.yrel)});
            else Queue(EventKind::MouseMove, 0, FromWindow(e.motion.windowID, e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int b = MouseButtonOf(e.button.button);
            if (e.button.which == SDL_TOUCH_MOUSEID || b < 0) break;
            // The move goes first so that the press, and a touch the mouse begins with it, happens
            // at the click's own position.
            Queue(EventKind::MouseMove, 0, FromWindow(e.button.windowID, e.button.x, e.button.y));
            Queue(e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp, b);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // With flipped scrolling SDL reports the opposite signs; the factor turns them back.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Queue(EventKind::MouseScroll, 0, Vector2{float(e.wheel.x), float(e.wheel.y)} * flip);
            break;
        }
        case SDL_FINGERDOWN: Finger(e.tfinger, EventKind::TouchBegin); break;
        case SDL_FINGERMOTION: Finger(e.tfinger, EventKind::TouchMove); break;
        case SDL_FINGERUP: Finger(e.tfinger, EventKind::TouchEnd); break;
        case SDL_CONTROLLERDEVICEADDED: PadAdded(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: PadRemoved(e.cdevice.which); break;
        case SDL_CONTROLLERAXISMOTION:
            // Apply indexes padAxes by this number without a check, so larger ones stop here.
            // SDL's values run from -32768 to 32767, and the clamp brings the lowest back to
            // exactly -1.
            if (e.caxis.axis < input::PadAxisCount)
                Queue(EventKind::PadAxis, e.caxis.axis, {}, std::clamp(float(e.caxis.value) / 32767.0f, -1.0f, 1.0f));
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // SDL knows more buttons than PadButtonCount; they must not reach the unchecked pad
            // array.
            if (e.cbutton.button < input::PadButtonCount)
                Queue(e.type == SDL_CONTROLLERBUTTONDOWN ? EventKind::PadDown : EventKind::PadUp, e.cbutton.button);
            break;
        case SDL_WINDOWEVENT: Window(e.window); break;
        default: break;
    }
}

// A second call returns early, so SDL's count for the subsystem rises once, matching the single
// quit in CloseSdlGamePads.
bool StartSdlGamePads() {
    if (g_padsStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Warning(std::string("Input: no game pads: ") + SDL_GetError());
        return false;
    }
    g_padsStarted = true;
    return true;
}

void CloseSdlGamePads() {
    // After SDL_Quit the controllers are already gone; closing them again would touch freed memory.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (auto& [id, c] : Pads()) SDL_GameControllerClose(c);
    // Emptied even when SDL is already down, so that no dead handle or old finger id is found
    // after a restart.
    Pads().clear();
    Fingers().clear();
    if (g_padsStarted && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        // SDL as a whole stops only when no subsystem is left, so a window still in use keeps it
        // running.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    g_padsStarted = false;
}

void CaptureSdlPointer(bool on) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // A failure to free the pointer is passed over silently; only a failed capture is reported.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on)
        Log::Warning(std::string("Input: the pointer cannot be captured: ") + SDL_GetError());
}

}  // namespace bw
