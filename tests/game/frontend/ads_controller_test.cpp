// The ads controller on the house network: an interstitial's close leads on exactly once
// (its callback, the scene change of Home), failed loads come back 10 s later until one
// fills, a reward comes only for an ad watched to the end, and the first menu visit shows one
// interstitial at most.
#include "app/systems.h"
#include "game/combat/use_input.h"
#include "game/frontend/ads_controller.h"
#include "game/frontend/show_ads_if_load_complete.h"
#include "game/progression/item_data.h"
#include "platform/ads.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <string_view>

namespace bw {
namespace {

// Coarse steps keep the long waits cheap; a 1 s load takes about ten frames.
constexpr float kDt = 0.1f;

class Ads : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        std::string error;
        ASSERT_TRUE(LoadAdsConfig("ads/config.json", &error)) << error;
        // No jitter and a fixed seed make loads repeatable: every request fills after about 1 s,
        // well inside the 5 s waits below. Tests change single options later through Configure.
        Configure("test,fill=1,latency=1,jitter=0,init=0,close=0.5,reward=2,seed=3");
        app::InstallHeadless(engine);
    }
    void TearDown() override {
        // The ad settings are global and outlive the engine, so the shipped ones are put back for
        // whatever test runs next.
        std::string error;
        LoadAdsConfig("ads/config.json", &error);
        Settings::Close();
    }
    // A failed ASSERT in here ends only this helper; the calling test goes on with the failure
    // recorded.
    void Configure(std::string_view options) {
        std::string error;
        ASSERT_TRUE(ConfigureAds(options, &error)) << error;
    }
    // Puts the profile on the object before the controller, then runs a frame so that both have
    // started when the test gets the pointer.
    AdsController* Controller() {
        GameObject* o = GameObject::Create("Ads");
        o->AddComponent<ItemData>();
        auto* ads = o->AddComponent<AdsController>();
        engine.Frame(kDt);
        return ads;
    }
    // Adding 0.5 rounds to the nearest frame: a quotient of 24.9999 still gives 25 frames, where
    // plain truncation would give 24.
    void Seconds(float s) { engine.Run(int(s / kDt + 0.5f), kDt); }
    /// Runs until the full-screen ad's close is enabled, presses it and lets the close arrive.
    void Close() {
        ASSERT_TRUE(engine.RunUntil([] { return AdsOverlay().closeEnabled; }, 10, kDt)) << "no closable ad";
        ASSERT_TRUE(AdsPressClose());
        engine.Frame(kDt);
        engine.Frame(kDt);
    }
    static size_t Starting(const LogCapture& log, std::string_view prefix) {
        size_t n = 0;
        // rfind with position 0 can match only at the start of the line, and the comparison adds 1
        // or 0.
        for (const auto& [level, line] : log.lines()) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    Engine engine;
};

TEST_F(Ads, ACallbackRunsOnceAtTheCloseOfItsOwnInterstitial) {
    AdsController* ads = Controller();
    ASSERT_TRUE(engine.RunUntil([&] { return ads->InterstitialLoaded(); }, 5, kDt));
    int runs = 0;
    ads->ShowInterstitialAds([&] { runs++; });
    Seconds(0.2f);
    EXPECT_EQ(runs, 0) << "the callback waits for the close";
    Close();
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(engine.RunUntil([&] { return ads->InterstitialLoaded(); }, 5, kDt)) << "a fresh interstitial loads";
    // Bypasses ShowInterstitialAds, so a callback still held from the first show would run at this
    // close and make the count 2.
    ads->interstitial->Show();  // shown without a callback of its own
    Close();
    EXPECT_EQ(runs, 1) << "a later close runs it again";
    // Nothing loaded (the next one is still loading): the callback runs at once.
    ASSERT_FALSE(ads->InterstitialLoaded());
    // Close ran two frames, 0.2 s, after the press, while a load takes 1 s, so the next
    // interstitial cannot be ready yet.
    ads->ShowInterstitialAds([&] { runs++; });
    EXPECT_EQ(runs, 2);
}

TEST_F(Ads, AFailedInterstitialIsRequestedAgainEveryTenSecondsUntilOneFills) {
    Configure("fill=0,latency=0");
    // Has to exist before the controller, whose first requests fail at once.
    LogCapture log;
    AdsController* ads = Controller();
    Seconds(25);
    EXPECT_EQ(Starting(log, "HandleInterstitialFailedToLoad event received with message: "), 3u) << "at 0, 10 and 20 s";
    // Three rewarded ads, each failing in the same three rounds, make 9.
    EXPECT_EQ(Starting(log, "HandleRewardedAdFailedToLoad event received with message: "), 9u);
    Configure("fill=1");
    // At 25 s the next retry is due at 30 s, so 10 s more is sure to include it.
    Seconds(10);
    EXPECT_TRUE(ads->InterstitialLoaded());
    EXPECT_TRUE(AdsController::Loaded(ads->rewardedAdRevive));
}

TEST_F(Ads, HomeAfterAnInterstitialChangesSceneOnce) {
    ASSERT_TRUE(SceneManager::LoadScene("City"));
    AdsController* ads = Controller();
    ASSERT_TRUE(engine.RunUntil([&] { return ads->InterstitialLoaded(); }, 5, kDt));
    ASSERT_TRUE(UseInput::m_input);
    UseInput::m_input->OnClick_Button_Home("Menu");
    EXPECT_EQ(ads->m_sceneChange, "Menu");
    Seconds(3);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "City") << "the scene waits for the close";
    Close();
    ASSERT_TRUE(engine.RunUntil([] { return SceneManager::ActiveSceneName() == "Menu"; }, 10, kDt));
    // Compares the id, not the name: loading Menu a second time would leave the name the same.
    const int menu = SceneManager::ActiveSceneId();
    // The controller survives the scene change along with its state, so a flag left set would make
    // the next close load the scene again.
    EXPECT_FALSE(ads->m_ChangeScene);
    ASSERT_EQ(AdsController::Instance.get(), ads) << "the controller outlives the scene";
    ASSERT_TRUE(engine.RunUntil([&] { return ads->InterstitialLoaded(); }, 5, kDt));
    ads->ShowInterstitialAds();
    Close();
    // Leaves time for an unwanted scene change to take effect before the check.
    Seconds(3);
    EXPECT_EQ(SceneManager::ActiveSceneId(), menu) << "a later close changed scene again";
}

