// Projectiles in flight: the cost of one physics step with 200 live projectiles checking their
// path for contacts, in a small battlefield (ground, a ring of targets, a few moving bodies).
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/physics.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace bw::bench {
namespace {

constexpr int kLive = 200;

struct Battlefield {
    Engine engine;
    TemplateRef bullet;
    std::vector<ObjectRef> live;
    Random rng{11};

    explicit Battlefield(const char* projectile) {
        InstallPhysics(engine);
        Time::SetFixedDeltaTime(0.02f);
        GameObject* ground = GameObject::Create("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {400, 1, 400};
        for (int i = 0; i < 24; i++) {
            GameObject* t = GameObject::Create("Target");
            float a = float(i) * 15.0f;
            t->transform().SetPosition(Quaternion::Euler(0, a, 0) * Vector3{0, 1, 30});
            t->AddComponent<BoxCollider>()->size = {2, 2, 2};
            t->AddComponent<fps::DamageHandler>()->maxHealth = 1e9f;
            if (i % 4 == 0) t->AddComponent<Rigidbody>()->mass = 50;
        }
        bullet = TemplateRef::Load(projectile);
        engine.Frame(0.02f);
    }

    int64_t ended = 0;

    void Refill() {
        ended += std::erase_if(live, [](const ObjectRef& r) { return !r; });
        while (int(live.size()) < kLive) {
            Quaternion aim = Quaternion::Euler(rng.Range(-2.0f, 6.0f), rng.Range(0.0f, 360.0f), 0);
            GameObject* g = bullet.Instantiate({0, 1.5f, 0}, aim);
            auto* p = g->GetComponent<fps::Projectile>();
            p->damage = 1;
            p->Launch(aim * Vector3::forward() * p->speed);
            live.push_back(g);
        }
    }
};

void RunSteps(benchmark::State& state, const char* projectile) {
    Battlefield b(projectile);
    if (!b.bullet) {
        state.SkipWithError("projectile template missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        b.Refill();
        state.ResumeTiming();
        b.engine.Frame(0.02f);  // exactly one fixed step
    }
    // Projectiles that ended (hit something or ran out of time) per step, of the 200 in flight.
    state.counters["ended_per_step"] = double(b.ended) / double(state.iterations());
}

// Ray-stepped projectiles: one segment check per projectile per step.
void BM_PhysicsStep200RaySteppedProjectiles(benchmark::State& state) { RunSteps(state, "templates/fps/bullet.json"); }
BENCHMARK(BM_PhysicsStep200RaySteppedProjectiles)->Unit(benchmark::kMicrosecond);

// Rigid-body projectiles: simulated bodies with contacts plus the tunnelling check.
void BM_PhysicsStep200PhysicalProjectiles(benchmark::State& state) {
    RunSteps(state, "templates/fps/physical_bullet.json");
}
BENCHMARK(BM_PhysicsStep200PhysicalProjectiles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw::bench
