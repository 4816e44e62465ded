// The Engine, the frame loop and Time.
#include "engine/core/world.h"
#include "platform/system.h"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace bw {

namespace {
Engine* g_engine = nullptr;
WorldState* g_world = nullptr;
// A world for code that runs before any Engine exists (static set-up, tools).
WorldState& FallbackWorld() {
    static WorldState w;
    return w;
}
double WallSeconds() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}
}  // namespace

WorldState& World() { return g_world ? *g_world : FallbackWorld(); }

Engine::Engine() {
    assert(!g_engine && "only one Engine at a time");
    g_engine = this;
    g_world = new WorldState();
    g_world->realtime = WallSeconds();
}

Engine::~Engine() {
    WorldState& w = *g_world;
    w.inFrame = false;
    // Destroy every object (kept ones too), newest roots first.
    while (!w.roots.empty()) EngineAccess::DestroyNow(w.roots.back());
    DestroyAllRoutines();
    w.loads.clear();
    systems_.clear();
    delete g_world;
    g_world = nullptr;
    g_engine = nullptr;
}

Engine& Engine::current() {
    assert(g_engine);
    return *g_engine;
}

bool Engine::exists() { return g_engine != nullptr; }

void Engine::AddSystemPtr(std::unique_ptr<EngineSystem> s) { systems_.push_back(std::move(s)); }

void Engine::SetApplicationPaused(bool paused) {
    if (paused == appPaused_) return;
    appPaused_ = paused;
    for (auto& o : pauseObservers_) o(paused);
    std::vector<Component*> all;
    detail::FindAllComponents([](const Component*) { return true; }, false, false, all);
    std::vector<ComponentRef> refs(all.begin(), all.end());
    for (auto& r : refs)
        if (Component* c = r.get()) c->OnApplicationPause(paused);
}

void Engine::OnApplicationPause(std::function<void(bool)> observer) { pauseObservers_.push_back(std::move(observer)); }

void EngineAccess::Compact(CallList& list, int which) {
    if (list.holes == 0) return;
    size_t j = 0;
    for (size_t i = 0; i < list.items.size(); ++i) {
        Component* c = list.items[i];
        if (!c) continue;
        slotOf(*c, which) = int(j);
        list.items[j++] = c;
    }
    list.items.resize(j);
    list.holes = 0;
}

namespace {

template <class F> void RunList(CallList& list, int which, F call) {
    // Components added during the pass are called in the same pass; removed ones leave holes.
    for (size_t i = 0; i < list.items.size(); ++i) {
        Component* c = list.items[i];
        if (c) call(c);
    }
    EngineAccess::Compact(list, which);
}

}  // namespace

CallGuard::CallGuard() { World().callDepth++; }
CallGuard::~CallGuard() {
    WorldState& w = World();
    if (--w.callDepth == 0 && !w.inFrame) FlushDestruction();
}

void FlushDestruction() {
    WorldState& w = World();
    // Destruction asked for by OnDisable / OnDestroy joins the queue and is handled by the
    // passes below, never in the middle of freeing another tree.
    w.callDepth++;
    // Due delayed destructions join the queue.
    if (!w.delayed.empty()) {
        std::vector<WorldState::Delayed> keep;
        std::vector<WorldState::Delayed> due;
        for (auto& d : w.delayed) (d.at <= w.time ? due : keep).push_back(d);
        w.delayed.swap(keep);
        for (auto& d : due) {
            if (GameObject* o = d.object.get()) Destroy(o);
            if (Component* c = d.component.get()) Destroy(c);
        }
    }
    // OnDestroy may destroy more; loop until nothing is left (bounded against cycles).
    for (int pass = 0; pass < 64 && (!w.destroyObjects.empty() || !w.destroyComponents.empty()); ++pass) {
        std::vector<Handle> comps;
        comps.swap(w.destroyComponents);
        for (Handle h : comps)
            if (Component* c = HeldComponent(h)) EngineAccess::DestroyComponentNow(c);
        std::vector<Handle> objs;
        objs.swap(w.destroyObjects);
        for (Handle h : objs)
            if (GameObject* o = HeldObject(h)) EngineAccess::DestroyNow(o);
    }
    w.callDepth--;
}

