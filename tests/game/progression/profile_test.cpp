// The stored profile: first start, foreign data, SetData, keep-the-first-instance.
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "platform/loop.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Settings live in memory and are opened before and closed after each test, so no stored value
// passes from one test to the next. ItemData and GameManager read them when they start, so a test
// must write its keys before it creates the component.
class Profile : public ::testing::Test {
protected:
    void SetUp() override { Settings::OpenInMemory(); }
    void TearDown() override { Settings::Close(); }
    ItemData* MakeItemData() {
        auto* d = GameObject::Create("ItemData")->AddComponent<ItemData>();
        engine.Frame(0.016f);  // Init runs before the first frame
        return d;
    }
    Engine engine;
};

TEST_F(Profile, FirstStartWithAnEmptyStore) {
    ItemData* d = MakeItemData();
    // No frame runs after this, so the manager's counters and the frame rate must be in place by
    // the time AddComponent returns.
    GameManager* g = GameObject::Create("GameManager")->AddComponent<GameManager>();
    EXPECT_EQ(d->m_coin, 0);
    EXPECT_EQ(d->m_damePistol, 20);
    EXPECT_EQ(d->m_dameRifle, 20);
    EXPECT_EQ(d->m_dameShotgun, 30);
    EXPECT_EQ(d->m_maxhealth, 100);
    EXPECT_EQ(d->m_healthBox, 0);
    EXPECT_FALSE(d->m_support);
    EXPECT_EQ(d->m_ID_MainGun, 1);
    EXPECT_EQ(d->m_ID_SecondGun, 10);
    EXPECT_EQ(d->m_ID_ThirdGun, 8);
    EXPECT_TRUE(d->m_List_Id_Active.empty());
    EXPECT_EQ(d->m_dameTurret, 1);
    EXPECT_EQ(d->m_numberBullet, 5);
    EXPECT_EQ(g->m_nowNumberOfCity, 1);
    EXPECT_EQ(g->m_nowNumberOfDesert, 1);
    EXPECT_EQ(Time::targetFrameRate(), 60);
}

TEST_F(Profile, StoredListsAndForeignData) {
    // The ids come from IdActive; the other two come from SupportInfor, whose second piece is the
    // shot count and third the turret damage: "50000,6,3" gives 6 shots and damage 3. Whatever the
    // load does not reach keeps its default, damage 1 and 5 shots. The id list is loaded first, so
    // "3,x,4" leaves even a valid SupportInfor unread.
    struct Case {
        const char* idActive;
        const char* supportInfor;  // nullptr: absent
        std::vector<int> ids;
        int turretDamage, shots;
    };
    const Case cases[] = {
        {"3,9,4", "50000,6,3", {3, 9, 4}, 3, 6},
        {"", nullptr, {}, 1, 5},
        {"3,,4", nullptr, {3, 4}, 1, 5},          // an empty piece is skipped
        {"3,x,4", "50000,6,3", {3}, 1, 5},        // foreign data stops the load there
        {"2", "50000,6", {2}, 1, 5},              // too few pieces stop the load
        {"2", "50000,y,3", {2}, 3, 5},            // damage is read before the shot count
    };
    for (const Case& c : cases) {
        Settings::OpenInMemory();
        Settings::SetString("IdActive", c.idActive);
        if (c.supportInfor) Settings::SetString("SupportInfor", c.supportInfor);
        // While this still named an earlier instance, the new component would count as a duplicate
        // and be removed.
        ItemData::m_itemData = nullptr;
        ItemData* d = MakeItemData();
        SCOPED_TRACE(std::string(c.idActive) + " / " + (c.supportInfor ? c.supportInfor : "absent"));
        EXPECT_EQ(d->m_List_Id_Active, c.ids);
        EXPECT_EQ(d->m_dameTurret, c.turretDamage);
        EXPECT_EQ(d->m_numberBullet, c.shots);
        Destroy(&d->gameObject());
    }
}

TEST_F(Profile, SetDataWritesEveryKeyButOnlyMirrorsFive) {
    ItemData* d = MakeItemData();
    d->SetData("Coin", 80);
    EXPECT_EQ(d->m_coin, 80);
    EXPECT_EQ(Settings::GetInt("Coin"), 80);
    d->SetData("HealthBox", 7);
    EXPECT_EQ(Settings::GetInt("HealthBox"), 7);
    EXPECT_EQ(d->m_healthBox, 0) << "a key outside the five touches no field";
    d->SetData("MaxHealth", 120);
    EXPECT_EQ(d->m_maxhealth, 120);
}

TEST_F(Profile, LaterCopiesAreDiscardedAndTheFirstKeepsItsValues) {
    Settings::SetInt("city", 4);
    ItemData* first = MakeItemData();
    // Written to the field alone and not to the store, so a reload caused by a later copy would
    // show up as 0.
    first->m_coin = 500;
    GameManager* gm = GameObject::Create("GM")->AddComponent<GameManager>();
    gm->nowSelect = 7;
    // A second scene's copies.
    GameObject* second = GameObject::Create("ItemData2");
    second->AddComponent<ItemData>();
    GameObject* gm2 = GameObject::Create("GM2");
    gm2->AddComponent<GameManager>();
    // The checks wait for one frame, by the end of which the duplicates must be gone.
    engine.Frame(0.016f);
    EXPECT_EQ(ItemData::m_itemData.get(), first);
    EXPECT_EQ(second->GetComponent<ItemData>(), nullptr) << "only the duplicate component is removed";
    EXPECT_TRUE(ObjectRef(second));
    EXPECT_EQ(GameObject::Find("GM2"), nullptr) << "a duplicate manager's object is destroyed";
    EXPECT_EQ(GameManager::Instance.get(), gm);
    EXPECT_EQ(gm->nowSelect, 7);
    EXPECT_EQ(gm->m_nowNumberOfCity, 4);
    EXPECT_EQ(first->m_coin, 500);
}

}  // namespace
}  // namespace bw
