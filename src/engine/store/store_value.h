#pragma once
// A stored value and the in-memory mirror of the store, keyed with heterogeneous lookup so
// that reading by std::string_view never allocates.
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace bw::store {

using Value = std::variant<int, float, std::string>;

/// Type tag written beside each value in the file.
enum class Kind : int { Int = 0, Float = 1, Text = 2 };

inline Kind KindOf(const Value& value) { return static_cast<Kind>(value.index()); }

/// Floats compare bitwise, so that -0 replaces 0 and a NaN equals the same NaN.
inline bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a))
        return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
    return a == b;
}

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

using Mirror = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;
using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

}  // namespace bw::store
