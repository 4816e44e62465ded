// Starting a wave: pool take, placement and set-up of the soldiers (the real soldier template).
#include "game/combat/character_movement.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/object_polling.h"
#include "platform/animation.h"
#include "platform/loop.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/settings.h"

#include <benchmark/benchmark.h>

namespace bw {
namespace {

void BM_StartWaveOf15Soldiers(benchmark::State& state) {
    Settings::OpenInMemory();
    Engine engine;
    InstallRenderer(engine, RenderMode::Headless);
    InstallPhysics(engine);
    InstallNavigation(engine);
    InstallAnimation(engine);
    SeedGlobalRandom(3);
    // The battle's player, whom every soldier takes as its target.
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->AddComponent<CharacterMovement>();
    auto* pool = GameObject::Create("Pool")->AddComponent<ObjectPolling>();
    pool->itemsToPool = {{16, TemplateRef::Load("templates/soldier.json"), true}};
    GameObject* s = GameObject::Create("EnemySpawn");
    auto* spawn = s->AddComponent<EnemySpawn>();
    spawn->m_listEnemy = s;
    for (int i = 0; i < 16; ++i) {
        GameObject* p = GameObject::Create("Spawn");
        p->transform().SetPosition({float(i) * 2, 0, 80});
        spawn->m_listSpawnEnemy.emplace_back(p);
    }
    engine.Frame(1.0f / 60);  // the pool builds its soldiers
    int soldiers = 0;
    for (auto _ : state) {
        spawn->m_nowWay = 12;  // 15 soldiers: a first sub-wave of 10 to 12, then the rest
        spawn->SpawnEnemy();
        state.PauseTiming();
        engine.Frame(1.0f / 60);  // the soldiers start, as in the battle's next frame
        soldiers = s->transform().childCount();
        for (Transform* t : std::vector<Transform*>(s->transform().children())) {
            t->gameObject().SetActive(false);
            t->SetParent(&pool->transform());
        }
        state.ResumeTiming();
    }
    state.counters["soldiers_set_up"] = soldiers;
    Settings::Close();
}
BENCHMARK(BM_StartWaveOf15Soldiers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw
