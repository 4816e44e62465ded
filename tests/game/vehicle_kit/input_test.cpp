// The manual input routines of the drive and the steering, fed through the engine's input
// injection as a player's keys and pad would be.
#include "game/vehicle_kit/body/steer_wheel.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "kit_fixture.h"
#include "platform/input.h"

#include <cmath>
#include <vector>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

// Drives a tank through injected input. Spawn puts down new ground each time, so a test that
// spawns in a loop has to destroy both the tank and "Ground" before the next round.
class ManualDrive : public KitTest {
protected:
    GameObject* tank = nullptr;
    Drive_Control_CS* drive = nullptr;
    void Spawn(int inputType, int turnType = 0, const char* file = "medium_tank.json") {
        Ground();
        // The medium tank starts at 0.85 m and any other file at 1.05 m, and the run at the end of
        // Spawn lets it settle.
        tank = Tank(file, {0, std::string(file) == "medium_tank.json" ? 0.85f : 1.05f, 0});
        auto* id = tank->GetComponent<Tank_ID_Control_CS>();
        // The types are set before the first frame, when the handshake hands them to the drive.
        id->Input_Type = inputType;
        id->Turn_Type = turnType;
        drive = Drive(tank);
        Run(0.5f);
    }
    float Yaw() const { return Hull(tank)->transform().eulerAngles().y; }
    void Press(const char* key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            InputInjector::KeyPress(key);
            // The frames in between make repeated presses of one key count separately.
            Frames(2);
        }
    }
    // Injected input lives outside the fixture, so a key or axis left active by one test would
    // carry over into the next.
    void TearDown() override { InputInjector::Clear(); }
};

TEST_F(ManualDrive, ClassicTurnBrakesOneSideAndNeverPivotsWhereEasyTurnPivots) {
    struct Case {
        int turnType;
        bool pivots;
    };
    for (Case c : {Case{Turn_Classic, false}, Case{Turn_Easy, true}}) {
        SCOPED_TRACE(c.turnType);
        Spawn(Input_KeyBoard, c.turnType);
        const float before = Yaw();
        // No throttle key is held, so the turn key alone decides between pivoting and braking one
        // side.
        InputInjector::KeyDown("d");
        Run(2);
        EXPECT_FALSE(drive->Stop_Flag);
        if (c.pivots) {
            // Forward is negative on the left and positive on the right, so -1 on both sides runs
            // the left track forward and the right one back: a pivot to the right.
            EXPECT_EQ(drive->L_Input_Rate, -1);
            EXPECT_EQ(drive->R_Input_Rate, -1);
            EXPECT_GT(std::fabs(Mathf::DeltaAngle(before, Yaw())), 20);
        } else {
            EXPECT_EQ(drive->L_Input_Rate, 0);
            EXPECT_EQ(drive->R_Input_Rate, 0);
            EXPECT_EQ(drive->R_Brake_Drag, drive->Turn_Brake_Drag) << "the right side is braked";
            // The tank was already at rest, so braking one side must leave its heading within 1
            // degree, against more than 20 for the pivot.
            EXPECT_LT(std::fabs(Mathf::DeltaAngle(before, Yaw())), 1);
        }
        InputInjector::KeyUp("d");
        // Lets the key release take effect before the next tank is spawned.
        Frames(2);
        DestroyImmediate(tank);
        DestroyImmediate(GameObject::Find("Ground"));
    }
}

TEST_F(ManualDrive, AnInputTypeOutsideTheCodesSetsNoTrackInputs) {
    for (int type : {6, 7, 9, 11, -1}) {
        SCOPED_TRACE(type);
        Spawn(type);
        const Vector3 start = Hull(tank)->position();
        // Throttle and turn are held together, so a routine that reacted to either would show up
        // in the rates or the position.
        InputInjector::KeyDown("w");
        InputInjector::KeyDown("a");
        Run(1);
        EXPECT_EQ(drive->Input_Type(), type) << "kept: the tank has no AI";
        EXPECT_EQ(drive->L_Input_Rate, 0);
        EXPECT_EQ(drive->R_Input_Rate, 0);
        EXPECT_LT((Hull(tank)->position() - start).magnitude(), 0.1f);
        InputInjector::KeyUp("w");
        InputInjector::KeyUp("a");
        Frames(2);
        DestroyImmediate(tank);
        DestroyImmediate(GameObject::Find("Ground"));
    }
}

