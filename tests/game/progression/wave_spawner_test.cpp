// The wave spawner: the wave table, sub-waves, spawn points, the tank group and the pay.
#include "engine/core/template.h"
#include "engine/store/fault_vfs.h"
#include "game/combat/health_bar.h"
#include "game/enemies/ai_controller.h"
#include "game/combat/use_input.h"
#include "game/progression/endless_scene.h"
#include "game/progression/game_over_step.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "game/progression/object_polling.h"
#include "game/vehicle_kit/body/event_controller.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cctype>
#include <limits>
#include <numeric>
#include <thread>

namespace bw {

using Ferrowin::AVK::Event_Controller_CS;

namespace {

// The pool is asked for the tag AI, and the spawner writes a wave's health into HealthComponent
// and its damage into AIController, so a soldier template needs all three.
const char* kSoldier = R"({"name": "Soldier", "tag": "AI",
  "components": [{"type": "HealthComponent", "m_isMyAI": true}, {"type": "AIController"}],
  "children": [{"name": "Rifle"}, {"name": "Pistol"},
               {"name": "Body", "children": [
                  {"name": "Torso", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
                  {"name": "Legs", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
                  {"name": "Head", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]}]}]})";

// Both children start inactive, and the spawner wakes as many as the wave needs: one tank wakes
// Spawn0 alone, two or more wake both.
const char* kTankGroup = R"({"name": "Tanks", "position": [5, 0, 9], "rotation": [0, 45, 0], "children": [
  {"name": "Spawn0", "active": false, "components": [{"type": "Event_Controller_CS"}]},
  {"name": "Spawn1", "active": false, "components": [{"type": "Event_Controller_CS"}]}]})";

// Builds a spawner with everything a wave draws on: a soldier pool, a tank group, a gunship
// template with its spawn point, way points, materials and soldier spawn points. Tests call Start
// for a wave number and then read the spawner's counts and children. A test that starts several
// waves must send the soldiers back to the pool and clear the tank spawn points in between, or the
// leftovers mix with the next wave.
class Spawner : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        // Sub-wave sizes and spawn points are drawn at random; a fixed seed makes a failing run
        // repeatable.
        SeedGlobalRandom(7);
        std::string err;
        auto soldier = CompileTemplate(kSoldier, "soldier.json", false, &err);
        ASSERT_TRUE(soldier) << err;
        auto tanks = CompileTemplate(kTankGroup, "tanks.json", false, &err);
        ASSERT_TRUE(tanks) << err;
        pool = GameObject::Create("Pool")->AddComponent<ObjectPolling>();
        // Twelve copies cover the largest sub-wave, and the item may expand for tests that keep
        // more soldiers out at once.
        pool->itemsToPool = {{12, TemplateRef(soldier), true}};
        GameObject* s = GameObject::Create("EnemySpawn");
        spawn = s->AddComponent<EnemySpawn>();
        // The spawner's own object is also the container for its soldiers, which is why the tests
        // find a wave's soldiers as children of spawn.
        spawn->m_listEnemy = s;
        spawn->m_tankParent = TemplateRef(tanks);
        auto gunship = CompileTemplate(R"({"name": "Gunship", "tag": "Helicopter"})", "gunship.json", false, &err);
        ASSERT_TRUE(gunship) << err;
        spawn->m_HelicopterPrefab = TemplateRef(gunship);
        spawn->m_list_PointCreate_Helicopter = {ObjectRef(GameObject::Create("Heli_0"))};
        spawn->wayPoint = GameObject::Create("WayPoints");
        spawn->m_list_Material = {Material{"Green", {0, 1, 0, 1}}, Material{"Tan", {0.8f, 0.7f, 0.5f, 1}}};
        // Fourteen points are more than the twelve soldiers a sub-wave can hold. The underscore in
        // their names keeps them apart from the tank group's Spawn0 and Spawn1, which Start and
        // ClearSpawnPoints look up by name.
        for (int i = 0; i < 14; ++i) {
            GameObject* p = GameObject::Create("Spawn_" + std::to_string(i));
            p->transform().SetPosition({float(i), 0, 80});
            spawn->m_listSpawnEnemy.emplace_back(p);
        }
        engine.Frame(0.016f);  // the pool builds its copies
    }
    void TearDown() override { Settings::Close(); }

    /// Starts wave w and returns the spawn points it brought in (active; they leave the
    /// group, which goes, when they wake).
    std::vector<Event_Controller_CS*> Start(int w) {
        // SpawnEnemy reads the wave from m_nowWay and leaves it one higher, so the number has to
        // be set again for each start.
        spawn->m_nowWay = w;
        // Cleared by hand, so that the gunship count checked after a start belongs to that wave
        // alone.
        spawn->numberHelicopter = spawn->numberCoutHelicopter = 0;
        spawn->SpawnEnemy();
        std::vector<Event_Controller_CS*> points;
        for (const char* name : {"Spawn0", "Spawn1"})
            if (GameObject* p = GameObject::Find(name)) points.push_back(p->GetComponent<Event_Controller_CS>());
        return points;
    }
    void ClearSpawnPoints() {
        // Several starts can leave more than one object of the same name, hence the inner loop. It
        // ends because DestroyImmediate removes the object at once, so the next Find no longer
        // returns it.
        for (const char* name : {"Spawn0", "Spawn1"})
            while (GameObject* p = GameObject::Find(name)) DestroyImmediate(p);
    }
    int ActiveSoldiers() {
        int n = 0;
        // A bool adds 0 or 1, so this counts the direct children that are switched on.
        for (Transform* t : spawn->transform().children()) n += t->gameObject().activeSelf();
        return n;
    }

    Engine engine;
    ObjectPolling* pool = nullptr;
    EnemySpawn* spawn = nullptr;
};

