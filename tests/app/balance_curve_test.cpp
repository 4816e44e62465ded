// The balance check: the level lists it takes, and a short curve played on a real map.
#include "app/balance_curve.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace bw::app {
namespace {

// Checks the balance curve from both ends: the parser that turns a level text into a list, where
// an empty list means refusal, and a full run whose JSON report is read back from disk.
TEST(BalanceCurve, LevelListsAndTheirRefusals) {
    struct Case {
        const char* text;
        std::vector<int> levels;
    };
    // A lone number counts up from 1, so "3" gives 1, 2, 3, while "7-7" gives just 7; reversed,
    // zero and partly numeric texts yield nothing.
    for (const Case& c : {Case{"3", {1, 2, 3}}, Case{"4-6", {4, 5, 6}}, Case{"1,5,9", {1, 5, 9}}, Case{"7-7", {7}},
                          Case{"5-2", {}}, Case{"0", {}}, Case{"1,x", {}}, Case{"", {}}, Case{"-3", {}},
                          Case{"1-300", {}}, Case{"2-99999", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLevels(c.text, 500), c.levels);
    }
}

TEST(BalanceCurve, OneRowPerMapAndLevelWithThePayOfTheWave) {
    CurveOptions o;
    o.scenes = {"City"};
    o.levels = {1, 2};
    o.seeds = 2;
    // The process id keeps test processes running at once from overwriting each other's report.
    auto path = std::filesystem::temp_directory_path() / ("bulwark-curve-test-" + std::to_string(::getpid()) + ".json");
    o.reportPath = path.string();
    ASSERT_EQ(RunCurve(o), 0);
    std::ifstream in(path);
    // With exceptions off, bad JSON comes back as a discarded value, so the file is still removed
    // before the assertion can leave the test.
    nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    std::filesystem::remove(path);
    ASSERT_FALSE(r.is_discarded());
    ASSERT_EQ(r["levels"].size(), 2u);
    EXPECT_EQ(r["seeds"], 2);
    const auto& first = r["levels"][0];
    EXPECT_EQ(first["scene"], "City");
    EXPECT_EQ(first["level"], 1);
    EXPECT_EQ(first["runs"], 2);
    EXPECT_EQ(first["clear_rate"], 1.0);
    EXPECT_EQ(first["pay"], 80.0);
    EXPECT_GT(first["game_seconds"].get<double>(), 0);
    EXPECT_EQ(r["levels"][1]["level"], 2);
}

}  // namespace
}  // namespace bw::app
