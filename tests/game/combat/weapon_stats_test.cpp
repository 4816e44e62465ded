// The stored weapon stats string on the kit's weapon shooter: fire interval and damage from
// "interval,damage,capacity", the data's interval and damage 1 without it, and the fallbacks
// for text that is not numbers.
#include "battle_fixture.h"

#include "game/combat/weapon_stats.h"
#include "platform/physics.h"
#include "platform/settings.h"

#include <optional>
#include <string>

namespace bw::test {
namespace {

class WeaponStats : public BattleTest {
protected:
    /// A shooter built as a template copy is: fields set, then woken.
    WeaponStatsShooter* MakeShooter(float dataInterval, float dataDamage) {
        GameObject* o = GameObject::Create("Gun");
        o->SetActive(false);
        auto* s = o->AddComponent<WeaponStatsShooter>();
        s->m_NameGun = "rifle_9";
        s->fireInterval = dataInterval;
        s->damage = dataDamage;
        o->SetActive(true);
        return s;
    }
};

TEST_F(WeaponStats, StoredTextSetsIntervalAndDamageWithFallbacks) {
    struct Case {
        std::optional<std::string> stored;
        float interval;
        float damage;
    };
    const Case cases[] = {
        {"0.1,25,30", 0.1f, 25},
        {"0.35,7.5,12", 0.35f, 7.5f},
        {std::nullopt, 0.5f, 1},       // no stored text: the data's interval, damage 1
        {"", 0.5f, 1},
        {"abc", 0.5f, 1},
        {"0.2", 0.2f, 1},              // damage missing
        {"0.1,x,30", 0.1f, 1},
        {"fast,40,30", 0.5f, 40},
        {"0,40,30", 0.5f, 40},         // a shot clock of 0 would fire every frame
        {"-1,40,30", 0.5f, 40},
        {"0.1,-5,30", 0.1f, 1},        // a negative damage would heal
        {"0.1,inf,30", 0.1f, 1},
        {"0.1 , 25 ,30", 0.1f, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? "\"" + *c.stored + "\"" : "absent");
        Settings::OpenInMemory();
        if (c.stored) Settings::SetString("rifle_9", *c.stored);
        WeaponStatsShooter* s = MakeShooter(0.5f, 10);
        EXPECT_FLOAT_EQ(s->fireInterval, c.interval);
        EXPECT_FLOAT_EQ(s->damage, c.damage);
        DestroyImmediate(&s->gameObject());
    }
}

TEST_F(WeaponStats, AnIntegerUnderTheKeyIsNotAStatsText) {
    Settings::SetInt("rifle_9", 3);
    WeaponStatsShooter* s = MakeShooter(0.5f, 10);
    EXPECT_FLOAT_EQ(s->fireInterval, 0.5f);
    EXPECT_FLOAT_EQ(s->damage, 1);
}

TEST_F(WeaponStats, UpgradedRifleHitsHarderAndFasterFromTheNextBattle) {
    // A target 10 m ahead of the rig's camera takes the rifle's projectiles.
    auto target = [] {
        GameObject* t = GameObject::Create("Target");
        t->transform().SetPosition({0, 1.6f, 10});
        t->AddComponent<BoxCollider>()->size = {4, 4, 0.5f};
        auto* h = t->AddComponent<fps::DamageHandler>();
        h->maxHealth = h->currentHealth = 100000;
        return h;
    };
    struct Case {
        const char* stored;
        float damage;
        float interval;
    };
    for (const Case& c : {Case{nullptr, 1, 0.12f}, Case{"0.1,25,30", 25, 0.1f}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        Settings::OpenInMemory();
        if (c.stored) Settings::SetString("rifle_1", c.stored);
        PlayerSide p = Build();
        fps::DamageHandler* h = target();
        fps::WeaponShooter* rifle = p.Shooter(1);
        ASSERT_NE(rifle, nullptr);
        p.controls->OnClick_Button_Fire();
        Frames(60);  // one second held
        p.controls->Stop_Attack();
        Frames(30);  // the last projectiles arrive
        int shots = rifle->shotsFired();
        EXPECT_LE(shots, int(1.0f / c.interval) + 1) << "at most one shot per interval";
        EXPECT_GE(shots, int(1.0f / c.interval) - 1);
        float lost = h->maxHealth - h->currentHealth;
        EXPECT_FLOAT_EQ(lost, shots * c.damage) << "every shot lands with the stored damage";
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
        DestroyImmediate(&h->gameObject());
    }
}

}  // namespace
}  // namespace bw::test
