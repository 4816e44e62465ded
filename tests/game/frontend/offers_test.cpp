// The rewarded offers played through from the menu with injected taps only: the doubled pay
// is paid once and only for an ad watched to the end, the revive brings the player back in
// place and the wave goes on, and with ads that never fill or come slowly every screen still
// leads on and nothing is offered that is not loaded.
#include "app/autopilot.h"
#include "app/systems.h"
#include "game/frontend/ad_player.h"
#include "game/combat/character_movement.h"
#include "game/frontend/ads_controller.h"
#include "game/frontend/start_scene.h"
#include "game/progression/endless_scene.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "platform/ads.h"
#include "platform/fps_kit.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <functional>

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60;
constexpr const char* kX2 = "BattleHud/ContinuePanel/Content/X2";
constexpr const char* kNext = "BattleHud/ContinuePanel/Content/Next";
constexpr const char* kRevive = "GameOverCanvas/GameOverPanel/Content/Revive";
constexpr const char* kGameOverHome = "GameOverCanvas/GameOverPanel/Content/Home";
constexpr const char* kReplay = "GameOverCanvas/GameOverPanel/Content/Replay";
constexpr const char* kAdClose = "AdsOverlay/FullScreen/Close";
constexpr const char* kServed = "test,fill=1,latency=0.5,jitter=0,close=1,reward=2";

GameObject* Find(const char* path) {
    std::string p = path;
    GameObject* root = GameObject::Find(p.substr(0, p.find('/')));
    if (!root || p.find('/') == std::string::npos) return root;
    Transform* t = root->transform().Find(p.substr(p.find('/') + 1));
    return t ? &t->gameObject() : nullptr;
}
bool Shown(const char* path) {
    GameObject* g = Find(path);
    return g && g->activeInHierarchy();
}
std::string TextOf(const char* path) {
    GameObject* g = Find(path);
    Text* t = g ? g->GetComponent<Text>() : nullptr;
    return t ? t->text : "";
}
fps::PlayerDamageHandler* PlayerHealth() {
    CharacterMovement* p = CharacterMovement::m_characterMovement.get();
    return p ? p->m_playerDamageHandler.get() : nullptr;
}
bool ContinuePanelShown() {
    EndlessScene* hud = EndlessScene::m_Instance.get();
    return hud && hud->m_ContinuePanel && hud->m_ContinuePanel->activeInHierarchy();
}
int Coins() { return ItemData::m_itemData->m_coin; }

