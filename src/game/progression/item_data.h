#pragma once
// The player's wallet and shop state, mirrored from the settings store; one live instance
// that survives scene loads.
#include "platform/scene.h"

#include <string>
#include <vector>

namespace bw {

class ItemData : public Behaviour {
public:
    static inline Ref<ItemData> m_itemData;

    int m_coin = 0;
    int m_damePistol = 0;
    int m_dameRifle = 0;
    int m_dameShotgun = 0;
    int m_maxhealth = 0;
    bool m_support = false;
    int m_healthBox = 0;
    int m_dameTurret = 1;
    int m_numberBullet = 5;
    int m_increaseNumberPistol = 0;
    int m_increaseNumberRifle = 0;
    int m_increaseNumberShotgun = 0;
    int m_increaseNumberHealth = 0;
    int m_ID_MainGun = 1;
    int m_ID_SecondGun = 10;
    int m_ID_ThirdGun = 8;
    std::vector<int> m_List_Id_Active;

    /// Loads every field from the store.
    void Init();
    /// Sets the matching field for "Coin", "DamePistol", "DameRifle", "DameShotgun" or
    /// "MaxHealth", then stores `data` under `keySet` in every case.
    void SetData(const std::string& keySet, int data);
    /// Kept for the menu bindings; it changes nothing.
    void Upgrade(const std::string& keySet);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

/// Parses a decimal integer that fills the whole text (no sign other than '-', no blanks).
bool ParseStoredInt(std::string_view text, int& out);
/// Splits at every ',' (keeps empty pieces).
std::vector<std::string> SplitStored(std::string_view text);

}  // namespace bw
