// The shop on its real screen: prices, the balance each purchase needs, buying and choosing
// guns, health boxes, the support turret, the level upgrades and the upgrade tracks.
#include "game/frontend/shop_canvas.h"
#include "game/frontend/upgrade_button.h"
#include "game/progression/item_data.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60;
const Color kCyan{0, 1, 1, 1};

TEST(ShopPrices, TablesForEveryKindOfStep) {
    // Upgrade tracks: the price of each step from the default base, and the base after it.
    std::vector<int> prices;
    // The loop walks the bases 400, 800, 1200 and so on. The price grows faster than the base, by
    // 600 a step against 400.
    for (int m = 400, i = 0; i < 6; i++, m = NextUpgradeBase(m)) prices.push_back(UpgradePrice(m));
    EXPECT_EQ(prices, (std::vector<int>{400, 1000, 1600, 2200, 2800, 3400}));
    EXPECT_EQ(UpgradeButton::PriceLabel(800), "Upgrade\n1000");
    // A base of -1 marks a finished track, which has no next price.
    EXPECT_EQ(UpgradeButton::PriceLabel(-1), "Maximum");

    struct Level {
        const char* key;
        int value, cost;
    };
    // The value is the level before the step. The pairs 69 and 70, and 119 and 120, sit on both
    // sides of a jump: one level takes the cost from 10000 to 20200, and from 30000 to 40200. A
    // key that is no level costs 0.
    const Level levels[] = {
        {"DameRifle", 20, 200},     {"DameRifle", 70, 20200},    {"DameRifle", 120, 40200},
        {"DamePistol", 69, 10000},  {"DamePistol", 70, 20200},   {"DamePistol", 119, 30000},
        {"DamePistol", 120, 40200}, {"DameShotgun", 30, 200},    {"DameShotgun", 80, 20200},
        {"MaxHealth", 100, 200},    {"MaxHealth", 155, 21200},   {"Coin", 500, 0},
    };
    for (const Level& l : levels)
        EXPECT_EQ(LevelUpgradeCost(l.key, l.value), l.cost) << l.key << " at " << l.value;

    struct Written {
        int coins;
        const char* text;
    };
    for (const Written& w : {Written{0, "0$"}, Written{999, "999$"}, Written{1500, "1.500$"},
                             Written{25000, "25.000$"}, Written{1000000, "1.000.000$"}}) {
        EXPECT_EQ(FormatPrice(w.coins), w.text);
        // Starts at a value no case uses, so a parse that reports success without writing its
        // result fails.
        int back = -1;
        EXPECT_TRUE(ParsePrice(w.text, back));
        EXPECT_EQ(back, w.coins);
    }
    int unused;
    EXPECT_FALSE(ParsePrice("", unused));
    EXPECT_FALSE(ParsePrice("free", unused));
    // Ids 0 and 11 are not refused but land in the last row.
    EXPECT_EQ(GunRow(9), 0);
    EXPECT_EQ(GunRow(6), 1);
    EXPECT_EQ(GunRow(0), 2);
    EXPECT_EQ(GunRow(11), 2);
}

