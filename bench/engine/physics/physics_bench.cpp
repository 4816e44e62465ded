// Physics step cost in battle-like loads: two wheeled tanks with soldiers, flyers and rays on
// a 20,000-triangle terrain; two tanks on physical tracks. One iteration = one fixed step.
// Each scene also runs on plain Bullet (BM_Raw...): the engine's overhead is the ratio.
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "raw_bullet.h"
#include "tank_rig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

/// The wheeled battle's objects: two tanks on sprung road wheels driving circles on the
/// terrain, 12 soldiers walking circles clear of them, two gunships.
struct Battle {
    TankRig t1, t2;
    std::vector<Walker> walkers;
    std::vector<Rigidbody*> flyers;
    Random rng{7};
    int step = 0;

    Battle() {
        BuildTerrain(400, kAmplitude);
        TankRigOptions a;
        a.position = {-40, 0, 0};
        t1 = BuildTank(a);
        a.position = {40, 0, 20};
        a.yaw = 180;
        t2 = BuildTank(a);
        Place(t1);
        Place(t2);
        // Both drive in wide circles and so stay on the terrain however long the run.
        t1.Drive(1, 0.7f);
        t2.Drive(0.8f, 1);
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
        for (int i = 0; i < 2; ++i) {
            GameObject* o = GameObject::Create("Gunship");
            o->transform().SetPosition({0, 30.0f + i * 10, 0});
            o->AddComponent<BoxCollider>()->size = {3, 2, 8};
            Rigidbody* r = o->AddComponent<Rigidbody>();
            r->mass = 500;
            r->useGravity = false;
            flyers.push_back(r);
        }
    }
    /// Where walker i stands on this step, before its feet probe.
    Vector3 WalkerSpot(Walker& w) {
        w.angle += w.speed / w.radius * Time::fixedDeltaTime();
        return w.centre + Vector3{std::cos(w.angle), 0, std::sin(w.angle)} * w.radius;
    }
    Vector3 FlyerVelocity(int i) const {
        float time = step * Time::fixedDeltaTime();
        return {20 * std::cos(time * 0.3f + i), 0, 20 * std::sin(time * 0.3f + i)};
    }
    /// Bullets and shells: ray i of 28 goes from a soldier or a flyer toward a tank.
    Vector3 RayTarget(int i, const Vector3& hull1, const Vector3& hull2) {
        return (i % 2 ? hull1 : hull2) +
               Vector3{rng.Range(-3.0f, 3.0f), rng.Range(-1.0f, 1.0f), rng.Range(-3.0f, 3.0f)};
    }
};

constexpr int kBattleRays = 28;
constexpr int kWalkerLayerMask = ~(1 << 8);

void BM_WheeledBattle(benchmark::State& state) {
    Engine engine;
    PhysicsSystem& physics = InstallPhysics(engine);
    const float dt = Time::fixedDeltaTime();
    Battle b;
    auto tick = [&] {
        for (Walker& w : b.walkers) {
            Vector3 p = b.WalkerSpot(w);
            RaycastHit hit;  // the feet probe
            if (Physics::Raycast(p + Vector3{0, 20, 0}, {0, -1, 0}, hit, 40, kWalkerLayerMask)) p.y = hit.point.y + 0.9f;
            w.body->MovePosition(p);
        }
        for (int i = 0; i < 2; ++i) b.flyers[i]->SetVelocity(b.FlyerVelocity(i));
        for (int i = 0; i < kBattleRays; ++i) {
            Vector3 from = i < 12 ? b.walkers[i].body->position() + Vector3{0, 0.6f, 0} : b.flyers[i % 2]->position();
            Vector3 to = b.RayTarget(i, b.t1.hull->position(), b.t2.hull->position());
            RaycastHit hit;
            benchmark::DoNotOptimize(Physics::Raycast(from, to - from, hit, 300));
        }
        engine.Frame(dt);
        ++b.step;
    };
    for (int i = 0; i < 150; ++i) tick();  // settle and get moving
    double sum = 0;
    for (auto _ : state) {
        tick();
        sum += b.t1.ForwardSpeed();
    }
    state.counters["mean_speed"] = sum / double(state.iterations());
    state.counters["tank_speed"] = b.t1.ForwardSpeed();
    state.counters["tank2_speed"] = b.t2.ForwardSpeed();
    state.counters["bodies"] = physics.stats().bodies;
    state.counters["contact_pairs"] = physics.stats().contactPairs;
}
BENCHMARK(BM_WheeledBattle)->Iterations(1000)->Unit(benchmark::kMillisecond);

