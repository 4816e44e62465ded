// Turret traverse and gun elevation: the turret comes round onto the player at
// its set speed, reports on-target within 5 degrees, holds still while jammed
// and refuses a second jam, and goes back to rest after a reset; the gun solves
// the ballistic arc within its limits.
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/sound_control.h"
#include "game/vehicle_kit/combat/part_holders.h"
#include "game/vehicle_kit/combat/recoil_brake.h"
#include "game/vehicle_kit/combat/turret_finishing.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "turret_rig.h"

#include <cmath>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

class Turret : public KitTest {};

/// The height reached at horizontal distance d by a shot at `angle` degrees and
/// speed v.
float Height_At(float d, float angle, float v, float g) {
    const float a = angle * Mathf::Deg2Rad;
    return d * std::tan(a) + g * d * d / (2 * v * v * std::cos(a) * std::cos(a));
}

TEST(Ballistic, TheAngleReachesThePointOrIs45OutOfReach) {
    struct Row {
        float d, h, v;
        bool upper;
    };
    const float g = -9.81f;
    const Row rows[] = {{100, 0, 250, false}, {300, 20, 250, false}, {60, 7, 250, false}, {50, -5, 100, false},
                        {500, 0, 100, false}, {500, 0, 100, true},   {30, 5, 60, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "d " << r.d << " h " << r.h << " v " << r.v << (r.upper ? " high" : " low"));
        const float angle = Ballistic_Angle(r.d, r.h, r.v, g, r.upper);
        EXPECT_NEAR(Height_At(r.d, angle, r.v, g), r.h, 0.01f * r.d);
        if (r.upper)
            EXPECT_GT(angle, Ballistic_Angle(r.d, r.h, r.v, g, false) + 1);
        else
            EXPECT_LT(angle, 45);
    }
    // Beyond the range v^2 / g there is no arc: 45 degrees, the farthest shot.
    EXPECT_EQ(Ballistic_Angle(7000, 0, 250, g, false), 45);
    EXPECT_EQ(Ballistic_Angle(100, 60, 30, g, true), 45);
    EXPECT_EQ(Ballistic_Angle(100, 0, 0, g, false), 45) << "no muzzle speed";
}

TEST_F(Turret, ComesOnTargetFrom180DegreesOffWithinItsTraverseTime) {
    for (float speed : {10.0f, 40.0f}) {
        SCOPED_TRACE(speed);
        GameObject* player = Player_At({0, 0, -80});  // straight behind
        Turret_Rig rig = Build_Turret({0, 0, 0}, false);
        rig.turret->Speed_Mag = speed;
        Frames(1);
        float onTarget = -1;
        for (int i = 0; i < int(60 / kDt) && onTarget < 0; ++i) {
            Frames(1);
            if (rig.turret->OpenFire_Flag) onTarget = (i + 1) * kDt;
        }
        ASSERT_GT(onTarget, 0) << "never came on target";
        // 175 degrees to turn at full rate, plus the time to reach it.
        EXPECT_LE(onTarget, 175 / speed + rig.turret->Acceleration_Time + 0.1f);
        EXPECT_GE(onTarget, 175 / speed) << "no faster than the traverse allows";
        Run(3);
        EXPECT_NEAR(std::fabs(Mathf::DeltaAngle(rig.turret->transform().localEulerAngles().y, 180)), 0, 1);
        DestroyImmediate(rig.top);
        DestroyImmediate(player);
    }
}