TEST_F(Spawner, WaveTable) {
    // The enemies column is the sum of soldiers, tanks and helicopters. Tanks beyond the two
    // children come as respawns: 3 tanks are two children and one respawn on the first, and 10 are
    // two children with 4 respawns each.
    struct Row {
        int w, soldiers, tanks, helicopters;
        float health;
        int damage, enemies;
        bool child0, child1;
        int respawn0, respawn1;
    };
    // In these rows soldiers are the wave plus 3, health is half the wave rounded down plus 1 with
    // a top of 100, and damage is a tenth of the wave rounded down plus 1. Wave 13 gives 16
    // soldiers, health 6 + 1 = 7 and damage 1 + 1 = 2; wave 250 would reach health 126 and is held
    // at 100.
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
            // The loop walks a copy of the child list, because SetParent takes each soldier out of
            // the real one. Emptying the container matters for the checks below, which take child
            // 0 to be a soldier of this row's wave.
            t->gameObject().SetActive(false);
            t->SetParent(&pool->transform());
        }
        ClearSpawnPoints();
        std::vector<Event_Controller_CS*> points = Start(r.w);
        EXPECT_EQ(spawn->numberOfEnemy, r.enemies);
        EXPECT_EQ(spawn->m_int_number_AI, r.enemies);
        EXPECT_EQ(spawn->numberTank, r.tanks);
        EXPECT_EQ(spawn->numberCoutHelicopter, r.helicopters);
        EXPECT_EQ(spawn->m_nowWay, r.w + 1) << "the counter already holds the next wave";
        // Up to 12 soldiers come in one go. A larger wave is split at random, so for wave 10 with
        // its 13 soldiers the expected number has to be read from the spawner.
        int firstWave = r.soldiers <= 12 ? r.soldiers : spawn->m_numberEnemyInWave[0];
        EXPECT_EQ(ActiveSoldiers(), firstWave);
        auto* first = spawn->transform().GetChild(0)->gameObject().GetComponent<HealthComponent>();
        EXPECT_FLOAT_EQ(first->maxHealth, r.health);
        EXPECT_FLOAT_EQ(first->currentHealth, r.health);
        EXPECT_EQ(spawn->transform().GetChild(0)->gameObject().GetComponent<AIController>()->attack.dame, r.damage);
        EXPECT_EQ(GameObject::Find("Tanks(Clone)"), nullptr) << "the emptied group goes";
        EXPECT_EQ(points.size(), size_t(r.child0) + size_t(r.child1));
        for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_TRUE(points[i]);
            EXPECT_EQ(points[i]->transform().parent(), nullptr) << "a spawn point leaves its group";
            EXPECT_EQ(points[i]->ReSpawn_Times, i == 0 ? r.respawn0 : r.respawn1);
            EXPECT_EQ(points[i]->WayPoint_Pack.get(), spawn->wayPoint.get());
        }
    }
}

