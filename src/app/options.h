#pragma once
// Command line of the bulwark executable.
#include <optional>
#include <string>
#include <vector>

namespace bw::app {

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::string scene;          // empty: the first scene of the index
    int frames = -1;            // -1: run until the window closes (headless: a default count)
    unsigned long long seed = 1;
    std::string profile;        // settings store path; empty: the user's data folder
    std::string logLevel = "info";
    std::string ads;            // --ads off | on | test | fill=0.8,latency=1.5,...
    // The headless battle (any of these asks for it).
    bool bench = false;         // --bench: the battle benchmark (report with --report)
    std::string benchBattle = "infantry";  // --bench-battle NAME: which battle it runs
    bool battle = false;
    int level = 1;
    int waves = 1;
    bool autopilot = false;
    bool invulnerable = false;  // --invulnerable: the player takes no harm (soak and benchmark runs)
    bool newcomer = false;      // --newcomer: the autopilot turns, reacts and aims like a first-time player
    bool veteran = false;       // --veteran: a scratch profile with the best rifle fully upgraded (soak runs)
    std::string curve;          // --curve LEVELS: the balance check over these levels
    int seeds = 3;              // --seeds N: runs per level of the balance check
    std::string report;
    float maxSeconds = 900;
    std::string script;         // --script NAME: the front end played headless through injected input
};

/// The highest level a battle can start at: far beyond any wave a player reaches, low
/// enough that every wave count stays well inside 32 bits.
inline constexpr int kMaxLevel = 100000;

/// Parses argv. Returns an error message (and leaves `out` partly filled) on bad input.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& out);
std::string UsageText();

/// Matches `name` against the scene index without regard to case and replaces it with the
/// index's spelling. Returns an error naming the valid scenes when nothing matches.
std::optional<std::string> ResolveSceneName(std::string& name);

}  // namespace bw::app
