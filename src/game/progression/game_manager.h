#pragma once
// What the menus and the battle pass to each other: the chosen map and level, the level
// counters of both maps, the sound flag and the battle loadout. One live instance that
// survives scene loads.
#include "platform/scene.h"

#include <string>

namespace bw {

/// The nine weapon models the player can carry.
enum Type_Weapon : int {
    pistol_1 = 0,
    pistol_2 = 1,
    pistol_3 = 2,
    shotgun_1 = 3,
    shotgun_2 = 4,
    shotgun_3 = 5,
    rifle_1 = 6,
    rifle_2 = 7,
    rifle_3 = 8,
};

class GameManager : public Behaviour {
public:
    /// The three weapon types carried into battle.
    struct Weapon {
        BW_RECORD(Weapon)
        Type_Weapon m_typeWeapon_1 = rifle_1;
        Type_Weapon m_typeWeapon_2 = shotgun_1;
        Type_Weapon m_typeWeapon_3 = pistol_1;
    };

    static inline Ref<GameManager> Instance;

    std::string m_typeSceneActive;
    int nowSelect = 1;
    int m_nowNumberOfDesert = 1;
    int m_nowNumberOfCity = 1;
    bool m_is_Sound_On = true;
    Weapon m_now_weapon;

    /// Loads the two level counters and asks for 60 frames per second.
    void Init();
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace bw