TEST_F(Turret, OnTargetWithinFiveDegreesAndStillWhileJammed) {
    struct Row {
        float degrees;
        bool onTarget;
    };
    for (Row r : {Row{0, true}, Row{4.9f, true}, Row{-4.9f, true}, Row{5.2f, false}, Row{-40, false}}) {
        SCOPED_TRACE(r.degrees);
        const float a = r.degrees * Mathf::Deg2Rad;
        GameObject* player = Player_At({60 * std::sin(a), 0, 60 * std::cos(a)});
        Turret_Rig rig = Build_Turret({0, 0, 0}, false);
        ASSERT_TRUE(rig.turret->Trouble(10)) << "a jam starts";
        EXPECT_FALSE(rig.turret->Trouble(10)) << "a jam request during a jam is refused";
        Run(1);
        EXPECT_EQ(rig.turret->OpenFire_Flag, r.onTarget);
        EXPECT_FLOAT_EQ(rig.turret->Ang_Y(), 0) << "a jammed turret does not turn";
        DestroyImmediate(rig.top);
        DestroyImmediate(player);
    }
    // The jam ends after its time; the turret turns again and takes a new jam.
    GameObject* player = Player_At({60, 0, 60});
    Turret_Rig rig = Build_Turret({0, 0, 0}, false);
    ASSERT_TRUE(rig.turret->Trouble(1));
    Run(0.9f);
    EXPECT_FLOAT_EQ(rig.turret->Ang_Y(), 0);
    Run(0.3f);
    EXPECT_GT(rig.turret->Ang_Y(), 0);
    EXPECT_TRUE(rig.turret->Trouble(1));
    EXPECT_GT(rig.turret->Motor_Rate(), -1);
    (void)player;
}

TEST_F(Turret, TheCannonRefusesASecondJamAndHoldsItsFire) {
    GameObject* player = Player_At({0, 0, 60});
    Turret_Rig rig = Build_Turret({0, 0, 0}, true);
    rig.fire->Reload_Time = 0.5f;
    Frames(1);
    ASSERT_TRUE(rig.fire->Trouble(2));
    EXPECT_FALSE(rig.fire->Trouble(2));
    const int before = Cannon_Shots_Fired();
    Run(1.9f);
    EXPECT_EQ(Cannon_Shots_Fired(), before) << "no shot while jammed";
    Run(1);
    EXPECT_GT(Cannon_Shots_Fired(), before) << "fires again once the jam is over";
    (void)player;
}

TEST_F(Turret, ResetSendsTurretAndGunBackToRestAndAsleep) {
    GameObject* player = Player_At({40, 15, 40});
    Turret_Rig rig = Build_Turret({0, 0, 0}, false);
    Run(6);
    EXPECT_TRUE(rig.turret->OpenFire_Flag);
    EXPECT_LT(rig.gun->Ang_X(), -5) << "the gun follows the raised player from the start";
    Deliver(rig.top->transform().GetChild(0)->gameObject(), Msg::AI_Reset_Lock_On);
    Run(8);
    EXPECT_FALSE(rig.turret->Is_Moving());
    EXPECT_FALSE(rig.gun->Is_Moving());
    EXPECT_NEAR(Mathf::DeltaAngle(0, rig.turret->transform().localEulerAngles().y), 0, 0.05f);
    EXPECT_NEAR(Mathf::DeltaAngle(0, rig.gun->transform().localEulerAngles().x), 0, 0.05f);
    // A new lock-on wakes both.
    Deliver(rig.top->transform().GetChild(0)->gameObject(), Msg::AI_Set_Lock_On, ObjectRef(player));
    Run(1);
    EXPECT_TRUE(rig.turret->Is_Moving());
    EXPECT_TRUE(rig.gun->Is_Tracking());
}

TEST_F(Turret, AFriendlyTanksTurretLocksOnThePlayerNotOnItself) {
    // A friendly tank's root carries the player's tag too, and comes first in the scene.
    Turret_Rig rig = Build_Turret({0, 0, 0}, false);
    rig.top->SetTag("Player");
    GameObject* player = Player_At({0, 0, -40});
    Frames(1);
    EXPECT_EQ(rig.turret->Target(), player);
}

