// Tank damage and the battle's tank bookkeeping: Breaker over part types and energies, the
// breakage cascade, small-arms and rocket hits counted once off the wave, the blackened tank
// and its bar, the spawn point's tank with its respawns and its removal.
#include "game/combat/check_ray_camera.h"
#include "game/progression/enemy_spawn.h"
#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/tank_health_ui.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "kit_fixture.h"
#include "platform/navigation.h"
#include "platform/render.h"
#include "platform/system.h"

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

/// A turret traverse or gun standing in for the real ones: counts trouble hits.
class Trouble_Probe : public Behaviour, public Trouble_Receiver {
public:
    int started = 0;
    float until = -1;
    bool Trouble(float seconds) override {
        if (Time::time() < until) return false;
        until = Time::time() + seconds;
        started++;
        return true;
    }
};
REGISTER_COMPONENT(Trouble_Probe);

class Damage : public KitTest {
protected:
    EnemySpawn* spawn = nullptr;
    Damage() {
        Ground();
        spawn = GameObject::Create("EnemySpawn")->AddComponent<EnemySpawn>();
        EnemySpawn::m_Instance = spawn;
    }
    /// A wave of `tanks` tanks and nothing else still to fight.
    void Wave(int tanks) {
        spawn->numberTank = spawn->numberTankInLevel = spawn->m_int_number_AI = spawn->numberOfEnemy = tanks;
        spawn->endWay = false;
    }
    static Damage_Control_CS* Part(GameObject* tank, const char* path) {
        Transform* t = path[0] ? Body(tank)->transform().Find(path) : &Body(tank)->transform();
        return t ? t->gameObject().GetComponent<Damage_Control_CS>() : nullptr;
    }
    static Damage_Control_CS* HullPart(GameObject* tank) {
        for (auto* p : Body(tank)->GetComponents<Damage_Control_CS>())
            if (p->Type == Part_Hull) return p;
        return nullptr;
    }
    GameObject* Standing(const char* file = "medium_tank.json") {
        GameObject* t = Tank(file, {0, 0.9f, 0});
        Frames(2);
        return t;
    }
};

TEST_F(Damage, BreakerTable) {
    struct Row {
        const char* part;  // path below the body ("" the hull)
        float energy;
        bool penetrates, killed, hullBroken;
    };
    const Row rows[] = {
        {"", 2000000, true, true, true},                       // bazooka on the hull
        {"", 129999, false, true, true},                       // trouble range: disabled, counted, finished
        {"", 99999, false, false, false},                      // too weak
        {"Armour_Collider_Front", 130000, true, true, true},   // armour passes it to the hull
        {"Turret_Objects/Turret_Base/Turret", 130000, true, true, true},  // the only turret: hull goes
        {"Turret_Objects/Turret_Base/Cannon_Base/Cannon", 200000, true, true, true},  // gun breaks its turret
        // The barrel is never penetrated: a heavy hit only disables it (and so counts the kill).
        {"Turret_Objects/Turret_Base/Cannon_Base/Barrel_Base/Barrel", 200000, false, true, true},
        {"Road_Wheels/RoadWheel_L_1", 54999, false, false, false},  // below the wheel's 55000
        {"Road_Wheels/RoadWheel_L_1", 55000, true, true, true},     // a wheel break marks dead: the tank dies
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.part) + " at " + std::to_string(r.energy));
        Wave(1);
        GameObject* tank = Standing();
        Damage_Control_CS* part = Part(tank, r.part);
        ASSERT_TRUE(part);
        Damage_Control_CS* hull = HullPart(tank);
        EXPECT_EQ(part->Breaker(r.energy), r.penetrates);
        Frames(2);
        EXPECT_EQ(tank->GetComponent<TankHealthUI>()->isDeath, r.killed);
        EXPECT_EQ(spawn->numberTankInLevel, r.killed ? 0 : 1);
        EXPECT_EQ(spawn->endWay, r.killed) << "the last tank's kill ends the wave";
        EXPECT_EQ(tank->CompareTag("Finish"), r.hullBroken);
        EXPECT_EQ(hull == nullptr || !hull->Is_Living() || hull->isDestroying(), r.hullBroken);
        DestroyImmediate(tank);
        Frames(1);
    }
}

