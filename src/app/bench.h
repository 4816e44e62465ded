#pragma once
// The battle benchmark: the heaviest infantry battle (12 soldiers walking and firing and a
// gunship) run headless for a fixed number of frames, with its timing figures.
#include <string>

namespace bw::app {

/// Prints the figures and writes them as JSON to `reportPath` when it is not empty.
int RunBench(const std::string& reportPath, unsigned long long seed, int frames = 3600);

}  // namespace bw::app
