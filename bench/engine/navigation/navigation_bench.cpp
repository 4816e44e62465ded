// Navigation: building the city mesh (cold and from the cache), the crowd step (and the same
// crowd on DetourCrowd alone), carving.
#include "engine/navigation/nav_scenes.h"
#include "engine/navigation/nav_system.h"

#include <benchmark/benchmark.h>

namespace bw::navtest {
namespace {

/// The 200 m city with a navigation system of its own, its cache in a scratch folder.
struct CityWorld {
    ScopedCacheDir cache;
    Engine engine;
    NavigationSystem* nav = nullptr;
    CityWorld() {
        InstallNavigation(engine);
        nav = engine.GetSystem<NavigationSystem>();
        City(200);
    }
};

/// A 200 x 200 m city block (a street grid between 36 building blocks), built from nothing
/// and written to the cache, as at the first load of a scene.
void BM_CityMeshCold(benchmark::State& state) {
    CityWorld world;
    NavigationSystem* nav = world.nav;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(world.cache.path());
        state.ResumeTiming();
        if (nav->Build().fromCache) state.SkipWithError("loaded from the cache");
    }
    state.counters["polygons"] = double(nav->lastBuild().polygons);
    state.counters["tiles"] = double(nav->lastBuild().tiles);
}
BENCHMARK(BM_CityMeshCold)->Unit(benchmark::kMillisecond);

void BM_CityMeshFromCache(benchmark::State& state) {
    CityWorld world;
    NavigationSystem* nav = world.nav;
    nav->Build();
    for (auto _ : state) {
        const NavMeshBuildInfo& info = nav->Build();
        if (!info.fromCache) state.SkipWithError("not loaded from the cache");
    }
}
BENCHMARK(BM_CityMeshFromCache)->Unit(benchmark::kMillisecond);

/// Twelve agents crossing the city (around the blocks): their destinations, set on the agents.
std::vector<NavMeshAgent*> CrossingAgents() {
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 12; ++i) {
        GameObject* g = GameObject::Create("Agent" + std::to_string(i));
        const float lane = -84 + 28 * float(i % 7);
        g->transform().SetPosition({lane + 14, 0, i < 6 ? -96.0f : 96.0f});
        auto* a = g->AddComponent<NavMeshAgent>();
        a->SetDestination({-lane - 14, 0, i < 6 ? 96.0f : -96.0f});
        agents.push_back(a);
    }
    return agents;
}

/// The city's meshes built (with a mesh for 2 m wide agents, as the game's maps declare for
/// their tanks) and the twelve crossing agents 2 s under way (their paths planned).
struct CrowdUnderWay : CityWorld {
    std::vector<NavMeshAgent*> agents;
    CrowdUnderWay() {
        GameObject::Create("Settings")->AddComponent<NavMeshSettings>()->agentTypes.push_back({2, 2.5f});
        nav->Build();
        agents = CrossingAgents();
        for (int i = 0; i < 120; ++i) nav->Step(1.0f / 60);
    }
};

constexpr int kCrowdFrames = 3000;  // fixed, so that both crowds turn round equally often

/// The twelve agents, one step of the navigation system per iteration.
void BM_CrowdStep12(benchmark::State& state) {
    CrowdUnderWay world;
    NavigationSystem* nav = world.nav;
    std::vector<NavMeshAgent*>& agents = world.agents;
    int frame = 0, walking = 0, steps = 0;
    for (auto _ : state) {
        nav->Step(1.0f / 60);
        if (++frame % 600 == 0)
            for (auto* a : agents) a->SetDestination(-a->destination());
        if (frame % 60 == 0) {
            for (auto* a : agents) walking += a->velocity().magnitude() > 1;
            steps += 12;
        }
    }
    state.counters["walking"] = steps ? double(walking) / steps : 0;  // share of agents under way
}
BENCHMARK(BM_CrowdStep12)->Iterations(kCrowdFrames)->Unit(benchmark::kMicrosecond);

