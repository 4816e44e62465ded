#include "app/bench.h"

#include "app/systems.h"
#include "game/combat/character_movement.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace bw::app {

namespace {
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}
double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}
}  // namespace

int RunBench(const std::string& reportPath, unsigned long long seed, int frames) {
    using Clock = std::chrono::steady_clock;
    Settings::OpenInMemory();
    Engine engine;
    InstallHeadless(engine);
    SeedGlobalRandom(seed);
    auto t0 = Clock::now();
    std::string error;
    if (!SceneManager::LoadScene("City", &error)) {
        std::fprintf(stderr, "bulwark: %s\n", error.c_str());
        return 1;
    }
    // Wave 9: 12 soldiers at once and a gunship.
    if (GameManager* gm = GameManager::Instance.get()) gm->nowSelect = 9;
    engine.Frame(1.0f / 60);
    double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The player holds out for the whole run so the battle stays at full strength.
    if (CharacterMovement* p = CharacterMovement::m_characterMovement.get())
        if (auto* h = p->m_playerDamageHandler.get()) h->maxHealth = h->currentHealth = 1e9f;

    const float dt = 1.0f / 60.0f;
    std::vector<double> frameMs, physicsMs;
    frameMs.reserve(size_t(frames));
    PhysicsSystem* physics = engine.GetSystem<PhysicsSystem>();
    int maxSoldiers = 0;
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        auto f0 = Clock::now();
        engine.Frame(dt);
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
        if (physics && engine.stats().fixedSteps > 0) physicsMs.push_back(physics->stats().stepMs);
        if (EnemySpawn* s = EnemySpawn::m_Instance.get()) {
            int alive = 0;
            for (Transform* t : s->transform().children()) alive += t->gameObject().activeInHierarchy();
            maxSoldiers = std::max(maxSoldiers, alive);
        }
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    nlohmann::json r = {{"scene", "City"},
                        {"wave", 9},
                        {"invulnerable", true},
                        {"frames", frames},
                        {"soldiers_max", maxSoldiers},
                        {"speed_factor", wall > 0 ? double(frames) * dt / wall : 0},
                        {"frame_ms_p50", Percentile(frameMs, 0.5)},
                        {"frame_ms_p99", Percentile(frameMs, 0.99)},
                        {"physics_step_ms_p50", Percentile(physicsMs, 0.5)},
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
    std::fputs(text.c_str(), stdout);
    if (!reportPath.empty()) std::ofstream(reportPath) << text;
    return 0;
}

}  // namespace bw::app
