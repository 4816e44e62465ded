/*
 * Applies the stored loadout and purchases when a battle scene starts, and arms enemy soldiers
 * when they are enabled. For the player, the stored gun ids are matched against the scene's gun
 * list, the matching types are written into the game manager's loadout, and one weapon per slot is
 * then built from the template of its type. The weapon handler is refreshed last, once the weapons
 * exist. The other components stand alone: each reads its own source at its start or enabling and
 * shares no state with the weapon building.
 */
#include "game/progression/loadout.h"

#include "game/combat/weapon_stats.h"
#include "game/enemies/ai_controller.h"
#include "game/frontend/upgrade_button.h"
#include "game/progression/item_data.h"
#include "platform/fps_kit.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace bw {

namespace {
// The shop's rows in slot order, with the gun each row holds when nothing was chosen.
struct Row {
    const char* key;
    int freeGun;
};
// The ids equal the initial m_ID_MainGun, m_ID_SecondGun and m_ID_ThirdGun of ItemData; change
// them together, or the profile and the built weapons disagree for a player who has chosen
// nothing.
constexpr Row kRows[3] = {{"MainGun", 1}, {"SecondGun", 10}, {"ThirdGun", 8}};
}  // namespace

REGISTER_RECORD(GunModel, Fields(m_id, m_type, m_NameGun));

void SetupWeaponOnStart::Start() {
    // The Type_Weapon value is the index into this array, so the entries must stay in the order of
    // the enumerators.
    const TemplateRef* templates[9] = {&m_weapon_pistol_1,  &m_weapon_pistol_2,  &m_weapon_pistol_3,
                                       &m_weapon_shotgun_1, &m_weapon_shotgun_2, &m_weapon_shotgun_3,
                                       &m_weapon_rifle_1,   &m_weapon_rifle_2,   &m_weapon_rifle_3};
    m_dictionary_Weaopon.clear();
    for (int type = pistol_1; type <= rifle_3; type++) m_dictionary_Weaopon[type] = *templates[type];
    // The choice comes first because SetGun reads both chosen_ and the loadout that
    // ChooseFromProfile updates. The handler is refreshed after that, so that it finds the new
    // weapons.
    ChooseFromProfile();
    SetGun();
    fps::WeaponHandler* handler = m_weaponHandler.get();
    if (!handler) handler = GetComponent<fps::WeaponHandler>();
    if (handler) handler->Refresh();
}

// Fills chosen_ and hasChosen_ for Build and copies each chosen type into the manager's loadout.
// With an empty gun list nothing is touched, and the loadout stands as it was.
void SetupWeaponOnStart::ChooseFromProfile() {
    if (m_List_GunModel.empty()) return;
    GameManager* manager = GameManager::Instance.get();
    GameManager::Weapon* loadout = manager ? &manager->m_now_weapon : nullptr;
    Type_Weapon* slots[3] = {loadout ? &loadout->m_typeWeapon_1 : nullptr, loadout ? &loadout->m_typeWeapon_2 : nullptr,
                             loadout ? &loadout->m_typeWeapon_3 : nullptr};
    // The same stored choice the weapon cycle wields by.
    for (int slot = 0; slot < 3; slot++) {
        // If "SecondGun" holds 4 and the list has a gun with m_id 4 and type rifle_2, slot 1 takes
        // that gun and m_typeWeapon_2 becomes rifle_2. The first gun with the id wins. An id that
        // is not listed leaves hasChosen_ false, and the slot keeps the manager's type.
        const int id = Settings::GetInt(kRows[slot].key, kRows[slot].freeGun);
        hasChosen_[slot] = false;
        for (const GunModel& gun : m_List_GunModel)
            if (gun.m_id == id) {
                chosen_[slot] = gun;
                hasChosen_[slot] = true;
                if (slots[slot]) *slots[slot] = gun.m_type;
                break;
            }
    }
}

void SetupWeaponOnStart::SetGun() {
    GameManager::Weapon loadout;
    if (GameManager* manager = GameManager::Instance.get()) loadout = manager->m_now_weapon;
    const int types[3] = {loadout.m_typeWeapon_1, loadout.m_typeWeapon_2, loadout.m_typeWeapon_3};
    for (int slot = 0; slot < 3; slot++) {
        // The chosen gun's type takes precedence, which also covers a scene without a GameManager,
        // where ChooseFromProfile has no loadout to write to.
        int type = hasChosen_[slot] ? int(chosen_[slot].m_type) : types[slot];
        Build(slot, type, hasChosen_[slot] ? &chosen_[slot] : nullptr);
    }
}

