#pragma once
// Engine-internal input state: the queue of raw events and the per-frame state they build.
// The window code feeds SDL events (sdl_input.h), InputInjector feeds the same events, and
// InputSystem applies them once per frame (BeginFrame).
#include "platform/input.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace bw::input {

enum class EventKind : uint8_t {
    TouchBegin, TouchMove, TouchEnd, TouchCancel,
    KeyDown, KeyUp,
    ButtonDown, ButtonUp,   // injected named buttons
    AxisValue,              // injected analog source on a named axis
    MouseMove, MouseDown, MouseUp, MouseScroll,
    MouseMotion,            // relative motion (a captured pointer moves by counts, not to a place)
    PadAxis, PadDown, PadUp,
    PadAdded, PadRemoved,   // a game pad is plugged in or pulled out
    FocusLost
};

struct Event {
    EventKind kind;
    int id = 0;         // finger, key, button, axis or pad control
    Vector2 v;          // position, scroll steps
    float value = 0;    // axis value
};

// Game-pad controls, in SDL's game controller order (PadButton and PadAxis follow it).
enum PadAxisId { PadLeftX, PadLeftY, PadRightX, PadRightY, PadTriggerLeft, PadTriggerRight, PadAxisCount };
enum PadButtonId {
    PadA, PadB, PadX, PadY, PadBack, PadGuide, PadStart, PadLeftStick, PadRightStick,
    PadLeftShoulder, PadRightShoulder, PadUp, PadDown, PadLeft, PadRight, PadButtonCount
};

constexpr int kMouseButtons = 3;

/// A digital control: held now, and the input frames of its last press and release.
struct Digital {
    bool held = false;
    int64_t downFrame = -1, upFrame = -1;
};

struct TouchRecord {
    int fingerId = 0;
    Vector2 position, previous, start;
    TouchPhase phase = TouchPhase::Began;
};

/// Key names: the index of a name in the key table, or -1.
int KeyIndex(std::string_view name);
int KeyCount();
std::string_view KeyName(int index);

/// Named axes: the index of a name, or -1.
int AxisIndex(std::string_view name);
int AxisCount();
std::string_view AxisName(int index);

struct State {
    int64_t frame = 0;
    float lastDeltaTime = 0;
    std::deque<std::vector<Event>> pending;  // pending[0] is applied by the next BeginFrame

    std::vector<TouchRecord> touches;
    bool simulateTouchWithMouse = true;
    int mouseTouchId = -1;                   // finger id of the touch the mouse stands in for

    bool mouseSeen = false;
    Vector2 mousePosition, mouseDelta, scroll;
    Vector2 motion;                           // movement gathered in this frame's batch
    std::array<Digital, kMouseButtons> mouse{};
    bool pointerCaptured = false;             // the mouse turns the view instead of pointing

    std::vector<Digital> keys;                // by key index
    std::array<float, PadAxisCount> padAxes{};
    std::array<Digital, PadButtonCount> pad{};
    int padsConnected = 0;

    std::vector<Digital> injectedButtons;     // by axis index
    std::vector<float> injectedAxes;          // by axis index
    std::vector<Digital> buttons;             // combined named-button state, by axis index
    std::vector<float> smoothed;              // key-fed axis values, by axis index

    /// Queues an event for the frame `framesAhead` input phases from now (0: the next).
    void Queue(const Event& e, size_t framesAhead = 0);
    /// Lowest finger id not listed and not queued to begin.
    int FreeFingerId() const;
    TouchRecord* FindTouch(int fingerId);
};

/// The process-wide state (reset by InputSystem when it starts and ends).
State& Get();
void Reset();
/// Applies the next batch of events and advances every per-frame state by `dt` seconds.
void BeginFrame(float dt);
/// Captures or frees the pointer in the input state (the SDL side is sdl_input's).
void SetPointerCaptured(bool on);
/// Forgets the fingers InputInjector::PressUi holds (with Reset).
void ForgetPressedUi();

/// A stick value past the pad dead zone, rescaled to -1..1.
float DeadZone(float v);

bool DownThisFrame(const Digital& d);
bool UpThisFrame(const Digital& d);

}  // namespace bw::input
