// A wave of soldiers on the city map, the way the battle runs it: the spawner brings them in
// from the pool, they walk the battle path, stop and fire at the player on the roof, and the
// wave ends when the first corpse is recycled after the last of them is shot.
#include "game/combat/health_bar.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_manager.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/object_polling.h"
#include "platform/animation.h"
#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bw::test {
namespace {

constexpr float kFrame = 1.0f / 60;

std::vector<ObjectRef> ChildrenOf(Transform* group) {
    std::vector<ObjectRef> out;
    if (group)
        for (Transform* t : group->children()) out.emplace_back(t);
    return out;
}

TEST(SoldierBattle, AWaveOnTheCityMapFightsThePlayerOnTheRoofAndEndsWithARecycleAfterTheLastKill) {
    Settings::OpenInMemory();
    SeedGlobalRandom(11);
    Engine engine;
    InstallPhysics(engine);
    InstallNavigation(engine);
    engine.GetSystem<NavigationSystem>()->SetCacheEnabled(false);
    InstallAnimation(engine);
    TemplateRef map = TemplateRef::Load("templates/maps/city_world.json");
    ASSERT_TRUE(map);
    GameObject* world = map.Instantiate();
    ASSERT_GT(engine.GetSystem<NavigationSystem>()->Build().polygons, 0);

    // The player on the post: the kit's player with the game's health and a body.
    Transform* post = world->transform().Find("PlayerPost");
    ASSERT_TRUE(post);
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->SetLayer(8);
    player->transform().SetPosition(post->position());
    player->AddComponent<fps::PlayerEventHandler>();
    auto* health = player->AddComponent<PlayerHealth>();
    health->maxHealth = health->currentHealth = 100000;
    auto* body = player->AddComponent<CapsuleCollider>();
    body->center = {0, 0.9f, 0};
    body->radius = 0.4f;
    body->height = 1.8f;

    auto* pool = GameObject::Create("Pool")->AddComponent<ObjectPolling>();
    pool->itemsToPool = {{12, TemplateRef::Load("templates/soldier.json"), true},
                         {60, TemplateRef::Load("templates/bullet_ai.json"), true},
                         {4, TemplateRef::Load("templates/blood.json"), true}};
    GameObject* director = GameObject::Create("EnemySpawn");
    auto* manager = director->AddComponent<AIManager>();
    auto* spawn = director->AddComponent<EnemySpawn>();
    spawn->m_listEnemy = director;
    spawn->m_listSpawnEnemy = ChildrenOf(world->transform().Find("SoldierSpawns"));
    spawn->m_listMove = ChildrenOf(world->transform().Find("MovePoints"));
    ASSERT_GE(spawn->m_listSpawnEnemy.size(), 4u);
    ASSERT_GE(spawn->m_listMove.size(), 4u);
    engine.Frame(kFrame);
    spawn->m_nowWay = 1;
    spawn->SpawnEnemy();
    ASSERT_EQ(spawn->m_int_number_AI, 4);
    EXPECT_TRUE(manager->m_isCheck);

    std::vector<AIController*> soldiers;
    for (Transform* t : director->transform().children()) soldiers.push_back(t->gameObject().GetComponent<AIController>());
    ASSERT_EQ(soldiers.size(), 4u);

    // Soldiers walk from the far end toward the post and stand to fire at the roof.
    int standing = 0;
    engine.RunUntil([&] {
        standing = 0;
        for (AIController* s : soldiers) standing += s->m_isLook;
        return standing == 4 && health->currentHealth < health->maxHealth;
    }, 60, kFrame);
    EXPECT_EQ(standing, 4) << "every soldier stopped to fire";
    const float taken = health->maxHealth - health->currentHealth;
    EXPECT_GT(taken, 0) << "the damage rays reach the player on the roof";
    EXPECT_EQ(std::fmod(taken, 1.0f), 0) << "wave 1 soldiers deal 1 per hit";
    engine.Run(int(20 / kFrame), kFrame);
    EXPECT_GE(health->maxHealth - health->currentHealth, taken + 4) << "and keep firing";
    for (AIController* s : soldiers) {
        EXPECT_LT(Vector3::Distance(s->transform().position(), post->position()), 120) << "in range of the post";
        EXPECT_TRUE(s->navMeshAgent->isOnNavMesh());
    }

    // Shot one after another, 0.4 s apart: each corpse is recycled 2 s after its death, and
    // the first recycle that finds no enemy left ends the wave.
    const float firstKill = Time::time();
    for (AIController* s : soldiers) {
        s->GetComponent<HealthComponent>()->Damage(1);
        engine.Run(24, kFrame);
    }
    EXPECT_EQ(spawn->m_int_number_AI, 0);
    EXPECT_FALSE(spawn->endWay);
    EXPECT_TRUE(engine.RunUntil([&] { return spawn->endWay; }, 2.5f, kFrame));
    EXPECT_NEAR(Time::time() - firstKill, 2, 2 * kFrame) << "with the first corpse's recycle";
    EXPECT_FALSE(manager->m_isCheck);
    engine.Run(int(1.6f / kFrame), kFrame);
    for (AIController* s : soldiers) EXPECT_FALSE(s->gameObject().activeInHierarchy());
    EXPECT_EQ(spawn->numberInOneWave, -4);
}

}  // namespace
}  // namespace bw::test
