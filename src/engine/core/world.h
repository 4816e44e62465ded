#pragma once
// Engine-internal state of the scene graph and the frame loop. Only src/engine includes this.
#include "platform/loop.h"
#include "platform/scene.h"
#include "platform/scenes.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace bw {

/// A list of components called each frame (or fixed step); removal leaves a hole that is
/// compacted after the pass, so the order of calls stays the order of registration.
struct CallList {
    std::vector<Component*> items;
    int holes = 0;
    void Add(Component* c, int& slot);
    void Remove(int& slot);
};

struct RoutineEntry {
    uint64_t id = 0;
    ComponentRef owner;
    Routine::handle_type root;
    Routine::handle_type current;
    int64_t suspendFrame = 0;
    bool finished = false;
};

struct TimerEntry {
    ComponentRef target;
    const Operation* op = nullptr;
    double at = 0;
    float rate = 0;  // > 0: repeating
    uint64_t seq = 0;
    bool cancelled = false;
};

struct PendingLoad;

/// Everything the Engine keeps about live objects.
struct WorldState {
    // Time
    double time = 0, unscaledTime = 0, fixedTime = 0, realtime = 0;
    float deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0.02f, timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    double fixedAccumulator = 0;
    int64_t frameCount = 0;
    int targetFrameRate = -1;
    bool inFixedStep = false;
    bool inFrame = false;
    int callDepth = 0;  // engine calls into components running outside a frame

    // Objects
    std::vector<GameObject*> roots;  // creation order; includes kept-across-loads roots
    int liveObjects = 0, liveComponents = 0;

    // Calls
    CallList updates, fixedUpdates, lateUpdates;
    std::vector<ComponentRef> startQueue;

    // Routines and timers
    std::vector<RoutineEntry> routines;
    uint64_t nextRoutineId = 1;
    std::vector<TimerEntry> timers;
    uint64_t nextTimerSeq = 1;

    // Destruction
    // Queued destruction by handle: the targets are already gone for game code and are
    // found through the held look-up.
    std::vector<Handle> destroyObjects;
    std::vector<Handle> destroyComponents;
    struct Delayed {
        ObjectRef object;
        ComponentRef component;
        double at;
    };
    std::vector<Delayed> delayed;

    // Scenes
    int activeSceneId = 0;
    int nextSceneId = 1;
    std::string activeSceneName;
    int activeSceneBuildIndex = -1;
    std::vector<std::shared_ptr<PendingLoad>> loads;
};

WorldState& World();

/// Friend of GameObject and Component: the engine's private access to them.
struct EngineAccess {
    static GameObject* NewObject(std::string name, Transform* parent, int sceneId);
    static void SetConstructing(GameObject& o, bool on);
    static Component* Attach(GameObject& o, const TypeInfo& type, bool awake);
    static void Awaken(GameObject& root);  // activation pass after a copy is built
    static void RefreshActive(GameObject& o);
    static void DestroyNow(GameObject* o);
    static void DestroyComponentNow(Component* c);
    static void SetSceneId(GameObject& o, int id);
    static void SetActiveRaw(GameObject& o, bool active) { o.activeSelf_ = active; }
    static void SetEnabledRaw(Component& c, bool on) { c.enabled_ = on; }
    static bool started(const Component& c) { return c.started_; }
    static bool awoken(const Component& c) { return c.awoken_; }
    static void MarkStarted(Component& c) { c.started_ = true; }
    /// which: 0 update, 1 fixed update, 2 late update
    static int& slotOf(Component& c, int which) {
        return which == 0 ? c.updateSlot_ : which == 1 ? c.fixedSlot_ : c.lateSlot_;
    }
    static void Compact(CallList& list, int which);
    static void RegisterCalls(Component& c);
    static void UnregisterCalls(Component& c);
    static void RunStartQueue();
    static const std::vector<std::unique_ptr<EngineSystem>>& systems(Engine& e) { return e.systems_; }
};

/// Marks engine calls into components made outside a frame (adding a component, activating,
/// building a copy, loading a scene). Destruction asked for inside them waits until the
/// outermost one returns, so no object is freed while its own code or the engine's loop over
/// it is still running.
struct CallGuard {
    CallGuard();
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
};
/// Runs the destruction queue now (end of frame, end of the outermost CallGuard).
void FlushDestruction();
/// A destroyed (or live) object or component that has not been freed yet.
inline GameObject* HeldObject(Handle h) { return static_cast<GameObject*>(detail::ObjectSlots().LookupHeld(h)); }
inline Component* HeldComponent(Handle h) { return static_cast<Component*>(detail::ComponentSlots().LookupHeld(h)); }
/// Whether Destroy must queue instead of destroying at once.
inline bool DestructionDeferred() { return World().inFrame || World().callDepth > 0; }

// Routines (routines.cpp)
void StopRoutinesOf(const Component& c);
void ResumeRoutines(Routine::Wait phase);
void DestroyAllRoutines();
// Timers (timers.cpp)
void RunTimers();
void CancelTimersOf(const Component& c);
// Scenes (scene_manager.cpp)
void ProcessSceneLoads();
void DestroyScene(int sceneId);

}  // namespace bw
