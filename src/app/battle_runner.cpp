#include "app/battle_runner.h"

#include "app/autopilot.h"
#include "app/systems.h"
#include "game/combat/character_movement.h"
#include "game/combat/health_bar.h"
#include "game/frontend/ads_controller.h"
#include "game/progression/endless_scene.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/combat/bullet_control.h"
#include "game/vehicle_kit/combat/cannon_fire.h"
#include "platform/ads.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <map>
#include <sstream>

namespace bw::app {

using json = nlohmann::json;

namespace {

/// How far the wave's tanks drove (metres over the ground, summed over the tanks) and how
/// close to the player any came, sampled twice a second.
struct TankTravel {
    std::map<uint32_t, Vector3> last;  // by the body's handle index
    double metres = 0;
    float closest = Mathf::Infinity;
    void Sample(const Vector3& player) {
        for (auto* body : GameObject::FindObjectsOfType<Ferrowin::AVK::MainBody_Setting_CS>()) {
            const Vector3 p = body->transform().position();
            auto [it, fresh] = last.try_emplace(body->gameObject().handle().index, p);
            if (!fresh) metres += Vector2::Distance({p.x, p.z}, {it->second.x, it->second.z});
            it->second = p;
            closest = std::min(closest, Vector3::Distance(p, player));
        }
    }
};

/// FNV-1a over quantised state: positions to the centimetre, counters, coins.
struct StateHash {
    uint64_t h = 1469598103934665603ull;
    void Add(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= uint64_t(v >> (i * 8)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void Add(const Vector3& p) {
        Add(int64_t(std::lround(p.x * 100)));
        Add(int64_t(std::lround(p.y * 100)));
        Add(int64_t(std::lround(p.z * 100)));
    }
    std::string hex() const {
        std::ostringstream s;
        s << std::hex << std::setw(16) << std::setfill('0') << h;
        return s.str();
    }
};

void HashState(StateHash& hash) {
    if (EnemySpawn* s = EnemySpawn::m_Instance.get()) {
        hash.Add(s->m_nowWay);
        hash.Add(s->m_int_number_AI);
        hash.Add(s->numberInOneWave);
        hash.Add(s->numberHelicopter);
    }
    if (ItemData* d = ItemData::m_itemData.get()) hash.Add(d->m_coin);
    for (HealthComponent* h : GameObject::FindObjectsOfType<HealthComponent>()) {
        hash.Add(h->transform().position());
        hash.Add(int64_t(std::lround(h->currentHealth * 100)));
    }
    if (CharacterMovement* p = CharacterMovement::m_characterMovement.get()) {
        hash.Add(p->transform().rotation().eulerAngles());
        if (auto* health = p->m_playerDamageHandler.get()) hash.Add(int64_t(std::lround(health->currentHealth * 100)));
    }
}

std::string PanelText(const char* name) {
    EndlessScene* hud = EndlessScene::m_Instance.get();
    GameObject* panel = hud ? hud->m_ContinuePanel.get() : nullptr;
    if (!panel) return {};
    for (Text* t : panel->GetComponentsInChildren<Text>(true))
        if (t->gameObject().name() == name) return t->text;
    return {};
}

fps::PlayerDamageHandler* PlayerHealth() {
    CharacterMovement* p = CharacterMovement::m_characterMovement.get();
    return p ? p->m_playerDamageHandler.get() : nullptr;
}

float PlayerHealthNow() {
    fps::PlayerDamageHandler* h = PlayerHealth();
    return h ? h->currentHealth : 0;
}

int Coins() { return ItemData::m_itemData ? ItemData::m_itemData->m_coin : Settings::GetInt("Coin"); }

/// Starts measuring this run's peak memory afresh (Linux: the resident high-water mark).
void ResetPeakRss() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

/// Peak resident memory since ResetPeakRss, else of the whole process.
double PeakRssMb() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        std::fclose(f);
        if (kb >= 0) return double(kb) / 1024.0;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double Tenths(double seconds) { return std::round(seconds * 10) / 10.0; }

/// Writes `text` to `path` and checks every step, so a full disk is not taken for success.
bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    if (!ok) error = std::strerror(errno);
    if (std::fclose(f) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

/// The few lines a player reads after the front door's headless battle.
std::string SummaryText(const json& report) {
    std::ostringstream out;
    const json& sum = report["summary"];
    out << report["scene"].get<std::string>() << " from level " << report["level"].get<int>() << ", seed "
        << report["seed"].get<unsigned long long>() << ":\n";
    for (const json& w : report["waves"])
        out << "  wave " << w["wave"].get<int>() << ": " << w["kills"].get<int>() << " of " << w["enemies"].get<int>()
            << " enemies down, " << (w["cleared"].get<bool>() ? "cleared, pay " + std::to_string(w["pay"].get<int>()) : std::string("not cleared"))
            << ", " << w["game_seconds"].get<double>() << " s\n";
    out << "  " << sum["waves_cleared"].get<int>() << " waves cleared, " << sum["coins"].get<int>() << " coins; the battle ended ("
        << sum["ended_by"].get<std::string>() << ") after " << sum["game_seconds"].get<double>() << " s of game time\n";
    return out.str();
}

/// The veteran's gun: the Battle Rifle (shop id 2, settings name rifle_3) at the end of each
/// upgrade track (fire interval 0.16 s down to 60 %, damage 10, magazine 20 doubled).
void GiveVeteranLoadout() {
    constexpr int kBattleRifle = 2;
    std::string owned = Settings::GetString("IdActive", "");
    bool has = false;
    for (const std::string& piece : SplitStored(owned)) has = has || piece == std::to_string(kBattleRifle);
    if (!has) Settings::SetString("IdActive", owned.empty() ? std::to_string(kBattleRifle) : owned + "," + std::to_string(kBattleRifle));
    Settings::SetInt("MainGun", kBattleRifle);
    Settings::SetString("rifle_3", "0.096,10,40");
}

/// Health the invulnerable player starts every frame with: more than any one frame can take.
constexpr float kInvulnerableHealth = 1e6f;
/// Frames the player may lie dead before the battle counts as lost (a revive comes sooner).
constexpr int kDeadFramesToLose = 300;

}  // namespace

int RunBattle(const BattleOptions& o) {
    ResetPeakRss();
    if (o.veteran) GiveVeteranLoadout();
    LogCapture log;
    Engine engine;
    InstallHeadless(engine);
    SeedGlobalRandom(o.seed);
    if (o.ads) GameObject::Create("AdsController")->AddComponent<AdsController>();  // lives on into the battle
    std::string error;
    if (!SceneManager::LoadScene(o.scene, &error)) {
        std::fprintf(stderr, "bulwark: %s\n", error.c_str());
        return 1;
    }
    if (!EnemySpawn::m_Instance) {
        std::fprintf(stderr, "bulwark: scene %s has no wave spawner, so there is no battle to play in it\n", o.scene.c_str());
        return 1;
    }
    if (GameManager* gm = GameManager::Instance.get()) {
        gm->nowSelect = o.level;
        if (gm->m_typeSceneActive.empty()) gm->m_typeSceneActive = o.scene;
    }

    const float dt = 1.0f / 60.0f;
    Autopilot pilot;
    if (o.newcomer) pilot.handicap = Autopilot::Newcomer();
    StateHash hash;
    json waves = json::array();
    json current;
    bool inWave = false;
    int cleared = 0, revives = 0, deadFrames = 0, bodiesPeak = 0;
    int lastWave = -1, lastWaveSerial = 0;
    float waveStart = 0, lastHealth = PlayerHealthNow(), healthLost = 0;
    // Tank fire of the wave: shots and the player's health its shells took.
    float shellDamageAtStart = 0;
    int shotsAtStart = 0;
    int revivesAtStart = 0;
    int coinsBefore = Coins();
    int64_t frame = 0;
    const char* endReason = "time";
    TankTravel travel;
    // Completes the entry of the wave being fought.
    auto closeWave = [&](int kills, bool cleared) {
        int coins = Coins();
        if (EnemySpawn* s = EnemySpawn::m_Instance.get()) current["soldiers"] = s->soldiersBroughtIn();
        current["kills"] = kills;
        current["pay"] = coins - coinsBefore;
        current["coins_after"] = coins;
        current["cleared"] = cleared;
        current["game_seconds"] = Tenths(Time::time() - waveStart);
        current["health_lost"] = std::lround(healthLost);
        current["health_lost_shells"] = std::lround(Ferrowin::AVK::Player_Damage_From_Shells() - shellDamageAtStart);
        current["tank_shots"] = Ferrowin::AVK::Cannon_Shots_Fired() - shotsAtStart;
        current["revives"] = revives - revivesAtStart;
        current["tank_metres"] = std::lround(travel.metres);
        if (std::isfinite(travel.closest)) current["tank_closest_m"] = std::lround(travel.closest);
        current["bodies_peak"] = bodiesPeak;
        waves.push_back(current);
        // One line a wave, for whoever watches a long run.
        Log::Info("Wave " + std::to_string(current["wave"].get<int>()) + (cleared ? " cleared" : " not cleared") + ": " +
                  std::to_string(kills) + " of " + std::to_string(current["enemies"].get<int>()) + " enemies down, pay " +
                  std::to_string(current["pay"].get<int>()) + ", " + std::to_string(int(Time::time() - waveStart)) + " s");
    };

    while (Time::time() < o.maxSeconds) {
        if (o.invulnerable)
            if (fps::PlayerDamageHandler* h = PlayerHealth()) h->maxHealth = h->currentHealth = lastHealth = kInvulnerableHealth;
        if (o.autopilot) pilot.Step();
        engine.Frame(dt);
        frame++;
        if (o.afterFrame) o.afterFrame();
        if (frame % 60 == 0) {
            HashState(hash);
            // Live physical bodies, once a second: wrecks and spent enemies must not pile up.
            bodiesPeak = std::max(bodiesPeak, int(GameObject::FindObjectsOfType<Rigidbody>().size()));
        }
        if (frame % 30 == 0 && inWave)
            if (CharacterMovement* player = CharacterMovement::m_characterMovement.get())
                travel.Sample(player->transform().position());
        // Health lost counts what the living player lost, down to 0; a revive is one the
        // revive offer gave (the ad watched to the end brought the dead player back).
        float health = PlayerHealthNow();
        if (lastHealth > 0 && health < lastHealth) healthLost += lastHealth - std::max(health, 0.0f);
        if (CharacterMovement* p = CharacterMovement::m_characterMovement.get()) revives = p->revives();
        // An ad on screen (the game-over interstitial, the revive being watched) is not lying dead.
        deadFrames = health <= 0 && AdsOverlay().showing == AdOverlayKind::None ? deadFrames + 1 : 0;
        lastHealth = health;

        EnemySpawn* s = EnemySpawn::m_Instance.get();
        if (!s) continue;
        if (!inWave && s->wavesStarted() != lastWaveSerial) {
            // A wave was brought in.
            lastWaveSerial = s->wavesStarted();
            lastWave = s->waveNumber();
            current = {{"wave", lastWave}, {"soldiers", 0}, {"tanks", s->numberTank},
                       {"helicopters", s->numberCoutHelicopter}, {"enemies", s->numberOfEnemy}};
            inWave = true;
            waveStart = Time::time();
            healthLost = 0;
            shellDamageAtStart = Ferrowin::AVK::Player_Damage_From_Shells();
            shotsAtStart = Ferrowin::AVK::Cannon_Shots_Fired();
            revivesAtStart = revives;
            bodiesPeak = 0;
            coinsBefore = Coins();
            travel = {};
        }
        if (inWave && s->endWay) {
            // The continue panel shows the kills of the wave.
            std::string kills = PanelText("Kill_Text");
            closeWave(kills.empty() ? s->numberOfEnemy : std::atoi(kills.c_str()), true);
            inWave = false;
            if (++cleared >= o.waves) {
                endReason = "waves";
                break;
            }
        }
        if (deadFrames > kDeadFramesToLose) {
            endReason = "player";
            break;
        }
    }
    if (inWave) {
        EnemySpawn* s = EnemySpawn::m_Instance.get();
        closeWave(s ? s->numberOfEnemy - s->m_int_number_AI : 0, false);
    }
    HashState(hash);
    json report = {{"scene", o.scene}, {"seed", o.seed}, {"level", o.level}, {"invulnerable", o.invulnerable},
                   {"veteran", o.veteran},
                   {"waves", waves}};
    report["summary"] = {{"waves_cleared", cleared},
                         {"coins", Coins()},
                         {"city", Settings::GetInt("city", 1)},
                         {"desert", Settings::GetInt("desert", 1)},
                         {"ended_by", endReason},
                         {"game_seconds", Tenths(Time::time())},
                         {"error_lines", log.CountLevel(LogLevel::Error)},
                         {"peak_rss_mb", std::round(PeakRssMb() * 10) / 10.0},
                         {"state_hash", hash.hex()}};
    std::string text = o.summary ? SummaryText(report) : report.dump(2) + "\n";
    if (o.reportPath.empty()) {
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "bulwark: cannot write the report to the standard output: %s\n", std::strerror(errno));
            return 1;
        }
    } else if (!WriteFile(o.reportPath, text, error)) {
        std::fprintf(stderr, "bulwark: cannot write the report to %s: %s\n", o.reportPath.c_str(), error.c_str());
        return 1;
    }
    Log::Info("Battle ended (" + std::string(endReason) + ") after " + std::to_string(cleared) + " waves");
    return 0;
}

}  // namespace bw::app
