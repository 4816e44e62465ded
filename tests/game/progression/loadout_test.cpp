// The loadout at the start of a battle: the three weapons built from the record or from the
// shop's stored choices, the bought support turret, the stored upgrades on the real battle
// scene, and the soldiers' choice of rifle.
#include "app/systems.h"
#include "game/combat/support_turret.h"
#include "game/combat/weapon_stats.h"
#include "game/enemies/ai_controller.h"
#include "game/progression/item_data.h"
#include "game/progression/loadout.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60;

// The two facts the tests compare for each weapon: the name its stats are stored under and the
// gun's number.
struct Built {
    std::string model;  // the shooter's upgrade name
    int number;
};

// Gives each test empty in-memory settings and no ammo types. Both are static state that outlives
// a test's engine, so they are cleared on the way in and on the way out.
class Loadout : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        fps::AmmoType::ClearAll();
    }
    void TearDown() override {
        fps::AmmoType::ClearAll();
        Settings::Close();
    }

    // A player with a weapon handler, a holder and the loadout with the nine real models.
    SetupWeaponOnStart* MakePlayer(bool withGunTable) {
        // Only prepares the objects. The weapons are built in the engine's next frame, so callers
        // run Frame before they read Weapons(), and store any settings or record before that.
        GameObject* player = GameObject::Create("Player");
        holder = GameObject::Create("Weapons", &player->transform());
        handler = player->AddComponent<fps::WeaponHandler>();
        handler->holder = holder;
        auto* loadout = player->AddComponent<SetupWeaponOnStart>();
        // Runs parallel to names below: the same index must mean the same model in both, as the
        // loop pairs them by position.
        TemplateRef* slots[9] = {&loadout->m_weapon_pistol_1,  &loadout->m_weapon_pistol_2,  &loadout->m_weapon_pistol_3,
                                 &loadout->m_weapon_shotgun_1, &loadout->m_weapon_shotgun_2, &loadout->m_weapon_shotgun_3,
                                 &loadout->m_weapon_rifle_1,   &loadout->m_weapon_rifle_2,   &loadout->m_weapon_rifle_3};
        const char* names[9] = {"pistol_1", "pistol_2", "pistol_3", "shotgun_1", "shotgun_2",
                                "shotgun_3", "rifle_1", "rifle_2", "rifle_3"};
        for (int i = 0; i < 9; i++) {
            std::string err;
            *slots[i] = TemplateRef::Load(std::string("templates/weapons/") + names[i] + ".json", &err);
            EXPECT_TRUE(*slots[i]) << err;
        }
        loadout->m_transform_Parent_Weapon = holder;
        loadout->m_weaponHandler = handler;
        // Each row ties a gun's number to a model and to the name its stats use. Number 6 puts the
        // name shotgun_4 on the shotgun_3 model, the case where the two differ. Without the table
        // the loadout works from the record alone.
        if (withGunTable)
            loadout->m_List_GunModel = {{1, rifle_1, "rifle_1"},   {9, pistol_3, "pistol_3"}, {10, shotgun_1, "shotgun_1"},
                                        {6, shotgun_3, "shotgun_4"}, {8, pistol_1, "pistol_1"}, {5, pistol_2, "pistol_2"}};
        return loadout;
    }

    // Reads the holder's children in order, which is slot order. Children without a weapon, such
    // as the muzzle flashes kept beside the guns, are passed over; every weapon is expected to
    // carry a WeaponStatsShooter.
    std::vector<Built> Weapons() const {
        std::vector<Built> out;
        for (Transform* child : holder->transform().children())
            if (auto* w = child->gameObject().GetComponent<fps::FirstPersonWeapon>())
                out.push_back({child->gameObject().GetComponent<WeaponStatsShooter>()->m_NameGun, w->number});
        return out;
    }

    Engine engine;
    GameObject* holder = nullptr;
    fps::WeaponHandler* handler = nullptr;
};