/// The same crowd on DetourCrowd alone: the same mesh, crowd settings, agent parameters,
/// positions and targets, taken from the engine's crowd after the same start; one
/// dtCrowd::update per iteration, and what a game on Detour alone does with its result: each
/// agent's position copied out and its heading turned toward its motion at the agent's angular
/// speed. The engine's step over this is its overhead.
void BM_CrowdStep12RawDetour(benchmark::State& state) {
    CrowdUnderWay world;
    NavigationSystem* nav = world.nav;
    std::vector<NavMeshAgent*>& agents = world.agents;
    NavigationSystem::Impl& m = nav->impl();
    dtCrowd* ours = m.meshes[0].crowd.get();
    dtCrowd* raw = dtAllocCrowd();
    if (!raw->init(ours->getAgentCount(), 2, m.meshes[0].world->mesh())) {
        state.SkipWithError("the crowd does not start");
        return;
    }
    raw->setObstacleAvoidanceParams(0, ours->getObstacleAvoidanceParams(0));
    *raw->getEditableFilter(0) = *ours->getFilter(0);
    struct Walker {
        int index;
        Vector3 destination;
        float extents[3];
        Vector3 position;
        float heading;  // degrees about +Y
    };
    std::vector<Walker> walkers;
    for (int i = 0; i < ours->getAgentCount(); ++i) {
        const dtCrowdAgent* ag = ours->getAgent(i);
        if (!ag->active) continue;
        Walker w{raw->addAgent(ag->npos, &ag->params), nav::FromDt(ag->targetPos), {}, nav::FromDt(ag->npos), 0};
        nav::QueryExtents(ag->params.radius, ag->params.height, w.extents);
        raw->requestMoveTarget(w.index, ag->targetRef, ag->targetPos);
        walkers.push_back(w);
    }
    // Destinations are those the agents were given, as the engine's step turns them round.
    for (size_t i = 0; i < walkers.size() && i < agents.size(); ++i) {
        walkers[i].destination = agents[i]->destination();
        walkers[i].heading = agents[i]->transform().eulerAngles().y;
    }
    const float turn = agents.empty() ? 0 : agents[0]->angularSpeed / 60;
    const dtQueryFilter* filter = raw->getFilter(0);
    int frame = 0;
    for (auto _ : state) {
        raw->update(1.0f / 60, nullptr);
        for (Walker& w : walkers) {
            const dtCrowdAgent* ag = raw->getAgent(w.index);
            w.position = nav::FromDt(ag->npos);
            if (ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2] > 1e-4f) {
                const float want = Mathf::Atan2(ag->vel[0], ag->vel[2]) * Mathf::Rad2Deg;
                w.heading += Mathf::Clamp(Mathf::DeltaAngle(w.heading, want), -turn, turn);
            }
        }
        benchmark::DoNotOptimize(walkers.data());
        if (++frame % 600 == 0)
            for (Walker& w : walkers) {
                w.destination = -w.destination;
                float want[3], nearest[3];
                nav::ToDt(w.destination, want);
                dtPolyRef ref = 0;
                raw->getNavMeshQuery()->findNearestPoly(want, w.extents, filter, &ref, nearest);
                if (ref) raw->requestMoveTarget(w.index, ref, nearest);
            }
    }
    state.counters["agents"] = double(walkers.size());
    dtFreeCrowd(raw);
}
BENCHMARK(BM_CrowdStep12RawDetour)->Iterations(kCrowdFrames)->Unit(benchmark::kMicrosecond);

/// Adding a carving box on a street or removing it, with the re-mesh of the tiles it touches:
/// inside one tile (0) or over the corner of four (1).
void BM_CarveAddRemove(benchmark::State& state) {
    CityWorld world;
    NavigationSystem* nav = world.nav;
    nav->Build();
    // Tiles are 12 m (48 cells of 0.25 m) from the city's corner at -100: one has a corner at -4.
    const Vector3 at = state.range(0) ? Vector3{-4, 1, -4} : Vector3{0, 1, 0};
    GameObject* g = GameObject::Create("Crate");
    g->transform().SetPosition(at);
    auto* o = g->AddComponent<NavMeshObstacle>();
    o->size = {2, 2, 2};
    o->carveOnlyStationary = false;
    o->carving = true;
    nav->Step(1.0f / 60);
    NavMeshHit hit;
    if (NavMesh::SamplePosition({at.x, 0, at.z}, hit, 0.5f)) state.SkipWithError("the crate does not carve");
    for (auto _ : state) {
        o->carving = !o->carving;
        nav->Step(1.0f / 60);
    }
}
BENCHMARK(BM_CarveAddRemove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw::navtest
