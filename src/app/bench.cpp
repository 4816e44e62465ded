/*
 * Times a City battle without drawing it and reports the figures as JSON. RunBench prepares an
 * in-memory profile, loads the scene, picks the wave and tank template, and then steps the engine
 * at a fixed 1/60 s, timing each frame both by the wall clock and by the thread's CPU time. Once
 * that loop and its totals are done, Tank_Combat_Ms_Per_Frame calls the tank components directly.
 * That order matters, because those extra calls advance the components outside the engine's frames
 * and would alter the battle being measured.
 */
#include "app/bench.h"

#include "app/systems.h"
#include "game/combat/character_movement.h"
#include "game/combat/support_turret.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/ai_hand.h"
#include "game/vehicle_kit/combat/cannon_fire.h"
#include "game/vehicle_kit/combat/cannon_vertical.h"
#include "game/vehicle_kit/combat/turret_horizontal.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <vector>

namespace bw::app {

namespace {
double Percentile(std::vector<double> v, double p) {
    // Besides giving 0 for no samples, this keeps v.size() - 1 below from wrapping round.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Picks the nearest sample without interpolating. For 101 samples, p = 0.99 gives index 99,
    // the second largest.
    size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}
double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

/// Per 60 Hz frame, the time the battle's tank AI, turret and cannon components take: each
/// of their steps called in place, as often as a frame calls it (one update, and a physics
/// step 0.833 times at the 0.02 s step), many times over, on the tanks as the run left them.
double Tank_Combat_Ms_Per_Frame(int& tanks) {
    using namespace Ferrowin::AVK;
    std::vector<Component*> perFrame, perStep;
    // Gathers components of different types into one list, leaving out those that are disabled or
    // on an inactive object, since the direct calls below would run them regardless.
    auto add = [](std::vector<Component*>& list, auto items) {
        for (auto* c : items)
            if (c->isActiveAndEnabled()) list.push_back(c);
    };
    const auto ais = GameObject::FindObjectsOfType<AI_CS>();
    // Counts the AI components found before the filter, so it can exceed the number actually
    // timed.
    tanks = int(ais.size());
    add(perFrame, ais);
    add(perFrame, GameObject::FindObjectsOfType<AI_Hand_CS>());
    add(perFrame, GameObject::FindObjectsOfType<Turret_Horizontal_CS>());
    add(perFrame, GameObject::FindObjectsOfType<Cannon_Vertical_CS>());
    add(perFrame, GameObject::FindObjectsOfType<Cannon_Fire_CS>());
    // The same components receive both calls; the two lists differ only in how their time is
    // weighted at the end.
    perStep = perFrame;
    if (perFrame.empty()) return 0;
    constexpr int kRounds = 6000;
    const float stepsPerFrame = (1.0f / 60) / Time::fixedDeltaTime();
    using Clock = std::chrono::steady_clock;
    double updates = 0, steps = 0;
    // The clock is read around a whole pass over the list, not around each component, so its own
    // cost stays small beside the work measured.
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (Component* c : perFrame) c->Update();
        auto t1 = Clock::now();
        for (Component* c : perStep) c->FixedUpdate();
        auto t2 = Clock::now();
        updates += std::chrono::duration<double, std::milli>(t1 - t0).count();
        steps += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    // Averages over the rounds, with physics steps scaled to their share of a frame. With 60 ms of
    // updates, 120 ms of steps and 0.833 steps per frame, the result is 160 / 6000, about 0.027
    // ms.
    return (updates + steps * stepsPerFrame) / kRounds;
}

/// CPU seconds this thread has run: on a shared machine the wall clock also counts the time
/// other processes held the core.
double ThreadCpuSeconds() {
    timespec t{};
    // This clock covers the calling thread only; work done on other threads is not in the CPU
    // figures.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double PeakRssMb() {
    rusage u{};
    // The high-water mark covers the life of the process, so memory used while loading counts too.
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}
}  // namespace

int RunBench(const std::string& reportPath, unsigned long long seed, int frames, BenchBattle battle) {
    using Clock = std::chrono::steady_clock;
    // Must come before the support turret is set below, so that the setting lands in the throwaway
    // profile, and before the scene loads.
    Settings::OpenInMemory();
    const bool heavy = battle != BenchBattle::Infantry;
    // The heaviest battle has the player's support turret fighting too (an owned item).
    if (heavy) Settings::SetInt("Support", 1);
    Engine engine;
    InstallHeadless(engine);
    // Seeded before loading, so that random draws made while the scene is built also follow the
    // seed.
    SeedGlobalRandom(seed);
    auto t0 = Clock::now();
    std::string error;
    if (!SceneManager::LoadScene("City", &error)) {
        std::fprintf(stderr, "bulwark: %s\n", error.c_str());
        return 1;
    }
    // Wave 9: 12 soldiers at once, a gunship and two tanks.
    if (GameManager* gm = GameManager::Instance.get()) gm->nowSelect = 9;
    // The template is swapped after the scene has created the spawner but before the first frame
    // runs.
    if (heavy) {
        // The two tanks run on static or physical tracks.
        if (EnemySpawn* s = EnemySpawn::m_Instance.get())
            s->m_tankParent = TemplateRef::Load(battle == BenchBattle::Heavy ? "templates/tanks/tank_group_city_static_track.json"
                                                                             : "templates/tanks/tank_group_city_physical_track.json");
    }
    // The first frame counts as load time and not as a sample, which keeps one-off start-up work
    // out of the percentiles.
    engine.Frame(1.0f / 60);
    double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The player holds out for the whole run so the battle stays at full strength.
    if (CharacterMovement* p = CharacterMovement::m_characterMovement.get())
        if (auto* h = p->m_playerDamageHandler.get()) h->maxHealth = h->currentHealth = 1e9f;

    const float dt = 1.0f / 60.0f;
    std::vector<double> frameMs, physicsMs;
    // Reserved up front because the push onto frameMs falls inside the same frame's CPU interval;
    // a reallocation there would be counted as frame cost.
    frameMs.reserve(size_t(frames));
    PhysicsSystem* physics = engine.GetSystem<PhysicsSystem>();
    int maxSoldiers = 0, maxTanks = 0;
    auto start = Clock::now();
    std::vector<double> frameCpuMs;
    frameCpuMs.reserve(size_t(frames));
    const double cpuStart = ThreadCpuSeconds();
    for (int i = 0; i < frames; ++i) {
        auto f0 = Clock::now();
        const double c0 = ThreadCpuSeconds();
        engine.Frame(dt);
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
        frameCpuMs.push_back((ThreadCpuSeconds() - c0) * 1000);
        // With a 0.02 s step, about one frame in six runs no physics step. Such frames are
        // skipped, as they have no step time of their own to add.
        if (physics && engine.stats().fixedSteps > 0) physicsMs.push_back(physics->stats().stepMs);
        if (EnemySpawn* s = EnemySpawn::m_Instance.get()) {
            int alive = 0;
            // Adds 1 for each child of the spawner that is active, so soldiers switched off but
            // still in the hierarchy are not counted.
            for (Transform* t : s->transform().children()) alive += t->gameObject().activeInHierarchy();
            maxSoldiers = std::max(maxSoldiers, alive);
        }
        // Searches for tanks only once in 60 frames to keep the loop light; a tank that comes and
        // goes between two searches is missed.
        if (i % 60 == 0) maxTanks = std::max(maxTanks, int(GameObject::FindObjectsOfType<Ferrowin::AVK::AI_CS>().size()));
    }
    // Spans the counting between frames as well as the frames themselves, so speed_factor comes
    // out a little lower than frame_ms_mean alone would suggest.
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    int combatTanks = 0;
    const double combatMs = Tank_Combat_Ms_Per_Frame(combatTanks);
    // Looked up after the run, so it tells whether a turret is present at the end, not whether one
    // was requested.
    const bool supportTurret = !GameObject::FindObjectsOfType<TurretControl>().empty();
    // The speed factors are game time over measured time: 3600 frames are 60 s of battle, so 5 s
    // of wall time gives 12. The body, collider and contact counts are read once here, at the end,
    // and are not peaks.
    nlohmann::json r = {{"scene", "City"},
                        {"battle", BenchBattleName(battle)},
                        {"wave", 9},
                        {"invulnerable", true},
                        {"frames", frames},
                        {"soldiers_max", maxSoldiers},
                        {"tanks_max", maxTanks},
                        {"support_turret", supportTurret},
                        {"speed_factor", wall > 0 ? double(frames) * dt / wall : 0},
                        {"speed_factor_cpu", cpu > 0 ? double(frames) * dt / cpu : 0},
                        {"frame_ms_mean", Mean(frameMs)},
                        {"frame_cpu_ms_mean", Mean(frameCpuMs)},
                        {"frame_cpu_ms_p50", Percentile(frameCpuMs, 0.5)},
                        {"frame_cpu_ms_p99", Percentile(frameCpuMs, 0.99)},
                        {"frame_ms_p50", Percentile(frameMs, 0.5)},
                        {"frame_ms_p99", Percentile(frameMs, 0.99)},
                        {"physics_step_ms_p50", Percentile(physicsMs, 0.5)},
                        {"tank_combat_ms_per_frame", combatMs},
                        {"tank_combat_tanks", combatTanks},
                        {"peak_rss_mb", PeakRssMb()},
                        {"load_ms", loadMs},
                        {"physics_bodies", physics ? physics->stats().bodies : 0},
                        {"physics_awake_bodies", physics ? physics->stats().awakeBodies : 0},
                        {"physics_colliders", physics ? physics->stats().colliders : 0},
                        {"physics_contact_pairs", physics ? physics->stats().contactPairs : 0},
                        {"draw_calls", 0},
                        {"triangles", 0},
                        {"note", "headless: nothing is drawn, so draw calls and triangles are 0"}};
    std::string text = r.dump(2) + "\n";
    // The report is printed even when a path is given; the file is an additional copy.
    std::fputs(text.c_str(), stdout);
    if (!reportPath.empty()) std::ofstream(reportPath) << text;
    return 0;
}

}  // namespace bw::app
