/*
 * Sells steps of fire rate, damage and ammo capacity for one gun and keeps its state in Settings.
 * Each track has a value with a start and an end, and a price base from which the price and the
 * next base are computed; a base of -1 marks a finished track. Awake loads the bases and labels,
 * Init loads the values and passes the capacity to the ammo type, and BuyStep moves one track on
 * and takes the coins. Init must run before a purchase, since BuyStep stores all three values
 * again and would overwrite saved ones not yet read.
 */
#include "game/frontend/upgrade_button.h"

#include "game/frontend/shop_canvas.h"
#include "game/progression/item_data.h"
#include "platform/fps_kit.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace bw {

namespace {
constexpr int kNoMoreSteps = -1;
// Fire intervals are kept to a tenth of a millisecond, so repeated float steps neither drift
// nor leave long fractions in the stored text.
constexpr float kFireRateGrain = 10000;
// Two fire intervals closer than this count as equal: a step that lands within it of the
// maximum has reached it.
constexpr float kFireRateTolerance = 0.5f / kFireRateGrain;

// Indexed by Track, so the order must match that enum. The suffixed key holds the track's price
// base; m_NameGun alone holds the three values.
const char* const kSuffix[] = {"FireRate", "Dame", "Armor"};

// The whole piece must be a finite number; on failure out is left as it was.
bool ParseDecimal(std::string_view piece, float& out) {
    if (piece.empty()) return false;
    float v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Works for a falling range too: from 0.2 to 0.1, a value of 0.15 gives -0.05 / -0.1 = 0.5. Equal
// ends read as full instead of dividing by zero.
float Progress(float from, float to, float value) {
    float span = to - from;
    return span == 0 ? 1.0f : (value - from) / span;
}
}  // namespace

int UpgradePrice(int m) {
    // The division drops the remainder, so the surcharge grows by 200 for each full 400: base 400
    // costs 400, 800 costs 1000 and 1200 costs 1600.
    long long price = (long long)m + (((long long)m - 400) / 400) * 200;
    return int(std::clamp<long long>(price, INT_MIN, INT_MAX));
}

int NextUpgradeBase(int m) {
    // From 0 up this is the next multiple of 400 above m: both 400 and 500 lead to 800.
    long long next = (((long long)m + 400) / 400) * 400;
    return int(std::clamp<long long>(next, INT_MIN, INT_MAX));
}

std::string PlainDecimal(float value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

bool ParseUpgradeState(std::string_view text, float& fireRate, float& dame, int& armor) {
    std::vector<std::string> pieces = SplitStored(text);
    if (pieces.size() < 3) return false;
    // The pieces are read into locals first, so a text that fails halfway leaves all three of the
    // caller's values untouched.
    float rate = 0;
    int damage = 0, capacity = 0;
    if (!ParseDecimal(pieces[0], rate) || !ParseStoredInt(pieces[1], damage) || !ParseStoredInt(pieces[2], capacity))
        return false;
    fireRate = rate;
    dame = float(damage);
    armor = capacity;
    return true;
}

std::string UpgradeButton::PriceLabel(int m) {
    return m == kNoMoreSteps ? "Maximum" : "Upgrade\n" + std::to_string(UpgradePrice(m));
}

int& UpgradeButton::Money(Track track) {
    return track == FireRate ? fireRateMoney : track == Dame ? dameMoney : armorMoney;
}

Text* UpgradeButton::Label(Track track) const {
    Transform* panel = transform().GetChild(int(track));
    Transform* button = panel ? panel->GetChild(0) : nullptr;
    return button ? button->gameObject().GetComponentInChildren<Text>(true) : nullptr;
}

bool UpgradeButton::RoomLeft(Track track) const {
    switch (track) {
    // Fire rate is an interval that shrinks toward its maximum; with the end at 0.1, 0.10004
    // already counts as there.
    case FireRate: return m_fireRate - m_max_fireRate > kFireRateTolerance;
    case Dame: return m_dame < m_max_dame;
    case Armor: return m_max_armor > float(m_armor);
    }
    return false;
}

std::string UpgradeButton::StateText() const {
    return PlainDecimal(m_fireRate) + "," + PlainDecimal(m_dame) + "," + std::to_string(m_armor);
}

void UpgradeButton::UpdateSliders() {
    if (Slider* s = m_slider_fireRate.get()) s->value = Progress(m_min_fireRate, m_max_fireRate, m_fireRate);
    if (Slider* s = m_slider_dame.get()) s->value = Progress(m_min_dame, m_max_dame, m_dame);
    if (Slider* s = m_slider_armor.get()) s->value = Progress(m_min_armor, m_max_armor, float(m_armor));
}

void UpgradeButton::Awake() {
    UpdateSliders();
    for (Track track : {FireRate, Dame, Armor}) {
        std::string key = m_NameGun + kSuffix[track];
        if (Settings::HasKey(key)) Money(track) = Settings::GetInt(key, Money(track));
        if (Text* label = Label(track)) label->SetText(PriceLabel(Money(track)));
    }
}

void UpgradeButton::Start() {
    const ItemData* profile = ItemData::m_itemData.get();
    if (IsFreeGun(keyId) || (profile && OwnsGun(*profile, keyId))) return;
    for (Button* b : GetComponentsInChildren<Button>(true)) b->interactable = false;
}

void UpgradeButton::Init() {
    if (Settings::HasKey(m_NameGun)) {
        if (!ParseUpgradeState(Settings::GetString(m_NameGun), m_fireRate, m_dame, m_armor))
            Log::Warning("Upgrade state of " + m_NameGun + " cannot be read; the gun keeps its own values");
    }
    if (!m_ammoType.empty()) fps::AmmoType::Get(m_ammoType).capacity = m_armor;
    // The bars follow what was loaded, not only the values the panel was created with.
    UpdateSliders();
}

void UpgradeButton::BuyStep(Track track) {
    int& money = Money(track);
    ItemData* profile = ItemData::m_itemData.get();
    if (money == kNoMoreSteps || !profile) return;
    // The price is taken now because money refers to the track's own field, which moves to the
    // next base before the coins are written.
    const int price = UpgradePrice(money);
    if (profile->m_coin < price) return;

    // A step never passes the track's end.
    switch (track) {
    case FireRate:
        // The inner min keeps a value already past the end where it is. With an end of 0.12 and a
        // step of 0.02, 0.13 goes to 0.12, not 0.11, and 0.1 stays 0.1.
        m_fireRate = std::max(std::round((m_fireRate - m_fireRateAdd) * kFireRateGrain) / kFireRateGrain,
                              std::min(m_max_fireRate, m_fireRate));
        break;
    case Dame: m_dame = std::min(m_dame + float(m_dameAdd), std::max(m_max_dame, m_dame)); break;
    case Armor:
        m_armor = std::min(m_armor + m_armorAdd, std::max(int(m_max_armor), m_armor));
        if (!m_ammoType.empty()) fps::AmmoType::Get(m_ammoType).capacity = m_armor;
        break;
    }
    UpdateSliders();

    money = NextUpgradeBase(money);
    if (!RoomLeft(track)) money = kNoMoreSteps;
    if (Text* label = Label(track)) label->SetText(PriceLabel(money));

    // Coins, price base and values are written in one transaction, so a reload cannot find a step
    // paid for but missing.
    Settings::Transaction purchase;
    profile->SetData("Coin", profile->m_coin - price);
    Settings::SetInt(m_NameGun + kSuffix[track], money);
    Settings::SetString(m_NameGun, StateText());
    purchase.Commit();
}

void UpgradeButton::Func_Update_FireRate() { BuyStep(FireRate); }
void UpgradeButton::Func_Update_Dame() { BuyStep(Dame); }
void UpgradeButton::Func_Update_Armor() { BuyStep(Armor); }

REGISTER_COMPONENT(UpgradeButton,
                   Fields(m_fireRate, m_dame, m_armor, m_min_fireRate, m_max_fireRate, m_min_dame, m_max_dame,
                          m_min_armor, m_max_armor, m_fireRateAdd, m_dameAdd, m_armorAdd, m_ammoType,
                          m_slider_fireRate, m_slider_dame, m_slider_armor, m_NameGun, fireRateMoney, dameMoney,
                          armorMoney, keyId),
                   Operations(Init, Func_Update_FireRate, Func_Update_Dame, Func_Update_Armor));

}  // namespace bw