Vector3 Bw(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
float RawForwardSpeed(const btRigidBody& hull) {
    return hull.getLinearVelocity().dot(hull.getWorldTransform().getBasis().getColumn(2));
}

/// The same battle on plain Bullet: the same bodies, rays and drive, stepped by Bullet alone.
void BM_RawWheeledBattle(benchmark::State& state) {
    Engine engine;  // holds the scene that describes the bodies; no physics system
    const float dt = Time::fixedDeltaTime();
    Battle b;
    bench::RawWorld raw;
    raw.AddScene();
    btRigidBody* hull1 = raw.BodyOf(b.t1.hull);
    btRigidBody* hull2 = raw.BodyOf(b.t2.hull);
    std::vector<btRigidBody*> walkers, flyers;
    for (Walker& w : b.walkers) walkers.push_back(raw.BodyOf(w.body));
    for (Rigidbody* f : b.flyers) flyers.push_back(raw.BodyOf(f));
    auto tick = [&] {
        for (size_t i = 0; i < walkers.size(); ++i) {
            Vector3 p = b.WalkerSpot(b.walkers[i]);
            btVector3 hit;
            if (raw.Raycast(p + Vector3{0, 20, 0}, {0, -1, 0}, 40, kWalkerLayerMask, hit)) p.y = hit.y() + 0.9f;
            walkers[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            walkers[i]->activate(true);
        }
        for (int i = 0; i < 2; ++i) {
            Vector3 v = b.FlyerVelocity(i);
            flyers[i]->setLinearVelocity(btVector3(v.x, v.y, v.z));
            flyers[i]->activate(true);
        }
        for (int i = 0; i < kBattleRays; ++i) {
            Vector3 from = i < 12 ? Bw(walkers[i]->getWorldTransform().getOrigin()) + Vector3{0, 0.6f, 0}
                                  : Bw(flyers[i % 2]->getWorldTransform().getOrigin());
            Vector3 to = b.RayTarget(i, Bw(hull1->getWorldTransform().getOrigin()), Bw(hull2->getWorldTransform().getOrigin()));
            btVector3 hit;
            benchmark::DoNotOptimize(raw.Raycast(from, to - from, 300, ~0, hit));
        }
        raw.Drive(*b.t1.driver);
        raw.Drive(*b.t2.driver);
        raw.Step(dt);
        ++b.step;
    };
    for (int i = 0; i < 150; ++i) tick();
    double sum = 0;
    for (auto _ : state) {
        tick();
        sum += RawForwardSpeed(*hull1);
    }
    state.counters["mean_speed"] = sum / double(state.iterations());
    state.counters["tank_speed"] = RawForwardSpeed(*hull1);
    state.counters["tank2_speed"] = RawForwardSpeed(*hull2);
    state.counters["bodies"] = raw.bodies();
    state.counters["contact_pairs"] = raw.touchingPairs();
}
BENCHMARK(BM_RawWheeledBattle)->Iterations(1000)->Unit(benchmark::kMillisecond);

/// Two tanks on physical tracks on a flat ground box.
struct TrackedPair {
    TankRig t1, t2;
    TrackedPair() {
        GameObject* ground = GameObject::Create("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {2000, 1, 2000};
        TankRigOptions o;
        o.tracks = true;
        o.position = {-20, 0, 0};
        t1 = BuildTank(o);
        o.position = {20, 0, 0};
        t2 = BuildTank(o);
    }
    void Drive() {
        t1.Drive(1, 1);
        t2.Drive(1, 0.8f);
    }
};

void BM_TrackedTanks(benchmark::State& state) {
    Engine engine;
    PhysicsSystem& physics = InstallPhysics(engine);
    const float dt = Time::fixedDeltaTime();
    TrackedPair tanks;
    TankRig& t1 = tanks.t1;
    TankRig& t2 = tanks.t2;
    for (int i = 0; i < 100; ++i) engine.Frame(dt);
    tanks.Drive();
    for (int i = 0; i < 150; ++i) engine.Frame(dt);
    float worst = 0;
    double passes = 0;
    for (auto _ : state) {
        engine.Frame(dt);
        state.PauseTiming();
        worst = std::max(worst, std::max(t1.MaxTrackGap(), t2.MaxTrackGap()));
        passes += physics.stats().positionPasses;
        state.ResumeTiming();
    }
    state.counters["passes"] = passes / double(state.iterations());
    state.counters["max_gap_cm"] = worst * 100;
    state.counters["intact"] = t1.TracksIntact() && t2.TracksIntact();
    state.counters["tank_speed"] = t1.ForwardSpeed();
    state.counters["bodies"] = physics.stats().bodies;
}
BENCHMARK(BM_TrackedTanks)->Iterations(500)->Unit(benchmark::kMillisecond);

/// The same tracked pair on plain Bullet (its pieces kept on their lines after each step as
/// the rigs' stabilisers do), with or without sweeps that pull its track hinges together.
void RawTrackedTanks(benchmark::State& state, bool projected) {
    Engine engine;
    const float dt = Time::fixedDeltaTime();
    TrackedPair tanks;
    bench::RawWorld raw;
    raw.AddScene();
    raw.ProjectTrackHinges(projected);
    auto frame = [&] {
        raw.Drive(*tanks.t1.driver);
        raw.Drive(*tanks.t2.driver);
        raw.Step(dt);
        raw.Stabilize();
    };
    for (int i = 0; i < 100; ++i) frame();
    tanks.Drive();
    for (int i = 0; i < 150; ++i) frame();
    float worst = 0;
    double passes = 0;
    for (auto _ : state) {
        frame();
        state.PauseTiming();
        worst = std::max(worst, raw.MaxHingeGap());
        passes += raw.trackPasses();
        state.ResumeTiming();
    }
    state.counters["passes"] = passes / double(state.iterations());
    state.counters["max_gap_cm"] = worst * 100;
    state.counters["tank_speed"] = RawForwardSpeed(*raw.BodyOf(tanks.t1.hull));
    state.counters["bodies"] = raw.bodies();
}
/// Bullet's step alone: no joint warm start and no position passes, so its chains open wide.
void BM_RawTrackedTanks(benchmark::State& state) { RawTrackedTanks(state, false); }
BENCHMARK(BM_RawTrackedTanks)->Iterations(500)->Unit(benchmark::kMillisecond);
/// Like for like with the engine's chain: the same sweeps over the track hinges after the
/// integration, written plainly on the Bullet bodies.
void BM_RawTrackedTanksProjected(benchmark::State& state) { RawTrackedTanks(state, true); }
BENCHMARK(BM_RawTrackedTanksProjected)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bw::test
