// The vehicle kit in a battle-like load: two generated medium tanks driving down the City map's
// street from its tank spawn points with 12 soldier capsules walking and 40 rays per step. One iteration = one fixed step.
// BM_KitTanksOnCity times whole steps (the physics step's own time is the step_ms counter);
// BM_KitCodeTwoTanks times only the kit's per-frame and per-step code of the two tanks.
#include "game/vehicle_kit/body/drive_control.h"
#include "game/vehicle_kit/body/drive_wheel.h"
#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/stabilizer.h"
#include "game/vehicle_kit/body/static_track.h"
#include "game/vehicle_kit/body/static_wheel.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bw::bench_kit {
namespace {

using namespace Ferrowin::AVK;

class Bench_AI : public Behaviour, public AI_Drive_Orders {
public:
    void Start() override { Deliver(transform().parent()->gameObject(), Msg::Get_AI, ComponentRef(this)); }
};
REGISTER_COMPONENT(Bench_AI);

struct Walker {
    Rigidbody* body;
    float angle, radius, speed;
    Vector3 centre;
};

struct World {
    Engine engine;
    std::vector<GameObject*> tanks;
    std::vector<Walker> walkers;
    Random rng{7};
    int step = 0;

    explicit World(const char* tankFile = "templates/tanks/medium_tank.json") {
        InstallPhysics(engine);
        Time::SetFixedDeltaTime(0.02f);
        TemplateRef map = TemplateRef::Load("templates/maps/city_world.json");
        if (map) map.Instantiate();
        TemplateRef tank = TemplateRef::Load(tankFile);
        GameObject::Create("GameController")->AddComponent<Game_Controller_CS>();
        // From the map's two tank spawn points down the street toward the post at 4 m/s (the
        // run covers about 90 m of the street, short of the post's defences).
        for (Vector4 at : {Vector4{-3.5f, 0, 140, 176.3f}, Vector4{3.5f, 0, 152, -177}}) {
            Physics::SyncTransforms();
            RaycastHit hit;
            const Vector3 p{at.x, at.y, at.z};
            float ground = Physics::Raycast(p + Vector3{0, 50, 0}, {0, -1, 0}, hit, 100) ? hit.point.y : 0;
            GameObject* t = tank.Instantiate(p + Vector3{0, ground + 0.9f, 0}, Quaternion::Euler(0, at.w, 0));
            GameObject* body = &t->transform().GetChild(0)->gameObject();
            // The template's own AI gives way to the stand-in's fixed orders.
            if (auto* own = body->GetComponentInChildren<AI_Drive_Orders>(true))
                Destroy(&dynamic_cast<Component*>(own)->gameObject());
            auto* ai = GameObject::Create("AI", &body->transform())->AddComponent<Bench_AI>();
            ai->Speed_Order = 0.4f;
            tanks.push_back(t);
        }
        for (int i = 0; i < 12; ++i) {
            GameObject* o = GameObject::Create("Soldier");
            o->SetLayer(13);
            auto* c = o->AddComponent<CapsuleCollider>();
            c->radius = 0.3f;
            c->height = 1.8f;
            Rigidbody* r = o->AddComponent<Rigidbody>();
            r->isKinematic = true;
            // On the street behind the spawn points, clear of the tanks' run.
            Vector3 centre{float(i % 4) * 8 - 12, 0, float(i / 4) * 8 + 165};
            walkers.push_back({r, i * 0.5f, 3, 1.5f, centre});
        }
    }

    Rigidbody* Hull(int i) const { return tanks[size_t(i)]->transform().GetChild(0)->gameObject().GetComponent<Rigidbody>(); }

