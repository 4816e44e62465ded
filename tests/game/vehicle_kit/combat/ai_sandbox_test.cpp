// The vehicle AI driving real tanks on a navigation mesh: patrols, targets, chases, losing a
// target, the hand and the stuck escape.
#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/ai_hand.h"
#include "game/vehicle_kit/kit_fixture.h"
#include "platform/mesh.h"
#include "platform/navigation.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <cstdlib>
#include <filesystem>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

/// A kit world with navigation: a 300 m floor and tanks that keep their AI.
class AISandbox : public KitTest {
protected:
    AISandbox() {
        char pattern[] = "/tmp/bw-ai-navcache-XXXXXX";
        cacheDir = mkdtemp(pattern);
        setenv("BULWARK_NAV_CACHE", cacheDir.c_str(), 1);
        InstallNavigation(engine);
        nav = engine.GetSystem<NavigationSystem>();
        GameObject* floor = GameObject::Create("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<MeshFilter>()->SetMesh(Meshes::Box({300, 1, 300}));
        floor->AddComponent<BoxCollider>()->size = {300, 1, 300};
        floor->AddComponent<NavMeshSource>();
    }
    ~AISandbox() override {
        unsetenv("BULWARK_NAV_CACHE");
        std::error_code ec;
        std::filesystem::remove_all(cacheDir, ec);
    }
    /// A solid wall (blocks sight and paths) centred at `at`.
    GameObject* Wall(const Vector3& at, const Vector3& size) {
        GameObject* w = GameObject::Create("Wall");
        w->transform().SetPosition(at);
        w->AddComponent<MeshFilter>()->SetMesh(Meshes::Box(size));
        w->AddComponent<BoxCollider>()->size = size;
        w->AddComponent<NavMeshSource>()->walkable = false;
        return w;
    }
    /// Waypoints in child order under one pack.
    static GameObject* Pack(const std::vector<Vector3>& points) {
        GameObject* pack = GameObject::Create("WayPoints");
        for (const Vector3& p : points) GameObject::Create("WayPoint", &pack->transform())->transform().SetPosition(p);
        return pack;
    }
    /// A medium tank with its AI; `relationship` 1 is hostile. Settings go on its identity.
    GameObject* AITank(const Vector3& at, float yaw, int relationship, GameObject* pack = nullptr, int patrol = 1) {
        GameObject* tank = Tank("medium_tank.json", at, yaw, true);
        auto* id = tank->GetComponent<Tank_ID_Control_CS>();
        id->Relationship = relationship;
        id->WayPoint_Pack = ObjectRef(pack);
        id->Patrol_Type = patrol;
        return tank;
    }
    static AI_CS* AI(GameObject* tank) { return tank->GetComponentInChildren<AI_CS>(true); }
    void Build() { nav->Build(); }
    /// Runs until `done` or `seconds`; returns the game time it took (or -1).
    float RunUntil(float seconds, const std::function<bool()>& done) {
        for (float t = 0; t <= seconds; t += kDt) {
            if (done()) return t;
            engine.Frame(kDt);
        }
        return -1;
    }

    std::string cacheDir;
    NavigationSystem* nav = nullptr;
};

TEST_F(AISandbox, PatrolsEightWaypointsInOrderWithinTwoMinutes) {
    std::vector<Vector3> points;
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 45 * Mathf::Deg2Rad;
        points.push_back({30 * std::sin(a), 0, 30 * std::cos(a)});
    }
    GameObject* tank = AITank({0, 0.85f, -30}, 0, 1, Pack(points), 0);
    Build();
    AI_CS* ai = AI(tank);
    ASSERT_TRUE(ai);
    Frames(2);
    EXPECT_EQ(Drive(tank)->Input_Type(), Input_AI);
    EXPECT_EQ(ai->Next_WayPoint(), 0);
    int reached = 0, last = 0;
    float closest = 1e9f;
    const float took = RunUntil(120, [&] {
        const Vector3 here = ai->transform().position();
        closest = std::min(closest, Vector3::Distance(here, points[size_t(last)]));
        if (ai->Next_WayPoint() != last) {
            EXPECT_EQ(ai->Next_WayPoint(), (last + 1) % 8);  // in order
            EXPECT_LT(closest, ai->WayPoint_Radius);        // reached within 5 m
            last = ai->Next_WayPoint();
            closest = 1e9f;
            ++reached;
        }
        return reached == 8;
    });
    EXPECT_GE(took, 0) << "reached " << reached << " of 8 waypoints in 120 s";
    EXPECT_FALSE(ai->Detect_Flag);
    EXPECT_EQ(ai->Target_Distance, 0);  // no target: no search tick ever ran
}

