// The ad SDK on the house network: load timing, fill and failures, showing, rewards,
// banners, event delivery and the safety of odd call orders.
#include "ads_support.h"

#include <memory>
#include <thread>

namespace bw::test {
namespace {

// The delivery test below adds a StepGuard to a game object, so the component type is registered
// here.
REGISTER_COMPONENT(StepGuard);

// Makes the fixture's protected members public, because FillSequence is a free function and drives
// the fixture from outside.
class Ads : public AdsFixture {
public:
    using AdsFixture::Configure;
    using AdsFixture::Frames;
    using AdsFixture::Restart;
    using AdsFixture::ids;
};

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

TEST_F(Ads, LoadCompletesAfterTheLatencyInUnscaledTime) {
    // The game may pause with timeScale 0 while it waits for an ad; loads must still finish,
    // and a paused application (focus lost) runs no ad time at all.
    for (float scale : {1.0f, 0.0f}) {
        SCOPED_TRACE(scale);
        Time::SetTimeScale(scale);
        rec.Clear();
        InterstitialAd ad(ids.interstitialUnit);
        rec.Watch(ad);
        ad.Load(GameRequest());
        // The 30 paused frames would be 3 s, twice the latency, so a load that counted them would
        // already be finished. Only the frames after the pause count: 14 give 1.4 s and the load
        // is still open, the 15th completes it.
        engine->SetApplicationPaused(true);
        Frames(30);
        engine->SetApplicationPaused(false);
        Frames(14);
        EXPECT_TRUE(rec.events.empty());
        EXPECT_FALSE(ad.IsLoaded());
        Frames(1);
        EXPECT_EQ(rec.events, Events{"loaded"}) << "1.5 s = 15 frames of 0.1 s";
        EXPECT_TRUE(ad.IsLoaded());
    }
}

TEST_F(Ads, FailedLoadsReportTheirReason) {
    struct Case {
        const char* options;
        bool initialise;
        bool wrongUnit;
        AdErrorCode code;
        const char* message;
    };
    // "%banner" marks where the banner unit's id belongs. The id comes from the loaded settings
    // and is known only at run time, so the loop puts it in.
    const Case cases[] = {
        {"fill=0,message=Nothing to show today", true, false, AdErrorCode::NoFill, "Nothing to show today"},
        {"off", true, false, AdErrorCode::Disabled, "Ads are switched off"},
        {"", true, true, AdErrorCode::InvalidRequest, "Ad unit '%banner' serves banner ads, not interstitial ads"},
        {"", false, false, AdErrorCode::NotInitialised, "MobileAds::Initialize was not called"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Options stay in force until changed, so a row's "fill=0" or "off" would leak into the
        // next row without this reset.
        ResetSettings();
        // An empty option text is an error to the options parser, so rows that need no override
        // skip the call.
        if (*c.options) Configure(c.options);
        Restart(c.initialise);
        // Restart(false) returns before it runs a frame, so one is run here to give the
        // uninitialised session the same start as the others.
        if (!c.initialise) Frames(1);

        InterstitialAd ad(c.wrongUnit ? ids.bannerUnit : ids.interstitialUnit);
        std::vector<AdError> errors;
        ad.onFailedToLoad += [&](const AdError& e) { errors.push_back(e); };
        ad.Load(GameRequest());
        // 15 frames cover the whole 1.5 s latency, so a failure that waits for it has arrived as
        // well as one reported sooner. Exactly one error is expected; a second report for the same
        // load would fail the size check.
        Frames(15);
        ASSERT_EQ(errors.size(), 1u);
        std::string expected = c.message;
        if (auto at = expected.find("%banner"); at != std::string::npos) expected.replace(at, 7, ids.bannerUnit);
        EXPECT_EQ(errors[0].message, expected);
        EXPECT_EQ(errors[0].code, c.code);
        EXPECT_FALSE(ad.IsLoaded());
    }
}

TEST_F(Ads, ANoFillCanBeRetried) {
    Configure("fill=0,message=No fill");
    auto first = std::make_unique<RewardedAd>(ids.reviveUnit);
    rec.Watch(*first);
    first->Load(GameRequest());
    Frames(15);
    EXPECT_EQ(rec.events, Events{"failed:No fill"});

    // Changes the fill rate in the running session. Without a Restart, the next load already has
    // to use the new value.
    Configure("fill=1");
    first->Load(GameRequest());  // the same object again
    auto fresh = std::make_unique<RewardedAd>(ids.reviveUnit);  // the controller's way: a new one
    rec.Watch(*fresh, "fresh ");
    fresh->Load(GameRequest());
    // Both loads start in the same frame with the same latency, so they finish together, and their
    // events are expected in the order of the Load calls.
    Frames(15);
    EXPECT_EQ(rec.events, (Events{"failed:No fill", "loaded", "fresh loaded"}));
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_TRUE(fresh->IsLoaded());
}

/// Fill outcomes of `count` successive interstitial loads in a fresh session, optionally
/// with loads of another unit in between.
std::vector<bool> FillSequence(Ads& t, uint64_t seed, int count, bool interleave) {
    const AdsIdentifiers& ids = t.ids;
    // Zero latency settles each load within the one frame the loop runs. Restart then begins a new
    // session, so that two runs with the same seed start from the same point and can be compared.
    t.Configure("latency=0,fill=0.5,seed=" + std::to_string(seed));
    t.Restart();
    std::vector<bool> fills;
    for (int i = 0; i < count; ++i) {
        // A new ad object is made for each attempt, so the sequence under test belongs to the unit
        // and carries on across objects. filled stays false when the load fails.
        InterstitialAd ad(ids.interstitialUnit);
        RewardedAd other(ids.giftUnit);
        bool filled = false;
        ad.onLoaded += [&] { filled = true; };
        // The other unit's loads fall at changing places around the measured one: on both sides at
        // i = 0, on neither at i = 1, after it at i = 2 and before it at i = 3. A counter shared
        // between units would shift the results.
        if (interleave && i % 3 == 0) other.Load(AdRequest::Builder().Build());
        ad.Load(AdRequest::Builder().Build());
        if (interleave && i % 2 == 0) other.Load(AdRequest::Builder().Build());
        t.Frames(1);
        fills.push_back(filled);
    }
    return fills;
}

TEST_F(Ads, FillDecisionsDependOnSeedUnitAndAttemptOnly) {
    const auto plain = FillSequence(*this, 7, 24, false);
    EXPECT_EQ(FillSequence(*this, 7, 24, true), plain) << "other units' loads must not shift the sequence";
    EXPECT_NE(FillSequence(*this, 8, 24, false), plain);
    const auto filled = std::count(plain.begin(), plain.end(), true);
    // The limits are wide on purpose: 5 to 19 fills out of 24 pass. They rule out a sequence that
    // is nearly all fills or nearly all failures, and do not measure the rate.
    EXPECT_GT(filled, 4);
    EXPECT_LT(filled, 20) << "fill=0.5 gives a mix";
}

TEST_F(Ads, LoadsMadeBeforeInitialisationWaitForIt) {
    Configure("init=0.5,latency=1");
    Restart(false);
    // Consent is given before Initialize, and the status passed to the callback must report both
    // values.
    Mediation::SetFirstAdapterUserConsent(true);
    Mediation::SetSecondAdapterGdprConsent(true);
    std::vector<InitializationStatus> statuses;
    MobileAds::Initialize(ids.applicationId, [&](const InitializationStatus& s) {
        rec.Note("init");
        statuses.push_back(s);
    });
    BannerView banner(ids.bannerUnit, AdSize::Banner(), AdPosition::Bottom);
    rec.Watch(banner);
    banner.Load(GameRequest());
    // Start-up takes 5 frames and the latency 10 more. After 14 frames only the init callback has
    // run; the banner's load, requested during start-up, ends on the 15th. Had its latency counted
    // from the Load call, it would have finished on the 10th.
    Frames(14);
    EXPECT_EQ(rec.events, Events{"init"});
    Frames(1);
    EXPECT_EQ(rec.events, (Events{"init", "loaded"})) << "0.5 s of start-up, then 1 s of latency";
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(statuses[0].ready);
    EXPECT_TRUE(statuses[0].firstAdapterUserConsent);
    EXPECT_TRUE(statuses[0].secondAdapterGdprConsent);

    bool late = false;
    MobileAds::Initialize(ids.applicationId, [&](const InitializationStatus& s) { late = s.ready; });
    Frames(1);
    EXPECT_TRUE(late) << "a callback given after start-up still hears the status";
}

TEST_F(Ads, AnUnknownApplicationIdFailsEveryLoad) {
    Restart(false);
    InitializationStatus status;
    // This id has the right form, ten digits after the prefix, but is not the one in the settings.
    // Start-up therefore reports not ready, and the load fails with the same message.
    MobileAds::Initialize("bwh-app~0000000000", [&](const InitializationStatus& s) { status = s; });
    InterstitialAd ad(ids.interstitialUnit);
    std::string message;
    ad.onFailedToLoad += [&](const AdError& e) { message = e.message; };
    ad.Load(GameRequest());
    // One frame is enough although the latency is 1.5 s, so this failure does not wait for the
    // latency.
    Frames(1);
    EXPECT_FALSE(status.ready);
    EXPECT_EQ(status.message, "Unknown application id 'bwh-app~0000000000'");
    EXPECT_EQ(message, status.message);
}

// ---------------------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------------------

TEST_F(Ads, AnInterstitialClosesOnlyAfterItsShowAndCloseDelay) {
    InterstitialAd ad(ids.interstitialUnit);
    rec.Watch(ad);
    ad.Load(GameRequest());
    Frames(15);
    ad.Show();
    EXPECT_FALSE(ad.IsLoaded()) << "a show uses the loaded ad up";
    EXPECT_EQ(AdsOverlay().showing, AdOverlayKind::Interstitial);
    EXPECT_FALSE(AdsPressClose()) << "close is not enabled yet";
    // The overlay state changed inside Show, but the "opening" event waits for the frame to run.
    Frames(1);
    EXPECT_EQ(rec.events, (Events{"loaded", "opening"}));
    // This makes 19 frames since Show, or 1.9 s of the 2 s delay, which leaves 0.1 s. The next
    // frame enables the button. The tolerance allows for rounding when the float steps add up.
    Frames(18);
    EXPECT_FALSE(AdsOverlay().closeEnabled);
    EXPECT_NEAR(AdsOverlay().secondsLeft, 0.1f, 1e-4f);
    EXPECT_FALSE(AdsPressClose());
    Frames(1);
    EXPECT_TRUE(AdsOverlay().closeEnabled);
    // Pressing the call to action does not end the ad: the close on the next line still finds it
    // on screen.
    EXPECT_TRUE(AdsPressCta());
    EXPECT_TRUE(AdsPressClose());
    EXPECT_EQ(AdsOverlay().showing, AdOverlayKind::None);
    EXPECT_FALSE(AdsPressClose()) << "nothing left to close";
    Frames(1);
    EXPECT_EQ(rec.events, (Events{"loaded", "opening", "leaving", "closed"}));
}

TEST_F(Ads, ARewardedAdEarnsOnlyWhenWatchedToTheEnd) {
    struct Case {
        int framesWatched;
        float timeScale;  // the game pauses under the ad: the countdown must not care
        Events expected;
    };
    // The countdown is 5 s, or 50 frames, so 49 and 50 sit on either side of the point where the
    // reward is earned. Both are tried with the game paused, and 80 shows that watching longer
    // earns it once.
    const Case cases[] = {
        {49, 1, {"loaded", "opening", "closed"}},
        {49, 0, {"loaded", "opening", "closed"}},
        {50, 0, {"loaded", "opening", "reward:1 coins", "closed"}},
        {80, 1, {"loaded", "opening", "reward:1 coins", "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesWatched);
        // The recorder belongs to the fixture and is shared by the cases, so events of the
        // previous one must go.
        rec.Clear();
        RewardedAd ad(ids.doubledPayUnit);
        rec.Watch(ad);
        ad.Load(GameRequest());
        Frames(15);
        Time::SetTimeScale(c.timeScale);
        ad.Show();
        // The settings hold a close delay of 2 s, yet a rewarded ad can be closed from the start;
        // the delay does not apply to it.
        EXPECT_TRUE(AdsOverlay().closeEnabled) << "closing early is allowed; it forfeits";
        Frames(c.framesWatched);
        AdOverlayState st = AdsOverlay();
        EXPECT_EQ(st.showing, AdOverlayKind::Rewarded);
        EXPECT_EQ(st.rewardEarned, c.framesWatched >= 50);
        // The maximum with 0 matters for the 80-frame case, where 5 - 8 would give -3; the overlay
        // must report 0.
        EXPECT_NEAR(st.secondsLeft, std::max(0.0f, 5.0f - c.framesWatched * dt), 1e-3f);
        EXPECT_TRUE(AdsPressClose());
        Frames(1);
        EXPECT_EQ(rec.events, c.expected);
        // Puts normal time back for the next case.
        Time::SetTimeScale(1);
    }
}

TEST_F(Ads, ShowWithoutALoadedAdFailsToShowWithAMessage) {
    Configure("close=0");
    InterstitialAd never(ids.interstitialUnit);
    RewardedAd loading(ids.giftUnit);
    RewardedAd ready(ids.reviveUnit);
    InterstitialAd second(ids.interstitialUnit);
    rec.Watch(never, "never ");
    rec.Watch(loading, "loading ");
    rec.Watch(ready, "ready ");
    rec.Watch(second, "second ");
    ready.Load(GameRequest());
    second.Load(GameRequest());
    Frames(15);
    rec.Clear();
    // The load needs 15 frames and Show comes in the same frame, so this ad is still on its way
    // when it is asked to show.
    loading.Load(GameRequest());
    never.Show();
    loading.Show();
    ready.Show();
    second.Show();  // loaded, but the screen is taken
    ready.Show();   // used up by the first show
    Frames(1);
    // The five outcomes must arrive in the order of the Show calls, with refusals and the one
    // success in a single sequence.
    EXPECT_EQ(rec.events, (Events{"never show-failed:The ad is not loaded", "loading show-failed:The ad is not loaded",
                                  "ready opening", "second show-failed:Another full-screen ad is already showing",
                                  "ready show-failed:The ad is not loaded"}));
    EXPECT_TRUE(second.IsLoaded()) << "a refused show keeps the ad";
    EXPECT_TRUE(AdsPressClose());
    second.Show();
    Frames(1);
    EXPECT_EQ(rec.events.back(), "second opening");
}

// ---------------------------------------------------------------------------------------
// Banners
// ---------------------------------------------------------------------------------------

TEST_F(Ads, ABannerShowsAtItsEdgeOnceLoadedUnlessHidden) {
    BannerView banner(ids.bannerUnit, AdSize::Banner(), AdPosition::Bottom);
    BannerView hiddenAtOnce(ids.bannerUnit, AdSize{468, 60}, AdPosition::Top);
    rec.Watch(banner);
    banner.Load(GameRequest());
    hiddenAtOnce.Load(GameRequest());
    // Hiding does not cancel the load under way. The content arrives while the banner is hidden,
    // so the Show further down displays it at once, without a new Load.
    hiddenAtOnce.Hide();
    Frames(14);
    EXPECT_FALSE(AdsOverlay().bannerVisible) << "nothing to draw before the content arrives";
    Frames(1);
    AdOverlayState st = AdsOverlay();
    ASSERT_TRUE(st.bannerVisible);
    EXPECT_EQ(st.bannerPosition, AdPosition::Bottom);
    EXPECT_EQ(st.bannerSize, AdSize::Banner());
    EXPECT_FALSE(st.bannerHeadline.empty());
    EXPECT_TRUE(st.bannerTestAd);

    banner.Hide();
    EXPECT_FALSE(AdsOverlay().bannerVisible);
    EXPECT_FALSE(AdsPressCta()) << "a hidden banner takes no taps";
    hiddenAtOnce.Show();
    EXPECT_EQ(AdsOverlay().bannerPosition, AdPosition::Top);
    banner.Show();
    EXPECT_EQ(AdsOverlay().bannerPosition, AdPosition::Bottom) << "the banner shown last is in front";
    EXPECT_TRUE(banner.IsLoaded()) << "showing a banner does not use it up";
    EXPECT_TRUE(AdsPressCta());
    Frames(1);
    // The recorder watches only the bottom banner, so these events show that the tap went to the
    // one in front. A single tap on a banner gives opening, leaving and closed together.
    EXPECT_EQ(rec.events, (Events{"loaded", "opening", "leaving", "closed"}));
}

// ---------------------------------------------------------------------------------------
// Delivery
// ---------------------------------------------------------------------------------------

TEST_F(Ads, EventsArriveOnTheMainThreadAtTheEndOfTheFrameNeverInsideAStep) {
    // Short times keep the script small: loads end in the frame that asks for them, and the 0.2 s
    // countdown takes two frames, from the show in frame 8 to the reward in frame 10.
    Configure("latency=0,close=0,reward=0.2");
    InterstitialAd inter(ids.interstitialUnit);
    RewardedAd reward(ids.giftUnit);
    RewardedAd fromWorker(ids.reviveUnit);
    rec.Watch(inter, "i ");
    rec.Watch(reward, "r ");
    rec.Watch(fromWorker, "w ");
    auto* guard = GameObject::Create("Guard")->AddComponent<StepGuard>();
    std::vector<std::pair<int64_t, std::string>> calls;
    size_t seenAtLateUpdate = 0;
    // A script keyed by frame number. SetUp has already run frame 1, so calls start at 3 and leave
    // frame 2 to the load made by the worker.
    guard->onUpdate = [&] {
        const int64_t f = Time::frameCount();
        if (f == 3) {
            inter.Load(GameRequest());
            reward.Load(GameRequest());
        }
        if (f == 4) inter.Show();
        if (f == 5) reward.Show();  // the screen is taken: fails to show
        if (f == 6) AdsPressClose();
        if (f == 8) reward.Show();
    };
    // The reward was earned in frame 10, so this closes the ad in frame 12, from a fixed step.
    // That step type and LateUpdate are thereby covered as well as Update.
    guard->onFixedUpdate = [&] {
        if (Time::frameCount() == 12 && AdsOverlay().rewardEarned) AdsPressClose();
    };
    // Counts the events after the close was pressed but before the frame ends. Eight of the nine
    // must be there, since the close may report only after the steps.
    guard->onLateUpdate = [&] {
        if (Time::frameCount() == 12) seenAtLateUpdate = rec.events.size();
    };

    // Load is called on another thread, but its event must arrive on the main one; Recorder::Note
    // counts a violation otherwise. The join comes before any frame runs, so the two threads never
    // work side by side.
    std::thread worker([&] { fromWorker.Load(GameRequest()); });
    worker.join();
    Frames(14);  // frames 2 to 15

    const Events expected{"w loaded",  "i loaded",
                          "r loaded",  "i opening",
                          "r show-failed:Another full-screen ad is already showing",
                          "i closed",  "r opening",
                          "r reward:1 coins", "r closed"};
    EXPECT_EQ(rec.events, expected);
    const std::vector<int64_t> frames{2, 3, 3, 4, 5, 6, 8, 10, 12};
    EXPECT_EQ(rec.frames, frames) << "each event lands at the end of the frame whose step caused it";
    EXPECT_EQ(seenAtLateUpdate, expected.size() - 1) << "the last close reached no handler within its frame's steps";
}

TEST_F(Ads, AHandlerMayReplaceTheAdThatIsReporting) {
    // The controller's way: a closed interstitial's handler destroys it and requests the next.
    std::unique_ptr<InterstitialAd> current;
    int created = 0;
    std::function<void()> request = [&] {
        // On the second call this assignment destroys the old ad while its own onClosed handlers
        // are still running. The event has to survive the loss of its owner.
        current = std::make_unique<InterstitialAd>(ids.interstitialUnit);
        rec.Watch(*current, std::to_string(++created) + " ");
        current->onClosed += [&] { request(); };
        // Added after the handler that replaces the ad, so it runs when the old ad is already
        // gone. It must still be called, and it uses only the recorder.
        current->onClosed += [&] { rec.Note("second closed handler"); };
        current->Load(GameRequest());
    };
    request();
    Frames(20);
    current->Show();
    Frames(20);
    ASSERT_TRUE(AdsPressClose());
    // The first frame delivers the close, whose handler starts the next load; the other 15 are
    // that load's latency.
    Frames(16);
    EXPECT_EQ(rec.events, (Events{"1 loaded", "1 opening", "1 closed", "second closed handler", "2 loaded"}));

    // A rewarded ad dropped by its own reward handler still closes nothing twice.
    auto rewarded = std::make_unique<RewardedAd>(ids.reviveUnit);
    rec.Watch(*rewarded, "r ");
    // Watch was called first, so the recorder notes the reward before this handler destroys the
    // ad. No "closed" may follow, which the last check confirms.
    rewarded->onUserEarnedReward += [&](const Reward&) { rewarded.reset(); };
    rewarded->Load(GameRequest());
    Frames(15);
    rewarded->Show();
    Frames(50);
    EXPECT_FALSE(rewarded);
    EXPECT_EQ(AdsOverlay().showing, AdOverlayKind::None) << "destroying the ad on screen takes it off";
    EXPECT_FALSE(AdsPressClose());
    Frames(1);
    EXPECT_EQ(rec.events.back(), "r reward:1 coins");
}

TEST_F(Ads, HideAndDestroyAreSafeOnAdsThatNeverLoaded) {
    {
        BannerView banner(ids.bannerUnit, AdSize::Banner(), AdPosition::Bottom);
        InterstitialAd inter(ids.interstitialUnit);
        RewardedAd reward(ids.giftUnit);
        banner.Hide();
        banner.Destroy();
        banner.Destroy();
        banner.Hide();
        // Show does not bring a destroyed banner back: visible() is still false below.
        banner.Show();
        inter.Destroy();
        reward.Destroy();
        EXPECT_TRUE(banner.destroyed());
        EXPECT_FALSE(banner.visible());
    }  // destructors after Destroy

    // Destroyed with work under way: nothing reports afterwards, not even what was queued.
    InterstitialAd loading(ids.interstitialUnit);
    RewardedAd showing(ids.giftUnit);
    BannerView banner(ids.bannerUnit, AdSize::Banner(), AdPosition::Top);
    rec.Watch(loading);
    rec.Watch(showing);
    rec.Watch(banner);
    showing.Load(GameRequest());
    banner.Load(GameRequest());
    // Takes two ads to the loaded state, so that the steps below catch one load in flight, one ad
    // just shown and one banner on screen.
    Frames(15);
    rec.Clear();
    loading.Load(GameRequest());
    showing.Show();
    // No frame has run since Show, so its "opening" event is still waiting. Destroying the ad must
    // drop that event too.
    loading.Destroy();
    showing.Destroy();
    EXPECT_EQ(AdsOverlay().showing, AdOverlayKind::None);
    banner.Destroy();
    EXPECT_FALSE(AdsOverlay().bannerVisible);
    // Calls on destroyed ads do nothing and report no failure either. The 20 frames are 2 s,
    // longer than the latency, so a load that had survived would show up.
    loading.Load(GameRequest());
    showing.Show();
    Frames(20);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(loading.IsLoaded());
}

TEST_F(Ads, AdsFromAnEndedSessionStayQuiet) {
    auto ad = std::make_unique<InterstitialAd>(ids.interstitialUnit);
    rec.Watch(*ad);
    ad->Load(GameRequest());
    // Ends the session with the load still in flight and starts a new one. The ad object outlives
    // its engine but stays tied to the old session.
    Restart();
    Frames(20);
    // Trying again on the same object in the new session must stay silent too, without even a
    // failure event.
    ad->Load(GameRequest());
    ad->Show();
    Frames(20);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(ad->IsLoaded());
}

// ---------------------------------------------------------------------------------------
// Targeting
// ---------------------------------------------------------------------------------------

TEST_F(Ads, TestModeMarksAdsAndRequestsPickTheirCreatives) {
    InterstitialAd ad(ids.interstitialUnit);
    ad.Load(GameRequest());
    Frames(15);
    ad.Show();
    AdOverlayState st = AdsOverlay();
    EXPECT_TRUE(st.testAd);
    EXPECT_FALSE(st.headline.empty());
    EXPECT_FALSE(st.callToAction.empty());
    // 20 frames let the 2 s close delay pass, so the close on the next line takes effect and frees
    // the screen for the loop below.
    Frames(20);
    AdsPressClose();

    // Outside test mode, an ad is a test ad only for a request naming this device.
    std::string error;
    // Reloading the shipped file drops the "test" option set by the fixture. The options after it
    // leave it out and remove the waiting times.
    ASSERT_TRUE(LoadAdsConfig("ads/config.json", &error)) << error;
    Configure("fill=1,latency=0,jitter=0,close=0");
    for (bool named : {false, true}) {
        AdRequest::Builder b;
        // "3.17.0" is in both requests and must not count as this device. Only "bulwark-desktop",
        // added in the second round, makes the ad a test ad.
        b.AddTestDevice("3.17.0");
        if (named) b.AddTestDevice("bulwark-desktop");
        ad.Load(b.Build());
        Frames(1);
        ad.Show();
        EXPECT_EQ(AdsOverlay().testAd, named);
        AdsPressClose();
    }
}

}  // namespace
}  // namespace bw::test
