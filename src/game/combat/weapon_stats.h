#pragma once
// The kit's weapon shooter with the gun's stored stats: under the gun's name key the settings
// store may hold "fire interval,damage,capacity" (the shop's upgrade state). Read once, when
// the weapon is created: fire interval in seconds and damage per projectile. Without a stored
// text the damage is 1 and the fire interval the one set in data; a piece that is not a
// number (or an interval that is not above 0, a negative damage) keeps that fallback.
#include "platform/fps_kit.h"

#include <string>
#include <string_view>

namespace bw {

/// Fire interval and damage of a stats text, with the fallbacks used for missing pieces.
struct WeaponStatValues {
    float fireInterval = 0;
    float damage = 1;
};
/// Parses "fire interval,damage,..."; pieces that do not parse keep the values in `fallback`.
WeaponStatValues ParseWeaponStats(std::string_view text, WeaponStatValues fallback);

class WeaponStatsShooter : public fps::WeaponShooter {
public:
    std::string m_NameGun;   ///< the gun's name key in the settings store

    void ApplyStats() override;
};

}  // namespace bw
