#pragma once
// The gun shop: three rows of guns to buy and choose from, health boxes, the support turret
// with its upgrades, and the level upgrades of damage and maximum health.
//
// Every purchase takes its coins and gives its item in one store transaction, so the stored
// profile is wholly before or wholly after it, whatever happens in between. The free guns
// (ids 1, 10 and 8) count as owned.
//
// Layout (child positions the shop relies on): each child of m_Transform_Content_Button is a
// tab whose child 0 holds its label. Each child of a row is a gun entry: child 0 its button
// (whose child 0 is the label "Buy", "Equip" or "Selected"), child 3 its price tag, hidden once
// the gun is owned, and somewhere below it a text named "Money_Text" with the price written
// "1.500$". The support button's label is the first text among its descendants.
#include "platform/scene.h"

#include <string>
#include <vector>

namespace bw {

class Button;
class Text;
class ItemData;

/// The guns owned from the start: 1, 10 and 8, one per row.
bool IsFreeGun(int id);
/// A free gun, or one in the profile's bought list.
bool OwnsGun(const ItemData& profile, int id);
/// A price as the shop writes it: "." between thousands and a trailing "$" (1500 -> "1.500$").
std::string FormatPrice(int coins);
/// Reads a price written that way ("1.500$" -> 1500); false when it is not a number.
bool ParsePrice(std::string_view text, int& coins);
/// The shop row of a gun id: 0 main (1, 2, 3, 9), 1 second (4, 6, 7, 10), 2 third (any other).
int GunRow(int id);
/// The cost of the next level upgrade named by `keySet` ("DamePistol", "DameRifle",
/// "DameShotgun", "MaxHealth") at the current level `value`; 0 for any other key.
int LevelUpgradeCost(const std::string& keySet, int value);
/// Buys one level upgrade with the profile's coins: true when bought.
bool BuyLevelUpgrade(const std::string& keySet);
/// Whether `keySet` names one of the levels the menu raises.
bool IsLevelUpgradeKey(const std::string& keySet);

/// One level upgrade shown in the shop: its store key, its current level and its button's label.
struct ShopLevel {
    BW_RECORD(ShopLevel)
    std::string keySet;
    Ref<Text> m_textLevel;
    Ref<Text> m_textCost;
};

class ShopCanvas : public Behaviour {
public:
    ObjectRef m_Transform_Content_Button;
    ObjectRef m_Transform_MainGun;
    ObjectRef m_Transform_SecondGun;
    ObjectRef m_Transform_ThirdGun;
    Ref<Button> m_Button_BuySupport;
    ObjectRef m_Text_Effect;        ///< the short confirmation shown at the control just pressed
    Ref<Text> m_Text_Coin;          ///< the balance (optional)
    Ref<Text> m_Text_HealthBox;     ///< health boxes owned (optional)
    std::vector<ShopLevel> m_List_Level;  ///< the level upgrades on show (optional)

    /// Hides the price tag of every gun owned.
    void SetUp_Money();
    /// Labels owned guns "Equip" and each row's chosen gun "Selected".
    void SetUpText();
    /// Labels every entry of a row that is not for sale "Equip" in white.
    void SetUp(Transform* row);
    /// Buys the gun `id` or, when owned, chooses it in its row.
    void Click_Button_Sellect_Gun(int id);
    /// Tab highlight: every tab label grey, then `m_textButton` white.
    void Click_Button_Gun(Text* m_textButton);
    /// Kept for the layout's bindings; it changes nothing.
    void Click_Button_Upgrade();
    /// Buys one health box for `moneyCost`.
    void Func_Click_Button_HealthBox(int moneyCost);
    /// Buys the support turret for `moneyCost`, then upgrades it at its stored price.
    void Func_Click_Button_Support(int moneyCost);
    /// Buys one level upgrade of damage or maximum health (`keySet` as the store names it).
    void Click_Button_LevelUpgrade(const std::string& keySet);

    void Start() override;
    void Update() override;

private:
    Transform* Row(int row) const;
    Transform* Entry(int id) const;
    void Choose(int row, int id, ItemData& profile);
    void ShowEffect(const std::string& text, GameObject* at);
    void ShowSupportLabel(const std::string& text);
    void ShowCounts();
    int shownCoins_ = -1;
    int shownBoxes_ = -1;
    std::vector<int> shownLevels_;
};

}  // namespace bw
