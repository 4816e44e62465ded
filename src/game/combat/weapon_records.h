#pragma once
// Weapon data with no battle behaviour: the catalogue record and the component that carries
// one. (The battle loadout record is GameManager::Weapon, a different type.)
#include "platform/scene.h"

#include <string>

namespace bw {

/// A catalogue entry. A new record's Id is a freshly generated unique identifier
/// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
struct Weapon {
    BW_RECORD(Weapon)
    std::string Id;
    std::string DisplayName;
    std::string Description;
    std::string Group;
    int Space = 0;
    std::string Image;     ///< sprite name
    TemplateRef Drop;

    Weapon();
};

/// A new random (version 4) unique identifier as text.
std::string NewGuidText();

/// Exposes one catalogue weapon.
class WeaponIdentifier : public Behaviour {
public:
    ::bw::Weapon Weapon;
};

}  // namespace bw
