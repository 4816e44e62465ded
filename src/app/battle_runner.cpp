#include "app/battle_runner.h"

#include "app/autopilot.h"
#include "app/systems.h"
#include "game/combat/character_movement.h"
#include "game/combat/health_bar.h"
#include "game/progression/endless_scene.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace bw::app {

using json = nlohmann::json;

namespace {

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

float PlayerHealthNow() {
    CharacterMovement* p = CharacterMovement::m_characterMovement.get();
    auto* h = p ? p->m_playerDamageHandler.get() : nullptr;
    return h ? h->currentHealth : 0;
}

bool PlayerDeadForGood(const Autopilot& pilot, int revivesAllowed) {
    return PlayerHealthNow() <= 0 && pilot.revivesUsed() >= revivesAllowed;
}

}  // namespace

int RunBattle(const BattleOptions& o) {
    Engine engine;
    InstallHeadless(engine);
    SeedGlobalRandom(o.seed);
    std::string error;
    if (!SceneManager::LoadScene(o.scene, &error)) {
        std::fprintf(stderr, "bulwark: %s\n", error.c_str());
        return 1;
    }
    if (GameManager* gm = GameManager::Instance.get()) {
        gm->nowSelect = o.level;
        if (gm->m_typeSceneActive.empty()) gm->m_typeSceneActive = o.scene;
    }

    const float dt = 1.0f / 60.0f;
    Autopilot pilot;
    StateHash hash;
    json waves = json::array();
    json current;
    bool inWave = false;
    int cleared = 0;
    float waveStart = 0, lastHealth = PlayerHealthNow(), healthLost = 0;
    int revivesAtStart = 0;
    int coinsBefore = ItemData::m_itemData ? ItemData::m_itemData->m_coin : 0;
    int64_t frame = 0;
    const char* endReason = "time";
    // Completes the entry of the wave being fought.
    auto closeWave = [&](int kills, bool cleared) {
        int coins = ItemData::m_itemData ? ItemData::m_itemData->m_coin : 0;
        current["kills"] = kills;
        current["pay"] = coins - coinsBefore;
        current["coins_after"] = coins;
        current["cleared"] = cleared;
        current["game_seconds"] = std::round(double(Time::time() - waveStart) * 10) / 10.0;
        current["health_lost"] = std::lround(healthLost);
        current["revives"] = pilot.revivesUsed() - revivesAtStart;
        waves.push_back(current);
    };

    while (Time::time() < o.maxSeconds) {
        if (o.autopilot) pilot.Step();
        engine.Frame(dt);
        frame++;
        if (frame % 60 == 0) HashState(hash);
        float health = PlayerHealthNow();
        if (health < lastHealth) healthLost += lastHealth - health;
        lastHealth = health;

        EnemySpawn* s = EnemySpawn::m_Instance.get();
        if (!s) continue;
        if (!inWave && !s->endWay && s->numberOfEnemy > 0 && s->m_nowWay - 1 != (current.is_null() ? -1 : current["wave"].get<int>())) {
            // A wave was brought in (the counter already holds the next one).
            WaveSize size = WaveSize::For(s->m_nowWay - 1);
            current = {{"wave", s->m_nowWay - 1}, {"soldiers", size.soldiers}, {"tanks", s->numberTank},
                       {"helicopters", s->numberCoutHelicopter}, {"enemies", s->numberOfEnemy}};
            inWave = true;
            waveStart = Time::time();
            healthLost = 0;
            revivesAtStart = pilot.revivesUsed();
            coinsBefore = ItemData::m_itemData ? ItemData::m_itemData->m_coin : 0;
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
        if (PlayerDeadForGood(pilot, o.autopilot ? 1 : 0) && Time::time() - waveStart > 3) {
            // Give a revive a moment to be taken before calling the battle lost.
            endReason = "player";
            break;
        }
    }
    if (inWave) {
        EnemySpawn* s = EnemySpawn::m_Instance.get();
        closeWave(s ? s->numberOfEnemy - s->m_int_number_AI : 0, false);
    }
    HashState(hash);
    json report = {{"scene", o.scene}, {"seed", o.seed}, {"level", o.level}, {"waves", waves}};
    report["summary"] = {{"waves_cleared", cleared},
                         {"coins", ItemData::m_itemData ? ItemData::m_itemData->m_coin : Settings::GetInt("Coin")},
                         {"city", Settings::GetInt("city", 1)},
                         {"desert", Settings::GetInt("desert", 1)},
                         {"ended_by", endReason},
                         {"game_seconds", std::round(double(Time::time()) * 10) / 10.0},
                         {"state_hash", hash.hex()}};
    std::string text = report.dump(2) + "\n";
    if (o.reportPath.empty()) {
        std::fputs(text.c_str(), stdout);
    } else {
        std::ofstream out(o.reportPath);
        out << text;
        if (!out) {
            std::fprintf(stderr, "bulwark: cannot write the report to %s\n", o.reportPath.c_str());
            return 1;
        }
    }
    Log::Info("Battle ended (" + std::string(endReason) + ") after " + std::to_string(cleared) + " waves");
    return 0;
}

}  // namespace bw::app
