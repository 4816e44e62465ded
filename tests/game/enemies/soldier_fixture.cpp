/*
 * Builds the world the soldier tests run in. SetUp prepares the engine's systems and the floor,
 * MakeBattle adds the pool and the spawner, and MakeSoldier takes its soldier from that pool, so
 * it has to come after MakeBattle. Geometry reaches navigation only through BuildNavigation, so a
 * test with walking soldiers places its walls before that call. Pool, spawner and walls stay in
 * fixture members, and a test that loops over cases destroys them itself before the next round.
 */
#include "soldier_fixture.h"

#include "platform/animation.h"
#include "platform/fps_kit.h"
#include "platform/mesh.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/settings.h"

namespace bw::test {

void SoldierTest::SetUp() {
    Settings::OpenInMemory();
    SeedGlobalRandom(7);
    InstallPhysics(engine);
    InstallNavigation(engine);
    // Tests build navigation for different wall layouts, so a mesh kept from another layout must
    // not be reused.
    engine.GetSystem<NavigationSystem>()->SetCacheEnabled(false);
    InstallAnimation(engine);
    floor = MakeFloor();
}

GameObject* SoldierTest::MakeFloor() {
    GameObject* g = GameObject::Create("Floor");
    g->AddComponent<MeshFilter>()->SetMesh(Meshes::Plane({60, 60}));
    auto* box = g->AddComponent<BoxCollider>();
    box->size = {60, 1, 60};
    // Lowered by half its 1 m thickness, the box has its top at -0.5 + 0.5 = 0, level with the
    // plane.
    box->center = {0, -0.5f, 0};
    g->AddComponent<NavMeshSource>();
    return g;
}

GameObject* SoldierTest::MakeWall(const Vector3& center, const Vector3& size) {
    GameObject* g = GameObject::Create("Wall");
    // Ignores center.y: a wall 4 m high is placed at y = 2 and so spans 0 to 4.
    g->transform().SetPosition({center.x, size.y * 0.5f, center.z});
    g->AddComponent<MeshFilter>()->SetMesh(Meshes::Box(size));
    g->AddComponent<BoxCollider>()->size = size;
    g->AddComponent<NavMeshSource>()->walkable = false;
    walls.push_back(g);
    return g;
}

void SoldierTest::BuildNavigation() { engine.GetSystem<NavigationSystem>()->Build(); }

void SoldierTest::MakeBattle() {
    GameObject* p = GameObject::Create("Pool");
    pool = p->AddComponent<ObjectPolling>();
    pool->itemsToPool = {{12, TemplateRef::Load("templates/soldier.json"), true},
                         {40, TemplateRef::Load("templates/bullet_ai.json"), true},
                         {4, TemplateRef::Load("templates/blood.json"), true}};
    // Reports a template that did not load here, before a soldier or bullet is missed later.
    for (const auto& item : pool->itemsToPool) EXPECT_TRUE(item.objectToPool);
    GameObject* s = GameObject::Create("EnemySpawn");
    manager = s->AddComponent<AIManager>();
    spawn = s->AddComponent<EnemySpawn>();
    spawn->m_listEnemy = s;
    engine.Frame(kDt);
}

PlayerHealth* SoldierTest::MakePlayer(const Vector3& at, float health) {
    GameObject* root = GameObject::Create("Player");
    root->SetTag("Player");
    root->SetLayer(8);
    root->transform().SetPosition(at);
    root->AddComponent<fps::PlayerEventHandler>();
    auto* h = root->AddComponent<PlayerHealth>();
    h->maxHealth = health;
    h->currentHealth = health;
    GameObject* body = GameObject::Create("Body", &root->transform());
    body->SetLayer(8);
    // A 1.8 m capsule centred 0.9 m up spans 0 to 1.8, which puts the feet at the root's position.
    body->transform().SetLocalPosition({0, 0.9f, 0});
    auto* capsule = body->AddComponent<CapsuleCollider>();
    capsule->radius = 0.4f;
    capsule->height = 1.8f;
    return h;
}

AIController* SoldierTest::MakeSoldier(const Vector3& at, const std::vector<Vector3>& pathPoints, float delay,
                                       int dame, float health) {
    GameObject* s = pool->GetPooledObject("AI");
    EXPECT_TRUE(s);
    // An ASSERT cannot be used in a function that returns a value, so callers must check for null.
    if (!s) return nullptr;
    s->transform().SetPosition(at);
    s->transform().SetParent(&spawn->transform());
    auto* c = s->GetComponent<AIController>();
    c->m_listPointMove.clear();
    for (const Vector3& p : pathPoints) c->m_listPointMove.emplace_back(Point(p));
    auto* h = s->GetComponent<HealthComponent>();
    h->maxHealth = health;
    h->currentHealth = health;
    c->attack.dame = dame;
    c->attack.SetDelay(delay);
    // Activation comes last because the soldier picks its destination from the path points at that
    // moment; health and fire delay are in place by then too.
    s->SetActive(true);
    if (auto* agent = s->GetComponent<NavMeshAgent>()) agent->SetStopped(false);
    return c;
}

GameObject* SoldierTest::Point(const Vector3& at) {
    GameObject* g = GameObject::Create("PathPoint");
    g->transform().SetPosition(at);
    return g;
}

std::vector<Rigidbody*> Bones(AIController& soldier) {
    std::vector<Rigidbody*> bones;
    // The search includes the soldier's own object and inactive children, so the root's body has
    // to be filtered out.
    for (Rigidbody* b : soldier.gameObject().GetComponentsInChildren<Rigidbody>(true))
        if (&b->gameObject() != &soldier.gameObject()) bones.push_back(b);
    return bones;
}

int ActiveBullets(ObjectPolling& pool) {
    int n = 0;
    for (const ObjectRef& o : pool.pooledObjects)
        if (o && o->tag() == "BulletAI" && o->activeSelf()) n++;
    return n;
}

}  // namespace bw::test