class Shop : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from an empty profile in memory. The ammunition types are shared by the
        // whole process, so they are cleared on both sides to keep one test's magazine sizes out
        // of the next.
        Settings::OpenInMemory();
        fps::AmmoType::ClearAll();
    }
    void TearDown() override {
        fps::AmmoType::ClearAll();
        Settings::Close();
    }

    // The profile (with its level steps) and the real shop screen, started.
    void Open(int coins) {
        // Stored before the profile exists, because the first frame loads it from there.
        Settings::SetInt("Coin", coins);
        auto* p = GameObject::Create("ItemData")->AddComponent<ItemData>();
        // Steps are set for the rifle and for health alone. The pistol stays without one, which
        // the level test relies on.
        p->m_increaseNumberRifle = 5;
        p->m_increaseNumberHealth = 10;
        std::string err;
        TemplateRef t = TemplateRef::Load("templates/shop.json", &err);
        // A failed ASSERT returns from this helper, not from the test that called it, and profile
        // is then still null.
        ASSERT_TRUE(t) << err;
        screen = t.Instantiate();
        screen->SetName("Shop");
        shop = screen->GetComponent<ShopCanvas>();
        ASSERT_TRUE(shop);
        // The first frame starts the profile and the screen, so labels and coins can be checked
        // after it.
        engine.Frame(kDt);
        profile = p;
    }
    // The index is the card's place in its row, not the gun's id: gun 3 is Entry1 of MainGun and
    // gun 9 is Entry3.
    Transform* Entry(const char* row, int index) const {
        return screen->transform().Find(std::string("Pages/") + row + "/Entry" + std::to_string(index));
    }
    Text* Label(const char* row, int index) const {
        return Entry(row, index)->Find("Button/Label")->gameObject().GetComponent<Text>();
    }
    Text* MoneyText(const char* row, int index) const {
        return Entry(row, index)->Find("PriceTag/Money_Text")->gameObject().GetComponent<Text>();
    }
    UpgradeButton* Panel(const char* row, int index) const {
        return Entry(row, index)->Find("Upgrades")->gameObject().GetComponent<UpgradeButton>();
    }
    // Tracks are children of the panel in order. Track 1 is the damage track, the one that
    // Func_Update_Dame moves.
    Text* TrackLabel(UpgradeButton* panel, int track) const {
        return panel->transform().GetChild(track)->Find("Upgrade/Label")->gameObject().GetComponent<Text>();
    }

    Engine engine;
    GameObject* screen = nullptr;
    ShopCanvas* shop = nullptr;
    ItemData* profile = nullptr;
};

TEST_F(Shop, AGunCostingAllTheCoinsIsRefusedAndOneCoinMoreBuysIt) {
    for (int coins : {1000, 1001}) {
        SCOPED_TRACE(coins);
        // Both passes run in one fixture, so the second needs an empty store again and must not
        // find the first pass's profile through the static pointer.
        Settings::OpenInMemory();
        ItemData::m_itemData = nullptr;
        Open(coins);
        // The shop takes the price from this text, so writing it sets the price. The balance must
        // be greater: 1000 is refused and 1001 leaves 1.
        MoneyText("MainGun", 1)->SetText("1.000$");  // the Assault Rifle at 1000
        shop->Click_Button_Sellect_Gun(3);
        const bool bought = coins == 1001;
        EXPECT_EQ(profile->m_coin, bought ? 1 : 1000);
        EXPECT_EQ(Settings::GetInt("Coin"), bought ? 1 : 1000);
        EXPECT_EQ(Settings::GetString("IdActive"), bought ? "3" : "");
        // The key appears only with a purchase. Until then the free gun is shown as selected with
        // nothing stored.
        EXPECT_EQ(Settings::HasKey("MainGun"), bought);
        EXPECT_EQ(Label("MainGun", 1)->text, bought ? "Selected" : "Buy");
        EXPECT_EQ(Label("MainGun", 0)->text, bought ? "Equip" : "Selected") << "the free Carbine gives way";
        EXPECT_EQ(Entry("MainGun", 1)->GetChild(3)->gameObject().activeSelf(), !bought) << "the price tag";
        Button* upgrade = Panel("MainGun", 1)->transform().GetChild(0)->Find("Upgrade")->gameObject().GetComponent<Button>();
        EXPECT_EQ(upgrade->interactable, bought) << "an owned gun can be upgraded";
        // Removed at once, since the next pass creates a second screen and profile under the same
        // names.
        DestroyImmediate(screen);
        DestroyImmediate(&profile->gameObject());
    }
}

