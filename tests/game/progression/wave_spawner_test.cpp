// The wave spawner: the wave table, sub-waves, spawn points, the tank group and the pay.
#include "engine/core/template.h"
#include "engine/store/fault_vfs.h"
#include "game/combat/health_bar.h"
#include "game/enemies/ai_controller.h"
#include "game/progression/endless_scene.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "game/progression/object_polling.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <thread>

namespace bw {

/// The tank group's battle event controller as the spawner sees it: two settings.
class Event_Controller_CS : public Behaviour {
public:
    int ReSpawn_Times = 0;
    ObjectRef WayPoint_Pack;
};
REGISTER_COMPONENT(Event_Controller_CS, Fields(ReSpawn_Times, WayPoint_Pack));

namespace {

const char* kSoldier = R"({"name": "Soldier", "tag": "AI",
  "components": [{"type": "HealthComponent", "m_isMyAI": true}, {"type": "AIController"}],
  "children": [{"name": "Rifle"}, {"name": "Pistol"},
               {"name": "Body", "children": [
                  {"name": "Torso", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
                  {"name": "Legs", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
                  {"name": "Head", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]}]}]})";

const char* kTankGroup = R"({"name": "Tanks", "position": [5, 0, 9], "rotation": [0, 45, 0], "children": [
  {"name": "Spawn0", "active": false, "components": [{"type": "Event_Controller_CS"}]},
  {"name": "Spawn1", "active": false, "components": [{"type": "Event_Controller_CS"}]}]})";

class Spawner : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        SeedGlobalRandom(7);
        std::string err;
        auto soldier = CompileTemplate(kSoldier, "soldier.json", false, &err);
        ASSERT_TRUE(soldier) << err;
        auto tanks = CompileTemplate(kTankGroup, "tanks.json", false, &err);
        ASSERT_TRUE(tanks) << err;
        pool = GameObject::Create("Pool")->AddComponent<ObjectPolling>();
        pool->itemsToPool = {{12, TemplateRef(soldier), true}};
        GameObject* s = GameObject::Create("EnemySpawn");
        spawn = s->AddComponent<EnemySpawn>();
        spawn->m_listEnemy = s;
        spawn->m_tankParent = TemplateRef(tanks);
        spawn->wayPoint = GameObject::Create("WayPoints");
        spawn->m_list_Material = {Material{"Green", {0, 1, 0, 1}}, Material{"Tan", {0.8f, 0.7f, 0.5f, 1}}};
        for (int i = 0; i < 14; ++i) {
            GameObject* p = GameObject::Create("Spawn_" + std::to_string(i));
            p->transform().SetPosition({float(i), 0, 80});
            spawn->m_listSpawnEnemy.emplace_back(p);
        }
        engine.Frame(0.016f);  // the pool builds its copies
    }
    void TearDown() override { Settings::Close(); }

    /// Starts wave w and returns the tank group copy (or nullptr).
    GameObject* Start(int w) {
        spawn->m_nowWay = w;
        spawn->numberHelicopter = spawn->numberCoutHelicopter = 0;
        spawn->SpawnEnemy();
        return GameObject::Find("Tanks(Clone)");
    }
    int ActiveSoldiers() {
        int n = 0;
        for (Transform* t : spawn->transform().children()) n += t->gameObject().activeSelf();
        return n;
    }

    Engine engine;
    ObjectPolling* pool = nullptr;
    EnemySpawn* spawn = nullptr;
};

