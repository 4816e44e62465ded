#pragma once
// The frame loop: time, fixed steps, routines (C++20 coroutines), engine systems.
//
// Frame order (one call of Engine::Frame):
//   input -> Start of components enabled since the last frame -> fixed steps (each:
//   FixedUpdate, physics step, contact/trigger callbacks, routines waiting for the fixed step)
//   -> Start of components enabled during the fixed steps -> Update -> named timers and
//   routines (next frame, seconds) -> animation -> LateUpdate -> visibility -> render ->
//   deferred destruction -> scene activation.
// A component therefore starts before its first step of any kind, and a body it sets up in
// Start is simulated only after that.
//
// Time: deltaTime is the scaled frame time (0 while paused, the real frame time is capped at
// maximumDeltaTime = 1/3 s); inside a fixed step it is the fixed step. timeScale scales both;
// at 0 no fixed steps run and scaled waits never end. Game time and fixed time stay in step:
// after every frame, time() equals fixedTime() plus the part of a fixed step not yet
// simulated. At most maxFixedStepsPerFrame fixed steps run per frame (the default covers a
// capped frame at time scale 1); when a frame needs more, the rest is dropped from game time
// as well, so that waits, timers and delayed destroys started in a fixed step never fire early.
#include "platform/scene.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace bw {

class Time {
public:
    static float deltaTime();             ///< scaled frame seconds; the fixed step inside a fixed step
    static float unscaledDeltaTime();     ///< real frame seconds, capped at maximumDeltaTime
    static float fixedDeltaTime();        ///< seconds per fixed step (0.02 by default)
    static void SetFixedDeltaTime(float seconds);  ///< sets the fixed step (ignored unless > 0)
    static float fixedUnscaledDeltaTime();  ///< the fixed step, not scaled
    static float timeScale();             ///< how fast game time runs (1 normal, 0 stopped)
    static void SetTimeScale(float scale);  ///< clamped to >= 0
    static float time();                  ///< scaled seconds since start (fixed time inside fixed steps)
    static float unscaledTime();          ///< unscaled seconds since start (sum of capped frames)
    static float realtimeSinceStartup();  ///< wall-clock seconds since start, not capped
    static float fixedTime();             ///< scaled seconds simulated by fixed steps so far
    static int64_t frameCount();          ///< frames run so far
    static int targetFrameRate();         ///< -1: unlimited
    static void SetTargetFrameRate(int fps);  ///< frames per second the window aims at (<= 0: unlimited)
    static float maximumDeltaTime();      ///< the cap on one frame's real time (1/3 s)
    static bool inFixedTimeStep();        ///< whether a fixed step is running
};

// ---------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------

/// Awaitables a routine can wait on.
struct WaitForSeconds { float seconds; };             ///< scaled time
struct WaitForSecondsRealtime { float seconds; };     ///< unscaled time
struct NextFrame {};                                  ///< resume in the next frame's routine phase
struct WaitForFixedUpdate {};                         ///< resume after the next physics step
struct WaitForEndOfFrame {};                          ///< resume after late update, this frame
struct WaitUntil { std::function<bool()> condition; }; ///< checked once per frame
struct WaitWhile { std::function<bool()> condition; };

class Routine {
public:
    struct promise_type;
    using handle_type = std::coroutine_handle<promise_type>;