TEST_F(Shop, GunsBoughtInOrderAndChosenWithoutCoins) {
    Open(20000);
    shop->Click_Button_Sellect_Gun(3);   // 1.500$
    // A purchase also selects the gun, so gun 9 takes the place of gun 3, which stays owned and
    // falls back to "Equip".
    shop->Click_Button_Sellect_Gun(9);   // 8.000$
    EXPECT_EQ(Settings::GetString("IdActive"), "3,9");
    EXPECT_EQ(profile->m_coin, 20000 - 1500 - 8000);
    EXPECT_EQ(Settings::GetInt("MainGun"), 9);
    EXPECT_EQ(Label("MainGun", 3)->text, "Selected");
    EXPECT_EQ(Label("MainGun", 3)->color, kCyan);
    EXPECT_EQ(Label("MainGun", 1)->text, "Equip");

    // Choosing what is owned costs nothing, even at no coins; the free guns count as owned.
    profile->SetData("Coin", 0);
    // The key is the setting that records the choice, the row is the page that holds the card, and
    // the entry is its place there.
    struct Choice {
        int id;
        const char* key;
        const char* row;
        int entry;
    };
    // Gun 3 was bought above, while 10, 1 and 8 are free. Gun 1 comes after gun 3 in the same row,
    // so it takes the selection back from it.
    for (const Choice& c : {Choice{3, "MainGun", "MainGun", 1}, Choice{10, "SecondGun", "SecondGun", 3},
                            Choice{1, "MainGun", "MainGun", 0}, Choice{8, "ThirdGun", "ThirdGun", 0}}) {
        SCOPED_TRACE(c.id);
        shop->Click_Button_Sellect_Gun(c.id);
        EXPECT_EQ(Settings::GetInt(c.key), c.id);
        EXPECT_EQ(Label(c.row, c.entry)->text, "Selected");
    }
    EXPECT_EQ(Settings::GetInt("Coin"), 0);
    EXPECT_EQ(Settings::GetString("IdActive"), "3,9") << "a free gun is never added to the bought list";
    EXPECT_EQ(Label("MainGun", 1)->text, "Equip");
    EXPECT_EQ(Label("MainGun", 3)->text, "Equip");

    // This is the tag of gun 4. The coins are plentiful, so only the unreadable text can stop the
    // purchase.
    MoneyText("SecondGun", 0)->SetText("cheap");
    profile->SetData("Coin", 50000);
    shop->Click_Button_Sellect_Gun(4);
    EXPECT_EQ(profile->m_coin, 50000) << "a price that cannot be read buys nothing";
}

TEST_F(Shop, ReopeningShowsWhatIsOwnedAndChosen) {
    // All of this is stored before Open, because the panels and cards take their state from the
    // profile as the screen starts.
    Settings::SetString("IdActive", "3,7,5");
    Settings::SetInt("MainGun", 3);
    Settings::SetInt("SecondGun", 7);
    Settings::SetInt("Support", 1);
    Settings::SetString("SupportInfor", "50000,6,3");
    // The fields are fire rate, damage and magazine. The damage track keeps its price base under a
    // key of its own, and a base of 800 gives the 1000 on the label.
    Settings::SetString("rifle_2", "0.08,3,42");
    Settings::SetInt("rifle_2Dame", 800);
    Open(0);
    UpgradeButton* assault = Panel("MainGun", 1);
    EXPECT_FLOAT_EQ(assault->m_dame, 3) << "the panels load the stored upgrades: the next step builds on them";
    EXPECT_EQ(assault->m_armor, 42);
    EXPECT_EQ(TrackLabel(assault, 1)->text, "Upgrade\n1000");
    EXPECT_GT(assault->m_slider_dame->value, 0);
    // Tags are hidden on the three bought guns, 3, 7 and 5, and stay on a card that is still for
    // sale.
    EXPECT_FALSE(Entry("MainGun", 1)->GetChild(3)->gameObject().activeSelf());
    EXPECT_TRUE(Entry("MainGun", 2)->GetChild(3)->gameObject().activeSelf());
    EXPECT_FALSE(Entry("SecondGun", 1)->GetChild(3)->gameObject().activeSelf());
    EXPECT_FALSE(Entry("ThirdGun", 1)->GetChild(3)->gameObject().activeSelf());
    EXPECT_EQ(Label("MainGun", 1)->text, "Selected");
    EXPECT_EQ(Label("MainGun", 0)->text, "Equip");
    EXPECT_EQ(Label("MainGun", 2)->text, "Buy");
    EXPECT_EQ(Label("SecondGun", 1)->text, "Selected");
    EXPECT_EQ(Label("SecondGun", 3)->text, "Equip");
    // No choice is stored for this row, so its free gun counts as selected and the bought one only
    // offers "Equip".
    EXPECT_EQ(Label("ThirdGun", 0)->text, "Selected");
    EXPECT_EQ(Label("ThirdGun", 1)->text, "Equip");
    Text* support = shop->m_Button_BuySupport->gameObject().GetComponentInChildren<Text>(true);
    EXPECT_EQ(support->color, kCyan) << "the owned turret is marked";
    EXPECT_EQ(support->text, "Upgrade\n50000") << "with the price of its next upgrade";
    EXPECT_EQ(shop->m_Text_Coin->text, "0$");
}

