// The support turret from its real template: it slews onto the first living soldier or tank
// in range before it fires, fires bursts sized from the profile (none loaded: damage 1 and an
// empty first burst), keeps a target that walks beyond 50 m, passes over corpses and wrecks
// while picking, and its trigger bullets hit what they pass through at full speed.
#include "battle_fixture.h"
#include "tank_part_stand_in.h"

#include "game/combat/health_bar.h"
#include "game/combat/support_turret.h"
#include "game/enemies/ai_controller.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/item_data.h"
#include "platform/physics.h"
#include "platform/settings.h"

#include <vector>

namespace bw::test {
namespace {

constexpr int kSoldierLayer = 13;
constexpr int kTankLayer = 11;


class Turret : public BattleTest {
protected:
    void TearDown() override {
        ItemData::m_itemData = nullptr;
        BattleTest::TearDown();
    }
    TurretControl* Make(const Vector3& at = Vector3::zero()) {
        std::string err;
        TemplateRef t = TemplateRef::Load("templates/support_turret.json", &err);
        EXPECT_TRUE(t) << err;
        GameObject* o = t.Instantiate(at, Quaternion::identity());
        return o->GetComponent<TurretControl>();
    }
    /// A soldier: a thin box (a bullet must not pass it between two physics steps).
    HealthComponent* Soldier(const Vector3& at, const char* name = "Soldier") {
        GameObject* o = GameObject::Create(name);
        o->SetTag("AI");
        o->SetLayer(kSoldierLayer);
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->size = {0.6f, 1.8f, 0.05f};
        auto* health = o->AddComponent<HealthComponent>();
        health->maxHealth = health->currentHealth = 1000;
        return health;
    }
    /// Fires until `bullets` have left (or `seconds` passed); returns the times they left.
    std::vector<float> Shots(int bullets, float seconds) {
        std::vector<float> at;
        std::vector<Ref<TurretBullet>> seen;
        const float start = Time::time();
        while (int(at.size()) < bullets && Time::time() - start < seconds) {
            Frames(1);
            for (TurretBullet* b : GameObject::FindObjectsOfType<TurretBullet>()) {
                bool known = false;
                for (const Ref<TurretBullet>& r : seen) known = known || r.get() == b;
                if (known) continue;
                seen.push_back(b);
                at.push_back(Time::time() - start);
            }
        }
        return at;
    }
};

TEST_F(Turret, WithoutAProfileItSlewsThenPausesAndFiresBurstsOfFiveDealingOne) {
    TurretControl* turret = Make();
    HealthComponent* soldier = Soldier({20, 1.1f, 0});  // to the right: a quarter turn
    std::vector<float> shots = Shots(6, 8);
    ASSERT_EQ(turret->m_Class_Data.m_Transform_Target.get(), &soldier->gameObject());
    ASSERT_EQ(shots.size(), 6u);
    // Slew ~1 s, the first pause (1 s), the empty first burst's pause of 1..2 s, then the
    // 0.5 s between bullets before the first.
    EXPECT_GE(shots[0], 0.99f + 1 + 1 + 0.5f);
    EXPECT_LE(shots[0], 1 + 1 + 2 + 0.5f + 0.1f);
    for (int i = 1; i < 5; i++) EXPECT_NEAR(shots[size_t(i)] - shots[size_t(i) - 1], 0.5f, 0.05f) << "within a burst";
    EXPECT_GE(shots[5] - shots[4], 1.0f + 0.5f) << "a pause of 1..2 s between bursts";
    EXPECT_LE(shots[5] - shots[4], 2.0f + 0.6f);
    Frames(60);  // the last bullets arrive
    EXPECT_FLOAT_EQ(soldier->currentHealth, 1000 - 6) << "damage 1 per bullet";

    Transform* base = turret->m_Class_Data.m_Transform_TurretBase.transform();
    EXPECT_NEAR(base->forward().x, 1, 0.01f) << "the base faces the soldier";
}

TEST_F(Turret, TheProfileSizesTheFirstBurstAndTheDamage) {
    Settings::SetString("SupportInfor", "1,3,7");  // bought; 3 bullets in the first burst, damage 7
    ItemData* profile = MakeProfile();
    ASSERT_EQ(profile->m_dameTurret, 7);
    ASSERT_EQ(profile->m_numberBullet, 3);
    TurretControl* turret = Make();
    HealthComponent* soldier = Soldier({0, 6, 20});  // ahead and above: the gun tilts up
    std::vector<float> shots = Shots(4, 8);
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_GE(shots[0], 0.99f + 1 + 0.5f) << "slewed, the first pause, then the first bullet";
    EXPECT_LT(shots[0], 1 + 1 + 0.5f + 0.1f) << "no extra pause before a burst the profile filled";
    EXPECT_NEAR(shots[2] - shots[1], 0.5f, 0.05f);
    EXPECT_GE(shots[3] - shots[2], 1.5f) << "three, then the pause";
    Frames(60);
    EXPECT_FLOAT_EQ(soldier->currentHealth, 1000 - 4 * 7);
    EXPECT_GT(turret->m_Class_Data.m_Transform_TurretGun.transform()->forward().y, 0.2f);
}

TEST_F(Turret, ATargetThatWalksBeyondFiftyMetresStaysTheTarget) {
    TurretControl* turret = Make();
    HealthComponent* soldier = Soldier({0, 1, 30});
    Frames(10);
    ASSERT_EQ(turret->m_Class_Data.m_Transform_Target.get(), &soldier->gameObject());
    soldier->transform().SetPosition({0, 1, 70});
    Soldier({0, 1, 10}, "Nearer");
    std::vector<float> shots = Shots(1, 5);
    EXPECT_EQ(turret->m_Class_Data.m_Transform_Target.get(), &soldier->gameObject());
    EXPECT_EQ(shots.size(), 1u) << "and it keeps firing at it";
}

TEST_F(Turret, CorpsesAndWrecksArePassedOverWhilePicking) {
    for (bool downFirst : {true, false}) {
        SCOPED_TRACE(downFirst ? "the fallen first" : "the living first");
        std::vector<GameObject*> made;
        auto wreck = [&] {
            GameObject* o = GameObject::Create("Wreck");
            o->SetTag("Tank");
            o->SetLayer(kTankLayer);
            o->transform().SetPosition({-3, 1, 15});
            o->AddComponent<BoxCollider>()->size = {3, 2, 5};
            o->AddComponent<RecordingTankPart>()->dead = true;
            made.push_back(o);
        };
        auto corpse = [&] {
            HealthComponent* h = Soldier({3, 1, 15}, "Corpse");
            h->gameObject().AddComponent<AIController>()->m_isDie = true;
            made.push_back(&h->gameObject());
        };
        if (downFirst) {
            wreck();
            corpse();
        }
        HealthComponent* living = Soldier({0, 1, 40}, "Living");
        made.push_back(&living->gameObject());
        if (!downFirst) {
            wreck();
            corpse();
        }
        TurretControl* turret = Make();
        made.push_back(&turret->gameObject());
        Frames(3);
        EXPECT_EQ(turret->m_Class_Data.m_Transform_Target.get(), &living->gameObject());
        // Killed: dropped, and nothing else is left to pick.
        living->currentHealth = 0;
        Frames(2);
        EXPECT_FALSE(turret->m_Class_Data.m_Transform_Target);
        for (GameObject* o : made) DestroyImmediate(o);
        Frames(1);
    }
}

TEST_F(Turret, BulletsBatterATankPartAndFlyOnCountingTheTankOnce) {
    GameObject* s = GameObject::Create("Spawner");
    auto* spawn = s->AddComponent<EnemySpawn>();
    spawn->m_int_number_AI = 5;
    spawn->numberTankInLevel = 1;
    TurretControl* turret = Make();
    GameObject* root = GameObject::Create("TankRoot");
    GameObject* body = GameObject::Create("Body", &root->transform());
    GameObject* armour = GameObject::Create("Armour", &body->transform());
    armour->SetTag("Tank");
    armour->SetLayer(kTankLayer);
    armour->transform().SetPosition({0, 1.1f, 20});
    armour->AddComponent<BoxCollider>()->size = {3, 2, 0.1f};
    auto* part = armour->AddComponent<RecordingTankPart>();
    part->health = 20000;  // two small-arms hits from the wreck
    HealthComponent* behind = Soldier({0, 1.1f, 30}, "Behind");
    behind->gameObject().SetLayer(0);  // not a target: only the bullets that fly on reach it

    std::vector<float> shots = Shots(3, 8);
    ASSERT_EQ(shots.size(), 3u);
    Frames(60);
    ASSERT_EQ(part->hits.size(), 2u) << "the third bullet finds a wreck and leaves it alone";
    EXPECT_FLOAT_EQ(part->hits[0], kSmallArmsHitEnergy);
    EXPECT_EQ(spawn->numberTankInLevel, 0);
    EXPECT_EQ(spawn->m_int_number_AI, 4) << "counted once";
    EXPECT_FLOAT_EQ(behind->currentHealth, 1000 - 3) << "every bullet flew on through the tank";
    EXPECT_FALSE(turret->m_Class_Data.m_Transform_Target) << "the wreck is dropped";
}

}  // namespace
}  // namespace bw::test
