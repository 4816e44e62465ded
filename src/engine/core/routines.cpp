// Routines (C++20 coroutines owned by components) and named timers.
#include "engine/core/world.h"
#include "platform/system.h"

#include <algorithm>

namespace bw {

// ---------------------------------------------------------------------------------------
// Routine object and awaitables
// ---------------------------------------------------------------------------------------

Routine& Routine::operator=(Routine&& o) noexcept {
    // Without the self test, a routine assigned to itself would destroy its own frame first. The
    // exchange empties the source, so one object at a time owns the frame and destroys it.
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = std::exchange(o.h_, {});
    }
    return *this;
}

Routine::~Routine() {
    // Concerns routines that were never handed over: StartCoroutine and awaiting a child both
    // release the handle, and from then on the scheduler frees the frame.
    if (h_) h_.destroy();
}

void Routine::promise_type::unhandled_exception() {
    Log::Error("A routine threw an exception; it is stopped");
    // Drive treats done as a normal end, so an exception ends the routine that threw and a parent
    // waiting for it goes on.
    done = true;
}

using P = Routine::promise_type;

// The wait is stored as an absolute time: at time 10.0 a wait of 0.5 seconds sets wakeAt to 10.5.
// Ready compares it with the same clock, which is World().time here and unscaledTime in the
// realtime variant.
std::suspend_always P::await_transform(WaitForSeconds w) {
    wait = Wait::Seconds;
    wakeAt = World().time + double(w.seconds);
    return {};
}
std::suspend_always P::await_transform(WaitForSecondsRealtime w) {
    wait = Wait::Realtime;
    wakeAt = World().unscaledTime + double(w.seconds);
    return {};
}
std::suspend_always P::await_transform(NextFrame) {
    wait = Wait::NextFrame;
    return {};
}
std::suspend_always P::await_transform(WaitForFixedUpdate) {
    wait = Wait::FixedStep;
    return {};
}
std::suspend_always P::await_transform(WaitForEndOfFrame) {
    wait = Wait::EndOfFrame;
    return {};
}
std::suspend_always P::await_transform(WaitUntil w) {
    wait = Wait::Until;
    // The condition moves into the promise because Ready polls it there in later frames.
    condition = std::move(w.condition);
    return {};
}
std::suspend_always P::await_transform(WaitWhile w) {
    wait = Wait::While;
    condition = std::move(w.condition);
    return {};
}
std::suspend_always P::await_transform(Routine&& inner) {
    wait = Wait::Child;
    // Ownership passes from the Routine object to the promise. Drive takes the child from there,
    // links it to its parent and resumes it in the same call.
    child = inner.release();
    return {};
}

// ---------------------------------------------------------------------------------------
// Scheduler
// ---------------------------------------------------------------------------------------