// Returns the new weapon, or nullptr when the type has no usable template; that slot then stays
// empty and the other slots are still built. A null `gun` leaves the template's own number and
// upgrade name in place.
GameObject* SetupWeaponOnStart::Build(int slot, int type, const GunModel* gun) {
    auto found = m_dictionary_Weaopon.find(type);
    if (found == m_dictionary_Weaopon.end() || !found->second) {
        Log::Warning("Loadout slot " + std::to_string(slot + 1) + " holds weapon type " + std::to_string(type) +
                     (found == m_dictionary_Weaopon.end() ? ", which is none of the nine" : ", which has no model") +
                     "; nothing is built for it");
        return nullptr;
    }
    Transform* holder = m_transform_Parent_Weapon.transform();
    if (!holder) holder = &transform();

    // Built switched off, so the gun's id and upgrade name are in place before it wakes and
    // reads its stored stats.
    GameObject* staging = GameObject::Create("LoadoutStaging");
    staging->SetActive(false);
    GameObject* weapon = found->second.Instantiate(&staging->transform());
    if (weapon) {
        // The copy takes the template's name because the flash lookup below derives the flash's
        // name from it.
        weapon->SetName(found->second.name());
        if (gun) {
            if (auto* held = weapon->GetComponent<fps::FirstPersonWeapon>()) held->number = gun->m_id;
            if (auto* shooter = weapon->GetComponent<WeaponStatsShooter>(); shooter && !gun->m_NameGun.empty()) {
                shooter->m_NameGun = gun->m_NameGun;
                shooter->ammoType = gun->m_NameGun;
            }
        }
        // The gun's flash ("RifleMuzzleFlash" beside "RifleTransform") sits next to it in the
        // holder, where the combat controls look for it.
        std::string flashName = weapon->name();
        Transform* flash = nullptr;
        if (size_t at = flashName.find("Transform"); at != std::string::npos) {
            flashName.replace(at, std::string_view("Transform").size(), "MuzzleFlash");
            for (Transform* child : weapon->transform().children())
                if (child->gameObject().name() == flashName) flash = child;
        }
        // The weapon has to leave the staging object before that is destroyed, or it would go with
        // it. Moving out from under the inactive parent is also what lets it wake, so everything
        // it reads on waking must be set above this line.
        weapon->transform().SetParent(holder, false);
        // The flash was found among the weapon's children, so it is moved in a step of its own to
        // become the weapon's sibling.
        if (flash) flash->SetParent(holder, true);
    }
    Destroy(staging);
    return weapon;
}

void SetupUpgradeStart::Start() {
    for (const Ref<UpgradeButton>& panel : m_List_Upgrade)
        if (UpgradeButton* p = panel.get()) p->Init();
}

// Without a profile the turret is switched off. m_support is false until ItemData::Init has loaded
// it, so the profile must be loaded before this runs.
void SetupTurret::Start() {
    Transform* turret = transform().GetChild(0);
    if (!turret) return;
    const ItemData* profile = ItemData::m_itemData.get();
    turret->gameObject().SetActive(profile && profile->m_support);
}

void SetUpGunStart::OnEnable() {
    // Drawn from a look at the battle's generator without advancing it: a run with a given
    // seed picks the same rifles again, and the battle's other draws stay as they were.
    Random peek = GlobalRandom();
    // The peeked number fills the upper 32 bits of the seed and this soldier's enabling count the
    // lower 32. Enabling the same soldier again therefore gives a new seed even when the battle's
    // generator has not moved in between. A new seed may still pick the same rifle.
    Random draw((uint64_t(peek.NextUInt()) << 32) | uint32_t(++enablings_));
    const bool second = draw.Range(0, 2) == 1;
    set_ = second ? 2 : 1;
    if (GameObject* o = m_Riflt_1.get()) o->SetActive(!second);
    if (GameObject* o = m_Riflt_2.get()) o->SetActive(second);
    AIController* controller = GetComponent<AIController>();
    if (!controller) return;
    // A reference, so the assignments change the controller's own attack settings. All four must
    // come from the same set as the visible rifle, or shots and effects would start at the hidden
    // one.
    AIAttack& attack = controller->attack;
    attack.attackPoint = second ? m_Attack_Point_2 : m_Attack_Point_1;
    attack.m_pointAttack = second ? m_Fire_Point_2 : m_Fire_Point_1;
    attack.muzzleFlash = second ? muzzleFlash_2 : muzzleFlash_1;
    attack.cartridgeEjection = second ? cartridgeEjection_2 : cartridgeEjection_1;
}

REGISTER_COMPONENT(SetupWeaponOnStart,
                   Fields(m_weapon_pistol_1, m_weapon_pistol_2, m_weapon_pistol_3, m_weapon_shotgun_1,
                          m_weapon_shotgun_2, m_weapon_shotgun_3, m_weapon_rifle_1, m_weapon_rifle_2, m_weapon_rifle_3,
                          m_transform_Parent_Weapon, m_weaponHandler, m_List_GunModel),
                   Operations(SetGun));
REGISTER_COMPONENT(SetupUpgradeStart, Fields(m_List_Upgrade));
REGISTER_COMPONENT(SetupTurret);
REGISTER_COMPONENT(SetUpGunStart,
                   Fields(m_Riflt_1, m_Riflt_2, m_Attack_Point_1, m_Attack_Point_2, m_Fire_Point_1, m_Fire_Point_2,
                          muzzleFlash_1, muzzleFlash_2, cartridgeEjection_1, cartridgeEjection_2));

}  // namespace bw
