#pragma once
// The headless battle: loads a battle scene at a level, lets the autopilot play a number of
// waves, and writes a report of every wave. Deterministic for a seed.
#include <functional>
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
    /// The profile owns the Battle Rifle with every upgrade bought and wields it first: the
    /// loadout a long run meets the late waves with (with the starting guns a wave near 150
    /// takes some 45 minutes of game time). Written to the open profile before the battle.
    bool veteran = false;
    bool summary = false;        ///< stdout gets a short summary instead of the JSON report
    bool ads = false;            ///< the ads controller serves the offers (--ads), as after the menu
    std::string reportPath;      ///< empty: the report (or the summary) goes to stdout
    float maxSeconds = 900;      ///< of game time
    std::function<void()> afterFrame;  ///< called after every frame (a test watching the battle)
};

/// Runs the battle and writes the report (in every case). Returns 0 when the run completed
/// (whatever the outcome of the battle), non-zero when it could not run (no such scene, a
/// scene without a wave spawner) or the report could not be written.
int RunBattle(const BattleOptions& options);

}  // namespace bw::app
