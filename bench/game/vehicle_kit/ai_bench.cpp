// The vehicle AI's own per-frame cost in a battle-like load: two generated medium tanks on the
// City map with its navigation meshes, patrolling the map's tank waypoints, hunting the
// player at the post (one sight ray a second each, target assignment every 3 s). One
// iteration = one frame of the AI code of both tanks (AI_CS, AI_Hand_CS) and the battle
// controller's target assignment; physics and navigation run between iterations, untimed.
#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/ai_hand.h"
#include "platform/loop.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/scene.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace bw::bench_ai {
namespace {

using namespace Ferrowin::AVK;

struct AIWorld {
    Engine engine;
    std::vector<AI_CS*> ais;
    std::vector<AI_Hand_CS*> hands;
    Game_Controller_CS* controller = nullptr;

    AIWorld() {
        InstallPhysics(engine);
        InstallNavigation(engine);
        Time::SetFixedDeltaTime(0.02f);
        TemplateRef map = TemplateRef::Load("templates/maps/city_world.json");
        GameObject* world = map ? map.Instantiate() : nullptr;
        controller = GameObject::Create("GameController")->AddComponent<Game_Controller_CS>();
        controller->Player_Target = true;
        GameObject* player = GameObject::Create("Player");
        player->SetTag("Player");
        player->transform().SetPosition({0, 7, 0});  // on the post, as the player's rig stands
        auto* body = player->AddComponent<CapsuleCollider>();
        body->height = 1.8f;
        body->radius = 0.35f;
        body->center = {0, 0.9f, 0};
        engine.GetSystem<NavigationSystem>()->Build();
        ObjectRef route(world ? world->transform().Find("TankWaypoints") : nullptr);
        TemplateRef tank = TemplateRef::Load("templates/tanks/medium_tank.json");
        for (Vector3 at : {Vector3{-3.5f, 1, 140}, Vector3{3.5f, 1, 152}}) {
            GameObject* t = tank.Instantiate(at, Quaternion::Euler(0, 180, 0));
            auto* id = t->GetComponent<Tank_ID_Control_CS>();
            id->Tank_ID = 0;
            id->Relationship = Relationship_Hostile;
            id->WayPoint_Pack = route;
            id->Approach_Distance = 60;
            id->Marker_Name.clear();
            ais.push_back(t->GetComponentInChildren<AI_CS>());
            hands.push_back(t->GetComponentInChildren<AI_Hand_CS>());
        }
    }
    void Frame() { engine.Frame(0.02f); }
};

void BM_AICodeTwoTanks(benchmark::State& state) {
    AIWorld w;
    const Vector3 start = w.ais[0]->transform().position();
    for (int i = 0; i < 300; ++i) w.Frame();  // under way on the route
    int chasing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Frame();
        state.ResumeTiming();
        for (size_t i = 0; i < w.ais.size(); ++i) {
            if (w.ais[i]) w.ais[i]->Update();
            if (w.hands[i]) w.hands[i]->Update();
        }
        w.controller->Update();
    }
    for (AI_CS* ai : w.ais) chasing += ai && ai->Action_Type == 1;
    state.counters["chasing"] = chasing;
    state.counters["travel_m"] = Vector3::Distance(start, w.ais[0]->transform().position());
    state.counters["target_m"] = w.ais[0]->Target_Distance;
}
// 1500 frames (30 s of game time): the first assignment, sight ticks, path refreshes.
BENCHMARK(BM_AICodeTwoTanks)->Iterations(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw::bench_ai
