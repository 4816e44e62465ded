// The headless battle on the real scenes: the autopilot clears wave 1 through real
// navigation, projectiles, death handling and recycling; runs repeat for a seed.
#include "app/battle_runner.h"
#include "app/report_run.h"
#include "app/systems.h"
#include "game/combat/character_movement.h"
#include "game/combat/use_input.h"
#include "game/enemies/helicopter.h"
#include "platform/ads.h"
#include "platform/animation.h"
#include "game/combat/health_bar.h"
#include "game/progression/endless_scene.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace bw::app {
namespace {

nlohmann::json PlayBattle(const std::string& scene, int waves, unsigned long long seed, int level = 1,
                          bool newcomer = false) {
    BattleOptions o;
    o.scene = scene;
    o.waves = waves;
    o.seed = seed;
    o.level = level;
    o.newcomer = newcomer;
    o.maxSeconds = 300;
    return RunAndReadReport(o);
}

TEST(HeadlessBattle, WaveOneClearedFromAFreshProfileOnBothMaps) {
    struct Case {
        const char* scene;
        const char* counter;
        const char* other;
    };
    for (Case c : {Case{"City", "city", "desert"}, Case{"Desert_Complete", "desert", "city"}}) {
        SCOPED_TRACE(c.scene);
        nlohmann::json r = PlayBattle(c.scene, 1, 7);
        ASSERT_FALSE(r.is_discarded());
        ASSERT_EQ(r["waves"].size(), 1u);
        const auto& w = r["waves"][0];
        EXPECT_EQ(w["wave"], 1);
        EXPECT_EQ(w["soldiers"], 4);
        EXPECT_EQ(w["enemies"], 4);
        EXPECT_EQ(w["kills"], 4);
        EXPECT_EQ(w["pay"], 80);
        EXPECT_EQ(w["coins_after"], 80);
        EXPECT_EQ(w["cleared"], true);
        EXPECT_EQ(r["summary"]["waves_cleared"], 1);
        EXPECT_EQ(r["summary"]["coins"], 80);
        EXPECT_EQ(r["summary"][c.counter], 2);
        EXPECT_EQ(r["summary"][c.other], 1);
    }
}

// Home names a scene this build does not have: the battle's own map loads again, at the
// level reached, behind a loading screen that goes away with the old scene.
TEST(HeadlessBattle, ANewcomerClearsWaveOneWithinAMinuteOnBothMaps) {
    // The autopilot with a first-time player's hands: slow turns, late reactions, a wandering
    // aim, soldiers noticed only once they look big enough.
    for (const char* scene : {"City", "Desert_Complete"}) {
        int quick = 0;
        std::string runs;
        for (unsigned long long seed = 1; seed <= 6; ++seed) {
            nlohmann::json r = PlayBattle(scene, 1, seed, 1, true);
            ASSERT_FALSE(r.is_discarded());
            const auto& w = r["waves"][0];
            const bool ok = w["cleared"] == true && w["game_seconds"].get<double>() <= 60;
            quick += ok;
            runs += " seed " + std::to_string(seed) + (w["cleared"] == true ? ": " : ": not cleared, ") +
                    std::to_string(w["game_seconds"].get<double>()) + " s;";
        }
        EXPECT_GE(quick, 4) << scene << runs;
    }
}

// Home to a scene this build lacks stays on the map, from the level reached (Home to the start
// menu is played in the menu tests).
TEST(HeadlessBattle, HomeToAMissingSceneReplaysTheMapFromTheLevelReached) {
    Settings::OpenInMemory();
    {
        Engine engine;
        InstallHeadless(engine);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        engine.Frame(1.0f / 60);
        ASSERT_TRUE(GameManager::Instance && UseInput::m_input);
        GameManager::Instance->nowSelect = 4;
        const int sceneBefore = SceneManager::ActiveSceneId();
        UseInput::m_input->OnClick_Button_Home("Nowhere");
        for (int i = 0; i < 300 && SceneManager::ActiveSceneId() == sceneBefore; ++i) engine.Frame(1.0f / 60);
        engine.Frame(1.0f / 60);
        EXPECT_NE(SceneManager::ActiveSceneId(), sceneBefore) << "Home led nowhere";
        EXPECT_EQ(SceneManager::ActiveSceneName(), "City");
        ASSERT_TRUE(EnemySpawn::m_Instance);
        EXPECT_EQ(EnemySpawn::m_Instance->m_nowWay, 4);
    }
    Settings::Close();
}

// A run lost at level 40 reports what happened: the revive the autopilot asks for is never
// granted here (no revive ad loads), so none is counted; the health lost is what the living
// player lost; the soldiers are those that came (the first sub-wave), not the wave's size.
TEST(HeadlessBattle, ALostRunReportsOnlyWhatHappened) {
    nlohmann::json r = PlayBattle("City", 1, 7, 40);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["summary"]["ended_by"], "player");
    ASSERT_EQ(r["waves"].size(), 1u);
    const auto& w = r["waves"][0];
    EXPECT_EQ(w["wave"], 40);
    EXPECT_EQ(w["cleared"], false);
    EXPECT_EQ(w["revives"], 0);
    EXPECT_LE(w["health_lost"], 100);
    EXPECT_GT(w["health_lost"], 0);
    EXPECT_LE(w["soldiers"], 12) << "one sub-wave came before the player fell";
    EXPECT_EQ(r["summary"]["error_lines"], 0);
}

