#pragma once
// Shared pieces of the ad SDK tests: an engine with the ads system on the shipped settings in
// test mode, and a recorder that notes every event with the frame it arrived in and counts
// any that arrive off the main thread or inside a component step.
#include "platform/ads.h"
#include "platform/loop.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bw::test {

using Events = std::vector<std::string>;

/// Set while a StepGuard's Update, FixedUpdate or LateUpdate runs.
inline bool& InStep() {
    static bool inStep = false;
    return inStep;
}

/// Runs the given actions inside the frame's component steps, flagged by InStep().
class StepGuard : public Behaviour {
public:
    std::function<void()> onUpdate, onFixedUpdate, onLateUpdate;
    void Update() override { Step(onUpdate); }
    void FixedUpdate() override { Step(onFixedUpdate); }
    void LateUpdate() override { Step(onLateUpdate); }

private:
    static void Step(const std::function<void()>& action) {
        InStep() = true;
        if (action) action();
        InStep() = false;
    }
};

struct Recorder {
    std::vector<std::string> events;
    std::vector<int64_t> frames;  // Time::frameCount() at each event
    std::thread::id mainThread = std::this_thread::get_id();
    int violations = 0;           // events off the main thread or inside a step

    void Note(std::string what) {
        if (std::this_thread::get_id() != mainThread || InStep() || Time::inFixedTimeStep()) violations++;
        events.push_back(std::move(what));
        frames.push_back(Time::frameCount());
    }
    void Watch(AdBase& ad, const std::string& tag = "") {
        ad.onLoaded += [this, tag] { Note(tag + "loaded"); };
        ad.onFailedToLoad += [this, tag](const AdError& e) { Note(tag + "failed:" + e.message); };
        ad.onOpening += [this, tag] { Note(tag + "opening"); };
        ad.onClosed += [this, tag] { Note(tag + "closed"); };
        ad.onLeavingApplication += [this, tag] { Note(tag + "leaving"); };
    }
    void Watch(FullScreenAd& ad, const std::string& tag = "") {
        Watch(static_cast<AdBase&>(ad), tag);
        ad.onFailedToShow += [this, tag](const AdError& e) { Note(tag + "show-failed:" + e.message); };
    }
    void Watch(RewardedAd& ad, const std::string& tag = "") {
        Watch(static_cast<FullScreenAd&>(ad), tag);
        ad.onUserEarnedReward += [this, tag](const Reward& r) { Note(tag + "reward:" + r.amountText() + " " + r.type); };
    }
    void Clear() {
        events.clear();
        frames.clear();
    }
};

/// The shipped settings in test mode: every load fills after 1.5 s, the interstitial's close
/// enables after 2 s, the rewarded countdown is 5 s. Frames are 0.1 s; one frame has run,
/// so the SDK is initialised.
class AdsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ids = GetAdsIdentifiers();
        Restart();
    }
    /// The shipped settings with the test-mode overrides above.
    void ResetSettings() {
        std::string error;
        ASSERT_TRUE(LoadAdsConfig("ads/config.json", &error)) << error;
        ASSERT_TRUE(ConfigureAds("test,fill=1,latency=1.5,jitter=0,init=0,close=2,reward=5,seed=7", &error)) << error;
    }
    void TearDown() override { EXPECT_EQ(rec.violations, 0) << "an event arrived off the main thread or inside a step"; }

    /// A fresh engine and SDK session on the current settings; with `initialise`, the SDK
    /// is initialised and one frame has run.
    void Restart(bool initialise = true) {
        engine.reset();
        engine.emplace();
        InstallAds(*engine);
        if (!initialise) return;
        MobileAds::Initialize(ids.applicationId);
        engine->Frame(dt);
    }
    void Frames(int n) { engine->Run(n, dt); }
    void Configure(std::string_view options) {
        std::string error;
        ASSERT_TRUE(ConfigureAds(options, &error)) << error;
    }
    /// The request the game makes.
    static AdRequest GameRequest() {
        return AdRequest::Builder()
            .AddTestDevice("3.17.0")
            .AddKeyword("game")
            .SetGender(Gender::Male)
            .TagForChildDirectedTreatment(false)
            .Build();
    }

    const float dt = 0.1f;
    std::optional<Engine> engine;
    AdsIdentifiers ids;
    Recorder rec;
};

}  // namespace bw::test
