// Physics step cost in battle-like loads: two wheeled tanks with soldiers, flyers and rays on
// a 20,000-triangle terrain; two tanks on physical tracks. One iteration = one fixed step.
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "tank_rig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace bw::test {
namespace {

constexpr float kAmplitude = 3;

/// A soldier: a kinematic capsule walking a circle on the terrain, feeling for the ground with a ray.
struct Walker {
    Rigidbody* body;
    float angle, radius, speed;
    Vector3 centre;
};

void Place(TankRig& rig) {
    Transform& t = rig.root->transform();
    Vector3 p = t.position();
    t.SetPosition({p.x, p.y + TerrainHeight(p.x, p.z, kAmplitude) + 0.3f, p.z});
}

void BM_WheeledBattle(benchmark::State& state) {
    Engine engine;
    PhysicsSystem& physics = InstallPhysics(engine);
    const float dt = Time::fixedDeltaTime();
    BuildTerrain(400, kAmplitude);
    TankRigOptions a;
    a.position = {-40, 0, 0};
    TankRig t1 = BuildTank(a);
    a.position = {40, 0, 20};
    a.yaw = 180;
    TankRig t2 = BuildTank(a);
    Place(t1);
    Place(t2);
    // Both drive in wide circles and so stay on the terrain however long the run.
    t1.Drive(1, 0.7f);
    t2.Drive(0.8f, 1);
    std::vector<Walker> walkers;
    for (int i = 0; i < 12; ++i) {
        GameObject* o = GameObject::Create("Soldier");
        o->SetLayer(8);
        auto* c = o->AddComponent<CapsuleCollider>();
        c->radius = 0.3f;
        c->height = 1.8f;
        Rigidbody* r = o->AddComponent<Rigidbody>();
        r->isKinematic = true;
        Vector3 centre{float(i % 4) * 20 - 30, 0, float(i / 4) * 20 + 100};  // clear of the tanks
        walkers.push_back({r, i * 0.5f, 5, 1.5f, centre});
    }
    std::vector<Rigidbody*> flyers;
    for (int i = 0; i < 2; ++i) {
        GameObject* o = GameObject::Create("Gunship");
        o->transform().SetPosition({0, 30.0f + i * 10, 0});
        o->AddComponent<BoxCollider>()->size = {3, 2, 8};
        Rigidbody* r = o->AddComponent<Rigidbody>();
        r->mass = 500;
        r->useGravity = false;
        flyers.push_back(r);
    }
    Random rng(7);
    int step = 0;
    auto tick = [&] {
        float time = step * dt;
        for (Walker& w : walkers) {
            w.angle += w.speed / w.radius * dt;
            Vector3 p = w.centre + Vector3{std::cos(w.angle), 0, std::sin(w.angle)} * w.radius;
            RaycastHit hit;  // the feet probe
            if (Physics::Raycast(p + Vector3{0, 20, 0}, {0, -1, 0}, hit, 40, ~(1 << 8))) p.y = hit.point.y + 0.9f;
            w.body->MovePosition(p);
        }
        for (int i = 0; i < 2; ++i)
            flyers[i]->SetVelocity({20 * std::cos(time * 0.3f + i), 0, 20 * std::sin(time * 0.3f + i)});
        // Bullets and shells: 28 rays from the soldiers and flyers toward the tanks and the ground.
        for (int i = 0; i < 28; ++i) {
            Vector3 from = i < 12 ? walkers[i].body->position() + Vector3{0, 0.6f, 0} : flyers[i % 2]->position();
            Vector3 to = (i % 2 ? t1 : t2).hull->position() +
                         Vector3{rng.Range(-3.0f, 3.0f), rng.Range(-1.0f, 1.0f), rng.Range(-3.0f, 3.0f)};
            RaycastHit hit;
            benchmark::DoNotOptimize(Physics::Raycast(from, to - from, hit, 300));
        }
        engine.Frame(dt);
        ++step;
    };
    for (int i = 0; i < 150; ++i) tick();  // settle and get moving
    for (auto _ : state) tick();
    state.counters["tank_speed"] = t1.ForwardSpeed();
    state.counters["tank2_speed"] = t2.ForwardSpeed();
    state.counters["bodies"] = physics.stats().bodies;
    state.counters["contact_pairs"] = physics.stats().contactPairs;
}
BENCHMARK(BM_WheeledBattle)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_TrackedTanks(benchmark::State& state) {
    Engine engine;
    PhysicsSystem& physics = InstallPhysics(engine);
    const float dt = Time::fixedDeltaTime();
    GameObject* ground = GameObject::Create("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {2000, 1, 2000};
    TankRigOptions o;
    o.tracks = true;
    o.position = {-20, 0, 0};
    TankRig t1 = BuildTank(o);
    o.position = {20, 0, 0};
    TankRig t2 = BuildTank(o);
    for (int i = 0; i < 100; ++i) engine.Frame(dt);
    t1.Drive(1, 1);
    t2.Drive(1, 0.8f);
    for (int i = 0; i < 150; ++i) engine.Frame(dt);
    float worst = 0;
    for (auto _ : state) {
        engine.Frame(dt);
        state.PauseTiming();
        worst = std::max(worst, std::max(t1.MaxTrackGap(), t2.MaxTrackGap()));
        state.ResumeTiming();
    }
    state.counters["max_gap_cm"] = worst * 100;
    state.counters["intact"] = t1.TracksIntact() && t2.TracksIntact();
    state.counters["tank_speed"] = t1.ForwardSpeed();
    state.counters["bodies"] = physics.stats().bodies;
}
BENCHMARK(BM_TrackedTanks)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bw::test
