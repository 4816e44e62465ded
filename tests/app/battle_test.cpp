// The headless battle on the real scenes: the autopilot clears wave 1 through real
// navigation, projectiles, death handling and recycling; runs repeat for a seed.
#include "app/battle_runner.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace bw::app {
namespace {

nlohmann::json PlayBattle(const std::string& scene, int waves, unsigned long long seed) {
    Settings::OpenInMemory();  // a fresh profile
    auto path = std::filesystem::temp_directory_path() / ("bulwark-battle-" + std::to_string(::getpid()) + ".json");
    BattleOptions o;
    o.scene = scene;
    o.waves = waves;
    o.seed = seed;
    o.reportPath = path.string();
    o.maxSeconds = 300;
    EXPECT_EQ(RunBattle(o), 0);
    std::ifstream in(path);
    nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    std::filesystem::remove(path);
    Settings::Close();
    return report;
}

TEST(HeadlessBattle, WaveOneClearedFromAFreshProfileOnBothMaps) {
    struct Case {
        const char* scene;
        const char* counter;
        const char* other;
    };
    for (Case c : {Case{"City", "city", "desert"}, Case{"Desert_Complete", "desert", "city"}}) {
        SCOPED_TRACE(c.scene);
        nlohmann::json r = PlayBattle(c.scene, 1, 7);
        ASSERT_FALSE(r.is_discarded());
        ASSERT_EQ(r["waves"].size(), 1u);
        const auto& w = r["waves"][0];
        EXPECT_EQ(w["wave"], 1);
        EXPECT_EQ(w["soldiers"], 4);
        EXPECT_EQ(w["enemies"], 4);
        EXPECT_EQ(w["kills"], 4);
        EXPECT_EQ(w["pay"], 80);
        EXPECT_EQ(w["coins_after"], 80);
        EXPECT_EQ(w["cleared"], true);
        EXPECT_EQ(r["summary"]["waves_cleared"], 1);
        EXPECT_EQ(r["summary"]["coins"], 80);
        EXPECT_EQ(r["summary"][c.counter], 2);
        EXPECT_EQ(r["summary"][c.other], 1);
    }
}

TEST(HeadlessBattle, SameSeedSameReport) {
    nlohmann::json a = PlayBattle("City", 2, 3);
    nlohmann::json b = PlayBattle("City", 2, 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a["summary"]["waves_cleared"], 2);
}

}  // namespace
}  // namespace bw::app