TEST_F(Spawner, SubWavesSumToTheWaveWithinBounds) {
    // Wave 10 is the first of these and has 13 soldiers, one more than a sub-wave may hold, so it
    // must split, for instance into 10 and 3 or 12 and 1.
    for (int w : {10, 11, 30, 99, 250}) {
        // The split is random, so each wave is tried repeatedly to reach different sizes.
        for (int trial = 0; trial < 20; ++trial) {
            spawn->m_nowWay = w;
            spawn->m_numberEnemyInWave.clear();
            // RandomWave works from the wave being set up.
            Start(w);
            const auto& sizes = spawn->m_numberEnemyInWave;
            ASSERT_FALSE(sizes.empty());
            EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), w + 3);
            // The last sub-wave takes what remains and may be smaller than 10, so it is left out
            // here and checked on its own below. Writing i + 1 on the left avoids taking 1 from an
            // unsigned size.
            for (size_t i = 0; i + 1 < sizes.size(); ++i) {
                EXPECT_GE(sizes[i], 10);
                EXPECT_LE(sizes[i], 12);
            }
            // At least one soldier: an empty sub-wave would have nobody whose death could bring
            // the wave forward.
            EXPECT_GE(sizes.back(), 1);
            EXPECT_LE(sizes.back(), 12);
            for (Transform* t : std::vector<Transform*>(spawn->transform().children())) {
                t->gameObject().SetActive(false);
                t->SetParent(&pool->transform());
            }
            ClearSpawnPoints();
        }
    }
}

TEST_F(Spawner, RandomPointSkipsTakenPointsAndReportsNoneLeft) {
    spawn->m_listSpawnEnemy.resize(4);
    // The map goes from point index to a mark. Points 1 and 3 have no entry at all, which counts
    // as free just as a mark of 0 does.
    spawn->pointCheckHasEnemy = {{0, 1}, {2, 1}};
    // One draw could miss a taken point by luck; fifty make that very unlikely.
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
    // Two points stand against four soldiers left in the container, so there cannot be a point for
    // each of them.
    spawn->m_listSpawnEnemy.resize(2);
    for (int i = 0; i < 4; ++i) {
        GameObject* s = pool->GetPooledObject("AI");
        s->SetActive(true);
        s->transform().SetParent(&spawn->transform());
    }
    ASSERT_EQ(spawn->transform().childCount(), 4);
    Start(1);  // must not index past the two points
    // Two entries mean that both points are marked and that no index outside the list was added.
    EXPECT_EQ(spawn->pointCheckHasEnemy.size(), 2u);
}

