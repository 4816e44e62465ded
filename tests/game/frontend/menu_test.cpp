// The start menu as a player uses it, through injected taps only: each map's grid opens on the
// page of the furthest level reached with the marker on it and the levels above it locked, the
// pages turn within their bounds, the sound toggle stores its state, and Play enters the battle
// at the chosen level; from the battle, Home comes back to the menu with the pay and the new
// level.
#include "app/autopilot.h"
#include "app/systems.h"
#include "game/frontend/ad_player.h"
#include "game/frontend/ads_controller.h"
#include "game/frontend/start_scene.h"
#include "game/frontend/ui_start.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/endless_scene.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "game/progression/text_effects.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60;

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        // The menu's own tests run without ads (the first visit's interstitial would cover it).
        if (!adsChosen) {
            ASSERT_NO_FATAL_FAILURE(test::UseAds("off"));
        }
        Settings::OpenInMemory();
        SeedGlobalRandom(3);
        InputInjector::Clear();
        app::InstallHeadless(engine);
    }
    void TearDown() override {
        InputInjector::Clear();
        Time::SetTimeScale(1);
        AudioListener::SetVolume(1);
        Settings::Close();
        test::ResetAds();
    }
    bool adsChosen = false;
    void Open() {
        ASSERT_TRUE(SceneManager::LoadScene("Menu"));
        engine.Frame(kDt);
        ASSERT_NE(StartScene::Instance.get(), nullptr);
        ASSERT_NE(UiStart::Instance.get(), nullptr);
    }
    void Tap(const std::string& path) {
        ASSERT_TRUE(InputInjector::ClickUi(path)) << path;
        while (InputInjector::pendingFrames() > 0) engine.Frame(kDt);
        engine.Frame(kDt);
    }
    /// Play, then the map's button in the pop-up once it has opened.
    void ChooseMap(const std::string& map) {
        Tap("MenuCanvas/Play");
        for (int i = 0; i < 30; ++i) engine.Frame(kDt);
        Tap("MenuCanvas/PlayPopup/Map_" + map);
    }
    /// An object below the menu canvas (active or not).
    static Transform* Find(const std::string& path) {
        StartScene* menu = StartScene::Instance.get();
        return menu ? menu->transform().Find(path.substr(path.find('/') + 1)) : nullptr;
    }
    static RectTransform* Content(const std::string& map) {
        Transform* t = Find("MenuCanvas/Levels_" + map + "/Viewport/Content");
        return t ? t->gameObject().GetComponent<RectTransform>() : nullptr;
    }
    /// The level button the map's marker sits on.
    static std::string MarkerOn(const std::string& map) {
        UiStart* ui = UiStart::Instance.get();
        RectTransform* marker = map == "City" ? ui->m_rectChooseCity.get() : ui->m_rectChooseDesert.get();
        Transform* on = marker ? marker->transform().parent() : nullptr;
        return on ? on->gameObject().name() : "";
    }
    Engine engine;
};