TEST_F(Shop, HealthBoxesAndTheSupportTurretNeedMoreThanTheirPrice) {
    Open(500);
    // An equal balance is refused here as well, so 500 buys nothing and 501 leaves 1.
    shop->Func_Click_Button_HealthBox(500);
    EXPECT_EQ(profile->m_healthBox, 0);
    profile->SetData("Coin", 501);
    shop->Func_Click_Button_HealthBox(500);
    EXPECT_EQ(profile->m_healthBox, 1);
    EXPECT_EQ(Settings::GetInt("HealthBox"), 1);
    EXPECT_EQ(Settings::GetInt("Coin"), 1);
    GameObject* effect = shop->m_Text_Effect.get();
    EXPECT_TRUE(effect->activeSelf());
    EXPECT_EQ(effect->GetComponent<Text>()->text, "+1");
    // The effect text is there right after the click, but the owned count is checked after a frame
    // has run.
    engine.Frame(kDt);
    EXPECT_EQ(shop->m_Text_HealthBox->text, "Owned: 1");

    profile->SetData("Coin", 30000);
    // The first call buys the turret for the amount passed in. Later calls pass the same 20000,
    // yet the charge is then the upgrade price stored in SupportInfor.
    shop->Func_Click_Button_Support(20000);
    EXPECT_EQ(profile->m_coin, 10000);
    EXPECT_TRUE(profile->m_support);
    EXPECT_EQ(Settings::GetInt("Support"), 1);
    EXPECT_EQ(Settings::GetString("SupportInfor"), "25000,5,2");
    EXPECT_EQ(profile->m_numberBullet, 5);
    EXPECT_EQ(profile->m_dameTurret, 2);
    Text* label = shop->m_Button_BuySupport->gameObject().GetComponentInChildren<Text>(true);
    EXPECT_EQ(label->text, "Upgrade\n25000");
    EXPECT_EQ(effect->GetComponent<Text>()->text, "Bought!");

    // 25000 only equals the upgrade price and is refused, so the single upgrade comes from 25001
    // and leaves 1 coin.
    for (int coins : {25000, 25001}) {
        profile->SetData("Coin", coins);
        shop->Func_Click_Button_Support(20000);
    }
    EXPECT_EQ(profile->m_coin, 1) << "25000 refused, 25001 upgrades";
    EXPECT_EQ(Settings::GetString("SupportInfor"), "50000,6,3");
    EXPECT_EQ(profile->m_numberBullet, 6);
    EXPECT_EQ(profile->m_dameTurret, 3) << "the turret fights with what was paid for at once";
    EXPECT_EQ(label->text, "Upgrade\n50000");
    EXPECT_EQ(effect->GetComponent<Text>()->text, "Upgraded!");
    profile->SetData("Coin", 1000000);
    // Two upgrades in a row cost 50000 and then 100000, and each adds one bullet and one damage: 6
    // and 3 become 8 and 5.
    shop->Func_Click_Button_Support(20000);
    shop->Func_Click_Button_Support(20000);
    EXPECT_EQ(Settings::GetString("SupportInfor"), "200000,8,5");
    EXPECT_EQ(profile->m_coin, 1000000 - 50000 - 100000);
}