TEST_F(ManualDrive, KeyboardDrivesForwardAndTheBrakeKeyStops) {
    Spawn(Input_KeyBoard);
    const float z0 = Hull(tank)->position().z;
    InputInjector::KeyDown("w");
    Run(2);
    EXPECT_LT(drive->L_Input_Rate, 0) << "left forward is negative";
    EXPECT_GT(drive->R_Input_Rate, 0);
    EXPECT_GT(Hull(tank)->position().z - z0, 5);
    // "w" is still held, so this shows that the brake overrides the throttle.
    InputInjector::KeyDown("z");
    Frames(2);
    EXPECT_TRUE(drive->Stop_Flag);
    EXPECT_EQ(drive->L_Input_Rate, 0);
    InputInjector::KeyUp("z");
    InputInjector::KeyUp("w");
}

TEST_F(ManualDrive, MouseModeSpeedStepsAndPivot) {
    Spawn(Input_Mouse);
    // Two presses more than needed, to reach the upper limit. The rate follows step / 4: step 4
    // gives 1 and, further down, step -2 gives -0.5.
    Press("w", 6);
    EXPECT_EQ(drive->Speed_Step(), 4) << "clamped at 4";
    EXPECT_FLOAT_EQ(drive->R_Input_Rate, 1.0f);
    EXPECT_FLOAT_EQ(drive->L_Input_Rate, -1.0f);
    // One press takes the step from 4 straight to 0 instead of counting down.
    InputInjector::KeyDown("x");
    Frames(2);
    InputInjector::KeyUp("x");
    Frames(2);
    EXPECT_EQ(drive->Speed_Step(), 0);
    EXPECT_TRUE(drive->Stop_Flag);
    EXPECT_EQ(drive->L_Brake_Drag, drive->Turn_Brake_Drag) << "stopped: both sides braked";
    Press("s", 2);
    EXPECT_EQ(drive->Speed_Step(), -2);
    EXPECT_FLOAT_EQ(drive->R_Input_Rate, -0.5f);
    Press("s", 2);
    EXPECT_EQ(drive->Speed_Step(), -2) << "clamped at -2";
    // Two presses are enough to get back to 0, so the presses beyond the limit were not stored.
    // Had they counted, the step would be -4 + 2 = -2.
    Press("w", 2);
    EXPECT_EQ(drive->Speed_Step(), 0);
    InputInjector::KeyDown("a");
    Frames(2);
    // Positive on both sides means left track back and right track forward.
    EXPECT_FLOAT_EQ(drive->L_Input_Rate, 0.5f) << "pressing a while stopped pivots left at half input";
    EXPECT_FLOAT_EQ(drive->R_Input_Rate, 0.5f);
    InputInjector::KeyUp("a");
}

TEST_F(ManualDrive, TheCarSteersItsHubsAtRotationSpeedUpToMaxAngle) {
    Spawn(Input_KeyBoard, Turn_Easy, "armoured_car.json");
    auto* hub = Body(tank)->transform().Find("Steered_Wheels/SteeringHub_L")->gameObject().GetComponent<Steer_Wheel_CS>();
    auto* hinge = hub->GetComponent<HingeJoint>();
    // The throttle comes first because the hubs do not steer while the drive is stopped. With no
    // turn key the angle must stay at exactly 0.
    InputInjector::KeyDown("w");
    Run(0.5f);
    EXPECT_EQ(hub->Current_Angle(), 0);
    InputInjector::KeyDown("d");
    Run(0.2f);
    // The hub turns toward Max_Angle x "Horizontal" at no more than Rotation_Speed.
    EXPECT_GT(hub->Current_Angle(), 0);
    // The angle after 0.2 s can be at most 0.2 times the speed; the extra 0.01 absorbs rounding.
    EXPECT_LE(hub->Current_Angle(), hub->Rotation_Speed * 0.2f + 0.01f);
    Run(1.5f);
    // By now "d" has been held for 1.7 s, long enough to reach the limit, and the angle must stop
    // exactly there.
    EXPECT_FLOAT_EQ(hub->Current_Angle(), hub->Max_Angle);
    // Reverse is applied only to the spring target; Current_Angle is the value without it.
    EXPECT_FLOAT_EQ(hinge->spring.targetPosition, hub->Max_Angle * hub->Reverse);
    // Taken once the hubs are at full angle, so the second that follows measures turning at full
    // lock.
    const float before = Yaw();
    Run(1);
    EXPECT_GT(Mathf::DeltaAngle(before, Yaw()), 5) << "the car turns right";
    InputInjector::KeyUp("d");
    InputInjector::KeyUp("w");
}