    void Tick() {
        const float dt = Time::fixedDeltaTime();
        for (Walker& w : walkers) {
            w.angle += w.speed / w.radius * dt;
            Vector3 p = w.centre + Vector3{std::cos(w.angle), 0, std::sin(w.angle)} * w.radius;
            RaycastHit hit;  // the feet probe
            if (Physics::Raycast(p + Vector3{0, 20, 0}, {0, -1, 0}, hit, 40, ~(1 << 13))) p.y = hit.point.y + 0.9f;
            w.body->MovePosition(p);
        }
        // Bullets and shells: 28 more rays from the soldiers toward the tanks and the ground.
        for (int i = 0; i < 28; ++i) {
            Vector3 from = walkers[size_t(i % 12)].body->position() + Vector3{0, 0.6f, 0};
            Vector3 to = Hull(i % 2)->position() +
                         Vector3{rng.Range(-3.0f, 3.0f), rng.Range(-1.0f, 1.0f), rng.Range(-3.0f, 3.0f)};
            RaycastHit hit;
            benchmark::DoNotOptimize(Physics::Raycast(from, to - from, hit, 300));
        }
        engine.Frame(dt);
        ++step;
    }
};

void TanksOnCity(benchmark::State& state, const char* tankFile) {
    World w(tankFile);
    for (int i = 0; i < 150; ++i) w.Tick();  // settle and get moving
    std::vector<double> steps;
    for (auto _ : state) {
        w.Tick();
        steps.push_back(PhysicsSystem::instance()->stats().stepMs);
    }
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    state.counters["physics_step_ms_p50"] = steps[steps.size() / 2];
    state.counters["tank_speed"] = Vector3::Dot(w.Hull(0)->velocity(), w.Hull(0)->transform().forward());
    state.counters["tank2_speed"] = Vector3::Dot(w.Hull(1)->velocity(), w.Hull(1)->transform().forward());
    state.counters["bodies"] = PhysicsSystem::instance()->stats().bodies;
}
void BM_KitTanksOnCity(benchmark::State& state) { TanksOnCity(state, "templates/tanks/medium_tank.json"); }
BENCHMARK(BM_KitTanksOnCity)->Iterations(1000)->Unit(benchmark::kMillisecond);
// The same two tanks on generated physical track belts (56 hinged pieces a side).
void BM_KitPhysicalTracksOnCity(benchmark::State& state) {
    TanksOnCity(state, "templates/tanks/medium_tank_physical_track.json");
}
BENCHMARK(BM_KitPhysicalTracksOnCity)->Iterations(1000)->Unit(benchmark::kMillisecond);
// And on static tracks (the pieces carry no physics while intact).
void BM_KitStaticTracksOnCity(benchmark::State& state) {
    TanksOnCity(state, "templates/tanks/medium_tank_static_track.json");
}
BENCHMARK(BM_KitStaticTracksOnCity)->Iterations(1000)->Unit(benchmark::kMillisecond);

// The static tracks' and static wheels' animation of both tanks for one frame (the parent's
// rates, every piece's pose, the idlers' spin), with the bodies counted as seen.
void BM_KitStaticTrackAnimation(benchmark::State& state) {
    World w("templates/tanks/medium_tank_static_track.json");
    std::vector<MainBody_Setting_CS*> bodies;
    std::vector<Static_Track_CS*> tracks;
    std::vector<Static_Wheel_CS*> wheels;
    for (GameObject* t : w.tanks) {
        bodies.push_back(t->GetComponentInChildren<MainBody_Setting_CS>());
        for (auto* c : t->GetComponentsInChildren<Static_Track_CS>()) tracks.push_back(c);
        for (auto* c : t->GetComponentsInChildren<Static_Wheel_CS>()) wheels.push_back(c);
    }
    const auto seen = [&] { for (auto* b : bodies) b->Visible_Flag = true; };
    for (int i = 0; i < 150; ++i) seen(), w.Tick();
    for (auto _ : state) {
        state.PauseTiming();
        seen();
        w.Tick();
        state.ResumeTiming();
        for (Static_Track_CS* c : tracks) c->Update();
        for (Static_Wheel_CS* c : wheels) c->Update();
        for (Static_Track_CS* c : tracks) c->LateUpdate();
    }
    state.counters["pieces"] = double(tracks.size());
}
BENCHMARK(BM_KitStaticTrackAnimation)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_KitCodeTwoTanks(benchmark::State& state) {
    World w;
    for (int i = 0; i < 150; ++i) w.Tick();
    std::vector<Component*> perFrame, perStep;
    for (GameObject* t : w.tanks) {
        for (auto* d : t->GetComponentsInChildren<Drive_Control_CS>()) perFrame.push_back(d), perStep.push_back(d);
        for (auto* d : t->GetComponentsInChildren<Drive_Wheel_CS>()) perFrame.push_back(d), perStep.push_back(d);
        for (auto* s : t->GetComponentsInChildren<Stabilizer_CS>()) perFrame.push_back(s);
    }
    for (auto _ : state) {
        for (Component* c : perStep) c->FixedUpdate();
        for (Component* c : perFrame) c->Update();
    }
    state.counters["components"] = double(perFrame.size());
}
BENCHMARK(BM_KitCodeTwoTanks)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw::bench_kit
