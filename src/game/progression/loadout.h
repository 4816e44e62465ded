#pragma once
// The loadout applied when a battle scene starts: the player's three weapons are built into
// the player, the guns' stored upgrades are loaded, the support turret is shown only when it
// was bought, and every enemy soldier picks one of its two rifles each time it is enabled.
#include "game/progression/game_manager.h"
#include "platform/scene.h"

#include <map>
#include <string>
#include <vector>

namespace bw {

class ParticleSystem;
class UpgradeButton;
namespace fps {
class WeaponHandler;
}

/// One gun of the shop as the player carries it: its id (the weapon number the weapon cycle
/// wields), the weapon model built for it and its upgrade name (the store key of its stats,
/// also the name of its ammunition type).
struct GunModel {
    BW_RECORD(GunModel)
    int m_id = 0;
    Type_Weapon m_type = rifle_1;
    std::string m_NameGun;
};

/// On the player: builds the three weapons of the battle loadout under the weapon holder.
///
/// The loadout is GameManager's m_now_weapon (its defaults without a GameManager). When the
/// scene lists the shop's guns in m_List_GunModel, each slot first takes the model of the gun
/// the profile has chosen in the matching shop row (main, second, third), and the weapon built
/// for it carries that gun's id and upgrade name, so the weapon cycle and the stored upgrades
/// find it.
class SetupWeaponOnStart : public Behaviour {
public:
    TemplateRef m_weapon_pistol_1, m_weapon_pistol_2, m_weapon_pistol_3;
    TemplateRef m_weapon_shotgun_1, m_weapon_shotgun_2, m_weapon_shotgun_3;
    TemplateRef m_weapon_rifle_1, m_weapon_rifle_2, m_weapon_rifle_3;
    ObjectRef m_transform_Parent_Weapon;
    std::map<int, TemplateRef> m_dictionary_Weaopon;  ///< built at start: weapon type to template
    Ref<fps::WeaponHandler> m_weaponHandler;
    std::vector<GunModel> m_List_GunModel;

    /// Builds the three weapons of the loadout, in slot order.
    void SetGun();

    void Start() override;

private:
    void ChooseFromProfile();
    GameObject* Build(int slot, int type, const GunModel* gun);
    GunModel chosen_[3];
    bool hasChosen_[3] = {false, false, false};
};

/// Loads the stored upgrade state of every listed gun, in list order.
class SetupUpgradeStart : public Behaviour {
public:
    std::vector<Ref<UpgradeButton>> m_List_Upgrade;
    void Start() override;
};

/// Child 0 is the support turret: active only when the profile says it was bought.
class SetupTurret : public Behaviour {
public:
    void Start() override;
};

/// On an enemy soldier: picks one of its two rifles, with its muzzle and effects, each time
/// the soldier is enabled.
class SetUpGunStart : public Behaviour {
public:
    ObjectRef m_Riflt_1, m_Riflt_2;
    ObjectRef m_Attack_Point_1, m_Attack_Point_2;   ///< where each rifle aims (empty: the target's head)
    ObjectRef m_Fire_Point_1, m_Fire_Point_2;       ///< each rifle's muzzle
    Ref<ParticleSystem> muzzleFlash_1, muzzleFlash_2;
    Ref<ParticleSystem> cartridgeEjection_1, cartridgeEjection_2;

    /// The set in use: 1 or 2 (0 before the first enabling).
    int set() const { return set_; }

    void OnEnable() override;

private:
    int set_ = 0;
    int enablings_ = 0;
};

}  // namespace bw