    Routine() = default;                  ///< no routine
    explicit Routine(handle_type h) : h_(h) {}  ///< owns a coroutine (made by the compiler)
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}  ///< takes over `o`'s coroutine
    Routine& operator=(Routine&& o) noexcept;  ///< takes over `o`'s coroutine, freeing its own
    Routine(const Routine&) = delete;
    ~Routine();                           ///< frees a coroutine that was never started

    bool valid() const { return bool(h_); }  ///< whether it holds a coroutine
    handle_type release() { return std::exchange(h_, {}); }  ///< hands the coroutine over (engine use)

    /// What a suspended routine waits for.
    enum class Wait : uint8_t { None, Seconds, Realtime, NextFrame, FixedStep, EndOfFrame, Until, While, Child };

    /// The coroutine's promise: what `co_await` inside a routine turns into (engine machinery).
    struct promise_type {
        Wait wait = Wait::None;
        double wakeAt = 0;                    // scaled or real time
        std::function<bool()> condition;
        std::coroutine_handle<promise_type> child;   // awaited inner routine
        std::coroutine_handle<promise_type> parent;  // routine awaiting this one
        bool done = false;

        Routine get_return_object() { return Routine(handle_type::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(handle_type h) noexcept { h.promise().done = true; }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(WaitForSeconds w);
        std::suspend_always await_transform(WaitForSecondsRealtime w);
        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(WaitForFixedUpdate);
        std::suspend_always await_transform(WaitForEndOfFrame);
        std::suspend_always await_transform(WaitUntil w);
        std::suspend_always await_transform(WaitWhile w);
        std::suspend_always await_transform(Routine&& inner);  ///< runs `inner` to its end first
        std::suspend_always await_transform(Routine& inner) { return await_transform(std::move(inner)); }
    };

private:
    handle_type h_;
};

// ---------------------------------------------------------------------------------------
// Engine systems and the loop
// ---------------------------------------------------------------------------------------

/// A backend that takes part in the frame (physics, animation, render, audio, input...).
/// Systems are owned by the Engine and called in the frame order above.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual const char* name() const = 0;            ///< for logs and statistics
    virtual void OnInput() {}                          ///< first in the frame
    virtual void OnPhysicsStep(float /*dt*/) {}        ///< inside each fixed step, after FixedUpdate
    virtual void OnAfterPhysicsStep() {}               ///< contact and trigger callbacks
    virtual void OnAnimation() {}                      ///< after timers and routines
    virtual void OnVisibility() {}                     ///< after late updates
    virtual void OnRender() {}                         ///< after visibility
    virtual void OnEndOfFrame() {}                     ///< last, after destruction and scene loads
    virtual void OnSceneUnloaded(int /*sceneId*/) {}   ///< the scene's objects were destroyed
    virtual void OnSceneLoaded(int /*sceneId*/) {}     ///< the new scene's objects are live
    virtual void OnComponentDestroyed(Component& /*c*/) {}  ///< a component is about to be freed
};

class Engine {
public:
    Engine();   ///< the one engine; objects and time belong to it
    ~Engine();  ///< destroys every object and system
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();  ///< the engine that exists (one must)
    static bool exists();      ///< whether an engine exists

    /// Adds a system; systems run in the order they were added.
    template <class S, class... A> S& AddSystem(A&&... args) {
        auto s = std::make_unique<S>(std::forward<A>(args)...);
        S& ref = *s;
        AddSystemPtr(std::move(s));
        return ref;
    }
    /// The first system of type S, or nullptr.
    template <class S> S* GetSystem() const {
        for (auto& s : systems_)
            if (auto* p = dynamic_cast<S*>(s.get())) return p;
        return nullptr;
    }

    /// Runs one frame with `realDeltaSeconds` of wall-clock time (tests inject it).
    void Frame(float realDeltaSeconds);
    /// Runs `frames` frames of `dt` each.
    void Run(int frames, float dt);
    /// Runs until `condition` holds or `maxSeconds` of game time passed. Returns the condition.
    bool RunUntil(const std::function<bool()>& condition, float maxSeconds, float dt = 1.0f / 60.0f);

    /// Fixed steps one frame may run; the default covers maximumDeltaTime at time scale 1.
    int maxFixedStepsPerFrame = 17;
    /// Set by a window or platform hook: a paused application runs no game time.
    void SetApplicationPaused(bool paused);
    bool applicationPaused() const { return appPaused_; }  ///< whether the application is paused
    /// Observers of application pause (focus loss): called with true on pause, false on resume.
    void OnApplicationPause(std::function<void(bool)> observer);

    /// Statistics of the last frame.
    struct Stats {
        int fixedSteps = 0;
        int updateCalls = 0;
        int liveObjects = 0;
        int liveComponents = 0;
    };
    const Stats& stats() const { return stats_; }  ///< counts of the last frame

private:
    void AddSystemPtr(std::unique_ptr<EngineSystem> s);
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::vector<std::function<void(bool)>> pauseObservers_;
    bool appPaused_ = false;
    Stats stats_;
    friend struct EngineAccess;
};

}  // namespace bw
