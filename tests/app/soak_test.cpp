// The long battle: the autopilot plays 200 waves of the city and 100 of the desert with the
// player invulnerable and a veteran's rifle. Every wave ends once and pays by the rule for the
// enemies that came, coins never fall, nothing logs an error, and memory and the live physical
// bodies (wrecks are removed) stay where a 20-wave run leaves them.
#include "app/battle_runner.h"
#include "game/progression/enemy_spawn.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace bw::app {
namespace {

/// One run in a child process of its own, so that its peak memory is its own and not what an
/// earlier run left behind in the heap.
nlohmann::json Soak(const std::string& scene, int waves) {
    auto path = std::filesystem::temp_directory_path() / ("bulwark-soak-" + std::to_string(::getpid()) + ".json");
    pid_t pid = fork();
    if (pid == 0) {
        Settings::OpenInMemory();
        BattleOptions o;
        o.scene = scene;
        o.waves = waves;
        o.seed = 17;
        o.invulnerable = true;
        // The starting guns' damage stays 1 while the soldiers' health grows with the wave: a
        // wave near 150 would take some 45 minutes of game time.
        o.veteran = true;
        // The waves take some 200 s of game time on average (up to 450 s near wave 200): with
        // 600 s a wave, a wave that cannot end fails the run as "time" instead of holding it
        // until the test's timeout.
        o.maxSeconds = float(waves) * 600;
        o.reportPath = path.string();
        int code = RunBattle(o);
        Settings::Close();
        std::_Exit(code);
    }
    int status = -1;
    EXPECT_GT(pid, 0);
    if (pid > 0) waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the battle could not run";
    std::ifstream in(path);
    nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    std::filesystem::remove(path);
    return report;
}

void CheckEveryWave(const nlohmann::json& r, int waves) {
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["invulnerable"], true);
    EXPECT_EQ(r["veteran"], true);
    EXPECT_EQ(r["summary"]["waves_cleared"], waves);
    EXPECT_EQ(r["summary"]["ended_by"], "waves");
    EXPECT_EQ(r["summary"]["error_lines"], 0);
    ASSERT_EQ(r["waves"].size(), size_t(waves)) << "one entry per wave: each ended once";
    int coins = 0;
    for (int i = 0; i < waves; ++i) {
        const auto& w = r["waves"][size_t(i)];
        SCOPED_TRACE("wave " + std::to_string(i + 1));
        ASSERT_EQ(w["wave"], i + 1);
        EXPECT_EQ(w["cleared"], true);
        const int soldiers = w["soldiers"], tanks = w["tanks"], helicopters = w["helicopters"], enemies = w["enemies"];
        EXPECT_EQ(soldiers, WaveSize::For(i + 1).soldiers) << "every soldier of the wave came";
        EXPECT_EQ(enemies, soldiers + tanks + helicopters);
        EXPECT_EQ(w["kills"], enemies);
        EXPECT_EQ(w["pay"], enemies * 20 + tanks * 30) << "20 per enemy, 30 more per tank";
        EXPECT_GE(int(w["coins_after"]), coins) << "coins never fall";
        EXPECT_EQ(int(w["coins_after"]), coins + int(w["pay"]));
        coins = w["coins_after"];
    }
}

int MostBodies(const nlohmann::json& r) {
    int most = 0;
    for (const auto& w : r["waves"]) most = std::max(most, int(w["bodies_peak"]));
    return most;
}

/// A long run of `waves` on `scene` against a 20-wave run of the same map.
void SoakAgainstTwentyWaves(const char* scene, int waves) {
    const nlohmann::json base = Soak(scene, 20);
    CheckEveryWave(base, 20);
    const nlohmann::json r = Soak(scene, waves);
    CheckEveryWave(r, waves);
    const double baseMb = base["summary"]["peak_rss_mb"], peakMb = r["summary"]["peak_rss_mb"];
    std::printf("%s: %d waves in %.0f s of game time, peak memory %.1f MB (20 waves: %.1f MB), live bodies at most %d (20 waves: %d)\n",
                scene, waves, double(r["summary"]["game_seconds"]), peakMb, baseMb, MostBodies(r), MostBodies(base));
    EXPECT_LE(peakMb, baseMb * 1.1) << "memory grew over the long run";
    // Bodies pile up by the hundred a wave when wrecks stay (20 waves: over 1100 instead of
    // some 320 at most).
    EXPECT_LE(MostBodies(r), MostBodies(base) * 5 / 4) << "live bodies grew over the long run";
}

TEST(Soak, TwoHundredCityWaves) { SoakAgainstTwentyWaves("City", 200); }
TEST(Soak, AHundredDesertWaves) { SoakAgainstTwentyWaves("Desert_Complete", 100); }

}  // namespace
}  // namespace bw::app