TEST_F(Damage, SmallArmsCountOneKillIn134Hits) {
    Wave(2);  // one more enemy left: the wave goes on
    GameObject* tank = Standing();
    Damage_Control_CS* hull = HullPart(tank);
    Body(tank)->SetTag("Tank");
    for (int i = 0; i < 133; ++i) ASSERT_TRUE(SmallArmsTankHit(*Body(tank)));
    EXPECT_FLOAT_EQ(hull->health, 5000);
    EXPECT_FALSE(hull->IsDeath());
    EXPECT_NEAR(tank->GetComponent<TankHealthUI>()->Fill(), 5000 / Full_Health, 1e-6);
    EXPECT_TRUE(SmallArmsTankHit(*Body(tank)));  // the 134th
    EXPECT_TRUE(hull->IsDeath());
    EXPECT_FALSE(SmallArmsTankHit(*Body(tank))) << "a wreck is left alone";
    EXPECT_EQ(spawn->numberTankInLevel, 1);
    EXPECT_EQ(spawn->m_int_number_AI, 1);
    EXPECT_FALSE(spawn->endWay);
    Frames(2);
    EXPECT_TRUE(tank->CompareTag("Finish"));
    // Blackened through the tank's own copy: a second tank keeps its paint.
    auto* id = tank->GetComponent<Tank_ID_Control_CS>();
    ASSERT_TRUE(id->m_maBody);
    EXPECT_EQ(id->m_maBody->color, (Color{0, 0, 0, 1}));
    GameObject* other = Tank("medium_tank.json", {10, 0.9f, 0});
    Frames(1);
    EXPECT_NE(other->GetComponent<Tank_ID_Control_CS>()->m_maBody->color, (Color{0, 0, 0, 1}));
}

TEST_F(Damage, SeveralPartsInOneFrameAndAPausedKill) {
    Wave(1);
    GameObject* tank = Standing();
    Time::SetTimeScale(0);  // paused
    // Rockets on three parts: whatever the first break leaves standing is hit too.
    std::vector<Ref<Damage_Control_CS>> parts = {Part(tank, "Turret_Objects/Turret_Base/Turret"),
                                                 Part(tank, "Armour_Collider_Front"), HullPart(tank)};
    for (const Ref<Damage_Control_CS>& p : parts)
        if (p) p->Breaker(2000000);
    EXPECT_EQ(spawn->numberTankInLevel, 0) << "counted once";
    EXPECT_EQ(spawn->m_int_number_AI, 0);
    EXPECT_FALSE(spawn->endWay) << "a kill while paused does not end the wave";
    Time::SetTimeScale(1);
}

TEST_F(Damage, TroubleJamsTheTurretOnceAndTwoTurretsHoldTheHull) {
    Wave(5);
    GameObject* tank = Standing();
    auto* probe = Body(tank)->transform().Find("Turret_Objects/Turret_Base")->gameObject().AddComponent<Trouble_Probe>();
    Ref<Damage_Control_CS> turret = Part(tank, "Turret_Objects/Turret_Base/Turret");
    EXPECT_FALSE(turret->Breaker(turret->Sub_Durability)) << "disabled, not penetrated";
    EXPECT_EQ(probe->started, 1);
    EXPECT_EQ(spawn->numberTankInLevel, 4);
    // The disabled tank is counted, so it really dies: the hull breaks and throws the turret.
    EXPECT_TRUE(tank->CompareTag("Finish"));
    EXPECT_FALSE(turret);
    EXPECT_EQ(Body(tank)->transform().Find("Turret_Objects/Turret_Base"), nullptr);
    for (Damage_Control_CS* p : tank->GetComponentsInChildren<Damage_Control_CS>())
        if (p->isActiveAndEnabled()) p->Breaker(100000);
    EXPECT_EQ(spawn->numberTankInLevel, 4) << "not counted again";

    // A hull with two turrets breaks only when the second non-child turret goes.
    GameObject* twin = Tank("medium_tank.json", {12, 0.9f, 0});
    Frames(2);
    Damage_Control_CS* hull = HullPart(twin);
    hull->Turret_Number = 2;
    hull->Reduce_Turret_Number();
    EXPECT_TRUE(hull->Is_Living());
    hull->Reduce_Turret_Number();
    EXPECT_FALSE(hull->Is_Living());
    Frames(2);
    EXPECT_TRUE(twin->CompareTag("Finish"));
    // The wreck's carving obstacle is the hull's own box.
    auto* obstacle = Body(twin)->GetComponent<NavMeshObstacle>();
    ASSERT_TRUE(obstacle);
    EXPECT_TRUE(obstacle->carving);
    EXPECT_EQ(obstacle->size, Body(twin)->GetComponent<BoxCollider>()->size);
}

