#pragma once
// A weapon's name and three stats as a plain record. Kept for data compatibility; the game
// neither fills nor reads it.
#include <string>

namespace bw {

struct WeaponXml {
    std::string Name;
    float _fireRate = 0;
    float _dame = 0;
    float _armor = 0;
};

}  // namespace bw
