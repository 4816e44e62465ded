// The acceptance script of the headless runner: from a fresh profile it taps its way from the
// menu into the City battle, lets the autopilot clear wave 1, goes Home and finds 80 coins and
// City open to level 2 on the menu, with ads served (closing the interstitial on the way) and
// with ads off; the result it writes says so step by step.
#include "app/menu_script.h"
#include "platform/ads.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace bw::app {
namespace {

class Script : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadAdsConfig("ads/config.json", &error)) << error;
        ASSERT_TRUE(ConfigureAds(GetParam(), &error)) << error;
        Settings::OpenInMemory();
    }
    void TearDown() override {
        Settings::Close();
        std::string error;
        LoadAdsConfig("ads/config.json", &error);
    }
    nlohmann::json Run(const ScriptOptions& o, int expect) {
        EXPECT_EQ(RunScript(o), expect);
        std::ifstream in(o.reportPath);
        nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
        std::filesystem::remove(o.reportPath);
        return r;
    }
    ScriptOptions Options() {
        ScriptOptions o;
        o.seed = 7;
        o.reportPath = (std::filesystem::temp_directory_path() / ("bulwark-script-" + std::to_string(::getpid()) + ".json")).string();
        return o;
    }
};

TEST_P(Script, AcceptancePathPasses) {
    const bool served = std::string(GetParam()) != "off";
    nlohmann::json r = Run(Options(), 0);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["pass"], true) << r.dump(2);
    ASSERT_EQ(r["steps"].size(), 10u) << r.dump(2);
    for (const auto& s : r["steps"]) EXPECT_EQ(s["ok"], true) << s.dump();
    EXPECT_EQ(r["steps"].back()["detail"], "level 2 chosen, marker on Level_2");
    if (served) {
        EXPECT_GE(r["interstitials"], 1) << "Home's interstitial was closed";
    } else {
        EXPECT_EQ(r["interstitials"], 0);
    }
    EXPECT_EQ(Settings::GetInt("Coin"), 80);
    EXPECT_EQ(Settings::GetInt("city"), 2);
}

// A profile further on: the script turns back to level 1, the wave pays 80 on top of the
// coins there were, and City stays open to the level reached before.
TEST_P(Script, AProfileFurtherOnIsCheckedAgainstItsOwnStart) {
    Settings::SetInt("Coin", 500);
    Settings::SetInt("city", 14);
    nlohmann::json r = Run(Options(), 0);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["pass"], true) << r.dump(2);
    EXPECT_EQ(r["steps"].back()["detail"], "level 14 chosen, marker on Level_14");
    EXPECT_EQ(Settings::GetInt("Coin"), 580);
    EXPECT_EQ(Settings::GetInt("city"), 14);
}

INSTANTIATE_TEST_SUITE_P(Ads, Script, ::testing::Values("test,fill=1,latency=0.5,jitter=0,close=1", "off"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Served" : "Off"); });

}  // namespace
}  // namespace bw::app