TEST_F(AISandbox, TakesATargetSoonAfterItComesIntoViewChasesAndDropsItWhenItBreaks) {
    GameObject* hunter = AITank({0, 0.85f, 0}, 0, 1);
    // A tank holds once it is within its approach distance of a target its gun can hit (the
    // cannon's line-of-fire check): this one closes in to 30 m.
    hunter->GetComponent<Tank_ID_Control_CS>()->Approach_Distance = 30;
    GameObject* prey = AITank({0, 0.85f, 80}, 180, 0);
    AI(prey)->SetEnabled(false);  // the prey stands still
    GameObject* wall = Wall({0, 3, 40}, {30, 6, 1});
    Build();
    AI_CS* ai = AI(hunter);
    Run(7);  // two assignment rounds with the prey out of sight
    EXPECT_EQ(ai->Target(), nullptr);
    EXPECT_EQ(ai->Action_Type, 0);

    Destroy(wall);
    const float took = RunUntil(5, [&] { return ai->Action_Type == 1; });
    ASSERT_GE(took, 0) << "the target was never taken";
    EXPECT_LE(took, 3 + 2 * kDt);  // the controller assigns every 3 s; the first tick is at once
    EXPECT_TRUE(ai->Detect_Flag);
    EXPECT_EQ(ai->Target_Root_Transform.get(), &prey->transform().root()->gameObject());
    EXPECT_NEAR(ai->Target_Distance, 80, 2);

    const Vector3 prey_at = Body(prey)->transform().position();
    const float start = Vector3::Distance(Body(hunter)->transform().position(), prey_at);
    Run(10);
    EXPECT_LT(Vector3::Distance(Body(hunter)->transform().position(), prey_at), start - 15) << "it did not chase";
    EXPECT_EQ(ai->Action_Type, 1);

    prey->transform().root()->gameObject().SetTag("Finish");
    Run(1.1f);
    EXPECT_EQ(ai->Action_Type, 0);
    EXPECT_EQ(ai->Target(), nullptr);
    EXPECT_FALSE(ai->Detect_Flag);
}

TEST_F(AISandbox, NoAttackNeverTakesATargetAndARemovedTargetIsDroppedNextFrame) {
    GameObject* idle = AITank({-20, 0.85f, 0}, 0, 1);
    GameObject* hunter = AITank({20, 0.85f, 0}, 0, 1);
    GameObject* prey = AITank({0, 0.85f, 60}, 180, 0);
    AI(prey)->SetEnabled(false);
    idle->GetComponent<Tank_ID_Control_CS>()->No_Attack = true;
    Build();
    Run(3.5f);
    EXPECT_EQ(AI(idle)->Target(), nullptr);
    EXPECT_EQ(AI(idle)->Target_Distance, 0);
    ASSERT_EQ(AI(hunter)->Action_Type, 1);

    // An AI that sees its target is not handed a nearer one.
    GameObject* nearer = AITank({20, 0.85f, 30}, 180, 0);
    AI(nearer)->SetEnabled(false);
    Run(3.5f);
    EXPECT_EQ(AI(hunter)->Target_Root_Transform.get(), prey);

    Destroy(prey);
    Frames(1);
    EXPECT_EQ(AI(hunter)->Action_Type, 0);
    EXPECT_EQ(AI(hunter)->Target_Root_Transform.get(), nullptr);
    // Without a target in sight it takes the nearer tank at the next assignment.
    Run(3.5f);
    EXPECT_EQ(AI(hunter)->Target_Root_Transform.get(), nearer);
}

TEST_F(AISandbox, OneWaypointOrNoneHoldsThereFacingTheStartHeading) {
    GameObject* still = AITank({-20, 0.85f, 0}, 90, 1);  // no pack: it stays where it is
    GameObject* mover = AITank({20, 0.85f, 0}, 90, 1, Pack({{20, 0, 40}}));
    Build();
    Run(30);
    AI_CS* ai = AI(mover);
    EXPECT_TRUE(ai->Is_Staying());
    EXPECT_LT(Vector3::Distance(ai->transform().position(), {20, 0, 40}), 5.5f);
    EXPECT_LT(Vector3::Distance(Body(still)->transform().position(), {-20, 0.85f, 0}), 1.0f);
    EXPECT_TRUE(AI(still)->Is_Staying());
    // The one-point case faces the heading the tank had when the waypoints were set (+x).
    EXPECT_NEAR(ai->Look_Pos().x - 20, 100, 1);
    EXPECT_EQ(ai->Speed_Order, 0);
}

