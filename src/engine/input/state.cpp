// Applying queued events to the input state, once per frame.
#include "engine/input/axes.h"
#include "engine/input/input_state.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bw::input {

// Holds the one input state and advances it frame by frame. Events gather in pending; BeginFrame
// takes the front batch, runs it through Apply and puts what must wait at the front of the next
// batch, so a press and release that arrive together show up in two successive frames. UpdateNamed
// then derives named buttons and key-fed axes from the raw controls. The state is shared without a
// lock, so queuing and applying must not overlap on different threads. The per-key and per-axis
// arrays are sized from their tables on first use.
State& Get() {
    static State s;
    if (s.keys.empty()) {
        s.keys.resize(size_t(KeyCount()));
        s.injectedButtons.resize(size_t(AxisCount()));
        s.injectedAxes.assign(size_t(AxisCount()), 0.0f);
        s.buttons.resize(size_t(AxisCount()));
        s.smoothed.assign(size_t(AxisCount()), 0.0f);
    }
    return s;
}

void Reset() {
    State& s = Get();
    s = State{};
    // The assignment left the per-key and per-axis arrays empty; this sizes them again before code
    // that kept a State reference indexes them.
    Get();
}

// Comparing frame numbers means no flag has to be cleared later; the initial -1 matches no frame.
bool DownThisFrame(const Digital& d) { return d.downFrame == Get().frame; }
bool UpThisFrame(const Digital& d) { return d.upFrame == Get().frame; }

// Adds empty batches until the wanted one exists: with nothing pending, framesAhead 2 makes three
// and fills the last.
void State::Queue(const Event& e, size_t framesAhead) {
    while (pending.size() <= framesAhead) pending.emplace_back();
    pending[framesAhead].push_back(e);
}

