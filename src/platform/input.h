#pragma once
// Input: touches, mouse, keys by name, named axes and buttons, and the injection API.
//
// Ownership. The input system (InstallInput) owns every input state. Once per frame, in the
// frame's input phase, it applies the events that arrived since the previous frame (from the
// window's SDL events and from InputInjector, in arrival order) and then the state is fixed
// for the whole frame: every read below returns the same answer until the next input phase.
// Without the input system installed every read returns "nothing pressed".
//
// Screen space: pixels, origin at the bottom-left corner of the window, +y up. The window's
// size lives in UiScreen (set by the window code; 1280x720 until then).
//
// Touches: one entry per finger touching, in the order they began. fingerId is the lowest
// id free when the finger went down (0 for the first finger), so with one finger it is also
// its index. Phases: Began in the first frame, then Moved (position changed this frame) or
// Stationary, then Ended / Canceled in the last frame it is listed. A touch that begins and
// ends between two frames still shows Began in one frame and Ended in the next. With
// simulateTouchWithMouse (on by default) the left mouse button acts as a finger too.
//
// Keys by name, lower case: "a".."z", "0".."9", "space", "return", "enter" (keypad),
// "escape", "tab", "backspace", "delete", "insert", "home", "end", "page up", "page down",
// "up", "down", "left", "right", "left shift", "right shift", "left ctrl", "right ctrl",
// "left alt", "right alt", "left cmd", "right cmd", "caps lock", "f1".."f12", "[0]".."[9]",
// "[+]", "[-]", "[*]", "[/]", "[.]" (keypad), "-", "=", "[", "]", ";", "'", ",", ".", "/",
// "\\", "`". An unknown name logs one error and
// reads as not pressed. A press and release between two frames reads as down in one frame
// and up in the next, so GetKeyDown and GetKeyUp are true exactly once per press.
//
// Named axes and buttons (every name may be read as an axis or as a button):
//   "Horizontal"  keys left/right, a/d;          pad left stick x, d-pad
//   "Vertical"    keys down/up, s/w;             pad left stick y (up +), d-pad
//   "Horizontal2" keys j/l;                      pad right stick x
//   "Vertical2"   keys k/i;                      pad right stick y (up +)
//   "Fire1"       left ctrl, mouse 0;            pad A (south)
//   "Fire2"       left alt, mouse 1;             pad B (east)
//   "Fire3"       left shift, mouse 2;           pad X (west)
//   "Jump"        space;                         pad Y (north)
//   "L_Trigger", "R_Trigger"                     pad triggers, 0..1
//   "L_Button", "R_Button"                       pad shoulder buttons, 0 or 1
//   "Mouse X", "Mouse Y"                         mouse movement this frame x 0.1
//   "Mouse ScrollWheel"                          wheel steps this frame (y) x 0.1
// Keys also include "back" (the Android Back button, SDL's AC_BACK).
//
// Pointer capture: while captured the mouse turns the view instead of pointing. mouseDelta()
// then gives its movement in counts (the window hides the cursor and keeps it inside), and
// the left button no longer stands in for a finger, so it presses nothing on screen. Freed,
// the mouse points and presses again. Capturing lifts the finger the mouse held and zeroes
// the frame's mouseDelta (that movement was pointing). The first mouse event seen moves nothing.
//
// Game pads (SDL game controllers; every pad plugged in feeds the same controls): buttons by
// position, sticks -1..1 with +y up past the 0.19 dead zone, triggers 0..1. A pad pulled out
// lets go of every control; losing the window's focus does too.
//
// Key-fed axes are smoothed: toward the pressed direction at 3 units/s (snapping through 0
// when reversed), back to 0 at 3 units/s when released; GetAxisRaw gives -1, 0 or 1. Pad
// sticks use a 0.19 dead zone (rescaled), unsmoothed. When several sources feed an axis the
// one with the largest magnitude wins. A button is held while any of its keys or pad
// buttons is held or its analog value is at least 0.5. Axis time is unscaled real time.
#include "platform/math.h"

#include <string_view>

