#pragma once
// The headless battle: loads a battle scene at a level, lets the autopilot play a number of
// waves, and writes a report of every wave. Deterministic for a seed.
#include <string>

namespace bw::app {

struct BattleOptions {
    std::string scene = "City";
    int level = 1;
    int waves = 1;
    unsigned long long seed = 1;
    bool autopilot = true;
    bool invulnerable = false;   ///< the player takes no harm (soak and benchmark runs)
    bool newcomer = false;       ///< the autopilot plays with a first-time player's handicap
    bool summary = false;        ///< stdout gets a short summary instead of the JSON report
    bool ads = false;            ///< the ads controller serves the offers (--ads), as after the menu
    std::string reportPath;      ///< empty: the report (or the summary) goes to stdout
    float maxSeconds = 900;      ///< of game time
};

/// Runs the battle and writes the report (in every case). Returns 0 when the run completed
/// (whatever the outcome of the battle), non-zero when it could not run (no such scene, a
/// scene without a wave spawner) or the report could not be written.
int RunBattle(const BattleOptions& options);

}  // namespace bw::app
