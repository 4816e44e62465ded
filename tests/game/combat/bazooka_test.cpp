// The bazooka on the real player rig and battle HUD: one rocket per reload however long fire
// is held, the launch speed from the rocket's own mass, the stock of 10 and the next wave's
// 12; and the rocket's impacts: the splash by distance, one Breaker per tank part and 100
// off a gunship, once per rocket however many contacts its impact makes.
#include "battle_fixture.h"
#include "tank_part_stand_in.h"

#include "game/combat/bazooka.h"
#include "game/combat/check_ray_camera.h"
#include "game/combat/health_bar.h"
#include "game/progression/endless_scene.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

#include <vector>

namespace bw::test {


namespace {

constexpr int kSoldierLayer = 13;

std::vector<BazookaBullet*> Rockets() { return GameObject::FindObjectsOfType<BazookaBullet>(); }

class Bazooka : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        InstallAnimation(engine);
    }
    void TearDown() override {
        Time::SetTimeScale(1);
        BattleTest::TearDown();
    }

    BazookaScript* Select() {
        EXPECT_TRUE(InputInjector::ClickUi("BattleHud/Bazooka"));
        Settle();
        return BazookaScript::Instance.get();
    }
    std::string TextOf(const char* path) {
        Transform* t = GameObject::Find("BattleHud")->transform().Find(path);
        return t ? t->gameObject().GetComponent<Text>()->text : "?";
    }

    /// A box that a rocket can hit, with an optional tag.
    GameObject* Box(const char* name, const Vector3& at, const Vector3& size, const char* tag = "Untagged") {
        GameObject* o = GameObject::Create(name);
        o->SetTag(tag);
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->size = size;
        return o;
    }
    /// A soldier-sized target with health, on the soldiers' layer.
    HealthComponent* Soldier(const Vector3& at) {
        GameObject* o = GameObject::Create("Soldier");
        o->SetTag("AI");
        o->SetLayer(kSoldierLayer);
        o->transform().SetPosition(at);
        auto* capsule = o->AddComponent<CapsuleCollider>();
        capsule->radius = 0.3f;
        capsule->center = {0, 0.9f, 0};
        auto* health = o->AddComponent<HealthComponent>();
        health->maxHealth = health->currentHealth = 100;
        return health;
    }
    /// A rocket from the real template flying along +Z at 40 m/s from `at`.
    BazookaBullet* Launch(const Vector3& at) {
        std::string err;
        TemplateRef rocket = TemplateRef::Load("templates/rocket.json", &err);
        EXPECT_TRUE(rocket) << err;
        GameObject* o = rocket.Instantiate(at, Quaternion::identity());
        auto* bullet = o->GetComponent<BazookaBullet>();
        bullet->m_rigid->SetVelocity({0, 0, 40});
        return bullet;
    }
};

TEST_F(Bazooka, HeldFireLaunchesOneRocketPerReloadAtTheSpeedItsMassGives) {
    Build();
    BazookaScript* bazooka = Select();
    ASSERT_NE(bazooka, nullptr) << "selecting the bazooka wakes the launcher";
    EXPECT_EQ(TextOf("InventoryBazooka/ReadyText"), "1");
    EXPECT_EQ(TextOf("InventoryBazooka/StockText"), "/10");

    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    Settle();
    std::vector<BazookaBullet*> rockets = Rockets();
    ASSERT_EQ(rockets.size(), 1u);
    EXPECT_EQ(bazooka->m_nowBulletReady, 0);
    EXPECT_EQ(TextOf("InventoryBazooka/ReadyText"), "0");
    Frames(3);  // the launch force acts over one physics step
    Rigidbody* body = rockets[0]->m_rigid.get();
    const float expected = rockets[0]->speed * Time::fixedDeltaTime() / body->mass;
    const Vector3 aim = Camera::main()->transform().forward();
    EXPECT_NEAR(Vector3::Dot(body->velocity(), aim), expected, expected * 0.02f);
    // From the tube's mouth onto the crosshair: its line passes the point 40 m down the view.
    const Vector3 aimed = Camera::main()->transform().position() + aim * 40;
    const Vector3 along = body->velocity().normalized();
    const Vector3 off = aimed - rockets[0]->transform().position();
    EXPECT_LT(Vector3::Cross(off, along).magnitude(), 0.3f) << "toward the crosshair";

    // Held for 3 s: the launch (0.4 s) and the reload (1.5 s) let exactly one more leave.
    int launched = 1;
    for (int i = 0; i < 180; i++) {
        size_t before = Rockets().size();
        Frames(1);
        if (Rockets().size() > before) launched++;
    }
    EXPECT_EQ(launched, 2);
    EXPECT_EQ(bazooka->m_nowBulletInvetory, 9) << "the second rocket came out of the stock";
    ASSERT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();
}

TEST_F(Bazooka, AnEmptyStockStaysDryUntilTheNextWaveGivesTwelve) {
    Build();
    BazookaScript* bazooka = Select();
    ASSERT_NE(bazooka, nullptr);
    bazooka->m_nowBulletInvetory = 0;
    bazooka->Fire();
    Frames(240);
    EXPECT_FALSE(bazooka->m_canAttack) << "no spare rocket: the tube stays empty";
    size_t before = Rockets().size();
    bazooka->Fire();
    EXPECT_EQ(Rockets().size(), before);

    GameObject* hud = GameObject::Create("EndlessScene");
    hud->AddComponent<EndlessScene>()->ClickShowGui(nullptr);  // the continue flow's next wave
    EXPECT_EQ(bazooka->m_nowBulletInvetory, 12);
    EXPECT_EQ(TextOf("InventoryBazooka/StockText"), "/12");
    Frames(150);
    EXPECT_TRUE(bazooka->m_canAttack) << "the refill starts the reload of the empty tube";
    EXPECT_EQ(bazooka->m_nowBulletInvetory, 11);
    EXPECT_EQ(TextOf("InventoryBazooka/ReadyText"), "1");
}