namespace bw {

class Engine;

/// The window size in pixels, shared by input and UI (the window code keeps it current).
namespace UiScreen {
int width();                      ///< pixels; 1280 until the window sets it
int height();                     ///< pixels; 720 until the window sets it
void SetSize(int width, int height);  ///< called by the window on creation and resize
}  // namespace UiScreen

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;          ///< pixels, bottom-left origin
    Vector2 deltaPosition;     ///< movement since the previous frame (0 in Began)
    Vector2 rawPosition;       ///< where the touch began
    float deltaTime = 0;       ///< unscaled seconds since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

/// Game-pad buttons by position (South is A on an Xbox pad, cross on a PlayStation pad).
enum class PadButton {
    South, East, West, North, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight
};
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

namespace Input {
int touchCount();                                   ///< fingers listed this frame
Touch GetTouch(int index);                          ///< by index 0..touchCount()-1 (default Touch outside)
bool touchSupported();                              ///< true: touches (real, simulated or injected) are read
bool simulateTouchWithMouse();                      ///< the left mouse button acts as a finger
void SetSimulateTouchWithMouse(bool on);            ///< takes effect with the next press

bool mousePresent();                                ///< a mouse event was ever seen
Vector2 mousePosition();                            ///< pixels, bottom-left origin
Vector2 mouseDelta();                               ///< pixels moved since the previous frame
Vector2 mouseScrollDelta();                         ///< wheel steps this frame (y > 0 away from the user)
bool GetMouseButton(int button);                    ///< 0 left, 1 right, 2 middle: held
bool GetMouseButtonDown(int button);                ///< pressed in this frame
bool GetMouseButtonUp(int button);                  ///< released in this frame

void SetPointerCaptured(bool on);                   ///< see Pointer capture above; at once
bool pointerCaptured();

int padCount();                                     ///< game pads plugged in
bool GetPadButton(PadButton button);                ///< held on any pad
bool GetPadButtonDown(PadButton button);            ///< pressed in this frame
bool GetPadButtonUp(PadButton button);              ///< released in this frame
float GetPadAxis(PadAxis axis);                     ///< sticks -1..1 (y up, dead zone), triggers 0..1

bool GetKey(std::string_view name);                 ///< held
bool GetKeyDown(std::string_view name);             ///< pressed in this frame
bool GetKeyUp(std::string_view name);               ///< released in this frame
bool anyKey();                                      ///< any key or mouse button held
bool anyKeyDown();                                  ///< any key or mouse button pressed this frame
bool IsKeyName(std::string_view name);              ///< the name is one of the key names above

float GetAxis(std::string_view name);               ///< smoothed value, -1..1 (mouse axes unbounded)
float GetAxisRaw(std::string_view name);            ///< unsmoothed value
bool GetButton(std::string_view name);              ///< named button held
bool GetButtonDown(std::string_view name);          ///< named button pressed in this frame
bool GetButtonUp(std::string_view name);            ///< named button released in this frame
bool IsAxisName(std::string_view name);             ///< the name is one of the axes above
void ResetInputAxes();                              ///< smoothed axes to 0 now
}  // namespace Input

/// Drives input as a player would: every call queues an event that takes effect in the next
/// frame's input phase (in call order), exactly like a window event. Tests and the autopilot
/// use it; the UI calls (ClickUi...) need the UI system installed.
namespace InputInjector {
void TouchBegin(int fingerId, Vector2 position);    ///< a finger goes down
void TouchMove(int fingerId, Vector2 position);     ///< it moves to `position`
void TouchEnd(int fingerId);                        ///< it lifts where it is
void TouchCancel(int fingerId);                     ///< the system takes it away
int FreeFingerId();                                 ///< lowest id neither down nor queued to go down

void KeyDown(std::string_view name);                ///< a key goes down (unknown names log an error)
void KeyUp(std::string_view name);
void KeyPress(std::string_view name);               ///< down now, up one frame later

void ButtonDown(std::string_view button);           ///< holds a named button ("Fire1", "Jump"...)
void ButtonUp(std::string_view button);
void SetAxis(std::string_view axis, float value);   ///< an analog source on the axis (0 releases it)

void MouseMove(Vector2 position);                   ///< pixels, bottom-left origin
void MouseButtonDown(int button);
void MouseButtonUp(int button);
void MouseScroll(Vector2 steps);                    ///< wheel steps (y > 0 away from the user)
void MouseMotion(Vector2 counts);                   ///< a captured mouse moves (x right, y up)

void PadConnect();                                  ///< a game pad is plugged in
void PadDisconnect();                               ///< one is pulled out (its controls let go)
void PadButtonDown(PadButton button);
void PadButtonUp(PadButton button);
void PadAxisValue(PadAxis axis, float value);       ///< sticks -1..1 (y up), triggers 0..1

/// Taps the UI element at `path` ("Canvas/Panel/Button_Next") at its centre with a free
/// finger: down in the next frame, up in the one after. False (and a warning) when the path
/// names no active element or another element covers its centre.
bool ClickUi(std::string_view path);
/// Puts a finger down on the element (kept down until ReleaseUi). Same checks as ClickUi.
bool PressUi(std::string_view path);
/// Lifts the finger PressUi put on the element. False when none is down there.
bool ReleaseUi(std::string_view path);
/// Presses the element at its centre, moves the finger by `delta` pixels in equal steps over
/// `frames` frames, then lifts it.
bool DragUi(std::string_view path, Vector2 delta, int frames = 10);
/// Frames until every queued event has been applied (0 when the queue is empty).
int pendingFrames();
/// Drops every queued event (finger and key states already applied stay).
void Clear();
}  // namespace InputInjector

/// Adds the input system to the engine; add it before the UI and game systems.
void InstallInput(Engine& engine);

}  // namespace bw
