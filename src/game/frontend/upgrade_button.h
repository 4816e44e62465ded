#pragma once
// One gun's upgrade panel: three tracks (fire rate, damage, armor) bought one step at a time
// with rising prices, each up to its maximum.
//
// Stored state (settings store): under m_NameGun the text "fire interval,damage,armor"; under
// m_NameGun + "FireRate" / "Dame" / "Armor" the price base of each track's next step, -1 once
// the track is at its maximum. The coins, the price base and the state text of one step are
// written in one store transaction, so a step is never half-saved.
//
// Layout: children 0, 1 and 2 are the fire-rate, damage and armor sub-panels; the label of
// each track's button is the first text among the descendants of the sub-panel's child 0.
#include "platform/scene.h"

#include <string>
#include <string_view>

namespace bw {

class Slider;
class Text;

/// The price charged and shown for price base `m`: m + ((m - 400) / 400) x 200.
int UpgradePrice(int m);
/// The price base after a step bought at base `m`: ((m + 400) / 400) x 400.
int NextUpgradeBase(int m);
/// A decimal in its shortest plain form with "." as the decimal point ("0.1", "12", "-0.05").
std::string PlainDecimal(float value);
/// Parses "fire interval,damage,armor" (damage and armor whole numbers); false when it is not
/// in that form, leaving the outputs untouched.
bool ParseUpgradeState(std::string_view text, float& fireRate, float& dame, int& armor);

class UpgradeButton : public Behaviour {
public:
    float m_fireRate = 0;          ///< seconds between shots (lower is faster)
    float m_dame = 0;              ///< damage per bullet, a whole number
    int m_armor = 0;               ///< the magazine capacity of the gun's ammunition type
    float m_min_fireRate = 0, m_max_fireRate = 0;
    float m_min_dame = 0, m_max_dame = 0;
    float m_min_armor = 0, m_max_armor = 0;
    float m_fireRateAdd = 0;       ///< subtracted per step
    int m_dameAdd = 0;
    int m_armorAdd = 0;
    std::string m_ammoType;        ///< name of the gun's ammunition type (its capacity gets m_armor)
    Ref<Slider> m_slider_fireRate;
    Ref<Slider> m_slider_dame;
    Ref<Slider> m_slider_armor;
    std::string m_NameGun;         ///< the store key of the gun's upgrade state
    int fireRateMoney = 400;       ///< price base of the next step; -1 at the maximum
    int dameMoney = 400;
    int armorMoney = 400;
    int keyId = 0;                 ///< the gun's id

    /// Loads the stored upgrade state and gives the ammunition type its capacity.
    void Init();
    /// Buy one step of a track.
    void Func_Update_FireRate();
    void Func_Update_Dame();
    void Func_Update_Armor();

    /// The labels' texts: "Upgrade\n<price>" or "Maximum".
    static std::string PriceLabel(int m);
    /// Moves the three sliders to the current values.
    void UpdateSliders();

    void Awake() override;
    void Start() override;

private:
    enum Track { FireRate = 0, Dame = 1, Armor = 2 };
    void BuyStep(Track track);
    int& Money(Track track);
    Text* Label(Track track) const;
    bool RoomLeft(Track track) const;
    std::string StateText() const;
};

}  // namespace bw