TEST_F(AISandbox, APatrolTypeOutsideTheCodesStartsAtTheFirstWaypoint) {
    GameObject* tank = AITank({0, 0.85f, 0}, 0, 1, Pack({{0, 0, 30}, {30, 0, 30}}), 7);
    Build();
    Frames(2);
    EXPECT_EQ(AI(tank)->Next_WayPoint(), 0);
    Run(20);
    EXPECT_LT(Vector3::Distance(AI(tank)->transform().position(), {0, 0, 30}), 6.0f);
    EXPECT_EQ(AI(tank)->Next_WayPoint(), 0);  // other types keep their waypoint
}

TEST_F(AISandbox, AFollowerWhoseLeaderVanishesPatrolsFromTheFirstWaypoint) {
    GameObject* leader = AITank({0, 0.85f, 30}, 0, 1);
    GameObject* follower = AITank({0, 0.85f, 0}, 0, 1, Pack({{-30, 0, 0}, {-30, 0, 30}}), 0);
    follower->GetComponent<Tank_ID_Control_CS>()->Follow_Target = ObjectRef(leader);
    Build();
    Run(5);
    AI_CS* ai = AI(follower);
    EXPECT_EQ(ai->Follow_Transform(), Body(leader));
    EXPECT_EQ(ai->Next_WayPoint(), -1);  // following: the patrol never started
    Destroy(leader);
    Frames(2);
    EXPECT_EQ(ai->Next_WayPoint(), 0);
    // It drives to the first waypoint and patrols on from there.
    EXPECT_GE(RunUntil(30, [&] { return ai->Next_WayPoint() == 1; }), 0);
    EXPECT_FALSE(ai->Is_Staying());
}

TEST_F(AISandbox, TheHandHoldsTheTankAndTheStuckEscapeCarvesAnObstacleOneTimeInThree) {
    GameObject* tank = AITank({0, 0.85f, 0}, 0, 1, Pack({{0, 0, 60}, {0, 0, 80}}), 0);
    GameObject* crate = GameObject::Create("Crate");
    crate->transform().SetPosition({0, 0.5f, 4.4f});
    crate->AddComponent<BoxCollider>()->size = {2, 1, 0.6f};
    crate->AddComponent<Rigidbody>()->isKinematic = true;
    Build();
    AI_CS* ai = AI(tank);
    auto* hand = tank->GetComponentInChildren<AI_Hand_CS>(true);
    ASSERT_TRUE(hand);
    Run(1);
    EXPECT_TRUE(hand->Is_Working);
    EXPECT_EQ(ai->Speed_Order, 0);
    EXPECT_EQ(hand->gameObject().layer(), Layer_Event_Volume);

    // Held for Stuck_Count seconds: the hand asked for an escape (an obstacle or the next waypoint).
    Run(2.5f);
    EXPECT_TRUE(ai->Obstacle_Flag() || ai->Next_WayPoint() == 1);
    Destroy(crate);
    Run(4);
    EXPECT_FALSE(hand->Is_Working);
    Run(20.1f);
    ASSERT_FALSE(ai->Obstacle_Flag());

    // Each escape draws its one-in-three chance from the seeded generator; while an obstacle
    // stands (20 s) no second one is placed and the patrol moves on instead.
    SeedGlobalRandom(5);
    Random same(5);
    bool placed = false;
    for (int i = 0; i < 40; ++i) {
        const int before = ai->Next_WayPoint();
        const bool expectObstacle = !placed && same.Range(0, 3) == 0;
        ai->Escape_Stuck();
        EXPECT_EQ(ai->Obstacle_Flag(), placed || expectObstacle);
        if (expectObstacle) {
            placed = true;
            EXPECT_EQ(ai->Next_WayPoint(), before);
        } else {
            EXPECT_NE(ai->Next_WayPoint(), before);
        }
    }
    ASSERT_TRUE(placed);
    GameObject* obstacle = GameObject::Find("Obstacle_Object");
    ASSERT_TRUE(obstacle);
    EXPECT_TRUE(obstacle->GetComponent<NavMeshObstacle>()->carving);
    Run(20.1f);
    EXPECT_FALSE(ai->Obstacle_Flag());
    EXPECT_EQ(GameObject::Find("Obstacle_Object"), nullptr);
}
TEST_F(AISandbox, AnEventChangesTheSettingsAndTheTankPatrolsTheNewRouteFromItsStart) {
    GameObject* tank = AITank({0, 0.85f, 0}, 0, 1, Pack({{0, 0, 40}, {0, 0, 80}}), 0);
    GameObject* route = Pack({{-40, 0, 0}, {-40, 0, 40}, {-80, 0, 40}});
    auto* event = GameObject::Create("Event")->AddComponent<Event_Controller_CS>();
    event->Trigger_Time = 2;
    event->Event_Type = 2;
    event->Trigger_Itself_Flag = false;
    event->Target_Tanks = {ObjectRef(tank)};
    event->New_WayPoint_Pack = ObjectRef(route);
    event->New_Patrol_Type = 0;
    event->New_Approach_Distance = Mathf::Infinity;
    Build();
    AI_CS* ai = AI(tank);
    Run(1);
    EXPECT_EQ(ai->WayPoints().size(), 2u);
    Run(1.5f);
    ASSERT_EQ(ai->WayPoints().size(), 3u);
    EXPECT_EQ(ai->Next_WayPoint(), 0);  // the new patrol starts at its first waypoint
    EXPECT_TRUE(std::isinf(ai->approachDistance));
    EXPECT_EQ(ai->patrolType, 0);
    EXPECT_GE(RunUntil(30, [&] { return ai->Next_WayPoint() == 1; }), 0) << "it never reached (-40, 0, 0)";
}

