// Purchases are never half-saved. A shopper process buys everything the shop sells, in turn,
// and is killed with SIGKILL at random moments and then at each of its file writes, syncs and
// truncations in turn; a write failure is injected into each kind of purchase. After every
// one the stored profile must account for every coin: what was spent is exactly what the
// stored items, upgrades and levels cost, and each item's keys agree with each other.
#include "engine/store/fault_vfs.h"
#include "engine/store/store_test_support.h"
#include "game/frontend/shop_canvas.h"
#include "game/frontend/upgrade_button.h"
#include "game/progression/item_data.h"
#include "platform/loop.h"
#include "platform/settings.h"

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace bw::test {
namespace {

// Close under the largest 32-bit int, 2147483647, so a long run of purchases can be paid while the
// balance still fits the int that SetInt takes.
constexpr int kStartCoins = 2000000000;
constexpr int kHealthBoxCost = 100;
constexpr int kSupportCost = 20000;
// Build gives this step to the profile and Audit walks the stored level by it, so both must use
// the same number.
constexpr int kLevelStep = 5;
constexpr int kMagazine = 30, kMagazineStep = 5;
// Prices by gun id, as Audit charges them. The shop is given the id alone and reads the price from
// its own screen, so these must agree with the price tags there.
const std::map<int, int> kGunPrices = {{3, 1500}, {2, 4000}, {9, 8000}, {4, 1200}, {7, 3000}, {6, 6000}, {5, 900}};

// kKinds stays last, because the tests loop up to it and the shopper wraps around by it.
// kKindNames is indexed by the same values, so the two lists change together.
enum Kind { HealthBox, Gun, Damage, Magazine, Support, Level, kKinds };
const char* const kKindNames[] = {"health box", "gun", "damage step", "magazine step", "support", "level"};

using Lookup = std::function<std::optional<std::string>(const std::string& key)>;

// A missing key counts as the fallback, while text that does not begin with a number makes
// std::stoi throw instead of passing as zero.
int AsInt(const std::optional<std::string>& v, int fallback) { return v ? std::stoi(*v) : fallback; }

// Coins spent on the steps of one upgrade track whose stored price base is `base`.
long long TrackSpent(int base, int& steps) {
    // The base starts at 400 and grows by 400 with each paid step. A stored 1200 means two steps,
    // bought at bases 400 and 800 for 400 + 1000 = 1400 coins. A finished track stores -1, which
    // this cannot count, so Build sets the maximums far out of reach.
    steps = (base - 400) / 400;
    long long spent = 0;
    for (int k = 0; k < steps; k++) spent += UpgradePrice(400 + 400 * k);
    return spent;
}

// Empty when the stored profile accounts for every coin, else what does not add up.
std::string Audit(const Lookup& get) {
    // The total is rebuilt from the items alone and compared with the balance at the very end.
    // Keys that contradict each other return earlier, with the first disagreement found.
    long long spent = 0;
    spent += (long long)kHealthBoxCost * AsInt(get("HealthBox"), 0);

    std::string ids = get("IdActive").value_or("");
    for (const std::string& piece : SplitStored(ids)) {
        // An empty piece names no gun, and std::stoi would throw on it.
        if (piece.empty()) continue;
        // An id listed twice is charged twice, so a duplicate paid for once shows up as a coin
        // mismatch.
        auto price = kGunPrices.find(std::stoi(piece));
        if (price == kGunPrices.end()) return "IdActive holds " + piece;
        spent += price->second;
    }

    // TrackSpent fills these in from the price bases. They then predict the gun state, which is
    // stored under a key of its own.
    int damageSteps = 0, magazineSteps = 0;
    spent += TrackSpent(AsInt(get("kill_gunDame"), 400), damageSteps);
    spent += TrackSpent(AsInt(get("kill_gunArmor"), 400), magazineSteps);
    // A gun without upgrades may have no state yet, so its starting values stand in. If a price
    // base has moved on without the state, the comparison fails. Three damage steps and two
    // magazine steps must read "0.5,4,40".
    const std::string state = get("kill_gun").value_or("0.5,1," + std::to_string(kMagazine));
    const std::string expected = "0.5," + std::to_string(1 + damageSteps) + "," +
                                 std::to_string(kMagazine + kMagazineStep * magazineSteps);
    if (state != expected) return "gun state " + state + " but the prices paid say " + expected;

    if (auto info = get("SupportInfor")) {
        std::vector<std::string> p = SplitStored(*info);
        if (p.size() != 3) return "SupportInfor " + *info;
        const int price = std::stoi(p[0]);
        // The first field is the price of the next upgrade and doubles each time, so its ratio to
        // 25000 gives the count: 200000 is 8 times as much, hence 3 upgrades. Shifting back below
        // rejects a price that is no exact doubling, and the other fields must then be 8 and 5.
        const int upgrades = int(std::lround(std::log2(price / 25000.0)));
        if (25000 << upgrades != price || std::stoi(p[1]) != 5 + upgrades || std::stoi(p[2]) != 2 + upgrades)
            return "SupportInfor " + *info + " is not a turret bought and upgraded";
        if (AsInt(get("Support"), 0) != 1) return "SupportInfor without Support";
        // The upgrades paid so far form a doubling series. For three of them, 25000 + 50000 +
        // 100000 = 25000 x 7 = 175000, on top of the turret's own price.
        spent += kSupportCost + 25000LL * ((1LL << upgrades) - 1);
    } else if (AsInt(get("Support"), 0) != 0) {
        return "Support without SupportInfor";
    }

    // Each step is priced at the level it starts from, so a stored 30 costs the steps from 20 and
    // from 25.
    const int rifle = AsInt(get("DameRifle"), 20);
    for (int level = 20; level < rifle; level += kLevelStep) spent += LevelUpgradeCost("DameRifle", level);

    const long long coins = AsInt(get("Coin"), 0);
    if (coins != kStartCoins - spent)
        return "coins " + std::to_string(coins) + " but the items cost " + std::to_string(spent) + " of " +
               std::to_string(kStartCoins);
    return "";
}

// Reads the profile through the store itself.
std::string AuditStore(const std::string& path) {
    if (!Settings::Open(path)) return "the store could not be opened";
    std::string fault = Audit([](const std::string& key) -> std::optional<std::string> {
        if (!Settings::HasKey(key)) return std::nullopt;
        // The key is known to exist, so getting the marker back means it holds no text and has to
        // be read as an integer.
        std::string text = Settings::GetString(key, "\x01");
        return text != "\x01" ? text : std::to_string(Settings::GetInt(key));
    });
    // The tests fork after an audit, and a SQLite connection must not be carried across a fork, so
    // the parent keeps none open.
    Settings::Close();
    return fault;
}

// Reads what the file holds, behind the store's back.
std::string AuditFile(const std::string& path) {
    return Audit([&](const std::string& key) -> std::optional<std::string> {
        auto rows = Query(path, "SELECT value FROM settings WHERE key = '" + key + "'");
        if (rows.empty()) return std::nullopt;
        return rows[0];
    });
}

// The shop as the shopper uses it: the real screen, the profile and one gun's upgrade panel
// with room for thousands of steps.
struct Shopper {
    Engine engine;
    ShopCanvas* shop = nullptr;
    ItemData* profile = nullptr;
    UpgradeButton* panel = nullptr;
    int next = 0;

    // The caller must have opened Settings, since the first frame loads the coins from it. False
    // means the template did not load, the screen has no ShopCanvas, or the profile came up
    // without coins.
    bool Build() {
        auto* p = GameObject::Create("ItemData")->AddComponent<ItemData>();
        p->m_increaseNumberRifle = kLevelStep;
        TemplateRef shopTemplate = TemplateRef::Load("templates/shop.json");
        if (!shopTemplate) return false;
        GameObject* screen = shopTemplate.Instantiate();
        screen->SetName("Shop");
        shop = screen->GetComponent<ShopCanvas>();
        GameObject* gun = GameObject::Create("KillGun");
        // Kept inactive until the fields are filled in, because activation looks up the stored
        // price bases by the gun's name.
        gun->SetActive(false);
        panel = gun->AddComponent<UpgradeButton>();
        panel->m_NameGun = "kill_gun";
        panel->keyId = 1;
        // With no range there is no fire rate step to buy, so the first field of the stored state
        // stays at the 0.5 that Audit expects.
        panel->m_fireRate = panel->m_min_fireRate = panel->m_max_fireRate = 0.5f;
        panel->m_dame = panel->m_min_dame = 1;
        panel->m_max_dame = 1e6f;
        panel->m_dameAdd = 1;
        panel->m_armor = kMagazine;
        panel->m_min_armor = float(kMagazine);
        panel->m_max_armor = 1e6f;
        panel->m_armorAdd = kMagazineStep;
        gun->SetActive(true);  // reads the stored price bases
        engine.Frame(1.0f / 60);  // the profile loads the store
        // Takes up the gun state left by earlier rounds, so the next step builds on it instead of
        // starting again from 1 and 30.
        panel->Init();
        profile = p;
        return shop && profile->m_coin > 0;
    }

    // Makes one attempt and reports nothing back: a purchase can be refused, and once all the
    // listed guns are owned the gun case does nothing. Callers judge the result by the coins or
    // the audit.
    void Buy(Kind kind) {
        switch (kind) {
        case HealthBox: shop->Func_Click_Button_HealthBox(kHealthBoxCost); break;
        case Gun:
            for (const auto& [id, price] : kGunPrices) {
                auto& owned = profile->m_List_Id_Active;
                if (std::find(owned.begin(), owned.end(), id) == owned.end()) {
                    shop->Click_Button_Sellect_Gun(id);
                    // Leaves the loop, not the switch. Without it one call would go on to buy all
                    // the remaining guns.
                    break;
                }
            }
            break;
        case Damage: panel->Func_Update_Dame(); break;
        case Magazine: panel->Func_Update_Armor(); break;
        case Support: shop->Func_Click_Button_Support(kSupportCost); break;
        case Level: BuyLevelUpgrade("DameRifle"); break;
        default: break;
        }
    }
};

class ShopKill : public StoreFolder {
protected:
    void SetUp() override {
        StoreFolder::SetUp();
        // The fault layer goes in before the first Open, so the store's file calls pass through
        // it.
        faults = &InstallFaultVfs();
        faults->Reset();
        ASSERT_TRUE(Settings::Open(path));
        // The new profile holds this key alone. Everything else is at its default, and the audit
        // starts from nothing spent.
        Settings::SetInt("Coin", kStartCoins);
        Settings::Close();
    }
    void TearDown() override {
        // Lifted before the folder is taken down, so a fault still set by a failed test cannot hit
        // the cleanup.
        faults->Reset();
        StoreFolder::TearDown();
    }
    FaultPlan* faults = nullptr;
};

TEST_F(ShopKill, AShopperKilledAtRandomMomentsNeverLeavesAPurchaseHalfSaved) {
    const int kills = 30;
    // A fixed seed repeats the same delays on each run, though where a kill lands still depends on
    // scheduling. The profile is carried from round to round, so later audits also cover the
    // earlier kills.
    std::mt19937 random(18);
    std::uniform_int_distribution<int> delayMicros(0, 20000);
    int bought = 0;
    for (int round = 0; round < kills; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // With the read end held by the parent alone, a shopper whose parent has gone is
            // stopped by its next write to the pipe.
            close(fds[0]);
            Settings::Open(path);
            Shopper s;
            if (!s.Build()) _exit(3);
            for (int n = 0;; n = (n + 1) % kKinds) {
                s.Buy(Kind(n));
                char done = 1;
                if (write(fds[1], &done, 1) != 1) _exit(3);
            }
        }
        // The parent's copy of the write end must go, or the read loop below would wait forever
        // for an end of file.
        close(fds[1]);
        pollfd first{fds[0], POLLIN, 0};
        // The first byte proves that the shop was built and one purchase finished, so the delay
        // counts from there. A shopper that exits early wakes the poll too, by hanging up, and is
        // caught by its exit status below.
        ASSERT_EQ(poll(&first, 1, 30000), 1) << "the shopper never bought anything";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the process is really gone, and its file locks with it, before the parent
        // opens the profile.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the shopper stopped by itself (exit " << WEXITSTATUS(status) << ")";
        // Bytes written before the kill stay readable in the pipe, one for each finished purchase.
        char buf[4096];
        ssize_t got;
        while ((got = read(fds[0], buf, sizeof buf)) > 0) bought += int(got);
        close(fds[0]);
        SCOPED_TRACE("kill " + std::to_string(round));
        ASSERT_TRUE(IntegrityOk(path));
        ASSERT_EQ(AuditStore(path), "");
    }
    // Each round waited for at least one purchase, so more than 30 means that some shoppers went
    // on buying before they were killed.
    EXPECT_GT(bought, kills) << "the kills landed among purchases";
}

TEST_F(ShopKill, AKillAtEachFileCallOfEachPurchaseLeavesItWhollyMadeOrNot) {
    for (int kind = 0; kind < kKinds; ++kind) {
        int outcomes[2] = {0, 0};  // before, after
        // The kill moves one file call later each time, until the child outlives it. The profile
        // is not restored in between, so each attempt starts from what the last one left.
        for (int call = 1;; ++call) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ", killed at file call " + std::to_string(call));
            ASSERT_TRUE(Settings::Open(path));
            const int coinsBefore = Settings::GetInt("Coin");
            Settings::Close();
            const int code = RunInChild([&] {
                Settings::Open(path);
                Shopper s;
                if (!s.Build()) return 3;
                // Counting starts after the shop is built, so call 1 belongs to the purchase and
                // not to opening or loading the profile.
                faults->calls = 0;
                faults->killAtCall = call;
                s.Buy(Kind(kind));
                Settings::Close();  // the journal folded back: more calls to die in
                return 0;
            });
            faults->Reset();
            ASSERT_TRUE(code == 0 || code == -SIGKILL) << "exit " << code;
            ASSERT_TRUE(IntegrityOk(path));
            ASSERT_EQ(AuditStore(path), "");
            ASSERT_TRUE(Settings::Open(path));
            // The comparison picks the slot: 0 when the coins are unchanged, 1 when they moved.
            // The audit has already passed, so moved coins stand for a whole purchase.
            ++outcomes[Settings::GetInt("Coin") != coinsBefore];
            Settings::Close();
            // A clean exit means the purchase and the close needed fewer calls than this, so there
            // is no later call to die in.
            if (code == 0) break;
            ASSERT_LT(call, 200);
        }
        EXPECT_GT(outcomes[0], 0) << kKindNames[kind] << ": some kill came before the purchase reached the file";
        EXPECT_GT(outcomes[1], 0) << kKindNames[kind] << ": the purchase reached the file";
    }
}