TEST_F(Shop, LevelUpgradesChargeTheirCostAndRaiseByTheStep) {
    Open(199);
    EXPECT_FALSE(BuyLevelUpgrade("DameRifle")) << "199 coins, cost 200";
    profile->SetData("Coin", 200);
    // Unlike guns, health boxes and the turret, a level may take the last coin. The rifle then
    // goes from 20 to 25 by the step set in Open.
    EXPECT_TRUE(BuyLevelUpgrade("DameRifle")) << "the balance may equal the cost";
    EXPECT_EQ(profile->m_coin, 0);
    EXPECT_EQ(Settings::GetInt("DameRifle"), 25);
    EXPECT_EQ(profile->m_dameRifle, 25);
    profile->SetData("Coin", 100000);
    // The pistol has no step, so paying would raise nothing. "Coin" is no level at all and costs
    // 0, yet it is refused too.
    EXPECT_FALSE(BuyLevelUpgrade("DamePistol")) << "a level without a step takes no coins";
    EXPECT_FALSE(BuyLevelUpgrade("Coin"));
    EXPECT_EQ(profile->m_coin, 100000);
    shop->Click_Button_LevelUpgrade("MaxHealth");
    EXPECT_EQ(Settings::GetInt("MaxHealth"), 110);
    EXPECT_EQ(profile->m_coin, 100000 - 200);
    engine.Frame(kDt);
    // The fourth entry of the level list is MaxHealth. Having gone from 100 to 110, it now shows
    // the cost from 110.
    Text* cost = shop->m_List_Level[3].m_textCost.get();
    EXPECT_EQ(cost->text, "Upgrade\n2.200$") << "the next step's cost on show";
}

TEST_F(Shop, UpgradeTrackPricesStepsAndItsMaximum) {
    // The first step costs 400 and leaves 999, one coin short of the second, so the next press
    // must change nothing.
    Open(1399);
    UpgradeButton* carbine = Panel("MainGun", 0);
    EXPECT_EQ(TrackLabel(carbine, 1)->text, "Upgrade\n400");
    carbine->Func_Update_Dame();
    EXPECT_EQ(TrackLabel(carbine, 1)->text, "Upgrade\n1000");
    EXPECT_EQ(profile->m_coin, 999);
    carbine->Func_Update_Dame();
    EXPECT_EQ(profile->m_coin, 999) << "999 coins do not pay 1000";
    EXPECT_EQ(Settings::GetInt("rifle_1Dame"), 800);
    EXPECT_EQ(Settings::GetString("rifle_1"), "0.12,2,30");

    // From 2 to the end of the track (6) the steps cost 1000, 1600, 2200 and 2800; then it
    // is at its maximum and further presses do nothing.
    profile->SetData("Coin", 7600);
    for (int i = 0; i < 6; i++) carbine->Func_Update_Dame();
    EXPECT_EQ(profile->m_coin, 0);
    EXPECT_FLOAT_EQ(carbine->m_dame, 6);
    EXPECT_EQ(TrackLabel(carbine, 1)->text, "Maximum");
    EXPECT_EQ(Settings::GetInt("rifle_1Dame"), -1);
    EXPECT_EQ(Settings::GetString("rifle_1"), "0.12,6,30");
    EXPECT_FLOAT_EQ(carbine->m_slider_dame->value, 1);

    // The magazine track gives the ammunition type its new capacity at once.
    profile->SetData("Coin", 400);
    carbine->Func_Update_Armor();
    EXPECT_EQ(carbine->m_armor, 36);
    EXPECT_EQ(fps::AmmoType::Get("rifle_1").capacity, 36);
    EXPECT_EQ(Settings::GetString("rifle_1"), "0.12,6,36");
}