TEST_F(Menu, AMapOpensOnThePageOfItsFurthestLevel) {
    struct Case {
        const char* map;
        const char* key;  // the map's counter
        int counter;
        float x;
        const char* marked;
    };
    const Case cases[] = {
        {"Desert", "desert", 1, 7584, "Level_1"},   {"City", "city", 10, 7584, "Level_10"},
        {"City", "city", 11, 6067, "Level_11"},     {"Desert", "desert", 20, 6067, "Level_20"},
        // Waves are endless: a counter past the grid shows the last page and the last level.
        {"City", "city", 101, -6069, "Level_100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " at " + std::to_string(c.counter));
        Open();
        // The counters load once per launch; the long-lived carrier holds them from then on.
        GameManager* gm = GameManager::Instance.get();
        (std::string(c.key) == "city" ? gm->m_nowNumberOfCity : gm->m_nowNumberOfDesert) = c.counter;
        ChooseMap(c.map);
        ASSERT_NE(Content(c.map), nullptr);
        EXPECT_FLOAT_EQ(Content(c.map)->anchoredPosition.x, c.x);
        EXPECT_EQ(MarkerOn(c.map), c.marked);
        EXPECT_EQ(GameManager::Instance->nowSelect, c.counter);
        EXPECT_EQ(GameManager::Instance->m_typeSceneActive, std::string(c.map) == "City" ? "City" : "Desert_Complete");
        // Levels up to the counter are open, the ones above it locked.
        Transform& grid = Content(c.map)->transform();
        for (int i = 0; i < 100; ++i) {
            bool open = i < c.counter;
            Transform* b = grid.GetChild(i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->gameObject().GetComponent<Button>()->interactable, open || i == 0) << i;
            EXPECT_EQ(b->Find("Lock")->gameObject().activeSelf(), !open && i != 0) << i;
        }
    }
}

TEST_F(Menu, PagesTurnWithinTheGridAndOnlyOpenLevelsCanBeChosen) {
    Settings::SetInt("city", 3);
    Open();
    ChooseMap("City");
    RectTransform* content = Content("City");
    ASSERT_NE(content, nullptr);
    Tap("MenuCanvas/Levels_City/Left");
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, 7584) << "no page before the first";
    for (int i = 0; i < 9; ++i) Tap("MenuCanvas/Levels_City/Right");
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, -6069);
    Tap("MenuCanvas/Levels_City/Right");
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, -6069) << "no page after the last";
    for (int i = 0; i < 9; ++i) Tap("MenuCanvas/Levels_City/Left");
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, 7584);

    Tap("MenuCanvas/Levels_City/Viewport/Content/Level_2");
    EXPECT_EQ(GameManager::Instance->nowSelect, 2);
    EXPECT_EQ(MarkerOn("City"), "Level_2");
    Tap("MenuCanvas/Levels_City/Viewport/Content/Level_5");  // locked
    EXPECT_EQ(GameManager::Instance->nowSelect, 2);
    EXPECT_EQ(MarkerOn("City"), "Level_2");
}

TEST_F(Menu, TheSoundToggleStoresItsState) {
    AudioListener::SetVolume(0);
    Open();
    Text* label = Find("MenuCanvas/Header/Sound/Label")->gameObject().GetComponent<Text>();
    EXPECT_EQ(label->text, "Sound off");
    Tap("MenuCanvas/Header/Sound");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1);
    EXPECT_EQ(Settings::GetInt("Sound", -1), 1);
    EXPECT_EQ(label->text, "Sound on");
    Tap("MenuCanvas/Header/Sound");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0);
    EXPECT_EQ(Settings::GetInt("Sound", -1), 0);
    EXPECT_FALSE(GameManager::Instance->m_is_Sound_On);
}

TEST_F(Menu, TheShopOpensOverTheMenuAndCloses) {
    Open();
    Tap("MenuCanvas/OpenShop");
    GameObject* shop = GameObject::Find("Shop");
    ASSERT_NE(shop, nullptr) << "the shop opened";
    EXPECT_TRUE(shop->activeSelf());
    Tap("ShopClose/Close");
    EXPECT_FALSE(shop->activeSelf());
    ChooseMap("City");  // the menu answers again
    EXPECT_TRUE(Find("MenuCanvas/Levels_City")->gameObject().activeSelf());
}

