/*
 * Keeps the player's profile in memory and in step with the settings store. Awake settles which
 * instance is the shared one, Start then loads it through Init, and SetData writes later changes
 * to both the field and the store. The two free functions read the comma-separated lists that Init
 * finds in the store. The order matters: until Init has run, the fields hold their declared or
 * scene values.
 */
#include "game/progression/item_data.h"

#include "platform/settings.h"

#include <charconv>

namespace bw {

// from_chars stops at the first character it can't use, so the end pointer is checked as well:
// "12a" returns false although `out` already holds 12. Use `out` only when the result is true.
bool ParseStoredInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// There is one more piece than there are commas: "3,7," gives "3", "7" and "", and an empty text
// gives a single empty piece. Callers have to expect empty pieces.
std::vector<std::string> SplitStored(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        pieces.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pieces;
}

void ItemData::Awake() {
    if (m_itemData && m_itemData.get() != this) {
        Destroy(this);  // a later copy: the first profile stays
        return;
    }
    m_itemData = this;
    DontDestroyOnLoad(&gameObject());
}

// A copy that Awake turned away is not m_itemData, so it doesn't load even if its Start still
// runs.
void ItemData::Start() {
    if (m_itemData.get() == this) Init();
}

void ItemData::OnDestroy() {
    if (m_itemData.get() == this) m_itemData = nullptr;
}

void ItemData::Init() {
    m_coin = Settings::GetInt("Coin", 0);
    m_damePistol = Settings::GetInt("DamePistol", 20);
    m_dameRifle = Settings::GetInt("DameRifle", 20);
    m_dameShotgun = Settings::GetInt("DameShotgun", 30);
    m_maxhealth = Settings::GetInt("MaxHealth", 100);
    m_healthBox = Settings::GetInt("HealthBox", 0);
    m_support = Settings::GetInt("Support", 0) != 0;
    // The gun ids are read only when stored, so a missing key leaves the value the field already
    // has.
    if (Settings::HasKey("MainGun")) m_ID_MainGun = Settings::GetInt("MainGun");
    if (Settings::HasKey("SecondGun")) m_ID_SecondGun = Settings::GetInt("SecondGun");
    if (Settings::HasKey("ThirdGun")) m_ID_ThirdGun = Settings::GetInt("ThirdGun");

    // Foreign data that does not parse stops the load where it stands.
    for (const std::string& piece : SplitStored(Settings::GetString("IdActive", ""))) {
        if (piece.empty()) continue;
        int id;
        if (!ParseStoredInt(piece, id)) return;
        m_List_Id_Active.push_back(id);
    }
    if (Settings::HasKey("SupportInfor")) {
        // Piece 2 is the damage and piece 1 the shots; piece 0 is not read here. "4,6,9" gives
        // m_dameTurret 9 and m_numberBullet 6. The damage is assigned before the shots are parsed,
        // so it stays even when the shots turn out unreadable.
        auto pieces = SplitStored(Settings::GetString("SupportInfor"));
        int damage, shots;
        if (pieces.size() < 3 || !ParseStoredInt(pieces[2], damage)) return;
        m_dameTurret = damage;
        if (!ParseStoredInt(pieces[1], shots)) return;
        m_numberBullet = shots;
    } else {
        m_dameTurret = 1;
    }
}

void ItemData::SetData(const std::string& keySet, int data) {
    if (keySet == "Coin") m_coin = data;
    else if (keySet == "DamePistol") m_damePistol = data;
    else if (keySet == "DameRifle") m_dameRifle = data;
    else if (keySet == "DameShotgun") m_dameShotgun = data;
    else if (keySet == "MaxHealth") m_maxhealth = data;
    Settings::SetInt(keySet, data);
}

void ItemData::Upgrade(const std::string&) {}

REGISTER_COMPONENT(ItemData,
                   Fields(m_coin, m_damePistol, m_dameRifle, m_dameShotgun, m_maxhealth, m_support, m_healthBox,
                          m_dameTurret, m_numberBullet, m_increaseNumberPistol, m_increaseNumberRifle,
                          m_increaseNumberShotgun, m_increaseNumberHealth, m_ID_MainGun, m_ID_SecondGun, m_ID_ThirdGun,
                          m_List_Id_Active),
                   Operations(Init, Upgrade));

}  // namespace bw