TEST_F(ShopKill, AFailedWriteLeavesTheFileBeforeThePurchaseAndTheRetryCompletesIt) {
    ASSERT_TRUE(Settings::Open(path));
    Shopper s;
    ASSERT_TRUE(s.Build());
    for (int kind = 0; kind < kKinds; ++kind) {
        SCOPED_TRACE(kKindNames[kind]);
        const int coinsBefore = s.profile->m_coin;
        // Read from the file and not through Settings, whose values run ahead of the file once a
        // write has failed.
        const std::string fileBefore = Query(path, "SELECT value FROM settings WHERE key = 'Coin'")[0];
        faults->writeError = SQLITE_IOERR;
        s.Buy(Kind(kind));
        // Lifted before the file is read and the retry made, so that only the purchase meets the
        // fault.
        faults->Reset();
        EXPECT_TRUE(Settings::lastWriteFailed());
        EXPECT_LT(s.profile->m_coin, coinsBefore) << "the game goes on with the purchase made";
        EXPECT_EQ(Query(path, "SELECT value FROM settings WHERE key = 'Coin'")[0], fileBefore);
        EXPECT_EQ(AuditFile(path), "") << "the file holds the profile from before, whole";
        Settings::Save();  // the retry
        EXPECT_FALSE(Settings::lastWriteFailed());
        EXPECT_EQ(Query(path, "SELECT value FROM settings WHERE key = 'Coin'")[0], std::to_string(s.profile->m_coin));
        EXPECT_EQ(AuditFile(path), "");
    }
}

}  // namespace
}  // namespace bw::test