// Adds what the end of a wave touches: the profile that receives the coins, the manager that holds
// the level counters and the panel that shows kills and reward. EndWave is called by the tests
// themselves, or reached through Start or ActiveWave when a wave has nothing left to fight.
class WaveEnd : public Spawner {
protected:
    void SetUp() override {
        Spawner::SetUp();
        profile = GameObject::Create("Profile")->AddComponent<ItemData>();
        gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
        // The scene type decides which level counter a won wave moves; with City it is
        // m_nowNumberOfCity, stored under the key "city".
        gm->m_typeSceneActive = "City";
        // The continue panel: child 2 holds the texts group as child 0.
        GameObject* hudObject = GameObject::Create("HUD");
        hud = hudObject->AddComponent<EndlessScene>();
        GameObject* panel = GameObject::Create("ContinuePanel", &hudObject->transform());
        panel->SetActive(false);
        // Title and Shade only fill places 0 and 1, so that Box becomes child 2; the order of
        // creation matters here.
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
    // Stands in for the four soldiers being shot, so no fighting has to be simulated.
    spawn->m_int_number_AI = 0;
    spawn->EndWave();
    spawn->EndWave();  // a second report that also finds zero
    EXPECT_TRUE(hud->m_ContinuePanel->activeSelf());
    EXPECT_EQ(kill->text, "4");
    // Four soldiers at 20 each.
    EXPECT_EQ(reward->text, "80$");
    EXPECT_EQ(profile->m_coin, 80);
    EXPECT_EQ(Settings::GetInt("Coin"), 80);
    // Start(1) left m_nowWay at 2, and that next level is what the manager is given.
    EXPECT_EQ(gm->nowSelect, 2);
    EXPECT_EQ(gm->m_nowNumberOfCity, 2);
    EXPECT_EQ(Settings::GetInt("city"), 2);
    EXPECT_FALSE(Settings::HasKey("desert"));
}

TEST_F(WaveEnd, ReplayingALowerLevelNeverMovesTheCounter) {
    // Both counters stand at 10, well above the wave played, so winning wave 3 selects level 4 but
    // must leave the higher progress alone and write nothing.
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
    // The enemy count is still 6 here and the wave ends all the same: EndWave does not wait for
    // zero, so deciding when to call it is up to the caller.
    spawn->EndWave(wreck);
    // Five soldiers at 20 and one tank at 50 make 150.
    EXPECT_EQ(reward->text, "150$");
    EXPECT_EQ(profile->m_coin, 150);
    // An ObjectRef turns false once its object is destroyed.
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
    // mkdtemp replaces the six X in place, so it needs a writable string, and the path below must
    // be built after the call.
    std::string folder = (std::filesystem::temp_directory_path() / "bulwark-wave-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/profile.db";
    Start(1);
    spawn->m_int_number_AI = 0;
    // Index 0 counts runs that left the wave unpaid, index 1 runs that left it paid.
    int outcomes[2] = {0, 0};
    // There is no end condition: each round kills one file call later, until a child gets through
    // without being killed.
    for (int call = 1;; ++call) {
        SCOPED_TRACE("killed at file call " + std::to_string(call));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // A kill left armed would strike this process while it writes the starting values.
        faults.Reset();
        ASSERT_TRUE(Settings::Open(path));
        Settings::SetInt("Coin", 100);
        Settings::SetInt("city", 1);
        // Closed before the fork, so parent and child do not share one open store.
        Settings::Close();
        profile->m_coin = 100;
        gm->m_nowNumberOfCity = 1;
        // The child works on its own copy of memory. Its EndWave therefore leaves the parent's
        // spawner unfinished, and the same wave can be ended again in the next round.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Settings::Open(path);
            // Reset after the open, so the count starts with the writes of the pay and not with
            // those of opening the store.
            faults.calls = 0;
            faults.killAtCall = call;
            spawn->EndWave();
            // The checkpoint runs a little after the pay; leaving at once would keep its file
            // calls out of the kill range.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the checkpoint
            // Ends the child without running static destructors or the rest of the tests, which
            // would otherwise run twice.
            std::_Exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        faults.Reset();
        // Any other signal or exit code means the child failed for a different reason, and the
        // next check stops the test.
        bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        ASSERT_TRUE(Settings::Open(path));
        int coin = Settings::GetInt("Coin"), city = Settings::GetInt("city");
        Settings::Close();
        // 100 coins plus four soldiers at 20 are 180, and the city counter must have moved in the
        // same step. A mix such as 180 with city 1 would pay the wave again on a replay.
        ASSERT_TRUE((coin == 100 && city == 1) || (coin == 180 && city == 2)) << "coin " << coin << ", city " << city;
        ++outcomes[coin == 180];
        // This child ran to its end, so its kill number lies beyond the last file call and every
        // earlier call has been tried.
        if (!killed) break;
        // Keeps the loop from running on if children went on being killed.
        ASSERT_LT(call, 200);
    }
    std::filesystem::remove_all(folder);
    EXPECT_GT(outcomes[0], 0);
    // The final unkilled run accounts for one paid outcome, so more than one shows that some kill
    // also struck after the pay was kept.
    EXPECT_GT(outcomes[1], 1);
}

// What cannot come is not counted: a wave must be able to end. Each case takes one piece away
// and checks the counts, the warning and, where nothing is left, that the wave ends at once.
struct CannotComeCase {
    // This text does two jobs: the test compares it to choose which piece to take away, and the
    // suite turns it into the case name. A wording changed in one place alone would leave the
    // battle whole and the case would fail.
    const char* what;
    int w;
    int enemies, tanks, helicopters;
    const char* warning;
};

class CannotCome : public WaveEnd, public ::testing::WithParamInterface<CannotComeCase> {};

TEST_P(CannotCome, IsNotCounted) {
    const CannotComeCase& c = GetParam();
    std::string err;
    auto bare = CompileTemplate(R"({"name": "Tanks", "children": [{"name": "Spawn0"}, {"name": "Spawn1"}]})", "bare.json",
                                false, &err);
    auto half = CompileTemplate(R"({"name": "Tanks", "children": [
        {"name": "Spawn0", "active": false, "components": [{"type": "Event_Controller_CS"}]}, {"name": "Spawn1"}]})",
                                "half.json", false, &err);
    ASSERT_TRUE(bare && half) << err;
    // As a std::string, == compares the letters; on the plain pointers it would compare addresses.
    const std::string what = c.what;
    if (what == "no soldier in the pool") {
        // Clearing the items stops the pool from expanding, and destroying the copies leaves none
        // to hand out; either step alone would still let soldiers come.
        pool->itemsToPool.clear();
        for (auto& o : pool->pooledObjects) DestroyImmediate(o.get());
    }
    if (what == "tank group without controllers") spawn->m_tankParent = TemplateRef(bare);
    if (what == "tank group with one controller") spawn->m_tankParent = TemplateRef(half);
    if (what == "no gunship template") spawn->m_HelicopterPrefab = TemplateRef();
    if (what == "no gunship spawn point") spawn->m_list_PointCreate_Helicopter.clear();
    // The warnings are logged while the wave is set up, so the capture has to exist before Start.
    LogCapture log;
    Start(c.w);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
    EXPECT_EQ(spawn->numberOfEnemy, c.enemies);
    EXPECT_EQ(spawn->m_int_number_AI, c.enemies);
    EXPECT_EQ(spawn->numberTank, c.tanks);
    EXPECT_EQ(spawn->numberTankInLevel, c.tanks);
    EXPECT_EQ(spawn->numberCoutHelicopter, c.helicopters);
    // Just the case without soldiers gets here with 0 enemies; the others still have soldiers to
    // fight and must stay open.
    EXPECT_EQ(spawn->endWay, c.enemies == 0) << "a wave with nothing to fight ends at once";
}