TEST_F(Bazooka, PuttingItAwayMidReloadReloadsWhenSelectedAgain) {
    Build();
    BazookaScript* bazooka = Select();
    ASSERT_NE(bazooka, nullptr);
    bazooka->Fire();
    Frames(50);  // into the reload
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));
    Settle();
    Select();
    Frames(150);
    EXPECT_TRUE(bazooka->m_canAttack);
    EXPECT_EQ(bazooka->m_nowBulletInvetory, 9);
}

TEST_F(Bazooka, SplashFallsOffWithDistanceAndStopsBeyondThreeMetres) {
    struct Case {
        float distance;
        float damage;
    };
    const Case cases[] = {{0.8f, 20}, {1.5f, 10}, {2.9f, 2}, {3.1f, 0}};
    Box("Ground", {0, -0.5f, 10}, {40, 1, 40});
    BazookaBullet* rocket = Launch({0, 0.2f, 0});
    rocket->m_rigid->SetVelocity(Vector3::zero());
    std::vector<HealthComponent*> soldiers;
    for (const Case& c : cases) soldiers.push_back(Soldier({c.distance, -0.2f, 0}));
    Physics::SyncTransforms();

    Collision ground;
    ground.gameObject = GameObject::Find("Ground");
    rocket->OnCollisionEnter(ground);
    for (size_t i = 0; i < soldiers.size(); i++)
        EXPECT_FLOAT_EQ(soldiers[i]->currentHealth, 100 - cases[i].damage) << "at " << cases[i].distance << " m";
    EXPECT_TRUE(rocket->m_explosionObject->activeSelf());
    EXPECT_FALSE(rocket->GetComponent<BoxCollider>()->enabled());
}

TEST_F(Bazooka, OneImpactActsOnceOnTanksAndGunshipsEvenWhenItTouchesTwoParts) {
    // Two tank parts side by side: the rocket's nose straddles them and touches both in the
    // same physics step.
    GameObject* tankL = Box("ArmourL", {-0.2f, 0, 10}, {0.4f, 2, 0.4f}, "Tank");
    GameObject* tankR = Box("ArmourR", {0.2f, 0, 10}, {0.4f, 2, 0.4f}, "Tank");
    auto* left = tankL->AddComponent<RecordingTankPart>();
    auto* right = tankR->AddComponent<RecordingTankPart>();
    HealthComponent* nearby = Soldier({1.2f, -1, 9.5f});
    BazookaBullet* rocket = Launch({0, 0, 5});
    Frames(20);
    ASSERT_TRUE(rocket->exploded());
    EXPECT_EQ(left->hits.size() + right->hits.size(), 1u) << "one Breaker for one impact";
    for (RecordingTankPart* part : {left, right})
        for (float e : part->hits) EXPECT_FLOAT_EQ(e, kRocketHitEnergy);
    EXPECT_FLOAT_EQ(nearby->currentHealth, 100) << "a tank hit splashes nobody";

    // A gunship of two hull colliders under one health component: exactly 100 off.
    GameObject* gunship = GameObject::Create("Helicopter");
    gunship->SetTag("Helicopter");
    auto* health = gunship->AddComponent<HealthComponent>();
    health->maxHealth = health->currentHealth = 150;
    health->m_isHelicopter = true;
    for (float x : {-0.2f, 0.2f}) {
        GameObject* hull = Box("Model", {x, 0, 30}, {0.4f, 2, 0.4f}, "Helicopter");
        hull->transform().SetParent(&gunship->transform());
    }
    BazookaBullet* second = Launch({0, 0, 25});
    Frames(20);
    ASSERT_TRUE(second->exploded());
    EXPECT_FLOAT_EQ(health->currentHealth, 50);

    // A wreck takes no more rockets.
    left->dead = right->dead = true;
    left->hits.clear();
    right->hits.clear();
    Launch({0, 0, 5});
    Frames(20);
    EXPECT_TRUE(left->hits.empty() && right->hits.empty());
}

TEST_F(Bazooka, AnUntouchedRocketGoesAfterSixSecondsAndAnExplodedOneAfterOneAndAHalf) {
    BazookaBullet* lost = Launch({0, 100, 0});
    Ref<BazookaBullet> lostRef(lost);
    Box("Wall", {0, 0, 3}, {4, 4, 0.5f});
    Ref<BazookaBullet> hit(Launch({0, 0, 0}));
    Frames(30);
    ASSERT_TRUE(hit && hit->exploded());
    EXPECT_TRUE(hit->m_explosionObject->activeInHierarchy()) << "the explosion shows";
    Frames(90);  // 2 s in all
    EXPECT_FALSE(hit) << "gone 1.5 s after the impact";
    EXPECT_TRUE(lostRef);
    Frames(250);
    EXPECT_FALSE(lostRef);
}

}  // namespace
}  // namespace bw::test
