#pragma once
// The battle benchmark: the heaviest infantry battle (12 soldiers walking and firing and a
// gunship) run headless for a fixed number of frames, with its timing figures.
#include <string>

namespace bw::app {

/// Which battle the benchmark runs: the infantry battle (12 soldiers, a gunship and the
/// wave's two tanks, as ever), or the heavy one (the same with the support turret and both
/// tanks on static, or physical, tracks).
enum class BenchBattle { Infantry, Heavy, HeavyPhysical };
/// "infantry", "heavy", "heavy-physical".
inline const char* BenchBattleName(BenchBattle b) {
    switch (b) {
    case BenchBattle::Infantry: return "infantry";
    case BenchBattle::Heavy: return "heavy";
    case BenchBattle::HeavyPhysical: return "heavy-physical";
    }
    return "?";
}
/// The battle of that name; false (changing nothing) for an unknown name.
inline bool ParseBenchBattle(const std::string& name, BenchBattle& out) {
    for (BenchBattle b : {BenchBattle::Infantry, BenchBattle::Heavy, BenchBattle::HeavyPhysical})
        if (name == BenchBattleName(b)) {
            out = b;
            return true;
        }
    return false;
}

/// Prints the figures and writes them as JSON to `reportPath` when it is not empty.
int RunBench(const std::string& reportPath, unsigned long long seed, int frames = 3600,
             BenchBattle battle = BenchBattle::Infantry);

}  // namespace bw::app