// With the revive ad served, the one revive a battle offers brings the dead player back in
// place (after the game-over interstitial) and the report counts it once; the player fights on
// and loses health again, and the second death, with no revive left, ends the run.
TEST(HeadlessBattle, ARevivedPlayerIsCountedOnceAndFightsOn) {
    std::string error;
    ASSERT_TRUE(ConfigureAds("test,fill=1,latency=0.5,jitter=0,close=1,reward=2", &error)) << error;
    BattleOptions o;
    o.scene = "City";
    o.level = 40;
    o.seed = 7;
    o.ads = true;
    o.maxSeconds = 300;
    nlohmann::json r = RunAndReadReport(o);
    ASSERT_TRUE(LoadAdsConfig("ads/config.json", &error)) << error;
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["summary"]["ended_by"], "player");
    ASSERT_EQ(r["waves"].size(), 1u);
    const auto& w = r["waves"][0];
    EXPECT_EQ(w["revives"], 1);
    EXPECT_GT(w["health_lost"], 100) << "the revived player fought on";
    EXPECT_EQ(r["summary"]["error_lines"], 0);
}

TEST(HeadlessBattle, SameSeedSameReport) {
    nlohmann::json a = PlayBattle("City", 2, 3);
    nlohmann::json b = PlayBattle("City", 2, 3);
    // The process's peak memory is the one figure a second run in the same process changes.
    a["summary"].erase("peak_rss_mb");
    b["summary"].erase("peak_rss_mb");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a["summary"]["waves_cleared"], 2);
}

// The battle HUD in play: the wave being fought (not the next one the spawner already counts),
// kills of the wave, and the red flash when the player is hit.
TEST(HeadlessBattle, HudShowsTheWaveBeingFoughtItsKillsAndThePainFlash) {
    Settings::OpenInMemory();
    {
        Engine engine;
        InstallHeadless(engine);
        SeedGlobalRandom(3);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        GameObject::Find("GuardPost")->SetActive(false);  // only the test's own hit may flash
        if (GameManager* gm = GameManager::Instance.get()) gm->nowSelect = 3;
        EnemySpawn* spawn = nullptr;
        for (int i = 0; i < 600 && !(spawn && spawn->wavesStarted() > 0); ++i) {
            engine.Frame(1.0f / 60);
            spawn = EnemySpawn::m_Instance.get();
        }
        ASSERT_TRUE(spawn && spawn->wavesStarted() == 1) << "the banner starts the first wave";
        engine.Frame(1.0f / 60);
        EndlessScene* hud = EndlessScene::m_Instance.get();
        ASSERT_TRUE(hud && hud->m_textWave && hud->m_textEnemy);
        EXPECT_EQ(spawn->m_nowWay, 4) << "the spawner already counts the next wave";
        EXPECT_EQ(hud->m_textWave->text, "Level 3");
        EXPECT_EQ(hud->m_textEnemy->text, "0/" + std::to_string(spawn->numberOfEnemy));
        for (HealthComponent* h : GameObject::FindObjectsOfType<HealthComponent>())
            if (h->m_isMyAI && h->isActiveAndEnabled()) {
                h->Damage(1000);
                break;
            }
        engine.Frame(1.0f / 60);
        EXPECT_EQ(hud->m_textEnemy->text, "1/" + std::to_string(spawn->numberOfEnemy));

        auto* pain = GameObject::Find("BattleHud/Pain")->GetComponent<Image>();
        ASSERT_TRUE(pain);
        EXPECT_FALSE(pain->enabled()) << "no flash before a hit";
        CharacterMovement::m_characterMovement->m_playerDamageHandler->Damage(20);
        engine.Frame(1.0f / 60);
        EXPECT_TRUE(pain->enabled());
        EXPECT_GT(pain->color.a, 0);
        EXPECT_GT(pain->color.r, pain->color.g) << "a red flash";
        for (int i = 0; i < 180; ++i) engine.Frame(1.0f / 60);
        EXPECT_FALSE(pain->enabled()) << "the flash fades";
    }
    Settings::Close();
}