class Offers : public ::testing::Test {
protected:
    void SetUp() override { Start(kServed); }
    void Start(const char* ads) {
        ASSERT_NO_FATAL_FAILURE(test::UseAds(ads));
        Settings::OpenInMemory();
        SeedGlobalRandom(3);
        InputInjector::Clear();
        app::InstallHeadless(engine);
        ASSERT_TRUE(SceneManager::LoadScene("Menu"));
        engine.Frame(kDt);
    }
    void TearDown() override {
        InputInjector::Clear();
        Time::SetTimeScale(1);
        Settings::Close();
        test::ResetAds();
    }
    /// Taps as a player: the tap lands and the frame after it has run.
    void Tap(const char* path) {
        ASSERT_TRUE(InputInjector::ClickUi(path)) << path;
        while (InputInjector::pendingFrames() > 0) Frame();
        Frame();
    }
    /// One frame, checking that no offer is on show without its ad loaded.
    void Frame() {
        engine.Frame(kDt);
        AdsController* ads = AdsController::Instance.get();
        const bool x2 = ads && AdsController::Loaded(ads->rewardedAdX2Coin);
        const bool revive = ads && AdsController::Loaded(ads->rewardedAdRevive);
        const bool overlay = AdsOverlay().showing != AdOverlayKind::None;
        // The ad being watched is no longer loaded; its button went when it was pressed.
        if (!overlay) {
            EXPECT_TRUE(!Shown(kX2) || x2) << "x2 offered without its ad at " << Time::time();
            EXPECT_TRUE(!Shown(kRevive) || revive) << "revive offered without its ad at " << Time::time();
            EXPECT_TRUE(!Shown("MenuCanvas/Gift") || (ads && AdsController::Loaded(ads->rewardedAd200Coin)))
                << "gift offered without its ad";
        }
    }
    /// Runs until `done`; an interstitial is closed as soon as it can be, as a player would.
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += kDt) {
            if (done()) return true;
            if (test::CloseInterstitialWhenAble()) interstitials++;
            Frame();
        }
        return done();
    }
    void ChooseCity() {
        Tap("MenuCanvas/Play");
        for (int i = 0; i < 30; ++i) Frame();
        Tap("MenuCanvas/PlayPopup/Map_City");
    }
    void EnterCity() {
        ChooseCity();
        Tap("MenuCanvas/Levels_City/Play");
        ASSERT_TRUE(RunUntil([] { return SceneManager::ActiveSceneName() == "City" && EnemySpawn::m_Instance; }, 10));
    }
    /// The autopilot plays until the wave's continue panel shows (its finger stays on the look
    /// area between waves, as a player's would).
    void ClearWave() {
        bool cleared = false;
        for (int frame = 0; frame < 60 * 240 && !cleared; ++frame) {
            pilot.Step();
            Frame();
            cleared = ContinuePanelShown();
        }
        EnemySpawn* s = EnemySpawn::m_Instance.get();
        ASSERT_TRUE(cleared) << "the wave was not cleared: " << (s ? s->m_int_number_AI : -1) << " enemies left, health "
                             << (PlayerHealth() ? PlayerHealth()->currentHealth : -1) << " scale " << Time::timeScale()
                             << " banner " << AdsOverlay().bannerVisible << " tanks " << (s ? s->numberTankInLevel : -1)
                             << " in one wave " << (s ? s->numberInOneWave : -1) << " wave " << (s ? s->m_nowWay : -1);
    }
    /// Runs until the wave's soldiers are on the field.
    void WaveUnderWay() {
        ASSERT_TRUE(RunUntil([] { return EnemySpawn::m_Instance->m_int_number_AI > 0; }, 10));
        for (int i = 0; i < 60; ++i) Frame();
    }
    void Die() {
        ASSERT_NE(PlayerHealth(), nullptr);
        PlayerHealth()->currentHealth = 0;
        ASSERT_TRUE(RunUntil([] { return Shown("GameOverCanvas/GameOverPanel"); }, 2)) << "no game over";
    }
    /// Taps the rewarded ad's close when `watched` once its reward is earned, else at once.
    void WatchRewarded(bool watched) {
        ASSERT_EQ(AdsOverlay().showing, AdOverlayKind::Rewarded);
        if (watched) {
            ASSERT_TRUE(RunUntil([] { return AdsOverlay().rewardEarned; }, 10));
        }
        ASSERT_TRUE(RunUntil([] { return AdsOverlay().closeEnabled; }, 10));
        Tap(kAdClose);
        Frame();
        EXPECT_EQ(AdsOverlay().showing, AdOverlayKind::None);
    }
    Engine engine;
    app::Autopilot pilot;
    int interstitials = 0;
};

// The menu gift: offered once its ad is there, 100 coins and the earned-coins panel for an ad
// watched to the end; the panel's Close takes it down.
TEST_F(Offers, TheGiftPaysAHundredAndShowsWhatWasEarned) {
    // The first visit's interstitial comes and goes first; the showpiece then shows.
    ASSERT_TRUE(RunUntil([] { return Shown("Showcase") && Shown("MenuCanvas/Gift"); }, 6));
    EXPECT_EQ(interstitials, 1);
    Tap("MenuCanvas/Gift");
    EXPECT_FALSE(Shown("MenuCanvas/Gift")) << "the offer goes when taken";
    WatchRewarded(true);
    EXPECT_EQ(Coins(), 100);
    EXPECT_EQ(Settings::GetInt("Coin", -1), 100);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(TextOf("MenuCanvas/Header/Coins"), "100");
    ASSERT_TRUE(Shown("EarnCoin(Clone)/Close"));
    Tap("EarnCoin(Clone)/Close");
    EXPECT_EQ(GameObject::Find("EarnCoin(Clone)"), nullptr);
}