TEST_F(Turret, TheGunStopsAtItsElevationLimits) {
    struct Row {
        Vector3 target;
        float pitch;  // local x the gun settles at
    };
    // Out of reach it wants 45 degrees, which the default 13 degrees of elevation
    // hold back; a point far below meets the 7 degrees of depression.
    for (Row r : {Row{{0, 0, 9000}, -13}, Row{{0, -40, 20}, 7}}) {
        SCOPED_TRACE(r.pitch);
        GameObject* player = Player_At(r.target);
        Turret_Rig rig = Build_Turret({0, 0, 0}, false);
        Run(8);
        EXPECT_NEAR(rig.gun->Ang_X(), r.pitch, 1e-3f);
        DestroyImmediate(rig.top);
        DestroyImmediate(player);
    }
}

TEST_F(Turret, AnAITankOnTargetFiresEveryReloadPlusAimingTime) {
    GameObject* player = Player_At({0, 0, 60});
    Turret_Rig rig = Build_Turret({0, 0, 0}, true);
    rig.fire->Reload_Time = 2;
    rig.ai->Fire_Count = 0.5f;
    std::vector<float> shots;
    int seen = Cannon_Shots_Fired();
    for (int i = 0; i < int(11 / kDt); ++i) {
        Frames(1);
        if (Cannon_Shots_Fired() != seen) {
            seen = Cannon_Shots_Fired();
            shots.push_back(Time::time());
        }
    }
    ASSERT_GE(shots.size(), 4u);
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_NEAR(shots[i] - shots[i - 1], 2.5f, 2 * kDt);
    (void)player;
}

class Lead : public KitTest {};

TEST_F(Lead, TheAimLeadsABodyByItsFlightTimeAndAPlayerWithoutOneByNothing) {
    GameObject* player = Player_At({0, 0, 250});
    Turret_Rig rig = Build_Turret({0, 0, 0}, true);
    rig.ai->Target_Distance = 250;  // a second of flight at the generator's 250 m/s
    Frames(1);
    for (int i = 0; i < 20; ++i) {
        rig.turret->AI_Random_Offset();
        const Vector3 o = rig.turret->Target_Offset();
        EXPECT_LE(std::fabs(o.x), 1);
        EXPECT_LE(std::fabs(o.z), 1);
        EXPECT_GE(o.y, -rig.ai->AI_Lower_Offset);
        EXPECT_LE(o.y, rig.ai->AI_Upper_Offset);
    }
    // A target tank with a body, driving at 10 m/s to its right.
    GameObject* tank = GameObject::Create("Target_Tank");
    tank->transform().SetPosition({0, 0, 250});
    auto* body = tank->AddComponent<Rigidbody>();
    body->useGravity = false;
    body->SetVelocity({10, 0, 0});
    Deliver(rig.top->transform().GetChild(0)->gameObject(), Msg::AI_Set_Lock_On, ObjectRef(tank));
    Frames(1);
    rig.turret->AI_Random_Offset();
    EXPECT_NEAR(rig.turret->Target_Offset().x, 10, 1.01f);
    (void)player;
}

class Motor : public KitTest {};

TEST_F(Motor, TheCurrentTanksTurretAndGunMotorsSoundWhileTheyTurn) {
    InstallAudio(engine, AudioBackend::Null);
    // Well to the right and above: 6 degrees up, within the gun's reach; then 30
    // degrees up, where the gun stops at its limit and its motor falls quiet
    // although it is not on target.
    for (float height : {7.0f, 35.0f}) {
        SCOPED_TRACE(height);
        GameObject* player = Player_At({60, height, 10});
        Turret_Rig rig = Build_Turret({0, 0, 0}, false);
        AudioSource* sources[2];
        int i = 0;
        for (auto [base, type] : {std::pair{&rig.turret->gameObject(), Sound_Turret_Motor},
                                  std::pair{&rig.gun->gameObject(), Sound_Cannon_Motor}}) {
            sources[i] = base->AddComponent<AudioSource>();
            sources[i++]->clip = "turret_motor";
            base->AddComponent<Sound_Control_CS>()->Type = type;
        }
        // The current tank, aimed by its pointer input (the automatic traverse).
        Send_Tank_Settings(*rig.top, Input_Mouse, Turn_Easy, 1, 1);
        Run(1);
        EXPECT_GT(sources[0]->volume, 0.2f) << "the turret motor runs while it traverses";
        EXPECT_GT(sources[1]->volume, 0.2f) << "the gun motor runs while it elevates";
        Run(12);
        EXPECT_LT(sources[0]->volume, 0.05f) << "quiet once on target";
        EXPECT_LT(sources[1]->volume, 0.05f);
        DestroyImmediate(rig.top);
        DestroyImmediate(player);
    }
}

