#pragma once
// The balance check: the autopilot plays one wave at each of a range of levels, several seeds
// each, on a fresh in-memory profile every run (the player's own profile is not touched), and
// the per-level figures go to a JSON report: clear rate, and the medians of pay, game time and
// health lost. tools/plots/plot_curve.py turns the report into SVG plots.
#include <string>
#include <vector>

namespace bw::app {

struct CurveOptions {
    std::vector<std::string> scenes{"City", "Desert_Complete"};
    std::vector<int> levels;      ///< the levels played, in order
    int seeds = 3;                ///< runs per level (seeds 1..seeds)
    bool newcomer = false;        ///< the autopilot with a first-time player's handicap
    float maxSeconds = 300;       ///< game time per run
    std::string reportPath;       ///< empty: stdout
};

/// Levels from "A-B" (A to B), "N" (1 to N) or "A,B,C"; empty on a malformed or out-of-range
/// list (levels 1 to maxLevel, at most 200 of them).
std::vector<int> ParseLevels(const std::string& text, int maxLevel);

/// Plays the runs and writes the report; 0 on success, non-zero when a run could not start or
/// the report could not be written.
int RunCurve(const CurveOptions& options);

}  // namespace bw::app