TEST_F(Damage, LeftTrackBreakReachesOnlyTheLeftSide) {
    GameObject* tank = Standing();
    GameObject* left = GameObject::Create("Hit_L", &Body(tank)->transform());
    left->transform().SetLocalPosition({-1.5f, 0, 0});
    auto* box = left->AddComponent<Damage_Control_CS>();
    box->Type = Part_Track_Hit_Box;
    GameObject* right = GameObject::Create("Hit_R", &Body(tank)->transform());
    right->transform().SetLocalPosition({1.5f, 0, 0});
    right->AddComponent<Damage_Control_CS>()->Type = Part_Track_Hit_Box;
    Frames(1);
    EXPECT_EQ(box->Direction, Side_Left);
    Deliver(tank->transform().root()->gameObject(), Msg::TrackBroken_Linkage, Side_Left);
    EXPECT_TRUE(left->isDestroying());
    EXPECT_FALSE(right->isDestroying());
}

/// The battle's tank group: a spawn point spawns its tank, which respawns with its spawn
/// point's respawns and is removed when none are left.
class Group : public Damage {};

TEST_F(Group, SpawnRespawnAndRemoval) {
    std::string err;
    TemplateRef group = TemplateRef::Load("templates/tanks/tank_group_city.json", &err);
    ASSERT_TRUE(group) << err;
    GameObject* copy = group.Instantiate();
    Transform* c0 = copy->transform().GetChild(0);
    auto* point = c0->gameObject().GetComponent<Event_Controller_CS>();
    ASSERT_TRUE(point);
    point->ReSpawn_Times = 1;
    Wave(2);
    c0->gameObject().SetActive(true);
    Frames(3);
    auto* id = GameObject::FindObjectOfType<Tank_ID_Control_CS>();
    ASSERT_TRUE(id) << "the spawn point brought its tank";
    EXPECT_EQ(id->ReSpawn_Times, 1);
    EXPECT_EQ(id->Relationship, 1);
    EXPECT_EQ(id->Tank_ID, 0) << "never the current tank";
    EXPECT_FALSE(id->Is_Current);
    EXPECT_TRUE(id->AI_Driven());
    EXPECT_EQ(id->transform().root()->gameObject().tag(), "Untagged");
    Ref<Tank_ID_Control_CS> tank = id;

    Part(&tank->gameObject(), "")->Breaker(2000000);
    EXPECT_EQ(spawn->m_int_number_AI, 1);
    Run(9.5f);
    EXPECT_TRUE(tank->transform().root()->gameObject().CompareTag("Finish"));
    Run(1);
    ASSERT_TRUE(tank) << "respawned at the same top object";
    EXPECT_EQ(tank->ReSpawn_Times, 0);
    EXPECT_NE(tank->transform().root()->gameObject().tag(), "Finish");
    auto* ui = tank->GetComponent<TankHealthUI>();
    EXPECT_FALSE(ui->isDeath);
    Frames(2);
    EXPECT_FLOAT_EQ(ui->Fill(), 1);
    EXPECT_NE(tank->m_maBody->color, (Color{0, 0, 0, 1})) << "the fresh body has its paint";
    EXPECT_EQ(GameObject::FindObjectsOfType<MainBody_Setting_CS>().size(), 1u);

    HullPart(&tank->gameObject())->Breaker(2000000);
    EXPECT_EQ(spawn->m_int_number_AI, 0);
    EXPECT_TRUE(spawn->endWay);
    Run(29);
    EXPECT_TRUE(tank);
    Run(1.5f);
    EXPECT_FALSE(tank) << "the wreck is removed after 30 s";
}

TEST_F(Group, RespawnsThatCannotComeLeaveTheCount) {
    std::string err;
    TemplateRef group = TemplateRef::Load("templates/tanks/tank_group_city.json", &err);
    ASSERT_TRUE(group) << err;
    GameObject* copy = group.Instantiate();
    Transform* c0 = copy->transform().GetChild(0);
    c0->gameObject().GetComponent<Event_Controller_CS>()->ReSpawn_Times = 2;
    Wave(3);
    c0->gameObject().SetActive(true);
    Frames(3);
    auto* id = GameObject::FindObjectOfType<Tank_ID_Control_CS>();
    ASSERT_TRUE(id);
    id->Prefab_Path = "templates/tanks/no_such_tank.json";
    LogCapture log;
    HullPart(&id->gameObject())->Breaker(2000000);
    Run(10.5f);
    EXPECT_EQ(spawn->m_int_number_AI, 0) << "the kill and the two lost respawns";
    EXPECT_TRUE(spawn->endWay);
    EXPECT_FALSE(id->ReSpawn_Flag);
}

}  // namespace
}  // namespace bw::test