class Twin : public KitTest {};

/// A barrel base with its generator, recoil and the holder that names its barrel type.
Recoil_Brake_CS* Barrel(Transform& container, const char* name, int type) {
    GameObject* b = GameObject::Create(name, &container);
    b->transform().SetLocalPosition({type == 2 ? 0.4f : -0.4f, 1.3f, 0.5f});
    // Built asleep, as a template is: the holder has its type when it wakes (and goes).
    b->SetActive(false);
    b->AddComponent<Bullet_Generator_CS>()->Offset = 3;
    auto* recoil = b->AddComponent<Recoil_Brake_CS>();
    b->AddComponent<Barrel_Base_CS>()->Barrel_Type = type;
    b->SetActive(true);
    return recoil;
}

TEST_F(Twin, TwoGunsUnderOneFireControlTakeTurnsAndEachRecoilsOnItsOwnShot) {
    Player_At({0, 0, 60});
    GameObject* top = GameObject::Create("Twin");
    GameObject* container =
        GameObject::Create("Turret_Objects", &GameObject::Create("Body", &top->transform())->transform());
    GameObject::Create("Turret_Base", &container->transform())->AddComponent<Turret_Horizontal_CS>()->Aim_Marker_Name =
        "";
    Cannon_Fire_CS* fire = nullptr;
    for (int n : {1, 2}) {
        GameObject* cannon = GameObject::Create("Cannon_Base_" + std::to_string(n), &container->transform());
        cannon->transform().SetLocalPosition({n == 2 ? 0.4f : -0.4f, 1.3f, 0.5f});
        cannon->AddComponent<Cannon_Vertical_CS>();
        if (n == 1) fire = cannon->AddComponent<Cannon_Fire_CS>();
    }
    Recoil_Brake_CS* left = Barrel(container->transform(), "Barrel_Base_1", 1);
    Recoil_Brake_CS* right = Barrel(container->transform(), "Barrel_Base_2", 2);
    container->AddComponent<Turret_Finishing_CS>();
    fire->Karl_Flag = true;  // fire from the turret base: both barrels hear it
    fire->Reload_Time = 0.5f;
    Frames(1);
    ASSERT_EQ(left->transform().parent()->gameObject().name(), "Cannon_Base_1") << "each barrel under its cannon";
    ASSERT_EQ(right->transform().parent()->parent()->gameObject().name(), "Turret_Base");
    const float rest = left->Initial_Pos().z;
    struct Shot {
        Recoil_Brake_CS* recoils;
        Recoil_Brake_CS* holds;
    };
    for (Shot s : {Shot{left, right}, Shot{right, left}, Shot{left, right}}) {
        fire->Fire();
        Run(0.1f);
        EXPECT_FALSE(s.recoils->Is_Ready());
        EXPECT_TRUE(s.holds->Is_Ready()) << "the other barrel does not fire on this shot";
        EXPECT_LT(s.recoils->transform().localPosition().z, s.recoils->Initial_Pos().z - 0.1f) << "slid back";
        Run(0.9f);  // recoil 0.25 s, return 0.45 s, reload 0.5 s
        EXPECT_TRUE(s.recoils->Is_Ready());
        EXPECT_NEAR(s.recoils->transform().localPosition().z, s.recoils->Initial_Pos().z, 0.02f) << "back home";
    }
    EXPECT_FLOAT_EQ(left->Initial_Pos().z, rest);
}

}  // namespace
}  // namespace bw::test
