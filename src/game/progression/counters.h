#pragma once
// Arithmetic for the battle's stored counts (coins, level counters, wave numbers): sums stop
// at the ends of the 32-bit range instead of wrapping, so a full purse stays full.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace bw {

/// a + b, clamped to the 32-bit signed range.
inline int SaturatingAdd(int a, int64_t b) {
    const int64_t sum = int64_t(a) + std::clamp<int64_t>(b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return int(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace bw