namespace {

// Zero while no chain is being resumed. DestroyChain reads it to avoid destroying a frame whose
// code is still on the call stack.
uint64_t g_running = 0;  // id of the routine chain being resumed

void DestroyHandles(Routine::handle_type h) {
    while (h) {
        // Read before destroy, since the promise holding the link is freed with its frame. The
        // walk goes from the innermost routine out to the root.
        Routine::handle_type parent = h.promise().parent;
        h.destroy();
        h = parent;
    }
}

void DestroyChain(RoutineEntry& e) {
    // A chain stopped from inside its own code is destroyed once it has suspended.
    if (e.id != g_running) DestroyHandles(e.current);
    e.current = e.root = {};
    // The entry is only marked here and leaves the vector later in Compact, so callers may do this
    // while they loop over the routines.
    e.finished = true;
}

// The pointer holds only until the vector changes, so it must be looked up again after any routine
// code has run.
RoutineEntry* FindEntry(uint64_t id) {
    for (auto& e : World().routines)
        if (e.id == id) return &e;
    return nullptr;
}

/// Resumes the chain's innermost routine and follows child starts and child ends until the
/// chain suspends on a real wait or finishes.
void Drive(uint64_t id) {
    WorldState& w = World();
    // Limits the resumes within one call. Awaiting a child that ends at once takes three steps:
    // the parent up to the await, the child to its end, and the parent onwards.
    for (int guard = 0; guard < 1024; ++guard) {
        RoutineEntry* e = FindEntry(id);
        if (!e || e->finished) return;
        Routine::handle_type h = e->current;
        // Clears the previous wait, so that what is read after the resume was set by this run.
        h.promise().wait = Routine::Wait::None;
        // Saved because the resumed code may start another routine, which enters Drive again and
        // sets g_running to its own id.
        uint64_t outer = g_running;
        g_running = id;
        h.resume();
        g_running = outer;
        e = FindEntry(id);  // the vector may have grown while the routine ran
        // The entry is marked finished after a stop from inside, or gone after DestroyAllRoutines.
        // The frame is suspended by now, so it and its parents can be freed.
        if (!e || e->finished) {
            DestroyHandles(h);  // stopped while running
            return;
        }
        P& p = h.promise();
        if (p.done) {
            // Fetched before the frame is destroyed. With a parent, the loop resumes it at once in
            // the same frame; without one, the whole chain is finished.
            Routine::handle_type parent = p.parent;
            h.destroy();
            if (!parent) {
                e->current = e->root = {};
                e->finished = true;
                return;
            }
            e->current = parent;
            continue;
        }
        if (p.wait == Routine::Wait::Child) {
            Routine::handle_type c = p.child;
            p.child = {};
            // Awaiting an empty Routine waits for nothing: the parent is simply resumed again.
            if (!c) continue;
            c.promise().parent = h;
            e->current = c;
            continue;
        }
        // Ready holds the chain back until frameCount has passed this value, so a wait of zero
        // seconds still lasts until the next frame.
        e->suspendFrame = w.frameCount;
        return;
    }
    Log::Error("A routine chain did not suspend after 1024 steps; it is stopped");
    if (RoutineEntry* e = FindEntry(id)) DestroyChain(*e);
}

bool Ready(const RoutineEntry& e, Routine::Wait phase) {
    const WorldState& w = World();
    const P& p = e.current.promise();
    switch (p.wait) {
        // These two waits depend on the phase alone and skip the frame test below, so such a
        // routine can go on in the same frame in which it suspended.
        case Routine::Wait::FixedStep: return phase == Routine::Wait::FixedStep;
        case Routine::Wait::EndOfFrame: return phase == Routine::Wait::EndOfFrame;
        default: break;
    }
    if (phase != Routine::Wait::None || w.frameCount <= e.suspendFrame) return false;
    switch (p.wait) {
        case Routine::Wait::Seconds: return w.time >= p.wakeAt;
        case Routine::Wait::Realtime: return w.unscaledTime >= p.wakeAt;
        case Routine::Wait::NextFrame: return true;
        // An empty condition counts as met, for WaitUntil and WaitWhile alike, so it cannot hold a
        // routine forever.
        case Routine::Wait::Until: return !p.condition || p.condition();
        case Routine::Wait::While: return !p.condition || !p.condition();
        default: return true;
    }
}

void Compact(std::vector<RoutineEntry>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const RoutineEntry& e) { return e.finished; }), v.end());
}

}  // namespace

void ResumeRoutines(Routine::Wait phase) {
    WorldState& w = World();
    // Index loop: routines started while resuming are appended and wait for their own turn.
    size_t n = w.routines.size();
    // The second bound matters when a resumed routine clears the list through DestroyAllRoutines.
    // The id is passed to Drive, as a reference to the entry would dangle once the vector grows.
    for (size_t i = 0; i < n && i < w.routines.size(); ++i) {
        if (w.routines[i].finished || !w.routines[i].owner) continue;
        if (!Ready(w.routines[i], phase)) continue;
        Drive(w.routines[i].id);
    }
    Compact(w.routines);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    if (!routine.valid()) return {};
    if (!gameObject().activeInHierarchy() || isDestroying()) {
        // The routine argument still owns its frame on this path and frees it on return.
        Log::Warning("Routine not started: object " + gameObject().name() + " is inactive");
        return {};
    }
    WorldState& w = World();
    RoutineEntry e;
    e.id = w.nextRoutineId++;
    e.owner = ComponentRef(this);
    e.root = e.current = routine.release();
    // Stored before the first run because Drive finds the chain by its id.
    w.routines.push_back(e);
    // A routine runs at once up to its first wait.
    Drive(e.id);
    // The first run may already have reached the end or been stopped; the handle then carries id 0
    // instead of an id that names nothing.
    RoutineEntry* after = FindEntry(e.id);
    return RoutineHandle{after && !after->finished ? e.id : 0};
}

void Component::StopCoroutine(RoutineHandle h) {
    for (auto& e : World().routines)
        if (e.id == h.id && !e.finished) DestroyChain(e);
}

void Component::StopAllCoroutines() { StopRoutinesOf(*this); }

void StopRoutinesOf(const Component& c) {
    Handle h = c.handle();
    for (auto& e : World().routines)
        if (!e.finished && e.owner.handle() == h) DestroyChain(e);
}