// The pointer is into touches, so it does not outlive the next begin or the clean-up in
// BeginFrame.
TouchRecord* State::FindTouch(int fingerId) {
    for (auto& t : touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

namespace {

// Events of the batch being applied that have not been applied yet (they may hold begins).
const std::vector<Event>* g_current = nullptr;
// Index of the first event not yet applied. With g_current it lets FreeFingerId see begins in a
// batch that has already left pending.
size_t g_currentNext = 0;

void MarkUsed(std::vector<bool>& used, int id) {
    if (id < 0) return;
    if (size_t(id) >= used.size()) used.resize(size_t(id) + 1, false);
    used[size_t(id)] = true;
}

}  // namespace

// Marks the ids of current touches, of begins still queued or still to come in this batch, and of
// the mouse's touch, then takes the first gap: 0 and 2 in use give 1, 0 and 1 give 2. A touch that
// ended this frame still counts, because its record stays until the next BeginFrame.
int State::FreeFingerId() const {
    std::vector<bool> used;
    for (const auto& t : touches) MarkUsed(used, t.fingerId);
    for (const auto& batch : pending)
        for (const Event& e : batch)
            if (e.kind == EventKind::TouchBegin) MarkUsed(used, e.id);
    if (g_current)
        for (size_t i = g_currentNext; i < g_current->size(); ++i)
            if ((*g_current)[i].kind == EventKind::TouchBegin) MarkUsed(used, (*g_current)[i].id);
    if (mouseTouchId >= 0) MarkUsed(used, mouseTouchId);
    for (size_t i = 0; i < used.size(); ++i)
        if (!used[i]) return int(i);
    return int(used.size());
}

namespace {

// Deferred events are tried again next frame. Applied and Ignored both finish an event, but only
// Applied lets a mouse button begin or end its touch.
enum class Outcome { Applied, Ignored, Deferred };

// A control is named by its class and id so that later events for a deferred control wait too.
struct ControlId {
    int cls, id;
    bool operator==(const ControlId&) const = default;
};

// Key 3 and finger 3 get different classes, so one waiting does not hold up the other. Moves share
// the finger's class, because a move must not overtake its deferred begin. Class -1 marks events
// that never wait, such as axis values.
ControlId ControlOf(const Event& e) {
    switch (e.kind) {
        case EventKind::TouchBegin: case EventKind::TouchMove: case EventKind::TouchEnd: case EventKind::TouchCancel:
            return {0, e.id};
        case EventKind::KeyDown: case EventKind::KeyUp: return {1, e.id};
        case EventKind::MouseDown: case EventKind::MouseUp: return {2, e.id};
        case EventKind::ButtonDown: case EventKind::ButtonUp: return {3, e.id};
        case EventKind::PadDown: case EventKind::PadUp: return {4, e.id};
        default: return {-1, 0};
    }
}

// A press in the frame of a release waits, so the control is seen up for a frame. Two quick taps
// in one batch at frame 10 become down in 10, up in 11, down in 12 and up in 13.
Outcome Press(Digital& d, int64_t frame) {
    if (d.held) return Outcome::Ignored;  // key repeat or a second source
    if (d.upFrame == frame) return Outcome::Deferred;
    d.held = true;
    d.downFrame = frame;
    return Outcome::Applied;
}

Outcome Release(Digital& d, int64_t frame) {
    if (!d.held) return Outcome::Ignored;
    if (d.downFrame == frame) return Outcome::Deferred;  // let the press be seen for one frame
    d.held = false;
    d.upFrame = frame;
    return Outcome::Applied;
}

// Keeps finger ids unique in touches. If the id's last touch finished this frame, the begin waits
// until BeginFrame has erased that record.
Outcome BeginTouch(State& s, int id, Vector2 p) {
    if (TouchRecord* t = s.FindTouch(id)) {
        if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return Outcome::Deferred;
        Log::Warning("Input: finger " + std::to_string(id) + " is already down");
        return Outcome::Ignored;
    }
    s.touches.push_back({id, p, p, p, TouchPhase::Began});
    return Outcome::Applied;
}

// A touch that began this frame cannot end in it, so its begin is seen first. The finished record
// stays in touches for the rest of the frame so that its last phase can be read.
Outcome EndTouch(State& s, int id, TouchPhase phase) {
    TouchRecord* t = s.FindTouch(id);
    if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return Outcome::Ignored;
    if (t->phase == TouchPhase::Began) return Outcome::Deferred;
    t->phase = phase;
    return Outcome::Applied;
}

// Releases at once, without the one-frame wait of Release, so a control pressed this frame may
// show its press and release together.
void Drop(State& s, Digital& d) {
    if (d.held) { d.held = false; d.upFrame = s.frame; }
}

// The state merges all pads into one, so this lets go of whatever any of them holds. The axes are
// zeroed because a pad that is gone sends no return to centre.
void ReleasePad(State& s) {
    for (auto& p : s.pad) Drop(s, p);
    s.padAxes.fill(0);
}

// Releases made while another window has the focus may not arrive, so held controls are dropped
// now. Injected buttons and axes do not depend on the window and keep their state.
void LoseFocus(State& s) {
    for (auto& k : s.keys) Drop(s, k);
    for (auto& m : s.mouse) Drop(s, m);
    ReleasePad(s);
    for (auto& t : s.touches)
        if (t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
    s.mouseTouchId = -1;
}

// Changes the state for one event and tells BeginFrame whether to retry it. Key, named-button,
// axis and pad ids index their arrays directly, so whoever queues them must pass valid ones; mouse
// buttons are range-checked here.
Outcome Apply(State& s, const Event& e) {
    switch (e.kind) {
        case EventKind::TouchBegin: return BeginTouch(s, e.id, e.v);
        case EventKind::TouchMove:
            // Sets only the position. The phase is settled after the batch, so a touch that begins
            // and moves in one frame still reads Began.
            if (TouchRecord* t = s.FindTouch(e.id); t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled)
                t->position = e.v;
            return Outcome::Applied;
        case EventKind::TouchEnd: return EndTouch(s, e.id, TouchPhase::Ended);
        case EventKind::TouchCancel: return EndTouch(s, e.id, TouchPhase::Canceled);
        case EventKind::KeyDown: return Press(s.keys[size_t(e.id)], s.frame);
        case EventKind::KeyUp: return Release(s.keys[size_t(e.id)], s.frame);
        case EventKind::ButtonDown: return Press(s.injectedButtons[size_t(e.id)], s.frame);
        case EventKind::ButtonUp: return Release(s.injectedButtons[size_t(e.id)], s.frame);
        case EventKind::AxisValue: s.injectedAxes[size_t(e.id)] = e.value; return Outcome::Applied;
        case EventKind::PadAxis: s.padAxes[size_t(e.id)] = e.value; return Outcome::Applied;
        case EventKind::PadDown: return Press(s.pad[size_t(e.id)], s.frame);
        case EventKind::PadUp: return Release(s.pad[size_t(e.id)], s.frame);
        case EventKind::MouseScroll: s.scroll += e.v; return Outcome::Applied;
        case EventKind::MouseMove:
            if (s.mouseSeen) s.motion += e.v - s.mousePosition;  // the first sighting moves nothing
            s.mouseSeen = true;
            s.mousePosition = e.v;
            if (TouchRecord* t = s.mouseTouchId >= 0 ? s.FindTouch(s.mouseTouchId) : nullptr) t->position = e.v;
            return Outcome::Applied;
        case EventKind::MouseDown: {
            if (e.id < 0 || e.id >= kMouseButtons) return Outcome::Ignored;
            s.mouseSeen = true;
            Outcome o = Press(s.mouse[size_t(e.id)], s.frame);
            // Requires Applied, so a press that is deferred begins its touch only when it is
            // retried and takes effect.
            if (o == Outcome::Applied && e.id == 0 && s.simulateTouchWithMouse && !s.pointerCaptured) {
                s.mouseTouchId = s.FreeFingerId();
                BeginTouch(s, s.mouseTouchId, s.mousePosition);
            }
            return o;
        }
        case EventKind::MouseUp: {
            if (e.id < 0 || e.id >= kMouseButtons) return Outcome::Ignored;
            Outcome o = Release(s.mouse[size_t(e.id)], s.frame);
            if (o == Outcome::Applied && e.id == 0 && s.mouseTouchId >= 0) {
                if (EndTouch(s, s.mouseTouchId, TouchPhase::Ended) == Outcome::Deferred)
                    s.Queue(Event{EventKind::TouchEnd, s.mouseTouchId, {}, 0});
                s.mouseTouchId = -1;
            }
            return o;
        }
        case EventKind::MouseMotion:
            s.mouseSeen = true;
            s.motion += e.v;
            return Outcome::Applied;
        case EventKind::PadAdded: s.padsConnected++; return Outcome::Applied;
        case EventKind::PadRemoved:
            // A pad pulled out lets go of everything it held.
            s.padsConnected = std::max(0, s.padsConnected - 1);
            ReleasePad(s);
            return Outcome::Applied;
        case EventKind::FocusLost: LoseFocus(s); return Outcome::Applied;
    }
    return Outcome::Ignored;
}

float MoveTowards(float v, float target, float step) {
    if (std::fabs(target - v) <= step) return target;
    return v + std::copysign(step, target - v);
}

}  // namespace

// The rest of the range is stretched so the output grows from 0 at the zone's edge instead of
// jumping. If the zone were 0.2, 0.6 would give 0.5 and -0.6 would give -0.5.
float DeadZone(float v) {
    float a = std::fabs(v);
    if (a < kPadDeadZone) return 0;
    return std::copysign(std::min(1.0f, (a - kPadDeadZone) / (1 - kPadDeadZone)), v);
}

// Exposed to input.cpp through axes reading below.
float PadValue(const AxisDef& d);
int KeyDirection(const AxisDef& d);
bool NamedHeld(int axis);

// Stick and buttons compete and the larger magnitude wins, the stick on a tie. Both buttons held
// cancel out and leave the stick's value.
float PadValue(const AxisDef& d) {
    const State& s = Get();
    float v = 0;
    if (d.padAxis >= 0) {
        v = s.padAxes[size_t(d.padAxis)];
        if (d.invertPad) v = -v;
        v = DeadZone(v);
    }
    float digital = 0;
    if (d.padPositive >= 0 && s.pad[size_t(d.padPositive)].held) digital += 1;
    if (d.padNegative >= 0 && s.pad[size_t(d.padNegative)].held) digital -= 1;
    return std::fabs(digital) > std::fabs(v) ? digital : v;
}

// Gives -1, 0 or 1. Opposite keys cancel, and the mouse button counts as a positive key.
int KeyDirection(const AxisDef& d) {
    const State& s = Get();
    int dir = 0;
    auto any = [&](const std::vector<int>& keys) {
        for (int k : keys)
            if (k >= 0 && s.keys[size_t(k)].held) return true;
        return false;
    };
    if (any(d.positiveKeys) || (d.mouseButton >= 0 && s.mouse[size_t(d.mouseButton)].held)) dir += 1;
    if (any(d.negativeKeys)) dir -= 1;
    return dir;
}

// Direction does not matter here: opposite keys held together make KeyDirection 0, yet the button
// counts as held. Analog sources count from half way.
bool NamedHeld(int axis) {
    const State& s = Get();
    const AxisDef& d = Axes()[size_t(axis)];
    auto any = [&](const std::vector<int>& keys) {
        for (int k : keys)
            if (k >= 0 && s.keys[size_t(k)].held) return true;
        return false;
    };
    if (any(d.positiveKeys) || any(d.negativeKeys)) return true;
    if (d.mouseButton >= 0 && s.mouse[size_t(d.mouseButton)].held) return true;
    if (s.injectedButtons[size_t(axis)].held) return true;
    if (std::fabs(PadValue(d)) >= 0.5f || std::fabs(s.injectedAxes[size_t(axis)]) >= 0.5f) return true;
    return false;
}

namespace {

// Presses and releases are found against last frame's combined state, so a second source pressed
// while the first is held makes no new press.
void UpdateNamed(State& s, float dt) {
    const auto& axes = Axes();
    for (size_t i = 0; i < axes.size(); ++i) {
        Digital& b = s.buttons[i];
        bool held = NamedHeld(int(i));
        if (held && !b.held) b.downFrame = s.frame;
        if (!held && b.held) b.upFrame = s.frame;
        b.held = held;

        const AxisDef& d = axes[i];
        if (d.source != AxisSource::Keys) continue;
        float& v = s.smoothed[i];
        int target = KeyDirection(d);
        if (target != 0) {
            // Snap drops the old direction first: at 0.8 with target -1, sensitivity 3 and dt 0.1
            // the value becomes -0.3, where without snap it would be 0.5.
            if (d.snap && v != 0 && (v > 0) != (target > 0)) v = 0;
            v = MoveTowards(v, float(target), d.sensitivity * dt);
        } else {
            v = MoveTowards(v, 0, d.gravity * dt);
        }
    }
}

}  // namespace

void SetPointerCaptured(bool on) {
    State& s = Get();
    if (s.pointerCaptured == on) return;
    s.pointerCaptured = on;
    // This frame's movement was pointing, not turning.
    if (on) s.mouseDelta = {};
    // The finger the mouse stood in for lifts: a captured pointer presses nothing on screen.
    if (on && s.mouseTouchId >= 0) {
        // A touch that began this frame cannot be cancelled yet, so the cancel is queued. Either
        // way the mouse lets go of it now, and later mouse moves leave it alone.
        if (EndTouch(s, s.mouseTouchId, TouchPhase::Canceled) == Outcome::Deferred)
            s.Queue(Event{EventKind::TouchCancel, s.mouseTouchId, {}, 0});
        s.mouseTouchId = -1;
    }
}

// The order matters. The frame number rises first, because presses and releases are stamped with
// it; finished touches go before the batch, so their ids can begin again; named buttons come last,
// from the settled raw state.
void BeginFrame(float dt) {
    State& s = Get();
    s.frame++;
    s.lastDeltaTime = dt;
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(),
                                   [](const TouchRecord& t) {
                                       return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                   }),
                    s.touches.end());
    // Turning Began into Stationary is also what lets an end deferred last frame go through now.
    for (auto& t : s.touches) {
        t.previous = t.position;
        t.phase = TouchPhase::Stationary;
    }
    s.motion = {};
    s.scroll = {};

    std::vector<Event> batch;
    if (!s.pending.empty()) {
        // Taken out of pending first, so events queued while applying land in a later batch and
        // leave this loop undisturbed.
        batch = std::move(s.pending.front());
        s.pending.pop_front();
    }
    std::vector<Event> deferred;
    std::vector<ControlId> waiting;
    g_current = &batch;
    for (size_t i = 0; i < batch.size(); ++i) {
        g_currentNext = i + 1;
        const Event& e = batch[i];
        ControlId c = ControlOf(e);
        // Without this wait, order would be lost: for down, up, down on one key the up is
        // deferred, the second down would be ignored because the key is held, and next frame the
        // up would leave it released.
        bool wait = c.cls >= 0 && std::find(waiting.begin(), waiting.end(), c) != waiting.end();
        if (wait || Apply(s, e) == Outcome::Deferred) {
            deferred.push_back(e);
            if (c.cls >= 0 && !wait) waiting.push_back(c);
        }
    }
    g_current = nullptr;
    if (!deferred.empty()) {
        if (s.pending.empty()) s.pending.emplace_back();
        // Deferred events are older than those already queued for the next frame, so they go ahead
        // of them in their old order.
        auto& next = s.pending.front();
        next.insert(next.begin(), deferred.begin(), deferred.end());
    }

    // Only the two end positions are compared, so a finger that moved away and back within one
    // batch stays Stationary.
    for (auto& t : s.touches)
        if (t.phase == TouchPhase::Stationary && !(t.position == t.previous)) t.phase = TouchPhase::Moved;
    s.mouseDelta = s.motion;
    UpdateNamed(s, dt);
}

}  // namespace bw::input
