// Tanks in the real battles, played by the autopilot through the screen's buttons only: a
// tank's death is counted off the wave exactly once, a rocket wrecks one, and a wave with
// tanks (respawns included) ends only after its last tank's kill.
#include "app/battle_runner.h"
#include "app/report_run.h"
#include "game/combat/bazooka.h"
#include "game/progression/enemy_spawn.h"
#include "game/vehicle_kit/body/tank_health_ui.h"
#include "platform/scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace bw::app {
namespace {

/// Watches every frame of a battle: tanks newly marked dead, the spawner's tank counter going
/// down, and which deaths came in the frame a rocket burst beside the tank.
struct TankWatch {
    int deaths = 0;
    int counted = 0;
    int rocketKills = 0;
    int deathsAtEnd = -1;  // tank deaths when the wave's end came
    int lastCounter = 0;
    std::map<const TankHealthUI*, bool> dead;
    std::map<const BazookaBullet*, bool> burst;

    void Frame() {
        std::vector<Vector3> newBursts;
        std::map<const BazookaBullet*, bool> rockets;
        for (BazookaBullet* r : GameObject::FindObjectsOfType<BazookaBullet>()) {
            rockets[r] = r->exploded();
            if (r->exploded() && !burst[r]) newBursts.push_back(r->transform().position());
        }
        burst = rockets;
        for (TankHealthUI* ui : GameObject::FindObjectsOfType<TankHealthUI>()) {
            bool& was = dead[ui];
            if (ui->isDeath && !was) {
                deaths++;
                const Transform* body = ui->transform().childCount() > 0 ? ui->transform().GetChild(0) : &ui->transform();
                for (const Vector3& at : newBursts)
                    if (Vector3::Distance(at, body->position()) < 8) {
                        rocketKills++;
                        break;
                    }
            }
            was = ui->isDeath;
        }
        EnemySpawn* s = EnemySpawn::m_Instance.get();
        if (!s) return;
        if (s->numberTankInLevel < lastCounter) counted += lastCounter - s->numberTankInLevel;
        lastCounter = s->numberTankInLevel;
        if (s->endWay && deathsAtEnd < 0) deathsAtEnd = deaths;
    }
};

nlohmann::json PlayOneWave(const char* scene, int level, unsigned long long seed, TankWatch& watch) {
    BattleOptions o;
    o.scene = scene;
    o.level = level;
    o.seed = seed;
    o.waves = 1;
    // The counting is under test, not the player's survival: tanks that fire cannot end it.
    o.invulnerable = true;
    o.maxSeconds = 600;
    o.afterFrame = [&watch] { watch.Frame(); };
    return RunAndReadReport(o);
}

/// The wave's report and the watch agree: every tank of the wave died once, was counted once,
/// and the wave ended on the last of those deaths, with the pay of the rule.
void ExpectTanksCountedOnce(const nlohmann::json& r, const TankWatch& watch, int tanks) {
    ASSERT_FALSE(r.is_discarded());
    ASSERT_EQ(r["waves"].size(), 1u);
    const auto& w = r["waves"][0];
    EXPECT_EQ(w["cleared"], true) << "the wave did not end in " << r["summary"]["game_seconds"] << " s";
    EXPECT_EQ(w["tanks"], tanks);
    EXPECT_EQ(w["kills"], w["enemies"]);
    EXPECT_EQ(w["pay"], int(w["enemies"]) * 20 + tanks * 30);
    EXPECT_EQ(watch.deaths, tanks) << "every tank of the wave (respawns included) died";
    EXPECT_EQ(watch.counted, watch.deaths) << "each tank's death came off the wave once";
    EXPECT_EQ(watch.deathsAtEnd, tanks) << "the wave ended only after its last tank's kill";
}

TEST(TankBattle, ARocketWrecksATankAtLevelSixAndItCountsOnceOnBothMaps) {
    for (const char* scene : {"City", "Desert_Complete"}) {
        SCOPED_TRACE(scene);
        TankWatch watch;
        nlohmann::json r = PlayOneWave(scene, 6, 11, watch);
        ExpectTanksCountedOnce(r, watch, 2);
        EXPECT_GE(watch.rocketKills, 1) << "no tank fell to a rocket";
    }
}

TEST(TankBattle, AWaveWithTanksEndsOnlyAfterTheLastTankKill) {
    struct Case {
        int level, tanks;  // tanks of the wave: level / 6 + 1, two spawn points, the rest respawns
    };
    for (Case c : {Case{2, 1}, Case{12, 3}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        TankWatch watch;
        nlohmann::json r = PlayOneWave("City", c.level, 7, watch);
        ExpectTanksCountedOnce(r, watch, c.tanks);
    }
}

}  // namespace
}  // namespace bw::app