// The menu's level upgrade: bought when the coins reach its cost (the profile's level and the
// coins stored, the pop-up floated over the menu), nothing at all when they do not, and only
// the pop-up for a key that names no level.
TEST_F(Menu, ALevelUpgradeIsBoughtOnlyWithTheCoinsForIt) {
    Settings::SetInt("Coin", 1000);
    Open();
    ItemData* profile = ItemData::m_itemData.get();
    ASSERT_GT(profile->m_increaseNumberRifle, 0);
    const int rifle = profile->m_dameRifle, step = profile->m_increaseNumberRifle;
    auto popUps = [] { return int(GameObject::FindObjectsOfType<AddEvent>().size()); };
    StartScene::Instance->OnClick_ButtonUpgrade("DameRifle");  // 200 at the first level
    EXPECT_EQ(profile->m_coin, 800);
    EXPECT_EQ(Settings::GetInt("Coin", -1), 800);
    EXPECT_EQ(Settings::GetInt("DameRifle", -1), rifle + step);
    EXPECT_EQ(popUps(), 1);
    Settings::SetInt("Coin", 100);
    profile->m_coin = 100;
    StartScene::Instance->OnClick_ButtonUpgrade("DameRifle");
    EXPECT_EQ(profile->m_coin, 100);
    EXPECT_EQ(profile->m_dameRifle, rifle + step);
    EXPECT_EQ(popUps(), 1) << "no pop-up for an upgrade not bought";
    StartScene::Instance->OnClick_ButtonUpgrade("Nothing");
    EXPECT_EQ(profile->m_coin, 100);
    EXPECT_EQ(popUps(), 2);
}

// A fresh player: menu, City, level 1, the first wave cleared, Home (after the interstitial
// when one is served); the menu then shows the wave's pay and City open to level 2. With ads
// served and with ads off.
class FreshPlayer : public Menu, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::UseAds(GetParam()));
        adsChosen = true;
        Menu::SetUp();
    }
    /// Runs until `done`, closing any interstitial once its close is enabled, as a player would.
    bool RunClosingAds(const std::function<bool()>& done, float seconds) {
        return engine.RunUntil([&] {
            if (test::CloseInterstitialWhenAble()) interstitialsClosed++;
            return done();
        }, seconds);
    }
    int interstitialsClosed = 0;
};

TEST_P(FreshPlayer, ClearsTheFirstWaveAndComesHome) {
    const bool adsOn = std::string(GetParam()) != "off";
    Open();
    ChooseMap("City");
    Tap("MenuCanvas/Levels_City/Play");
    ASSERT_TRUE(engine.RunUntil([] { return SceneManager::ActiveSceneName() == "City"; }, 30)) << "Play did not enter the battle";
    ASSERT_NE(EnemySpawn::m_Instance.get(), nullptr);
    app::Autopilot pilot;
    auto panelShown = [] {
        EndlessScene* hud = EndlessScene::m_Instance.get();
        GameObject* panel = hud ? hud->m_ContinuePanel.get() : nullptr;
        return panel && panel->activeInHierarchy();
    };
    bool cleared = false;
    for (int frame = 0; frame < 60 * 240 && !cleared; ++frame) {
        pilot.Step();
        engine.Frame(kDt);
        cleared = panelShown();
    }
    ASSERT_TRUE(cleared) << "the first wave was not cleared";
    EXPECT_EQ(ItemData::m_itemData->m_coin, 80);
    InputInjector::Clear();
    for (int i = 0; i < 30; ++i) engine.Frame(kDt);
    if (adsOn) {
        ASSERT_TRUE(AdsController::Instance && AdsController::Instance->InterstitialLoaded());
    }
    Tap("BattleHud/ContinuePanel/Content/Home");
    ASSERT_TRUE(RunClosingAds([] { return SceneManager::ActiveSceneName() == "Menu"; }, 30)) << "Home did not lead to the menu";
    EXPECT_EQ(interstitialsClosed, adsOn ? 1 : 0);
    for (int i = 0; i < 3; ++i) engine.Frame(kDt);
    Text* coins = Find("MenuCanvas/Header/Coins")->gameObject().GetComponent<Text>();
    EXPECT_EQ(coins->text, "80");
    ChooseMap("City");
    EXPECT_EQ(GameManager::Instance->nowSelect, 2);
    EXPECT_EQ(MarkerOn("City"), "Level_2");
    EXPECT_TRUE(Find("MenuCanvas/Levels_City/Viewport/Content/Level_2")->gameObject().GetComponent<Button>()->interactable);
}
INSTANTIATE_TEST_SUITE_P(Ads, FreshPlayer, ::testing::Values("test,fill=1,latency=0.5,jitter=0,close=1", "off"));

}  // namespace
}  // namespace bw