TEST_F(Shop, FireRateStepsStopAtTheMaximumWhateverTheFloatSteps) {
    struct Case {
        float from, to, step;
        int steps;  // paid steps until "Maximum"
        const char* last;
    };
    // Plain subtraction in floats can stop just short of the end, which would sell one step too
    // many. In the third case three steps reach 0.09, and the fourth covers only the 0.005 that is
    // left.
    const Case cases[] = {
        {0.12f, 0.08f, 0.01f, 4, "0.08"},    // 0.12 - 4 x 0.01 is a hair above 0.08 in floats
        {0.3f, 0.18f, 0.024f, 5, "0.18"},
        {0.12f, 0.085f, 0.01f, 4, "0.085"},  // an uneven last step stops at the end
        {1.0f, 0.7f, 0.1f, 3, "0.7"},
    };
    Open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // The case before left the mark of a finished track under this key, and a new panel would
        // begin at its maximum.
        Settings::DeleteKey("gunFireRate");
        GameObject* o = GameObject::Create("Gun");
        o->SetActive(false);
        auto* panel = o->AddComponent<UpgradeButton>();
        panel->m_NameGun = "gun";
        panel->keyId = 1;
        panel->m_fireRate = panel->m_min_fireRate = c.from;
        panel->m_max_fireRate = c.to;
        panel->m_fireRateAdd = c.step;
        panel->m_dame = 1;
        o->SetActive(true);
        profile->SetData("Coin", 1000000);
        int paid = 0;
        // Three presses more than there are steps, to show that the finished track takes no more
        // coins.
        for (int i = 0; i < c.steps + 3; i++) {
            const int before = profile->m_coin;
            panel->Func_Update_FireRate();
            // Adds one for each press that lowered the balance, whatever the step cost.
            paid += profile->m_coin < before;
            ASSERT_GE(panel->m_fireRate, c.to) << "never past the maximum";
        }
        EXPECT_EQ(paid, c.steps);
        EXPECT_EQ(panel->fireRateMoney, -1);
        EXPECT_EQ(SplitStored(Settings::GetString("gun"))[0], c.last);
        DestroyImmediate(o);
    }
}

TEST_F(Shop, StoredUpgradeStateLoadsAndForeignTextKeepsTheGunsOwnValues) {
    Open(0);
    UpgradeButton* magnum = Panel("ThirdGun", 1);
    // Kept so that each case starts from the gun's own value and not from what an earlier text
    // loaded.
    const float ownRate = magnum->m_fireRate;
    struct Case {
        const char* text;
        bool loads;
    };
    // The text is taken whole or not at all: damage must be a whole number, all three fields must
    // be there, and in "x,4,9" the readable 4 and 9 are dropped with the bad rate.
    for (const Case& c : {Case{"0.3,4,9", true}, Case{"0.3,4.5,9", false}, Case{"0.3,4", false}, Case{"x,4,9", false}}) {
        SCOPED_TRACE(c.text);
        magnum->m_fireRate = ownRate;
        magnum->m_dame = 1;
        magnum->m_armor = 6;
        Settings::SetString("pistol_2", c.text);
        // Begins right before Init, so the line count covers Init alone: none for good text, one
        // for refused text.
        LogCapture log;
        magnum->Init();
        EXPECT_FLOAT_EQ(magnum->m_fireRate, c.loads ? 0.3f : ownRate);
        EXPECT_FLOAT_EQ(magnum->m_dame, c.loads ? 4 : 1);
        EXPECT_EQ(magnum->m_armor, c.loads ? 9 : 6);
        // The ammunition type follows the panel in both outcomes, whether the magazine was loaded
        // or kept.
        EXPECT_EQ(fps::AmmoType::Get("pistol_2").capacity, magnum->m_armor);
        EXPECT_EQ(log.lines().size(), c.loads ? 0u : 1u);
    }
    Settings::SetString("pistol_2", "0.36,4,9");
    magnum->Init();
    EXPECT_GT(magnum->m_slider_fireRate->value, 0) << "the bars follow the loaded state";
    EXPECT_GT(magnum->m_slider_dame->value, 0);
}

TEST_F(Shop, TabsHighlightTheirLabelAndShowTheirPage) {
    Open(0);
    Transform* tabs = shop->m_Transform_Content_Button.transform();
    ASSERT_EQ(tabs->childCount(), 4);
    // The fourth tab belongs to the Items page. Its label turns white while the other three are
    // grey, and the gun page is hidden.
    tabs->GetChild(3)->gameObject().GetComponent<Button>()->Click();
    for (int i = 0; i < 4; i++) {
        Text* label = tabs->GetChild(i)->GetChild(0)->gameObject().GetComponent<Text>();
        EXPECT_EQ(label->color, (i == 3 ? Color{1, 1, 1, 1} : Color{0.6666667f, 0.6666667f, 0.6666667f, 1})) << i;
    }
    EXPECT_TRUE(screen->transform().Find("Pages/Items")->gameObject().activeSelf());
    EXPECT_FALSE(screen->transform().Find("Pages/MainGun")->gameObject().activeSelf());
}

}  // namespace
}  // namespace bw
