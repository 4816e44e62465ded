/*
 * Turns the argument list into Options in one pass from left to right, and matches scene names
 * against the scene index. Nothing is printed here: an error comes back as text for the caller to
 * show, and an empty optional means success. Several options also set `battle`, which is how the
 * caller learns that a battle is wanted. When an option is repeated, the later value replaces the
 * earlier one.
 */
#include "app/options.h"

#include "app/bench.h"

#include "platform/scenes.h"

#include <cctype>
#include <charconv>

namespace bw::app {

namespace {
// Succeeds only when the whole string is one number in range: "12x" stops at the x and fails, as
// do an empty string, a leading space and a leading plus. For an unsigned type a minus sign fails
// too, so "-1" is no seed. `out` may already have been written when false is returned, as 12 is
// for "12x".
template <class T> bool ParseNumber(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

// The defaults and limits quoted in this text are typed by hand, so a change in Options or in the
// checks below has to be repeated here.
std::string UsageText() {
    return "usage: bulwark [options]\n"
           "  --help               show this text\n"
           "  --version            print the version\n"
           "  --headless           run without a window\n"
           "  --scene NAME         start in scene NAME (default: the start menu; headless: the City battle)\n"
           "  --frames N           run N frames, then quit\n"
           "  --seed N             seed of the game's random numbers\n"
           "  --profile PATH       settings store file (default: the user's data folder)\n"
           "  --log-level LEVEL    info, warning or error\n"
           "  --ads SETTINGS       house ads: off, on, test, or fill=0.8,latency=1.5,...\n"
           "  --bench              run the battle benchmark (figures on stdout, JSON to --report)\n"
           "  --bench-battle NAME  the benchmark's battle: infantry (the default), heavy (support turret,\n"
           "                       tanks on static tracks) or heavy-physical (tanks on physical tracks)\n"
           "  --level N            headless battle: start at level N, 1 to 100000 (default 1)\n"
           "  --waves N            headless battle: play N waves (default 1)\n"
           "  --autopilot          headless battle: the autopilot plays\n"
           "  --invulnerable       headless battle: the player takes no harm (soak runs)\n"
           "  --veteran            headless battle: on a scratch profile (unless --profile), the player owns the\n"
           "                       Battle Rifle with every upgrade bought (long soak runs)\n"
           "  --newcomer           headless battle: the autopilot turns, reacts and aims like a first-time player\n"
           "  --curve LEVELS       balance check: one autopilot wave per level (1-10, 10 or 1,5,9) on both maps\n"
           "                       (or --scene), per-level pay, time, health lost and clear rate to --report\n"
           "  --seeds N            balance check: runs per level (default 3)\n"
           "  --script acceptance  plays the menu to a cleared City wave and back through taps, and checks\n"
           "                       the coins and the level reached (a fresh profile unless --profile)\n"
           "  --report PATH        headless battle: write the JSON report to PATH\n"
           "  --max-seconds S      headless battle: stop after S seconds of game time (900)\n";
}

std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own index, so the value is not read again as an option: for "--seed
        // 7" at index 0, `i` becomes 1 and the loop goes on at 2. The next argument is taken as it
        // is, even when it starts with dashes.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--headless") o.headless = true;
        else if (a == "--scene") {
            if (!value(o.scene) || o.scene.empty()) return "--scene needs a scene name";
        } else if (a == "--frames") {
            // Zero is a valid count. Negative ones are refused because -1 in Options means that no
            // count was given.
            if (!value(v) || !ParseNumber(v, o.frames) || o.frames < 0) return "--frames needs a count >= 0";
        } else if (a == "--seed") {
            if (!value(v) || !ParseNumber(v, o.seed)) return "--seed needs a non-negative integer";
        } else if (a == "--profile") {
            if (!value(o.profile) || o.profile.empty()) return "--profile needs a file path";
        } else if (a == "--log-level") {
            if (!value(o.logLevel)) return "--log-level needs info, warning or error";
            if (o.logLevel != "info" && o.logLevel != "warning" && o.logLevel != "error")
                return "--log-level needs info, warning or error";
        } else if (a == "--bench") {
            o.bench = true;
        } else if (a == "--bench-battle") {
            BenchBattle b;
            // `b` serves only to validate the name; the text stays in Options and is parsed again
            // when the benchmark starts.
            if (!value(o.benchBattle) || !ParseBenchBattle(o.benchBattle, b))
                return "--bench-battle needs infantry, heavy or heavy-physical";
            o.bench = true;
        } else if (a == "--level") {
            if (!value(v) || !ParseNumber(v, o.level) || o.level < 1 || o.level > kMaxLevel)
                return "--level needs a level from 1 to " + std::to_string(kMaxLevel);
            // Asking for a level is enough to ask for a battle: "--level 5" alone plays City from
            // level 5 instead of opening the menu.
            o.battle = true;
        } else if (a == "--waves") {
            if (!value(v) || !ParseNumber(v, o.waves) || o.waves < 1) return "--waves needs a count >= 1";
            o.battle = true;
        } else if (a == "--autopilot") {
            o.autopilot = o.battle = true;
        } else if (a == "--invulnerable") {
            o.invulnerable = o.battle = true;
        } else if (a == "--veteran") {
            o.veteran = o.battle = true;
        } else if (a == "--curve") {
            if (!value(o.curve) || o.curve.empty()) return "--curve needs levels: 1-10, 10 or 1,5,9";
        } else if (a == "--seeds") {
            if (!value(v) || !ParseNumber(v, o.seeds) || o.seeds < 1 || o.seeds > 100) return "--seeds needs a count from 1 to 100";
        } else if (a == "--newcomer") {
            o.newcomer = o.autopilot = o.battle = true;
        } else if (a == "--script") {
            if (!value(o.script) || o.script != "acceptance") return "--script needs a script name: acceptance";
        } else if (a == "--report") {
            if (!value(o.report) || o.report.empty()) return "--report needs a file path";
            // Harmless for the benchmark, script and balance check, which also write to this path:
            // main tests for those before it looks at `battle`.
            o.battle = true;
        } else if (a == "--max-seconds") {
            // Written as a negated comparison so that "nan", which parses as a float, is refused
            // as well; `<= 0` would let it through.
            if (!value(v) || !ParseNumber(v, o.maxSeconds) || !(o.maxSeconds > 0)) return "--max-seconds needs seconds > 0";
            o.battle = true;
        } else if (a == "--ads") {
            if (!value(o.ads) || o.ads.empty()) return "--ads needs off, on, test or settings like fill=0.8";
        } else {
            return "unknown option: " + a;
        }
    }
    return std::nullopt;
}

// `name` changes only on a match, so the error below can quote what was typed. With City in the
// index, "city" and "CITY" both become "City".
std::optional<std::string> ResolveSceneName(std::string& name) {
    auto lower = [](std::string s) {
        // The cast matters: tolower is undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const auto& scenes = SceneManager::Scenes();
    std::string valid;
    for (const SceneInfo& s : scenes) {
        if (lower(s.name) == lower(name)) {
            name = s.name;
            return std::nullopt;
        }
        // The list for the error message grows during the search, and it is complete exactly when
        // no scene matched.
        valid += (valid.empty() ? "" : ", ") + s.name;
    }
    // An empty index gets its own message, since a list of valid scenes would be blank and would
    // hide the real cause.
    if (scenes.empty()) return "no scene can be loaded: the scene index " + DataDirectory() + "/scenes/index.json is missing or empty";
    return "there is no scene called '" + name + "'; the scenes are: " + valid;
}

}  // namespace bw::app