void DestroyAllRoutines() {
    for (auto& e : World().routines)
        if (!e.finished) DestroyChain(e);
    World().routines.clear();
}

// ---------------------------------------------------------------------------------------
// Named timers
// ---------------------------------------------------------------------------------------

namespace {
// The name is resolved when the timer is scheduled, so a wrong one is reported at the call that
// made it. The pointer can be kept in the timer because registered types stay at their address.
const Operation* TimerOperation(const Component& c, std::string_view name) {
    const Operation* op = c.type().FindOperation(name);
    if (!op) Log::Error("Trying to Invoke method: " + c.type().name + "." + std::string(name) + " couldn't be called.");
    return op;
}
}  // namespace

void Component::Invoke(std::string_view operation, float delay) {
    if (const Operation* op = TimerOperation(*this, operation)) {
        WorldState& w = World();
        // A rate of 0 marks a timer that fires once; RunTimers tells the two sorts apart by it. A
        // negative delay counts as none.
        w.timers.push_back({ComponentRef(this), op, w.time + std::max(0.0f, delay), 0, w.nextTimerSeq++, false});
    }
}

void Component::InvokeRepeating(std::string_view operation, float delay, float rate) {
    if (const Operation* op = TimerOperation(*this, operation)) {
        WorldState& w = World();
        // The lower limit keeps a repeat with a rate of 0 or less from being taken for a timer
        // that fires once.
        w.timers.push_back({ComponentRef(this), op, w.time + std::max(0.0f, delay), std::max(rate, 1e-4f),
                            w.nextTimerSeq++, false});
    }
}

void Component::CancelInvoke() {
    // Only marks the timers, because an operation may cancel while RunTimers is working through
    // the list. RunTimers erases the marked ones at its end.
    for (auto& t : World().timers)
        if (t.target.handle() == handle()) t.cancelled = true;
}

void Component::CancelInvoke(std::string_view operation) {
    MessageId id = InternMessage(operation);
    for (auto& t : World().timers)
        if (t.target.handle() == handle() && t.op->id == id) t.cancelled = true;
}

bool Component::IsInvoking() const {
    for (auto& t : World().timers)
        if (!t.cancelled && t.target.handle() == handle()) return true;
    return false;
}

bool Component::IsInvoking(std::string_view operation) const {
    MessageId id = InternMessage(operation);
    for (auto& t : World().timers)
        if (!t.cancelled && t.target.handle() == handle() && t.op->id == id) return true;
    return false;
}

void CancelTimersOf(const Component& c) {
    for (auto& t : World().timers)
        if (t.target.handle() == c.handle()) t.cancelled = true;
}

void RunTimers() {
    WorldState& w = World();
    if (w.timers.empty()) return;
    // Due timers in order of due time, then of scheduling.
    std::vector<size_t> due;
    // The due set is fixed before anything is called, so a timer scheduled by an operation waits
    // for the next RunTimers even when its delay is 0.
    for (size_t i = 0; i < w.timers.size(); ++i)
        if (!w.timers[i].cancelled && w.timers[i].at <= w.time) due.push_back(i);
    std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
        const auto &ta = w.timers[a], &tb = w.timers[b];
        return ta.at != tb.at ? ta.at < tb.at : ta.seq < tb.seq;
    });
    // Sequence numbers stay valid while operations add timers, whereas iterators and references
    // into the vector may not.
    std::vector<uint64_t> seqs;
    for (size_t i : due) seqs.push_back(w.timers[i].seq);
    for (uint64_t seq : seqs) {
        auto it = std::find_if(w.timers.begin(), w.timers.end(), [seq](const TimerEntry& t) { return t.seq == seq; });
        // Checked again here because an operation called earlier in this loop may have cancelled
        // this timer.
        if (it == w.timers.end() || it->cancelled) continue;
        Component* c = it->target.get();
        if (!c) {
            it->cancelled = true;
            continue;
        }
        const Operation* op = it->op;
        // Updated before the call, after which the iterator may be invalid. A repeating timer runs
        // at most once per call: with a due time of 1.0, a rate of 0.25 and the clock at 1.6, it
        // runs now, moves to 1.25 and runs again on the next call.
        if (it->rate > 0) it->at += it->rate;
        else it->cancelled = true;
        op->call(*c, MessageArg{});
    }
    w.timers.erase(std::remove_if(w.timers.begin(), w.timers.end(), [](const TimerEntry& t) { return t.cancelled; }),
                   w.timers.end());
}

}  // namespace bw