class DoubledPay : public Offers, public ::testing::WithParamInterface<bool> {};

TEST_P(DoubledPay, IsPaidOnceAndOnlyForAnAdWatchedToTheEnd) {
    const bool watched = GetParam();
    EnterCity();
    ClearWave();
    ASSERT_EQ(Coins(), 80);
    ASSERT_TRUE(RunUntil([] { return Shown(kX2); }, 5)) << "the x2 offer never showed";
    Tap(kX2);
    EXPECT_FALSE(Shown(kX2)) << "the offer goes when taken";
    WatchRewarded(watched);
    // Wave 1 (4 soldiers, no tank): 10 a soldier more.
    EXPECT_EQ(Coins(), watched ? 120 : 80);
    EXPECT_EQ(Settings::GetInt("Coin", -1), watched ? 120 : 80);
    EXPECT_EQ(TextOf("BattleHud/ContinuePanel/Content/Texts/Reward_Text"), watched ? "80" : "80$");
    EXPECT_EQ(Shown("MainCanvas/PayEffect"), watched);
    if (watched) {
        EXPECT_EQ(TextOf("MainCanvas/PayEffect"), "+40");
    }
    // The x2 ad loads again, but this wave's offer was taken.
    ASSERT_TRUE(RunUntil([] { return AdsController::Loaded(AdsController::Instance->rewardedAdX2Coin); }, 5));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(Shown(kX2));
    EXPECT_EQ(Coins(), watched ? 120 : 80);
    if (!watched) return;
    // The next wave's panel offers it again (the player is made to last: this is not about
    // how the fight goes).
    Tap(kNext);
    ASSERT_TRUE(RunUntil([] { return !ContinuePanelShown(); }, 10)) << "Next did not lead on";
    PlayerHealth()->maxHealth = PlayerHealth()->currentHealth = 1e6f;
    ClearWave();
    ASSERT_TRUE(RunUntil([] { return Shown(kX2); }, 5));
    // Wave 2 (5 soldiers and a tank, six counted): 50 for the tank and 10 a soldier more.
    const int before = Coins();
    Tap(kX2);
    WatchRewarded(true);
    EXPECT_EQ(Coins(), before + 100);
    EXPECT_EQ(TextOf("BattleHud/ContinuePanel/Content/Texts/Reward_Text"), "200");
    EXPECT_EQ(TextOf("MainCanvas/PayEffect"), "+100");
}
INSTANTIATE_TEST_SUITE_P(Offers, DoubledPay, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Watched" : "ClosedEarly"; });

TEST_F(Offers, AReviveBringsThePlayerBackInPlaceAndTheWaveGoesOn) {
    EnterCity();
    WaveUnderWay();
    EnemySpawn* spawn = EnemySpawn::m_Instance.get();
    const int wave = spawn->m_nowWay, left = spawn->m_int_number_AI;
    interstitials = 0;
    Die();
    const int paidAtDeath = Coins();
    // The game-over interstitial, then the revive offer once its ad is there.
    ASSERT_TRUE(RunUntil([] { return Shown(kRevive) && AdsOverlay().showing == AdOverlayKind::None; }, 5));
    EXPECT_EQ(interstitials, 1);
    Tap(kRevive);
    WatchRewarded(true);
    fps::PlayerDamageHandler* health = PlayerHealth();
    EXPECT_FLOAT_EQ(health->currentHealth, health->maxHealth);
    EXPECT_FALSE(health->events()->IsActive(fps::Activity::Dead));
    EXPECT_FALSE(Shown("GameOverCanvas/GameOverPanel"));
    EXPECT_FALSE(AdsOverlay().bannerVisible) << "the game-over banner stays over the fight";
    EXPECT_EQ(SceneManager::ActiveSceneName(), "City") << "revived in place, not replayed";
    EXPECT_EQ(spawn->m_nowWay, wave);
    EXPECT_EQ(spawn->m_int_number_AI, left);
    // The wave goes on and, cleared, pays in full.
    ClearWave();
    EXPECT_EQ(Coins(), paidAtDeath + 80);
    // Later deaths in this battle offer no revive, even with its ad loaded.
    Tap(kNext);
    ASSERT_TRUE(RunUntil([] { return !ContinuePanelShown(); }, 10));
    Die();
    ASSERT_TRUE(RunUntil([] { return AdsController::Loaded(AdsController::Instance->rewardedAdRevive); }, 5));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(Shown(kRevive));
    // Home leads to the menu (after an interstitial when one is loaded).
    ASSERT_TRUE(RunUntil([] { return AdsOverlay().showing == AdOverlayKind::None && InputInjector::pendingFrames() == 0; }, 5));
    Tap(kGameOverHome);
    ASSERT_TRUE(RunUntil([] { return SceneManager::ActiveSceneName() == "Menu"; }, 10)) << "Home did not lead to the menu";
}

TEST_F(Offers, AReviveClosedEarlyGrantsNothingAndReplayRestartsTheWave) {
    EnterCity();
    WaveUnderWay();
    Die();
    ASSERT_TRUE(RunUntil([] { return Shown(kRevive) && AdsOverlay().showing == AdOverlayKind::None; }, 5));
    Tap(kRevive);
    WatchRewarded(false);
    EXPECT_LE(PlayerHealth()->currentHealth, 0);
    EXPECT_TRUE(Shown("GameOverCanvas/GameOverPanel"));
    ASSERT_TRUE(RunUntil([] { return AdsController::Loaded(AdsController::Instance->rewardedAdRevive); }, 5));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(Shown(kRevive)) << "asked for once in this battle";
    const int scene = SceneManager::ActiveSceneId();
    Tap(kReplay);
    ASSERT_TRUE(RunUntil([&] { return SceneManager::ActiveSceneId() != scene && EnemySpawn::m_Instance; }, 10));
    EXPECT_EQ(SceneManager::ActiveSceneName(), "City");
    EXPECT_EQ(GameManager::Instance->nowSelect, 1) << "the wave being fought";
    ASSERT_TRUE(RunUntil([] { return PlayerHealth() && PlayerHealth()->currentHealth > 0; }, 2));
}

// Ads that never fill, and ads that take 5 s: every screen leads on at once, nothing is
// offered before its ad is there (Frame checks every frame), and no path waits for an ad.
class SlowOrNoAds : public Offers, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { Start(GetParam()); }
};