TEST_F(Spawner, WaveTable) {
    struct Row {
        int w, soldiers, tanks, helicopters;
        float health;
        int damage, enemies;
        bool child0, child1;
        int respawn0, respawn1;
    };
    const Row rows[] = {
        {1, 4, 0, 0, 1, 1, 4, false, false, 0, 0},
        {2, 5, 1, 0, 2, 1, 6, true, false, 0, 0},
        {6, 9, 2, 1, 4, 1, 12, true, true, 0, 0},
        {10, 13, 2, 2, 6, 2, 17, true, true, 0, 0},
        {12, 15, 3, 2, 7, 2, 20, true, true, 1, 0},
        {13, 16, 3, 2, 7, 2, 21, true, true, 1, 0},
        {18, 21, 4, 2, 10, 2, 27, true, true, 1, 1},
        {250, 253, 10, 10, 100, 26, 273, true, true, 4, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("wave " + std::to_string(r.w));
        WaveSize s = WaveSize::For(r.w);
        EXPECT_EQ(s.soldiers, r.soldiers);
        EXPECT_EQ(s.tanks, r.tanks);
        EXPECT_EQ(s.helicopters, r.helicopters);
        EXPECT_FLOAT_EQ(s.health, r.health);
        EXPECT_EQ(s.damage, r.damage);
        // Fresh spawner state per row.
        for (Transform* t : std::vector<Transform*>(spawn->transform().children())) {
            t->gameObject().SetActive(false);
            t->SetParent(&pool->transform());
        }
        if (GameObject* old = GameObject::Find("Tanks(Clone)")) DestroyImmediate(old);
        GameObject* group = Start(r.w);
        EXPECT_EQ(spawn->numberOfEnemy, r.enemies);
        EXPECT_EQ(spawn->m_int_number_AI, r.enemies);
        EXPECT_EQ(spawn->numberTank, r.tanks);
        EXPECT_EQ(spawn->numberCoutHelicopter, r.helicopters);
        EXPECT_EQ(spawn->m_nowWay, r.w + 1) << "the counter already holds the next wave";
        int firstWave = r.soldiers <= 12 ? r.soldiers : spawn->m_numberEnemyInWave[0];
        EXPECT_EQ(ActiveSoldiers(), firstWave);
        auto* first = spawn->transform().GetChild(0)->gameObject().GetComponent<HealthComponent>();
        EXPECT_FLOAT_EQ(first->maxHealth, r.health);
        EXPECT_FLOAT_EQ(first->currentHealth, r.health);
        EXPECT_EQ(spawn->transform().GetChild(0)->gameObject().GetComponent<AIController>()->attack.dame, r.damage);
        if (r.w <= 1) {
            EXPECT_EQ(group, nullptr);
            continue;
        }
        ASSERT_TRUE(group);
        EXPECT_EQ(group->transform().rotation(), Quaternion::identity()) << "built with no rotation";
        Transform& g = group->transform();
        EXPECT_EQ(g.GetChild(0)->gameObject().activeSelf(), r.child0);
        EXPECT_EQ(g.GetChild(1)->gameObject().activeSelf(), r.child1);
        EXPECT_EQ(g.GetChild(0)->gameObject().GetComponent<Event_Controller_CS>()->ReSpawn_Times, r.respawn0);
        EXPECT_EQ(g.GetChild(1)->gameObject().GetComponent<Event_Controller_CS>()->ReSpawn_Times, r.respawn1);
        EXPECT_EQ(g.GetChild(0)->gameObject().GetComponent<Event_Controller_CS>()->WayPoint_Pack.get(), spawn->wayPoint.get());
    }
}

TEST_F(Spawner, SubWavesSumToTheWaveWithinBounds) {
    for (int w : {10, 11, 30, 99, 250}) {
        for (int trial = 0; trial < 20; ++trial) {
            spawn->m_nowWay = w;
            spawn->m_numberEnemyInWave.clear();
            // RandomWave works from the wave being set up.
            Start(w);
            const auto& sizes = spawn->m_numberEnemyInWave;
            ASSERT_FALSE(sizes.empty());
            EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), w + 3);
            for (size_t i = 0; i + 1 < sizes.size(); ++i) {
                EXPECT_GE(sizes[i], 10);
                EXPECT_LE(sizes[i], 12);
            }
            EXPECT_GE(sizes.back(), 1);
            EXPECT_LE(sizes.back(), 12);
            for (Transform* t : std::vector<Transform*>(spawn->transform().children())) {
                t->gameObject().SetActive(false);
                t->SetParent(&pool->transform());
            }
            if (GameObject* old = GameObject::Find("Tanks(Clone)")) DestroyImmediate(old);
        }
    }
}

TEST_F(Spawner, RandomPointSkipsTakenPointsAndReportsNoneLeft) {
    spawn->m_listSpawnEnemy.resize(4);
    spawn->pointCheckHasEnemy = {{0, 1}, {2, 1}};
    for (int i = 0; i < 50; ++i) {
        int p = spawn->RandomPoint();
        EXPECT_TRUE(p == 1 || p == 3) << p;
    }
    spawn->pointCheckHasEnemy = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
    EXPECT_EQ(spawn->RandomPoint(), -1);
    spawn->pointCheckHasEnemy[3] = 0;
    EXPECT_EQ(spawn->RandomPoint(), 3) << "a point marked 0 is free";
}

TEST_F(Spawner, MoreLeftoverSoldiersThanFreePointsShareAPoint) {
    spawn->m_listSpawnEnemy.resize(2);
    for (int i = 0; i < 4; ++i) {
        GameObject* s = pool->GetPooledObject("AI");
        s->SetActive(true);
        s->transform().SetParent(&spawn->transform());
    }
    ASSERT_EQ(spawn->transform().childCount(), 4);
    Start(1);  // must not index past the two points
    EXPECT_EQ(spawn->pointCheckHasEnemy.size(), 2u);
}