/// What one gunship does over `seconds` on a real map, at the player who stands at the post
/// and takes no harm: it flies over the map's own attack plane.
struct GunshipRun {
    int bursts = 0;
    int points = 0;  ///< attack points chosen (on reaching one, or after the approach)
};

GunshipRun FlyGunship(const char* scene, unsigned long long seed, float seconds) {
    Engine engine;
    InstallHeadless(engine);
    SeedGlobalRandom(seed);
    EXPECT_TRUE(SceneManager::LoadScene(scene));
    GameObject::Find("MainCanvas/WaveBanner")->GetComponent<Animator>()->SetEnabled(false);
    engine.Frame(1.0f / 60);
    EnemySpawn* spawn = EnemySpawn::m_Instance.get();
    auto* health = CharacterMovement::m_characterMovement->m_playerDamageHandler.get();
    GunshipRun run;
    EXPECT_TRUE(spawn && health);
    if (!spawn || !health) return run;
    spawn->numberHelicopter = spawn->numberCoutHelicopter = 1;
    spawn->m_int_number_AI = spawn->numberOfEnemy = 1;
    spawn->CreateHelicopter();
    auto* attack = GameObject::FindWithTag("Helicopter")->GetComponent<AI_Helicopter_Attack>();
    bool firing = false;
    Vector3 lastPoint{0, 0, 0};
    for (int frame = 0; frame < int(seconds * 60); ++frame) {
        health->currentHealth = health->maxHealth;
        engine.Frame(1.0f / 60);
        if (!attack->m_shoot_Complete && !firing) run.bursts++;
        firing = !attack->m_shoot_Complete;
        if (auto* m = attack->gameObject().GetComponent<AI_Helicopter_Movement>(); m->pointAttack() != lastPoint) {
            run.points++;
            lastPoint = m->pointAttack();
        }
    }
    return run;
}

// The gunship keeps coming back over each map's attack plane: it flies from point to point of
// the plane (not the plane's centre over and over), never circles one point for good, and
// fires bursts on its way (each point reached fires or flies on at the toss of a coin).
TEST(HeadlessBattle, GunshipsKeepFlyingTheirCycleOverEachMapsAttackPlane) {
    for (const char* scene : {"City", "Desert_Complete"}) {
        for (unsigned long long seed : {2ull, 9ull, 19ull}) {  // 9 and 19 once circled a point for good
            SCOPED_TRACE(std::string(scene) + " seed " + std::to_string(seed));
            Settings::OpenInMemory();
            LogCapture log;
            GunshipRun run = FlyGunship(scene, seed, 180);
            Settings::Close();
            EXPECT_GE(run.points, 5) << "attack points reached in 180 s";
            EXPECT_GE(run.bursts, 2);
            EXPECT_FALSE(log.Contains(LogLevel::Warning, "The attack plane AttackPlane has no mesh renderer; the gunship attacks its centre only"));
        }
    }
}

}  // namespace
}  // namespace bw::app

#include "app/autopilot.h"
#include "app/systems.h"
#include "game/combat/character_movement.h"
#include "game/progression/enemy_spawn.h"
#include "platform/animation.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"

