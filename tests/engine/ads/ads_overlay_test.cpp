// The overlay canvas with the input and UI systems: what a player sees and taps.
#include "ads_support.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace bw::test {
namespace {

// Runs the ads system beside real input and UI systems, so that a test can look up overlay
// elements by path and tap them. The base SetUp is replaced because its Restart installs the ads
// system alone.
class AdsOverlayUi : public AdsFixture {
protected:
    void SetUp() override {
        ResetSettings();
        ids = GetAdsIdentifiers();
        engine.emplace();
        InstallInput(*engine);
        InstallUi(*engine);
        InstallAds(*engine);
        // A fixed screen size keeps the pixel expectations below computable.
        UiScreen::SetSize(1280, 720);
        MobileAds::Initialize(ids.applicationId);
        engine->Frame(dt);
    }
    void TearDown() override {
        InputInjector::Clear();
        AdsFixture::TearDown();
    }
    static bool Shown(std::string_view path) { return Ui::FindElement(path) != nullptr; }
    static std::string TextOf(std::string_view path) {
        GameObject* o = Ui::FindElement(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    /// Taps an element through the input path and lets the tap and its events land.
    bool Tap(std::string_view path) {
        // A click that cannot reach the element returns false and no frame runs. Otherwise the
        // frames still pending are run, plus one for the events the tap causes.
        if (!InputInjector::ClickUi(path)) return false;
        Frames(InputInjector::pendingFrames() + 1);
        return true;
    }
};

TEST_F(AdsOverlayUi, AnInterstitialCoversTheGameAndClosesByItsButton) {
    GameObject* game = GameObject::Create("Game");
    game->AddComponent<RectTransform>();
    game->AddComponent<Canvas>();
    GameObject* next = GameObject::Create("Next", &game->transform());
    next->AddComponent<RectTransform>()->sizeDelta = {400, 200};
    next->AddComponent<Image>();
    int nextClicks = 0;
    next->AddComponent<Button>()->AddListener([&] { nextClicks++; });

    InterstitialAd ad(ids.interstitialUnit);
    rec.Watch(ad);
    ad.Load(GameRequest());
    Frames(15);
    EXPECT_FALSE(Shown("AdsOverlay/FullScreen"));
    ad.Show();
    Frames(1);
    ASSERT_TRUE(Shown("AdsOverlay/FullScreen"));
    EXPECT_EQ(TextOf("AdsOverlay/FullScreen/Headline"), AdsOverlay().headline);
    EXPECT_EQ(TextOf("AdsOverlay/FullScreen/TestLabel"), "Test ad");
    // One frame has passed, so 1.9 s of the 2 s delay remain and the label still reads 2.
    EXPECT_EQ(TextOf("AdsOverlay/FullScreen/Close/Label"), "2") << "seconds until close enables";
    Button* close = Ui::FindElement("AdsOverlay/FullScreen/Close")->GetComponent<Button>();
    EXPECT_FALSE(close->IsInteractable()) << "drawn disabled";
    EXPECT_FALSE(InputInjector::ClickUi("Game/Next")) << "the game's buttons are covered";

    // The tap reaches the disabled button, so Tap returns true, but the ad must stay up.
    ASSERT_TRUE(Tap("AdsOverlay/FullScreen/Close"));
    EXPECT_TRUE(Shown("AdsOverlay/FullScreen")) << "close is not enabled yet";
    // Another 20 frames are 2 s, enough for the delay to end whatever the first tap used.
    Frames(20);
    EXPECT_EQ(TextOf("AdsOverlay/FullScreen/Close/Label"), "X");
    EXPECT_TRUE(close->IsInteractable());
    ASSERT_TRUE(Tap("AdsOverlay/FullScreen/Cta"));
    ASSERT_TRUE(Tap("AdsOverlay/FullScreen/Close"));
    EXPECT_FALSE(Shown("AdsOverlay/FullScreen"));
    EXPECT_EQ(rec.events, (Events{"loaded", "opening", "leaving", "closed"}));
    // The count of 1 below also proves that the covered click earlier never reached the game.
    ASSERT_TRUE(Tap("Game/Next"));
    EXPECT_EQ(nextClicks, 1);
}

TEST_F(AdsOverlayUi, TheRewardedCountdownAndABannerAtItsEdge) {
    RewardedAd ad(ids.reviveUnit);
    BannerView banner(ids.bannerUnit, AdSize::Banner(), AdPosition::Bottom);
    rec.Watch(ad);
    ad.Load(GameRequest());
    banner.Load(GameRequest());
    Frames(15);
    ASSERT_TRUE(Shown("AdsOverlay/Banner"));
    Rect r = Ui::FindElement("AdsOverlay/Banner")->GetComponent<RectTransform>()->screenRect();
    // The expected sizes scale from a 1080-high layout to the 720-high screen: 640 becomes about
    // 426.7 and 100 about 66.7. The centre is at 640 because the screen is 1280 wide.
    const float scale = 720.0f / 1080.0f;
    EXPECT_NEAR(r.y, 0, 0.5f);
    EXPECT_NEAR(r.width, 640 * scale, 0.5f);
    EXPECT_NEAR(r.height, 100 * scale, 0.5f);
    EXPECT_NEAR(r.x + r.width / 2, 640, 0.5f) << "centred";

    ad.Show();
    Frames(1);
    EXPECT_EQ(TextOf("AdsOverlay/FullScreen/Countdown"), "Reward in 5 s - closing now forfeits it");
    // With the frame above this makes 50 frames of 0.1 s, the full 5 s. After that first frame 4.9
    // s were left, shown as 5.
    Frames(49);
    EXPECT_EQ(TextOf("AdsOverlay/FullScreen/Countdown"), "Reward earned");
    ASSERT_TRUE(Tap("AdsOverlay/FullScreen/Close"));
    EXPECT_EQ(rec.events, (Events{"loaded", "opening", "reward:1 coins", "closed"}));

    banner.Hide();
    // The canvas follows the banner's state when a frame runs, so the element is looked up only
    // after one.
    Frames(1);
    EXPECT_FALSE(Shown("AdsOverlay/Banner"));
}

}  // namespace
}  // namespace bw::test
