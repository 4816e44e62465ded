/*
 * Sells and equips guns, health boxes, the support turret and level upgrades against the coins in
 * the ItemData profile. A purchase changes the profile and groups its store writes in one
 * Settings::Transaction, so the payment and the goods are committed together. At Start,
 * SetUp_Money must run before SetUpText, because the first hides the price tags of bought guns and
 * the second takes a hidden tag as the sign of ownership. Later the click handlers change the
 * labels, while ShowCounts runs each frame and rewrites just the numbers that differ from those
 * last shown.
 */
#include "game/frontend/shop_canvas.h"

#include "game/progression/item_data.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <algorithm>
#include <climits>

namespace bw {

namespace {
const Color kCyan{0, 1, 1, 1};
const Color kWhite{1, 1, 1, 1};
const Color kTabGrey{0.6666667f, 0.6666667f, 0.6666667f, 1};

// Store key of each row's chosen gun, in the order of the row numbers GunRow returns; Row, Choose
// and SetUpText list their rows in the same order.
const char* const kRowKeys[3] = {"MainGun", "SecondGun", "ThirdGun"};
// The guns of each row, entry by entry (0: no gun).
constexpr int kRowGuns[3][4] = {{1, 3, 2, 9}, {4, 7, 6, 10}, {8, 5, 0, 0}};

// The entry of `id` in its row; an id the row does not list falls where the row's chosen
// label falls for it (entry 3 in the second row, entry 0 in the others).
int EntryIndex(int row, int id) {
    // The index is also the child index in the scene's row, so the table must follow the order of
    // the children: gun 6 sits at index 2 of row 1, the third child.
    for (int i = 0; i < 4; i++)
        if (kRowGuns[row][i] == id) return i;
    return row == 1 ? 3 : 0;
}

// The caption is child 0 of the entry's child 0. A missing link gives null, which SetLabel
// ignores.
Text* EntryLabel(Transform* entry) {
    Transform* button = entry ? entry->GetChild(0) : nullptr;
    Transform* label = button ? button->GetChild(0) : nullptr;
    return label ? label->gameObject().GetComponent<Text>() : nullptr;
}

void SetLabel(Text* label, const std::string& text, const Color& color) {
    if (!label) return;
    label->SetText(text);
    label->color = color;
}

// Depth-first search below root, not testing root itself; a child is tested before its own
// children, and the first match wins.
Transform* FindNamed(Transform* root, std::string_view name) {
    if (!root) return nullptr;
    for (Transform* child : root->children()) {
        if (child->gameObject().name() == name) return child;
        if (Transform* below = FindNamed(child, name)) return below;
    }
    return nullptr;
}

std::string JoinIds(const std::vector<int>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); i++) out += (i ? "," : "") + std::to_string(ids[i]);
    return out;
}
}  // namespace

// One free gun for each row: 1 in row 0, 10 in row 1 and 8 in row 2. They count as owned without
// being in the bought list.
bool IsFreeGun(int id) { return id == 1 || id == 10 || id == 8; }

bool OwnsGun(const ItemData& profile, int id) {
    const auto& bought = profile.m_List_Id_Active;
    return IsFreeGun(id) || std::find(bought.begin(), bought.end(), id) != bought.end();
}