TEST_F(AISandbox, ABrokenHullTakesTheAIAwayAndMarksTheStateTextDead) {
    GameObject* tank = AITank({0, 0.85f, 0}, 0, 1, Pack({{0, 0, 40}, {0, 0, 80}}), 0);
    GameObject* label = GameObject::Create("State");
    auto* text = label->AddComponent<Text>();
    tank->GetComponent<Tank_ID_Control_CS>()->AI_State_Text = ComponentRef(text);
    Build();
    Run(2);
    AI_CS* ai = AI(tank);
    ASSERT_TRUE(ai);
    EXPECT_EQ(ai->Tank_Name, tank->name());  // empty: the root's name
    EXPECT_NE(text->text.find("Search"), std::string::npos);
    Deliver(*tank, Msg::MainBodyBroken_Linkage);
    Frames(1);
    EXPECT_EQ(AI(tank), nullptr);
    EXPECT_EQ(tank->GetComponentInChildren<AI_Hand_CS>(true), nullptr);
    EXPECT_EQ(Drive(tank), nullptr);
    EXPECT_NE(text->text.find("Dead"), std::string::npos) << text->text;
}

TEST_F(AISandbox, WithPlayerTargetTheAIHuntsThePlayerAndAnInfiniteApproachHoldsAtOnce) {
    GameObject* hunter = AITank({0, 0.85f, 0}, 0, 1);
    hunter->GetComponent<Tank_ID_Control_CS>()->Approach_Distance = Mathf::Infinity;
    GameObject* player = GameObject::Create("PlayerRig");
    player->SetTag("Player");
    player->transform().SetPosition({0, 0, 50});
    auto* capsule = player->AddComponent<CapsuleCollider>();
    capsule->height = 1.8f;
    capsule->center = {0, 0.9f, 0};
    Build();
    auto* controller = GameObject::FindWithTag("GameController")->GetComponent<Game_Controller_CS>();
    AI_CS* ai = AI(hunter);
    Run(3.5f);
    EXPECT_EQ(ai->Target(), nullptr) << "the player is no target unless the controller lists it";
    controller->Player_Target = true;
    ASSERT_GE(RunUntil(3.5f, [&] { return ai->Action_Type == 1; }), 0);
    EXPECT_EQ(ai->Target(), player);
    EXPECT_EQ(ai->Target_Root_Transform.get(), player);
    EXPECT_NEAR(ai->AI_Upper_Offset, 1.5f, 1e-6f);  // no body settings: the defaults
    Frames(2);
    EXPECT_TRUE(ai->Approach_Flag);
    EXPECT_EQ(ai->Speed_Order, 0);
}

}  // namespace
}  // namespace bw::test
