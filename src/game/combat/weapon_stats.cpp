/*
 * Turns a gun's stored text into the fire interval and damage its shooter uses. ApplyStats offers
 * the component's current interval and a damage of 1 as fallbacks, ParseWeaponStats replaces each
 * one whose piece is usable, and both results are written back.
 */
#include "game/combat/weapon_stats.h"

#include "game/progression/item_data.h"
#include "platform/settings.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace bw {

namespace {
/// A whole piece as a finite decimal number (blanks around it allowed).
bool ParseNumber(std::string_view piece, float& out) {
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    if (piece.empty()) return false;
    float v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // from_chars stops at the first character it can't use, so the end check rejects "0.5s"; it
    // does accept "inf" and "nan", hence isfinite.
    if (ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}
}  // namespace

WeaponStatValues ParseWeaponStats(std::string_view text, WeaponStatValues fallback) {
    WeaponStatValues out = fallback;
    std::vector<std::string> pieces = SplitStored(text);
    float v = 0;
    // With fallback {0.2, 1}, "0.1,-5,30" gives 0.1 and 1.
    if (pieces.size() > 0 && ParseNumber(pieces[0], v) && v > 0) out.fireInterval = v;
    if (pieces.size() > 1 && ParseNumber(pieces[1], v) && v >= 0) out.damage = v;
    return out;
}

void WeaponStatsShooter::ApplyStats() {
    WeaponStatValues stats{fireInterval, 1};
    if (!m_NameGun.empty() && Settings::HasKey(m_NameGun))
        stats = ParseWeaponStats(Settings::GetString(m_NameGun), stats);
    fireInterval = stats.fireInterval;
    damage = stats.damage;
}

REGISTER_COMPONENT_DERIVED(WeaponStatsShooter, fps::WeaponShooter, Fields(m_NameGun));

}  // namespace bw