// Runs each record through a fresh manager and player. In the last case 12 and -1 name no model,
// so each costs one warning and its slot, and rifle_3 alone remains.
TEST_F(Loadout, TheRecordBuildsItsThreeModelsInSlotOrder) {
    struct Case {
        const char* what;
        int types[3];
        std::vector<std::string> models;
        size_t warnings;
    };
    const Case cases[] = {
        {"the default record", {rifle_1, shotgun_1, pistol_1}, {"rifle_1", "shotgun_1", "pistol_1"}, 0},
        {"the third shotgun, twice", {shotgun_3, pistol_2, shotgun_3}, {"shotgun_3", "pistol_2", "shotgun_3"}, 0},
        {"values outside 0..8", {12, rifle_3, -1}, {"rifle_3"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* managerObject = GameObject::Create("GameManager");
        auto* manager = managerObject->AddComponent<GameManager>();
        manager->m_now_weapon = {Type_Weapon(c.types[0]), Type_Weapon(c.types[1]), Type_Weapon(c.types[2])};
        // Has to exist before the frame, since the warnings are logged while the loadout builds.
        LogCapture log;
        SetupWeaponOnStart* loadout = MakePlayer(false);
        engine.Frame(kDt);
        std::vector<std::string> models;
        for (const Built& b : Weapons()) models.push_back(b.model);
        EXPECT_EQ(models, c.models);
        EXPECT_EQ(handler->weaponCount(), int(c.models.size())) << "the handler was refreshed";
        size_t warnings = 0;
        // Counts only warnings that begin with "Loadout slot"; rfind with position 0 is a
        // starts-with test, and the bool adds 0 or 1. Other log lines do not disturb the count.
        for (const auto& [level, line] : log.lines())
            warnings += level == LogLevel::Warning && line.rfind("Loadout slot", 0) == 0;
        EXPECT_EQ(warnings, c.warnings);
        // Both objects go at once, so the next case cannot find the previous player or manager.
        DestroyImmediate(&loadout->gameObject());
        DestroyImmediate(managerObject);
    }
}

// The record normally comes from the GameManager; with none in the scene the loadout falls back to
// rifle, shotgun and pistol instead of building nothing.
TEST_F(Loadout, WithoutAGameManagerTheDefaultRecordIsBuilt) {
    MakePlayer(false);
    engine.Frame(kDt);
    std::vector<std::string> models;
    for (const Built& b : Weapons()) models.push_back(b.model);
    EXPECT_EQ(models, (std::vector<std::string>{"rifle_1", "shotgun_1", "pistol_1"}));
}

TEST_F(Loadout, TheShopsChoicesPickModelsAndCarryTheGunsIdsAndStoredStats) {
    // The Combat Shotgun shares its model with another gun but has stats of its own.
    Settings::SetInt("MainGun", 9);
    Settings::SetInt("SecondGun", 6);
    // Stored under the gun's stat name, as fire interval, damage and magazine size.
    Settings::SetString("shotgun_4", "0.3,7,14");
    auto* manager = GameObject::Create("GameManager")->AddComponent<GameManager>();
    MakePlayer(true);
    engine.Frame(kDt);
    std::vector<Built> built = Weapons();
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[0].model, "pistol_3");
    EXPECT_EQ(built[0].number, 9);
    // The stat name, not the model: the record below shows shotgun_3 for this same slot.
    EXPECT_EQ(built[1].model, "shotgun_4");
    EXPECT_EQ(built[1].number, 6);
    EXPECT_EQ(built[2].model, "pistol_1") << "ThirdGun absent: the free pistol";
    EXPECT_EQ(built[2].number, 8);
    // The shop's choice also ends up in the manager's record, translated from gun number to model:
    // gun 9 becomes pistol_3.
    EXPECT_EQ(manager->m_now_weapon.m_typeWeapon_1, pistol_3);
    EXPECT_EQ(manager->m_now_weapon.m_typeWeapon_2, shotgun_3);
    // Looked up by gun number, so the check does not depend on the slot the shotgun landed in.
    fps::WeaponShooter* shotgun = handler->GetWeapon(handler->FindSlot(6))->shooter();
    EXPECT_FLOAT_EQ(shotgun->fireInterval, 0.3f) << "the gun read its stats under its own name when it woke";
    EXPECT_FLOAT_EQ(shotgun->damage, 7);
    EXPECT_EQ(shotgun->ammoType, "shotgun_4");
    // Each gun's flash stays beside it in the holder.
    for (Transform* child : holder->transform().children())
        if (auto* s = child->gameObject().GetComponent<fps::WeaponShooter>()) {
            // A missing flash gives null here and fails the comparison instead of being skipped.
            EXPECT_EQ(s->muzzleFlash.transform() ? s->muzzleFlash.transform()->parent() : nullptr, &holder->transform());
        }
}

TEST_F(Loadout, TheTurretShowsOnlyWhenTheProfileHasBoughtIt) {
    for (int bought : {-1, 0, 1}) {  // -1: no profile
        SCOPED_TRACE(bought);
        // The pointer is static and would survive from one round to the next; clearing it makes
        // the round without a profile a real one.
        ItemData::m_itemData = nullptr;
        GameObject* profileObject = nullptr;
        if (bought >= 0) {
            // Stored before the profile object is created, and the frame below lets it start
            // before the turret asks for it.
            Settings::SetInt("Support", bought);
            profileObject = GameObject::Create("ItemData");
            profileObject->AddComponent<ItemData>();
            engine.Frame(kDt);
        }
        GameObject* support = GameObject::Create("Support");
        // The turret is a child, so it can be hidden while the object that decides about it stays
        // active.
        GameObject* turret = GameObject::Create("Turret", &support->transform());
        support->AddComponent<SetupTurret>();
        engine.Frame(kDt);
        EXPECT_EQ(turret->activeSelf(), bought == 1);
        DestroyImmediate(support);
        if (profileObject) DestroyImmediate(profileObject);
    }
}

// Uses the real soldier template, so it also checks that the template's rifles, fire points and
// effects are wired up.
TEST(LoadoutSoldier, ShowsEachRifleAboutHalfTheTimeWithItsOwnMuzzleAndEffects) {
    Settings::OpenInMemory();
    Engine engine;
    app::InstallHeadless(engine);
    std::string err;
    TemplateRef soldierTemplate = TemplateRef::Load("templates/soldier.json", &err);
    ASSERT_TRUE(soldierTemplate) << err;
    GameObject* soldier = soldierTemplate.Instantiate();
    auto* pick = soldier->GetComponent<SetUpGunStart>();
    auto* controller = soldier->GetComponent<AIController>();
    ASSERT_TRUE(pick && controller);
    ASSERT_TRUE(pick->m_Riflt_1 && pick->m_Riflt_2 && pick->m_Fire_Point_1 && pick->m_Fire_Point_2);
    int second = 0;
    const int kEnablings = 400;
    for (int i = 0; i < kEnablings; i++) {
        // Switching the soldier off and on makes it pick again, so one soldier yields many samples
        // without being rebuilt.
        soldier->SetActive(false);
        soldier->SetActive(true);
        const bool two = pick->set() == 2;
        second += two;
        GameObject* shown = (two ? pick->m_Riflt_2 : pick->m_Riflt_1).get();
        GameObject* hidden = (two ? pick->m_Riflt_1 : pick->m_Riflt_2).get();
        ASSERT_TRUE(shown->activeSelf() && !hidden->activeSelf());
        const AIAttack& a = controller->attack;
        // The attack's references must follow the pick each time; one left on the hidden rifle
        // would fire from an object that is not shown.
        ASSERT_TRUE(a.m_pointAttack.transform()->IsChildOf(shown->transform())) << "the ray leaves the rifle shown";
        ASSERT_TRUE(a.muzzleFlash && a.muzzleFlash->transform().IsChildOf(shown->transform()));
        ASSERT_TRUE(a.cartridgeEjection && a.cartridgeEjection->transform().IsChildOf(shown->transform()));
        EXPECT_FALSE(a.attackPoint) << "no aiming point on the rifle: the ray aims at the player";
    }
    // Allows 161 to 239 out of 400. An even pick averages 200 with a standard deviation of 10, so
    // the limits lie about four deviations out and chance alone rarely crosses them.
    EXPECT_GT(second, kEnablings * 2 / 5);
    EXPECT_LT(second, kEnablings * 3 / 5);
}

// The real city battle with a stored shop state: the chosen gun is the one wielded, with its
// upgraded stats and magazine, and the bought turret stands beside the post.
TEST(LoadoutBattle, TheCityBattleCarriesTheShopsChoicesUpgradesAndTurret) {
    Settings::OpenInMemory();
    fps::AmmoType::ClearAll();
    // The shop state has to be stored before the scene loads, because the battle reads it while
    // starting. Gun 3 keeps its stats under rifle_2.
    Settings::SetInt("MainGun", 3);
    Settings::SetString("IdActive", "3");
    Settings::SetString("rifle_2", "0.08,3,42");
    Settings::SetInt("Support", 1);
    {
        // The inner block ends the engine's life before the ammo types and settings are cleared
        // below.
        Engine engine;
        app::InstallHeadless(engine);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        engine.Frame(kDt);
        engine.Frame(kDt);
        fps::WeaponHandler* handler = GameObject::Find("Player")->GetComponent<fps::WeaponHandler>();
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->weaponCount(), 3);
        fps::FirstPersonWeapon* wielded = handler->CurrentWeapon();
        ASSERT_TRUE(wielded);
        // Checks the weapon in hand and not just the first slot, since the handler decides which
        // one is drawn.
        EXPECT_EQ(wielded->number, 3) << "MainGun is wielded first";
        fps::WeaponShooter* rifle = wielded->shooter();
        EXPECT_FLOAT_EQ(rifle->fireInterval, 0.08f);
        EXPECT_FLOAT_EQ(rifle->damage, 3);
        EXPECT_EQ(rifle->capacity(), 42) << "the upgrade panels gave the magazine its stored size";
        // Found by its path below Support. Each check repeats the null test, so a missing turret
        // is reported as a failure and not dereferenced.
        GameObject* turret = GameObject::Find("Support/SupportTurret");
        EXPECT_TRUE(turret && turret->GetComponent<TurretControl>()) << "the turret that fights";
        EXPECT_TRUE(turret && turret->activeInHierarchy());
    }
    fps::AmmoType::ClearAll();
    Settings::Close();
}

}  // namespace
}  // namespace bw
