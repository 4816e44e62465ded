/*
 * Measures how pay, difficulty and battle length change with the level. RunCurve walks every
 * scene, level and seed, and PlayOne plays each combination as a one-wave battle whose JSON report
 * comes back through a temporary file. The runs of one scene and level are reduced to a single
 * row, and all rows go out together at the end. Each run opens its own in-memory settings and
 * closes them afterwards, so coins earned in one do not reach the next.
 */
#include "app/balance_curve.h"

#include "app/battle_runner.h"
#include "platform/settings.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bw::app {

namespace {

using nlohmann::json;

bool ParseInt(const std::string& s, int& out) {
    // Nine digits at most keep std::stoi within a 32-bit int, so it cannot throw. Signs and spaces
    // are refused as well.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return true;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the middle pair: 10, 20, 40, 90 gives 30.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// One wave at `level` on a fresh profile; the report's entry for it (null when it did not run).
json PlayOne(const CurveOptions& c, const std::string& scene, int level, unsigned long long seed) {
    Settings::OpenInMemory();
    // The process id keeps two checks running side by side from overwriting each other's report.
    const auto path =
        std::filesystem::temp_directory_path() / ("bulwark-curve-" + std::to_string(::getpid()) + ".json");
    BattleOptions o;
    o.scene = scene;
    o.level = level;
    o.waves = 1;
    o.seed = seed;
    o.newcomer = c.newcomer;
    o.maxSeconds = c.maxSeconds;
    o.reportPath = path.string();
    json wave;
    if (RunBattle(o) == 0) {
        std::ifstream in(path);
        // Parsing without exceptions turns a damaged report into a discarded value; the wave then
        // stays null, which RunCurve takes as a run that failed.
        json report = json::parse(in, nullptr, false);
        if (!report.is_discarded() && report.contains("waves") && !report["waves"].empty()) wave = report["waves"][0];
    }
    std::filesystem::remove(path);
    Settings::Close();
    return wave;
}

}  // namespace

std::vector<int> ParseLevels(const std::string& text, int maxLevel) {
    std::vector<int> levels;
    int a = 0, b = 0;
    if (auto dash = text.find('-'); dash != std::string::npos) {
        if (!ParseInt(text.substr(0, dash), a) || !ParseInt(text.substr(dash + 1), b) || a < 1 || b < a) return {};
        // Stopping at maxLevel keeps a huge upper bound from filling memory. With maxLevel 50,
        // "48-60" gathers three levels here and the next line still refuses the whole list.
        for (int l = a; l <= b && l <= maxLevel; ++l) levels.push_back(l);
        if (b > maxLevel) return {};
    } else if (text.find(',') != std::string::npos) {
        std::stringstream in(text);
        std::string part;
        while (std::getline(in, part, ',')) {
            if (!ParseInt(part, a) || a < 1 || a > maxLevel) return {};
            levels.push_back(a);
        }
    } else {
        if (!ParseInt(text, b) || b < 1 || b > maxLevel) return {};
        for (int l = 1; l <= b; ++l) levels.push_back(l);
    }
    if (levels.size() > 200) return {};
    return levels;
}

int RunCurve(const CurveOptions& c) {
    json rows = json::array();
    for (const std::string& scene : c.scenes)
        for (int level : c.levels) {
            std::vector<double> pay, seconds, lost;
            int cleared = 0, ran = 0;
            for (int seed = 1; seed <= c.seeds; ++seed) {
                json w = PlayOne(c, scene, level, (unsigned long long)seed);
                // One failed run ends the whole check: the rows gathered so far are dropped and no
                // report is written.
                if (w.is_null()) {
                    std::fprintf(stderr, "bulwark: the %s battle at level %d did not run\n", scene.c_str(), level);
                    return 1;
                }
                ran++;
                cleared += w.value("cleared", false) ? 1 : 0;
                pay.push_back(w.value("pay", 0.0));
                seconds.push_back(w.value("game_seconds", 0.0));
                lost.push_back(w.value("health_lost", 0.0));
            }
            rows.push_back({{"scene", scene}, {"level", level}, {"runs", ran},
                            {"clear_rate", ran ? double(cleared) / ran : 0.0}, {"pay", Median(pay)},
                            {"game_seconds", Median(seconds)}, {"health_lost", Median(lost)}});
        }
    json report = {{"seeds", c.seeds}, {"newcomer", c.newcomer}, {"levels", rows}};
    const std::string text = report.dump(1) + "\n";
    if (c.reportPath.empty()) {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    std::ofstream out(c.reportPath, std::ios::binary);
    out << text;
    // Closing before the test flushes the buffer, so a write that fails only at that point is
    // still noticed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "bulwark: could not write %s\n", c.reportPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace bw::app
