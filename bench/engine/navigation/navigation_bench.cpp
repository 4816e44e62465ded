// Navigation: building the city mesh (cold and from the cache), the crowd step, carving.
#include "engine/navigation/nav_scenes.h"

#include <benchmark/benchmark.h>

namespace bw::navtest {
namespace {

/// A 200 x 200 m city block (a street grid between 36 building blocks), built from nothing
/// and written to the cache, as at the first load of a scene.
void BM_CityMeshCold(benchmark::State& state) {
    ScopedCacheDir cache;
    Engine engine;
    InstallNavigation(engine);
    auto* nav = engine.GetSystem<NavigationSystem>();
    City(200);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(cache.path());
        state.ResumeTiming();
        if (nav->Build().fromCache) state.SkipWithError("loaded from the cache");
    }
    state.counters["polygons"] = double(nav->lastBuild().polygons);
    state.counters["tiles"] = double(nav->lastBuild().tiles);
}
BENCHMARK(BM_CityMeshCold)->Unit(benchmark::kMillisecond);

void BM_CityMeshFromCache(benchmark::State& state) {
    ScopedCacheDir cache;
    Engine engine;
    InstallNavigation(engine);
    auto* nav = engine.GetSystem<NavigationSystem>();
    City(200);
    nav->Build();
    for (auto _ : state) {
        const NavMeshBuildInfo& info = nav->Build();
        if (!info.fromCache) state.SkipWithError("not loaded from the cache");
    }
}
BENCHMARK(BM_CityMeshFromCache)->Unit(benchmark::kMillisecond);

/// Twelve agents crossing the city (around the blocks), one crowd step per iteration.
void BM_CrowdStep12(benchmark::State& state) {
    ScopedCacheDir cache;
    Engine engine;
    InstallNavigation(engine);
    auto* nav = engine.GetSystem<NavigationSystem>();
    City(200);
    nav->Build();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 12; ++i) {
        GameObject* g = GameObject::Create("Agent" + std::to_string(i));
        const float lane = -84 + 28 * float(i % 7);
        g->transform().SetPosition({lane + 14, 0, i < 6 ? -96.0f : 96.0f});
        auto* a = g->AddComponent<NavMeshAgent>();
        a->SetDestination({-lane - 14, 0, i < 6 ? 96.0f : -96.0f});
        agents.push_back(a);
    }
    for (int i = 0; i < 120; ++i) nav->Step(1.0f / 60);  // paths planned, agents under way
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
BENCHMARK(BM_CrowdStep12)->Unit(benchmark::kMicrosecond);

/// Adding a carving box on a street or removing it, with the re-mesh of the tiles it touches:
/// inside one tile (0) or over the corner of four (1).
void BM_CarveAddRemove(benchmark::State& state) {
    ScopedCacheDir cache;
    Engine engine;
    InstallNavigation(engine);
    auto* nav = engine.GetSystem<NavigationSystem>();
    City(200);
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