namespace bw::app {
namespace {

// One gunship and no soldiers on the city map: it hangs over the square firing its bursts,
// every bullet that reaches the player takes exactly 2, and when the autopilot shoots it
// down the wave ends at once.
TEST(HeadlessBattle, AutopilotDownsALoneGunshipAndTheWaveEndsAtOnce) {
    Settings::OpenInMemory();
    {
        Engine engine;
        InstallHeadless(engine);
        SeedGlobalRandom(5);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        // No banner: the test starts its own wave of one gunship, and no patrolling guard.
        GameObject::Find("MainCanvas/WaveBanner")->GetComponent<Animator>()->SetEnabled(false);
        GameObject::Find("GuardPost")->SetActive(false);
        engine.Frame(1.0f / 60);
        EnemySpawn* spawn = EnemySpawn::m_Instance.get();
        ASSERT_TRUE(spawn);
        spawn->numberHelicopter = spawn->numberCoutHelicopter = 1;
        spawn->m_int_number_AI = spawn->numberOfEnemy = 1;
        spawn->CreateHelicopter();
        auto* health = CharacterMovement::m_characterMovement->m_playerDamageHandler.get();
        ASSERT_TRUE(health);
        Autopilot pilot;
        float last = health->currentHealth;
        int hits = 0;
        bool odd = false;
        float downedAt = -1;
        for (int frame = 0; frame < 60 * 120 && !spawn->endWay; ++frame) {
            pilot.Step();
            engine.Frame(1.0f / 60);
            float now = health->currentHealth;
            if (now < last) {
                float lost = last - now;
                hits += int(std::lround(lost / 2));
                odd |= std::fabs(lost / 2 - std::round(lost / 2)) > 1e-4f;
            }
            last = now;
            if (downedAt < 0 && GameObject::FindWithTag("Helicopter") == nullptr) downedAt = Time::time();
            if (downedAt < 0 && spawn->numberHelicopter == 0) downedAt = Time::time();
        }
        ASSERT_TRUE(spawn->endWay) << "the gunship was not shot down in two minutes";
        EXPECT_GE(downedAt, 0);
        EXPECT_LT(Time::time() - downedAt, 0.1f) << "the last enemy down ends the wave at once";
        EXPECT_GT(hits, 0) << "the gunship fired on the player first";
        EXPECT_FALSE(odd) << "every bullet takes exactly 2";
    }
    Settings::Close();
}

}  // namespace
}  // namespace bw::app

#include "game/combat/bazooka.h"
#include "game/combat/check_ray_camera.h"
#include "game/combat/tank_part_stand_in.h"
#include "platform/physics.h"

namespace bw::app {

namespace {

// A tank on the city square: through the screen's buttons only, the autopilot takes the
// bazooka, wrecks the tank with one rocket and goes back to its gun.
TEST(HeadlessBattle, AutopilotTakesTheBazookaToATankAndGoesBackToTheGun) {
    Settings::OpenInMemory();
    {
        Engine engine;
        InstallHeadless(engine);
        SeedGlobalRandom(4);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        GameObject::Find("MainCanvas/WaveBanner")->GetComponent<Animator>()->SetEnabled(false);
        GameObject::Find("GuardPost")->SetActive(false);
        GameObject* tank = GameObject::Create("TankArmour");
        tank->SetTag("Tank");
        tank->SetLayer(11);
        tank->transform().SetPosition({6, 1.5f, 32});
        tank->AddComponent<BoxCollider>()->size = {3.2f, 2.4f, 6};
        auto* part = tank->AddComponent<test::RecordingTankPart>();
        engine.Frame(1.0f / 60);
        UseInput* controls = UseInput::m_input.get();
        ASSERT_TRUE(controls);
        Autopilot pilot;
        bool tookBazooka = false;
        for (int frame = 0; frame < 60 * 30 && !(part->dead && !controls->BazookaSelected()); ++frame) {
            pilot.Step();
            engine.Frame(1.0f / 60);
            tookBazooka = tookBazooka || controls->BazookaSelected();
        }
        EXPECT_TRUE(tookBazooka);
        ASSERT_EQ(part->hits.size(), 1u) << "one rocket, one Breaker";
        EXPECT_FLOAT_EQ(part->hits[0], kRocketHitEnergy);
        EXPECT_FALSE(controls->BazookaSelected()) << "back to the gun once the tank is a wreck";
        ASSERT_TRUE(BazookaScript::Instance);
        EXPECT_EQ(BazookaScript::Instance->m_nowBulletInvetory + BazookaScript::Instance->m_nowBulletReady, 10);
    }
    Settings::Close();
}

}  // namespace
}  // namespace bw::app