TEST_F(ManualDrive, SteeringHoldsItsAngleWhileTheDriveIsStopped) {
    Ground();
    // Built by hand instead of through Spawn, so the AI is in place before the first frame.
    // Input_Type is left alone because the AI makes it Input_AI.
    tank = Tank("armoured_car.json", {0, 1.05f, 0});
    Order_Giver* ai = GiveAI(tank);
    drive = Drive(tank);
    Run(0.5f);
    EXPECT_EQ(drive->Input_Type(), Input_AI);
    auto* hub = Body(tank)->transform().Find("Steered_Wheels/SteeringHub_R")->gameObject().GetComponent<Steer_Wheel_CS>();
    // A speed order is needed as well, since the hubs would not move with the drive stopped.
    ai->Speed_Order = 0.5f;
    ai->Turn_Order = -1;
    Run(1.5f);
    EXPECT_FLOAT_EQ(hub->Current_Angle(), -hub->Max_Angle);
    ai->Speed_Order = 0;
    // A turn order of 0 would bring the hubs back to the centre if they still steered, so an
    // unchanged angle after a second shows that they hold.
    ai->Turn_Order = 0;
    Run(1);
    EXPECT_TRUE(drive->Stop_Flag);
    EXPECT_FLOAT_EQ(hub->Current_Angle(), -hub->Max_Angle) << "no steering while stopped";
}

TEST_F(ManualDrive, GamePadRoutinesTurnSticksTriggersAndButtonsIntoTrackInputs) {
    struct Axis {
        const char* name;
        float value;
    };
    struct Case {
        int inputType;
        std::vector<Axis> axes;
        float left, right;
        bool stopped;
    };
    // Read the rates with the left side reversed: -1, 1 is straight ahead, 1, -1 is straight back,
    // and equal signs are a pivot, to the right when negative and to the left when positive. The
    // case with no axes checks that the tank counts as stopped.
    const Case cases[] = {
        {Input_Stick, {{"Vertical", 1}}, -1, 1, false},
        {Input_Stick, {{"Horizontal", 1}}, -1, -1, false},  // easy turn: pivot right
        {Input_Trigger, {{"L_Trigger", 1}, {"R_Trigger", 1}}, -1, 1, false},
        {Input_Trigger, {{"L_Button", 1}, {"R_Button", 1}}, 1, -1, false},  // both back
        {Input_Trigger, {}, 0, 0, true},
        {Input_Stick_Trigger, {{"R_Trigger", 1}}, -1, 1, false},
        {Input_Stick_Trigger, {{"L_Trigger", 1}}, 1, -1, false},
        {Input_Stick_Trigger, {{"Horizontal", -1}}, 1, 1, false},  // pivot left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input type " << c.inputType << " with " << c.axes.size() << " axes");
        Spawn(c.inputType);
        for (const Axis& a : c.axes) InputInjector::SetAxis(a.name, a.value);
        // Three frames are enough for the full rate, so the routines must not ramp up slowly.
        Frames(3);
        EXPECT_FLOAT_EQ(drive->L_Input_Rate, c.left);
        EXPECT_FLOAT_EQ(drive->R_Input_Rate, c.right);
        EXPECT_EQ(drive->Stop_Flag, c.stopped);
        // Axes keep their value until set again, and TearDown only runs after the last case, so
        // each case resets its own.
        for (const Axis& a : c.axes) InputInjector::SetAxis(a.name, 0);
        Frames(2);
        DestroyImmediate(tank);
        DestroyImmediate(GameObject::Find("Ground"));
    }
}

}  // namespace
}  // namespace bw::test