// The sums show what remains. In wave 12 the first child stands for 2 of the 3 tanks, itself and
// one respawn, so losing the second child costs one tank: 15 + 2 + 2 = 19. In wave 6, 9 soldiers
// and 2 tanks stay when the single gunship cannot come.
INSTANTIATE_TEST_SUITE_P(
    Waves, CannotCome,
    ::testing::Values(
        CannotComeCase{"no soldier in the pool", 1, 0, 0, 0,
                       "The pool has no free soldier (tag AI); 4 soldiers of the wave cannot come and are not counted"},
        CannotComeCase{"tank group without controllers", 2, 5, 0, 0,
                       "The tank group needs two children with a battle event controller; 1 of the wave's 1 tanks "
                       "cannot come and are not counted (group \"Tanks(Clone)\")"},
        CannotComeCase{"tank group with one controller", 12, 15 + 2 + 2, 2, 2,
                       "The tank group needs two children with a battle event controller; 1 of the wave's 3 tanks "
                       "cannot come and are not counted (group \"Tanks(Clone)\")"},
        CannotComeCase{"no gunship template", 6, 9 + 2, 2, 0,
                       "This battle has no gunship template or no gunship spawn point; the wave brings no gunships"},
        CannotComeCase{"no gunship spawn point", 6, 9 + 2, 2, 0,
                       "This battle has no gunship template or no gunship spawn point; the wave brings no gunships"}),
    [](const ::testing::TestParamInfo<CannotComeCase>& i) {
        std::string n;
        // GoogleTest accepts only letters, digits and underscores in a case name. The cast is
        // needed because isalnum is undefined for negative char values.
        for (const char* p = i.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// A later sub-wave's soldiers come from the pool with whatever health and damage they last
// had: every one of them must get this wave's.
TEST_F(WaveEnd, EverySoldierOfALaterSubWaveGetsTheWavesHealthAndDamage) {
    // Without tanks and gunships the soldiers are the whole wave.
    spawn->m_tankParent = TemplateRef();
    spawn->m_HelicopterPrefab = TemplateRef();
    Start(20);  // 23 soldiers: two or three sub-waves
    ASSERT_GE(spawn->m_numberEnemyInWave.size(), 2u);
    // The first sub-wave is shot and recycled, its soldiers left with other values.
    for (Transform* t : std::vector<Transform*>(spawn->transform().children())) {
        auto* h = t->gameObject().GetComponent<HealthComponent>();
        // Values that differ from the wave's own, so a soldier the spawner forgot to set would
        // stand out.
        h->maxHealth = h->currentHealth = 99;
        t->gameObject().GetComponent<AIController>()->attack.dame = 0;
        t->gameObject().SetActive(false);
        t->SetParent(&pool->transform());
    }
    spawn->ActiveWave();
    // Index 0 was the sub-wave brought in by Start; this call brought in the second.
    const int n = spawn->m_numberEnemyInWave[1];
    ASSERT_EQ(spawn->transform().childCount(), n);
    for (Transform* t : spawn->transform().children()) {
        SCOPED_TRACE(t->gameObject().name());
        auto* h = t->gameObject().GetComponent<HealthComponent>();
        // Wave 20 gives health 10 + 1 = 11 and damage 2 + 1 = 3.
        EXPECT_FLOAT_EQ(h->maxHealth, 11);
        EXPECT_FLOAT_EQ(h->currentHealth, 11);
        EXPECT_EQ(t->gameObject().GetComponent<AIController>()->attack.dame, 3);
        EXPECT_TRUE(t->gameObject().activeSelf());
    }
}

// The player dies mid-wave: the game-over panel shows the kills so far and pays 50 per tank
// destroyed and 20 per other enemy down, and the level left for a replay is the wave fought.
TEST_F(WaveEnd, GameOverPaysTheKillsSoFarAndReplaysTheWaveBeingFought) {
    GameObject* input = GameObject::Create("Controls");
    input->AddComponent<UseInput>();
    GameObject* over = GameObject::Create("GameOver");
    over->SetActive(false);
    // On this panel Texts itself is child 2, without the box that lies between on the continue
    // panel.
    GameObject::Create("Title", &over->transform());
    GameObject::Create("Shade", &over->transform());
    GameObject* texts = GameObject::Create("Texts", &over->transform());
    Text* overKill = GameObject::Create("Kill_Text", &texts->transform())->AddComponent<Text>();
    Text* overReward = GameObject::Create("Reward_Text", &texts->transform())->AddComponent<Text>();
    auto* battleHud = GameObject::Create("BattleHud")->AddComponent<BattleHud>();
    battleHud->gameOverObject = over;
    engine.Frame(0.016f);
    // SetData changes both the field and the store, so the two start level before the pay is
    // added.
    profile->SetData("Coin", 1000);

    Start(3);  // 6 soldiers and a tank: E = 7
    ASSERT_EQ(spawn->numberOfEnemy, 7);
    // Three soldiers down (two of them already recycled) and the tank destroyed.
    spawn->m_int_number_AI -= 4;
    spawn->numberTankInLevel = 0;
    // Taking child 0 twice moves two different soldiers, since the next one slides into its place.
    // Four of six stay in the container, so the panel shows 7 - 4 = 3 kills.
    for (int i = 0; i < 2; ++i) spawn->transform().GetChild(0)->SetParent(&pool->transform());
    battleHud->OnGameOver();
    EXPECT_TRUE(over->activeSelf());
    EXPECT_EQ(overKill->text, "3") << "E less the soldiers still in the container";
    EXPECT_EQ(overReward->text, "110$") << "50 for the tank, 20 for each of three soldiers";
    // The pay is added to what the player had: 1000 + 50 + 3 * 20.
    EXPECT_EQ(profile->m_coin, 1110);
    EXPECT_EQ(Settings::GetInt("Coin"), 1110);
    // The spawner's counter already stands at 4 after Start(3), so the replay level has to be one
    // less.
    EXPECT_EQ(gm->nowSelect, 3) << "a replay restarts the wave being fought";
}

// A later sub-wave that finds the pool empty takes itself and the rest off the counts, and
// the wave ends with the soldiers that did come.
TEST_F(WaveEnd, ASubWaveThePoolCannotFillEndsTheWave) {
    spawn->m_tankParent = TemplateRef();
    spawn->m_HelicopterPrefab = TemplateRef();
    Start(10);  // 13 soldiers in two or more sub-waves, nothing else
    // The split is random, so the size is read here, before the later steps, and the expected
    // values below are built from it.
    const int first = spawn->numberInOneWave;
    ASSERT_LT(first, 13);
    EXPECT_EQ(spawn->soldiersBroughtIn(), first);
    spawn->m_int_number_AI -= first;  // the first sub-wave is down
    // With neither items nor copies the pool can give nothing to the next sub-wave.
    pool->itemsToPool.clear();
    for (auto& o : pool->pooledObjects) DestroyImmediate(o.get());
    spawn->ActiveWave();
    EXPECT_EQ(spawn->m_int_number_AI, 0);
    // If the first sub-wave had 11 soldiers, the 2 that cannot come are taken off the 13, and the
    // pay is 11 * 20 = 220.
    EXPECT_EQ(spawn->numberOfEnemy, first);
    EXPECT_TRUE(spawn->endWay);
    EXPECT_EQ(profile->m_coin, first * 20);
}

// Full purses and counters stay at the top instead of wrapping to a negative number.
TEST_F(WaveEnd, CoinsAndCountersSaturate) {
    // The pay of 80 would bring this to 2147483680, which is 33 above the largest int.
    profile->SetData("Coin", 2147483600);
    gm->m_nowNumberOfCity = std::numeric_limits<int>::max();
    Start(1);
    // Set after Start, which writes m_nowWay itself.
    spawn->m_nowWay = std::numeric_limits<int>::max();  // the level after the last one
    spawn->EndWave();
    EXPECT_EQ(profile->m_coin, std::numeric_limits<int>::max());
    EXPECT_EQ(Settings::GetInt("Coin"), std::numeric_limits<int>::max());
    EXPECT_EQ(gm->m_nowNumberOfCity, std::numeric_limits<int>::max());
    // Adding 3 to the largest int would overflow, so the wave size has to be held within range as
    // well.
    EXPECT_GT(WaveSize::For(std::numeric_limits<int>::max()).soldiers, 0);
}

}  // namespace
}  // namespace bw