TEST_F(Ads, TheGiftPaysOnlyForAnAdWatchedToTheEnd) {
    AdsController* ads = Controller();
    ItemData* profile = ItemData::m_itemData.get();
    ASSERT_NE(profile, nullptr);
    const int before = profile->m_coin;
    ASSERT_TRUE(engine.RunUntil([&] { return AdsController::Loaded(ads->rewardedAd200Coin); }, 5, kDt));
    ads->rewardedAd200Coin->Show();
    // Two frames are 0.2 s of watching, far short of the 2 s set for the reward.
    engine.Frame(kDt);
    engine.Frame(kDt);
    ASSERT_TRUE(AdsPressClose()) << "a rewarded ad closes at once";
    Seconds(0.3f);
    EXPECT_EQ(profile->m_coin, before) << "closed early, nothing is granted";
    ASSERT_TRUE(engine.RunUntil([&] { return AdsController::Loaded(ads->rewardedAd200Coin); }, 5, kDt)) << "reloaded after close";
    ads->rewardedAd200Coin->Show();
    // Past the 2 s the reward needs, so this close comes after it was earned.
    Seconds(2.5f);
    ASSERT_TRUE(AdsPressClose());
    Seconds(0.3f);
    EXPECT_EQ(profile->m_coin, before + 100);
    // The grant must be saved as well as held in the profile; the default of -1 shows up a missing
    // key.
    EXPECT_EQ(Settings::GetInt("Coin", -1), before + 100);
}

TEST_F(Ads, WithAdsOffNothingShowsAndEveryCallbackGoesOnAtOnce) {
    Configure("off");
    AdsController* ads = Controller();
    // Long enough to take in a retry at 10 s, which must not load anything either.
    Seconds(12);
    EXPECT_FALSE(ads->InterstitialLoaded());
    EXPECT_FALSE(AdsController::Loaded(ads->rewardedAdX2Coin));
    int runs = 0;
    ads->ShowInterstitialAds([&] { runs++; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(AdsOverlay().showing, AdOverlayKind::None);
}

// The first menu visit: one interstitial when it loads within 4 s, the showpiece revealed when
// it closes; a later visit reveals it at once and shows none.
TEST_F(Ads, TheFirstMenuVisitShowsOneInterstitialAndLaterVisitsNone) {
    AdsController* ads = Controller();
    // Plays one menu visit: the showpiece starts hidden and is handed over before the frame in
    // which the component starts. Returns the showpiece and the visit's own object.
    auto visit = [&] {
        GameObject* showpiece = GameObject::Create("Showcase");
        showpiece->SetActive(false);
        auto* first = GameObject::Create("FirstVisit")->AddComponent<ShowAdsIfLoadComplete>();
        first->obj3D = showpiece;
        engine.Frame(kDt);
        return std::pair<GameObject*, GameObject*>{showpiece, &first->gameObject()};
    };
    auto [showpiece, first] = visit();
    ASSERT_TRUE(engine.RunUntil([] { return AdsOverlay().showing == AdOverlayKind::Interstitial; }, 3, kDt));
    EXPECT_EQ(ads->count, 1);
    EXPECT_FALSE(showpiece->activeSelf()) << "revealed only once the interstitial is over";
    Close();
    EXPECT_TRUE(showpiece->activeSelf());
    EXPECT_FALSE(first->activeSelf());
    // An interstitial has to be ready before the second visit; otherwise showing none would prove
    // only that none had loaded.
    ASSERT_TRUE(engine.RunUntil([&] { return ads->InterstitialLoaded(); }, 5, kDt));
    auto [again, second] = visit();
    EXPECT_TRUE(again->activeSelf()) << "a later visit reveals at once";
    // Outlasts the 4 s window in which a first visit would still show one.
    Seconds(5);
    EXPECT_EQ(AdsOverlay().showing, AdOverlayKind::None);
    EXPECT_EQ(ads->count, 1);
    (void)second;
}

TEST_F(Ads, WithNoInterstitialTheFirstVisitRevealsTheShowpieceAtFourSeconds) {
    Configure("fill=0");
    AdsController* ads = Controller();
    GameObject* showpiece = GameObject::Create("Showcase");
    showpiece->SetActive(false);
    GameObject::Create("FirstVisit")->AddComponent<ShowAdsIfLoadComplete>()->obj3D = showpiece;
    // 3.8 s and then 0.4 s more bracket the 4 s limit, with two frames of slack on either side.
    Seconds(3.8f);
    EXPECT_FALSE(showpiece->activeSelf());
    Seconds(0.4f);
    EXPECT_TRUE(showpiece->activeSelf());
    // Giving up on the wait must not count as an interstitial shown.
    EXPECT_EQ(ads->count, 0);
}

}  // namespace
}  // namespace bw