void Engine::Frame(float realDeltaSeconds) {
    WorldState& w = *g_world;
    w.inFrame = true;
    float realDt = std::max(0.0f, realDeltaSeconds);
    if (appPaused_) realDt = 0;
    w.realtime += realDt;
    w.unscaledDeltaTime = std::min(realDt, w.maximumDeltaTime);
    w.unscaledTime += w.unscaledDeltaTime;
    w.deltaTime = w.unscaledDeltaTime * w.timeScale;
    w.frameCount++;
    stats_ = {};

    for (auto& s : systems_) s->OnInput();

    // Components enabled since the last frame start before any step, so that what they set
    // up in Start (bodies, poses they record) is what the fixed steps simulate.
    EngineAccess::RunStartQueue();

    // Fixed steps.
    w.fixedAccumulator += w.deltaTime;
    float frameDelta = w.deltaTime;
    double frameTime = w.time;
    if (w.timeScale > 0 && w.fixedDeltaTime > 0) {
        while (w.fixedAccumulator + 1e-9 >= w.fixedDeltaTime) {
            if (stats_.fixedSteps >= maxFixedStepsPerFrame) {
                // Drop the backlog rather than spiral, and drop it from game time too, so
                // that game time never runs ahead of what was simulated.
                frameDelta = float(std::max(0.0, double(frameDelta) - w.fixedAccumulator));
                w.fixedAccumulator = 0;
                break;
            }
            w.fixedAccumulator -= w.fixedDeltaTime;
            w.inFixedStep = true;
            w.deltaTime = w.fixedDeltaTime;
            w.fixedTime += w.fixedDeltaTime;
            w.time = w.fixedTime;
            RunList(w.fixedUpdates, 1, [](Component* c) { c->FixedUpdate(); });
            for (auto& s : systems_) s->OnPhysicsStep(w.fixedDeltaTime);
            for (auto& s : systems_) s->OnAfterPhysicsStep();
            ResumeRoutines(Routine::Wait::FixedStep);
            w.inFixedStep = false;
            stats_.fixedSteps++;
        }
    }
    w.deltaTime = frameDelta;
    w.time = frameTime + frameDelta;

    // Components enabled during the fixed steps start before their first Update.
    EngineAccess::RunStartQueue();
    stats_.updateCalls = int(w.updates.items.size() - size_t(w.updates.holes));
    RunList(w.updates, 0, [](Component* c) { c->Update(); });
    RunTimers();
    ResumeRoutines(Routine::Wait::None);
    for (auto& s : systems_) s->OnAnimation();
    RunList(w.lateUpdates, 2, [](Component* c) { c->LateUpdate(); });
    ResumeRoutines(Routine::Wait::EndOfFrame);
    for (auto& s : systems_) s->OnVisibility();
    for (auto& s : systems_) s->OnRender();
    FlushDestruction();
    ProcessSceneLoads();
    FlushDestruction();
    for (auto& s : systems_) s->OnEndOfFrame();
    stats_.liveObjects = w.liveObjects;
    stats_.liveComponents = w.liveComponents;
    w.inFrame = false;
}

void Engine::Run(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Frame(dt);
}

bool Engine::RunUntil(const std::function<bool()>& condition, float maxSeconds, float dt) {
    double end = g_world->unscaledTime + maxSeconds;
    while (!condition()) {
        if (g_world->unscaledTime >= end) return false;
        Frame(dt);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------

float Time::deltaTime() { return World().deltaTime; }
float Time::unscaledDeltaTime() { return World().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return World().fixedDeltaTime; }
void Time::SetFixedDeltaTime(float s) {
    if (s > 0) World().fixedDeltaTime = s;
}
float Time::fixedUnscaledDeltaTime() { return World().fixedDeltaTime; }
float Time::timeScale() { return World().timeScale; }
void Time::SetTimeScale(float s) { World().timeScale = std::max(0.0f, s); }
float Time::time() { return float(World().time); }
float Time::unscaledTime() { return float(World().unscaledTime); }
float Time::realtimeSinceStartup() { return float(World().realtime); }
float Time::fixedTime() { return float(World().fixedTime); }
int64_t Time::frameCount() { return World().frameCount; }
int Time::targetFrameRate() { return World().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { World().targetFrameRate = fps <= 0 ? -1 : fps; }
float Time::maximumDeltaTime() { return World().maximumDeltaTime; }
bool Time::inFixedTimeStep() { return World().inFixedStep; }

}  // namespace bw