TEST_P(SlowOrNoAds, EveryScreenLeadsOn) {
    // Straight from the menu's first frame, before anything could load.
    EnterCity();
    ClearWave();
    EXPECT_EQ(Coins(), 80);
    Tap(kNext);
    ASSERT_TRUE(RunUntil([] { return !ContinuePanelShown(); }, 3)) << "Next waited";
    WaveUnderWay();
    Die();
    ASSERT_TRUE(RunUntil([] { return AdsOverlay().showing == AdOverlayKind::None && InputInjector::pendingFrames() == 0; }, 5));
    Tap(kGameOverHome);
    ASSERT_TRUE(RunUntil([] { return SceneManager::ActiveSceneName() == "Menu"; }, 5)) << "Home waited";
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(TextOf("MenuCanvas/Header/Coins"), std::to_string(Coins()));
    // The menu answers with or without its ads.
    ChooseCity();
    EXPECT_TRUE(Shown("MenuCanvas/Levels_City"));
    EXPECT_EQ(GameManager::Instance->nowSelect, 2);
}
INSTANTIATE_TEST_SUITE_P(Offers, SlowOrNoAds, ::testing::Values("fill=0", "fill=1,latency=5,jitter=0"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Fill0" : "Latency5s"); });

}  // namespace
}  // namespace bw