std::string FormatPrice(int coins) {
    // Widened before the sign is turned, because the negative of INT_MIN does not fit in an int.
    std::string digits = std::to_string(coins < 0 ? -(long long)coins : (long long)coins);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A dot goes in where the digits left, this one included, are a multiple of three: 25000
        // gets it before index 2 and becomes 25.000$.
        if (i && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return (coins < 0 ? "-" : "") + out + "$";
}

// Reverses FormatPrice by dropping dots and dollar signs, so 25.000$ is read as 25000. The result
// is that of ParseStoredInt on what remains.
bool ParsePrice(std::string_view text, int& coins) {
    std::string digits;
    for (char c : text)
        if (c != '.' && c != '$') digits += c;
    return ParseStoredInt(digits, coins);
}

// An id outside the first two lists lands in row 2, even one that is no gun at all, which is why
// SetUp_Money checks the table again.
int GunRow(int id) {
    if (id == 1 || id == 2 || id == 3 || id == 9) return 0;
    if (id == 4 || id == 6 || id == 7 || id == 10) return 1;
    return 2;
}

namespace {
// The level upgrades: store key, starting level, the profile's level and its step.
struct LevelKey {
    const char* key;
    int base;
    // Pointers to members let one table serve all the upgrades: profile->*level->step reads
    // whichever step field the entry names.
    int ItemData::*level;
    int ItemData::*step;
};
// The key is both what a button's keySet is matched against and the name passed to SetData.
constexpr LevelKey kLevels[] = {
    {"DamePistol", 20, &ItemData::m_damePistol, &ItemData::m_increaseNumberPistol},
    {"DameRifle", 20, &ItemData::m_dameRifle, &ItemData::m_increaseNumberRifle},
    {"DameShotgun", 30, &ItemData::m_dameShotgun, &ItemData::m_increaseNumberShotgun},
    {"MaxHealth", 100, &ItemData::m_maxhealth, &ItemData::m_increaseNumberHealth},
};

const LevelKey* FindLevel(const std::string& keySet) {
    for (const LevelKey& l : kLevels)
        if (keySet == l.key) return &l;
    return nullptr;
}
}  // namespace

bool IsLevelUpgradeKey(const std::string& keySet) { return FindLevel(keySet) != nullptr; }

int LevelUpgradeCost(const std::string& keySet, int value) {
    const LevelKey* level = FindLevel(keySet);
    if (!level) return 0;
    // Each point above the base adds 200 to a first price of 200, with a surcharge from 50 points
    // and a larger one from 100. For DamePistol, level 20 costs 200 and level 70 costs 50 * 200 +
    // 10000 + 200 = 20200.
    const long long d = (long long)value - level->base;
    const long long surcharge = d < 50 ? 0 : d <= 99 ? 10000 : 20000;
    return int(std::clamp<long long>(d * 200 + surcharge + 200, INT_MIN, INT_MAX));
}

bool BuyLevelUpgrade(const std::string& keySet) {
    ItemData* profile = ItemData::m_itemData.get();
    if (!profile) return false;
    const LevelKey* level = FindLevel(keySet);
    // A scene that gives no step would take the coins and raise nothing.
    if (!level || profile->*level->step <= 0) return false;
    const int value = profile->*level->level;
    const int cost = LevelUpgradeCost(keySet, value);
    // A balance equal to the cost is enough here, unlike for guns, health boxes and the turret,
    // where it must be higher than the price.
    if (profile->m_coin < cost) return false;
    Settings::Transaction purchase;
    profile->SetData("Coin", profile->m_coin - cost);
    profile->SetData(keySet, value + profile->*level->step);
    purchase.Commit();
    return true;
}

// The row indexes an array of three, so it must be 0 to 2, as GunRow gives.
Transform* ShopCanvas::Row(int row) const {
    const ObjectRef* rows[3] = {&m_Transform_MainGun, &m_Transform_SecondGun, &m_Transform_ThirdGun};
    return rows[row]->transform();
}

// Null when the row is missing. An id its row does not list gives the row's fallback entry, not
// null, so a result is no proof that the gun is sold here.
Transform* ShopCanvas::Entry(int id) const {
    const int row = GunRow(id);
    Transform* r = Row(row);
    return r ? r->GetChild(EntryIndex(row, id)) : nullptr;
}

void ShopCanvas::Start() {
    SetUp_Money();
    SetUpText();
    const ItemData* profile = ItemData::m_itemData.get();
    if (profile && profile->m_support) {
        // Owned: the label turns cyan and names the next upgrade's price; the button stays
        // usable so the turret can still be upgraded in later sessions.
        std::vector<std::string> info = SplitStored(Settings::GetString("SupportInfor", ""));
        // A stored 25000,5,2 puts 25000 under the word Upgrade; fewer than three fields or an
        // empty price fall back to Owned.
        ShowSupportLabel(info.size() >= 3 && !info[0].empty() ? "Upgrade\n" + info[0] : "Owned");
        if (Button* b = m_Button_BuySupport.get())
            if (Text* label = b->gameObject().GetComponentInChildren<Text>(true)) label->color = kCyan;
    }
    ShowCounts();
}

void ShopCanvas::Update() { ShowCounts(); }

void ShopCanvas::ShowCounts() {
    const ItemData* profile = ItemData::m_itemData.get();
    if (!profile) return;
    // The remembered number moves only while the text exists, so a text assigned later still gets
    // its first drawing.
    if (Text* t = m_Text_Coin.get(); t && shownCoins_ != profile->m_coin) {
        shownCoins_ = profile->m_coin;
        t->SetText(FormatPrice(profile->m_coin));
    }
    if (Text* t = m_Text_HealthBox.get(); t && shownBoxes_ != profile->m_healthBox) {
        shownBoxes_ = profile->m_healthBox;
        t->SetText("Owned: " + std::to_string(profile->m_healthBox));
    }
    // New slots hold INT_MIN, which differs from any ordinary level, so a row is drawn on its
    // first pass.
    shownLevels_.resize(m_List_Level.size(), INT_MIN);
    for (size_t i = 0; i < m_List_Level.size(); i++) {
        const ShopLevel& row = m_List_Level[i];
        const LevelKey* key = FindLevel(row.keySet);
        // A row with an unknown keySet is drawn as level 0 at a price of 0$.
        const int level = key ? profile->*key->level : 0;
        if (level == shownLevels_[i]) continue;
        shownLevels_[i] = level;
        if (Text* t = row.m_textLevel.get()) t->SetText("Now " + std::to_string(level));
        if (Text* t = row.m_textCost.get()) t->SetText("Upgrade\n" + FormatPrice(LevelUpgradeCost(row.keySet, level)));
    }
}

void ShopCanvas::SetUp_Money() {
    const ItemData* profile = ItemData::m_itemData.get();
    if (!profile) return;
    for (int id : profile->m_List_Id_Active) {
        if (IsFreeGun(id)) continue;
        const int row = GunRow(id);
        const int index = EntryIndex(row, id);
        if (kRowGuns[row][index] != id) continue;  // not a gun of the shop's rows
        Transform* entry = Entry(id);
        if (Transform* tag = entry ? entry->GetChild(3) : nullptr) tag->gameObject().SetActive(false);
    }
}

void ShopCanvas::SetUpText() {
    const ItemData* profile = ItemData::m_itemData.get();
    if (!profile) return;
    const int chosen[3] = {profile->m_ID_MainGun, profile->m_ID_SecondGun, profile->m_ID_ThirdGun};
    for (int row = 0; row < 3; row++) {
        Transform* r = Row(row);
        if (!r) continue;
        for (Transform* entry : r->children()) {
            Transform* tag = entry->GetChild(3);
            if (tag && !tag->gameObject().activeSelf()) SetLabel(EntryLabel(entry), "Equip", kWhite);
        }
        // Comes after the loop, which may just have labelled this same entry Equip.
        SetLabel(EntryLabel(r->GetChild(EntryIndex(row, chosen[row]))), "Selected", kCyan);
    }
}

// Reads ownership from the caption: a label containing Buy is left alone, and the others, the
// selected one included, go back to Equip. The wording in the scene therefore matters.
void ShopCanvas::SetUp(Transform* row) {
    if (!row) return;
    for (Transform* entry : row->children()) {
        Text* label = EntryLabel(entry);
        if (label && label->text.find("Buy") == std::string::npos) SetLabel(label, "Equip", kWhite);
    }
}

// Opens no transaction itself; both callers hold one around it. It resets the row's labels, so the
// caller must set Selected afterwards.
void ShopCanvas::Choose(int row, int id, ItemData& profile) {
    int* fields[3] = {&profile.m_ID_MainGun, &profile.m_ID_SecondGun, &profile.m_ID_ThirdGun};
    *fields[row] = id;
    Settings::SetInt(kRowKeys[row], id);
    SetUp(Row(row));
}

void ShopCanvas::Click_Button_Sellect_Gun(int id) {
    ItemData* profile = ItemData::m_itemData.get();
    if (!profile) return;
    const int row = GunRow(id);
    Transform* entry = Entry(id);

    if (OwnsGun(*profile, id)) {
        Settings::Transaction choice;
        Choose(row, id, *profile);
        choice.Commit();
        SetLabel(EntryLabel(entry), "Selected", kCyan);
        return;
    }

    // A null entry ends in the return below as well, since FindNamed gives null for it; past that
    // check entry can be used without a test.
    Transform* priceText = FindNamed(entry, "Money_Text");
    Text* price = priceText ? priceText->gameObject().GetComponent<Text>() : nullptr;
    int cost = 0;
    // The price charged is the one written in the entry's Money_Text. If it cannot be read,
    // nothing is bought.
    if (!price || !ParsePrice(price->text, cost)) return;
    if (cost >= profile->m_coin) return;  // the balance must exceed the price

    Settings::Transaction purchase;
    Choose(row, id, *profile);
    for (Button* b : entry->gameObject().GetComponentsInChildren<Button>(true)) b->interactable = true;
    profile->SetData("Coin", profile->m_coin - cost);
    SetLabel(EntryLabel(entry), "Selected", kCyan);
    price->SetText("");
    price->SetEnabled(false);
    // Leaves the mark by which SetUpText later knows the gun as owned.
    if (Transform* tag = entry->GetChild(3)) tag->gameObject().SetActive(false);
    // The list grows first because IdActive is written from the whole of it: buying 7 after 3
    // stores 3,7.
    profile->m_List_Id_Active.push_back(id);
    Settings::SetString("IdActive", JoinIds(profile->m_List_Id_Active));
    purchase.Commit();
}

// Greys all the tab labels and then whitens the given one, so the last tab pressed stands out;
// with null they all stay grey.
void ShopCanvas::Click_Button_Gun(Text* m_textButton) {
    if (Transform* tabs = m_Transform_Content_Button.transform())
        for (Transform* tab : tabs->children())
            if (Transform* label = tab->GetChild(0))
                if (Text* t = label->gameObject().GetComponent<Text>()) t->color = kTabGrey;
    if (m_textButton) m_textButton->color = kWhite;
}

void ShopCanvas::Click_Button_Upgrade() {}

void ShopCanvas::Func_Click_Button_HealthBox(int moneyCost) {
    ItemData* profile = ItemData::m_itemData.get();
    // At a price of 500, a balance of 500 is refused and 501 passes.
    if (!profile || moneyCost >= profile->m_coin) return;
    Settings::Transaction purchase;
    profile->m_healthBox++;
    Settings::SetInt("HealthBox", profile->m_healthBox);
    profile->SetData("Coin", profile->m_coin - moneyCost);
    purchase.Commit();
    ShowEffect("+1", EventSystem::currentSelectedGameObject());
}

// The first purchase costs moneyCost. Once the turret is owned the argument is ignored, and the
// price, shots and damage come from SupportInfor, stored in that order with commas between.
void ShopCanvas::Func_Click_Button_Support(int moneyCost) {
    ItemData* profile = ItemData::m_itemData.get();
    if (!profile) return;
    GameObject* button = m_Button_BuySupport ? &m_Button_BuySupport->gameObject() : nullptr;
    if (!profile->m_support) {
        if (moneyCost >= profile->m_coin) return;
        Settings::Transaction purchase;
        profile->m_support = true;
        Settings::SetInt("Support", 1);
        profile->SetData("Coin", profile->m_coin - moneyCost);
        Settings::SetString("SupportInfor", "25000,5,2");
        purchase.Commit();
        // The turret fights with what was stored, from this session on.
        profile->m_numberBullet = 5;
        profile->m_dameTurret = 2;
        ShowSupportLabel("Upgrade\n25000");
        ShowEffect("Bought!", button);
        return;
    }
    std::vector<std::string> info = SplitStored(Settings::GetString("SupportInfor", ""));
    int price = 0, shots = 0, damage = 0;
    // All three numbers must parse before any coins are taken; otherwise the press does nothing.
    if (info.size() < 3 || !ParseStoredInt(info[0], price) || !ParseStoredInt(info[1], shots) ||
        !ParseStoredInt(info[2], damage))
        return;
    if (price >= profile->m_coin) return;
    // The price doubles while shots and damage rise by one: from 25000,5,2 a press takes 25000
    // coins and stores 50000,6,3. Doubling in long long and capping at INT_MAX keeps it from
    // overflowing.
    const int next = int(std::min<long long>(2LL * price, INT_MAX));
    Settings::Transaction purchase;
    profile->SetData("Coin", profile->m_coin - price);
    Settings::SetString("SupportInfor",
                        std::to_string(next) + "," + std::to_string(shots + 1) + "," + std::to_string(damage + 1));
    purchase.Commit();
    profile->m_numberBullet = shots + 1;
    profile->m_dameTurret = damage + 1;
    ShowSupportLabel("Upgrade\n" + std::to_string(next));
    ShowEffect("Upgraded!", button);
}

void ShopCanvas::Click_Button_LevelUpgrade(const std::string& keySet) {
    // The row's texts are not touched here; ShowCounts redraws level and cost once it sees that
    // the profile's level has changed.
    if (BuyLevelUpgrade(keySet)) ShowEffect("Upgraded!", EventSystem::currentSelectedGameObject());
}

void ShopCanvas::ShowSupportLabel(const std::string& text) {
    if (Button* b = m_Button_BuySupport.get())
        if (Text* label = b->gameObject().GetComponentInChildren<Text>(true)) label->SetText(text);
}

void ShopCanvas::ShowEffect(const std::string& text, GameObject* at) {
    GameObject* effect = m_Text_Effect.get();
    if (!effect) return;
    effect->SetActive(false);  // shown again from the start
    effect->SetActive(true);
    if (Text* t = effect->GetComponent<Text>()) {
        t->SetEnabled(true);
        t->SetText(text);
    }
    // Without an object to place it at, such as an unset support button, the effect stays where it
    // was last.
    if (at) effect->transform().SetPosition(at->transform().position());
}

REGISTER_RECORD(ShopLevel, Fields(keySet, m_textLevel, m_textCost));

REGISTER_COMPONENT(ShopCanvas,
                   Fields(m_Transform_Content_Button, m_Transform_MainGun, m_Transform_SecondGun, m_Transform_ThirdGun,
                          m_Button_BuySupport, m_Text_Effect, m_Text_Coin, m_Text_HealthBox, m_List_Level),
                   Operations(Click_Button_Sellect_Gun, Click_Button_Gun, Click_Button_Upgrade,
                              Func_Click_Button_HealthBox, Func_Click_Button_Support, Click_Button_LevelUpgrade,
                              SetUp_Money, SetUpText));

}  // namespace bw