class WaveEnd : public Spawner {
protected:
    void SetUp() override {
        Spawner::SetUp();
        profile = GameObject::Create("Profile")->AddComponent<ItemData>();
        gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
        gm->m_typeSceneActive = "City";
        // The continue panel: child 2 holds the texts group as child 0.
        GameObject* hudObject = GameObject::Create("HUD");
        hud = hudObject->AddComponent<EndlessScene>();
        GameObject* panel = GameObject::Create("ContinuePanel", &hudObject->transform());
        panel->SetActive(false);
        GameObject::Create("Title", &panel->transform());
        GameObject::Create("Shade", &panel->transform());
        GameObject* box = GameObject::Create("Box", &panel->transform());
        GameObject* texts = GameObject::Create("Texts", &box->transform());
        kill = GameObject::Create("Kill_Text", &texts->transform())->AddComponent<Text>();
        reward = GameObject::Create("Reward_Text", &texts->transform())->AddComponent<Text>();
        hud->m_ContinuePanel = panel;
        engine.Frame(0.016f);
    }
    ItemData* profile = nullptr;
    GameManager* gm = nullptr;
    EndlessScene* hud = nullptr;
    Text* kill = nullptr;
    Text* reward = nullptr;
};

TEST_F(WaveEnd, FirstWaveClearedPaysOnceAndStepsTheCounter) {
    Start(1);
    spawn->m_int_number_AI = 0;
    spawn->EndWave();
    spawn->EndWave();  // a second report that also finds zero
    EXPECT_TRUE(hud->m_ContinuePanel->activeSelf());
    EXPECT_EQ(kill->text, "4");
    EXPECT_EQ(reward->text, "80$");
    EXPECT_EQ(profile->m_coin, 80);
    EXPECT_EQ(Settings::GetInt("Coin"), 80);
    EXPECT_EQ(gm->nowSelect, 2);
    EXPECT_EQ(gm->m_nowNumberOfCity, 2);
    EXPECT_EQ(Settings::GetInt("city"), 2);
    EXPECT_FALSE(Settings::HasKey("desert"));
}

TEST_F(WaveEnd, ReplayingALowerLevelNeverMovesTheCounter) {
    gm->m_nowNumberOfCity = 10;
    Settings::SetInt("city", 10);
    gm->m_typeSceneActive = "Desert_Complete";
    gm->m_nowNumberOfDesert = 10;
    Start(3);
    spawn->EndWave();
    EXPECT_EQ(gm->nowSelect, 4);
    EXPECT_EQ(gm->m_nowNumberOfDesert, 10);
    EXPECT_FALSE(Settings::HasKey("desert"));
}

TEST_F(WaveEnd, PayCountsTanksAndTheObjectVariantDestroysItsObject) {
    Start(2);  // 5 soldiers and a tank
    spawn->numberTankInLevel = 0;  // the tank was destroyed
    GameObject* wreck = GameObject::Create("Wreck");
    ObjectRef wreckRef(wreck);
    spawn->EndWave(wreck);
    EXPECT_EQ(reward->text, "150$");
    EXPECT_EQ(profile->m_coin, 150);
    EXPECT_FALSE(wreckRef);
    GameObject* late = GameObject::Create("Late");
    ObjectRef lateRef(late);
    spawn->EndWave(late);
    EXPECT_FALSE(lateRef) << "after the end it only destroys";
    EXPECT_EQ(profile->m_coin, 150);
}

// The writer dies at each of its file writes, syncs and truncations in turn, from the pay to
// the checkpoint after it: the profile always holds the wave wholly paid and counted, or not
// at all (a kill between the two used to replay the wave and pay it twice).
TEST_F(WaveEnd, AKillAtAnyMomentLeavesTheWaveWhollyPaidAndCountedOrNot) {
    test::FaultPlan& faults = test::InstallFaultVfs();
    std::string folder = (std::filesystem::temp_directory_path() / "bulwark-wave-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/profile.db";
    Start(1);
    spawn->m_int_number_AI = 0;
    int outcomes[2] = {0, 0};
    for (int call = 1;; ++call) {
        SCOPED_TRACE("killed at file call " + std::to_string(call));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        faults.Reset();
        ASSERT_TRUE(Settings::Open(path));
        Settings::SetInt("Coin", 100);
        Settings::SetInt("city", 1);
        Settings::Close();
        profile->m_coin = 100;
        gm->m_nowNumberOfCity = 1;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Settings::Open(path);
            faults.calls = 0;
            faults.killAtCall = call;
            spawn->EndWave();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the checkpoint
            std::_Exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        faults.Reset();
        bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        ASSERT_TRUE(Settings::Open(path));
        int coin = Settings::GetInt("Coin"), city = Settings::GetInt("city");
        Settings::Close();
        ASSERT_TRUE((coin == 100 && city == 1) || (coin == 180 && city == 2)) << "coin " << coin << ", city " << city;
        ++outcomes[coin == 180];
        if (!killed) break;
        ASSERT_LT(call, 200);
    }
    std::filesystem::remove_all(folder);
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 1);
}

}  // namespace
}  // namespace bw
