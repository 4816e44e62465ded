/*
 * Turns player input or AI orders into a drive rate and a brake drag for each side of a tank.
 * Update reads the source chosen by inputType, then lets the optional acceleration model and slope
 * limit work on the result, in that order. FixedUpdate sets or lifts the parking brake according
 * to Stop_Flag. The sides are mirrored: a negative left and a positive right input drive forward,
 * so opposite signs go straight and equal signs pivot.
 */
#include "game/vehicle_kit/body/drive_control.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"

#include <cmath>

namespace Ferrowin::AVK {

using namespace bw;

void Drive_Control_CS::Get_AI(ComponentRef ai) { aiScript = ai; }

void Drive_Control_CS::MainBodyBroken_Linkage() { Destroy(this); }

void Drive_Control_CS::Start() {
    mainRigidbody = GetComponent<Rigidbody>();
    // Torque_Limit overwrites Torque each time it runs, so the full value has to be kept apart.
    defaultTorque = Torque;
    if (Acceleration_Flag) {
        // The rates are shares of full speed per second: an Acceleration_Time of 4 gives 0.25, so
        // going from rest to 1 takes four seconds.
        acceleRate = 1 / Acceleration_Time;
        deceleRate = 1 / Deceleration_Time;
    }
    // A tank whose tree failed the body's check stays inert: its wheels never hear of a drive.
    if (const auto* settings = GetComponent<MainBody_Setting_CS>(); settings && !settings->Tree_Sound()) {
        SetEnabled(false);
        return;
    }
    Deliver(gameObject(), Msg::Get_Drive_Control, ComponentRef(this));
}

void Drive_Control_CS::Update() {
    // Only the reading of input depends on isCurrent; the two models below also run for a tank
    // that is not the current one.
    if (isCurrent) {
        switch (inputType) {
        case Input_KeyBoard: KeyBoard_Input(); break;
        case Input_Stick: Stick_Input(); break;
        case Input_Trigger: Trigger_Input(); break;
        case Input_Stick_Trigger: Stick_Trigger_Input(); break;
        case Input_Mouse: Mouse_Input(); break;
        case Input_Mouse_Easy:
            // The brake key ends the frame's work: no acceleration model, no torque limit.
            if (Input::anyKey() && Input::GetKey("x")) {
                L_Input_Rate = R_Input_Rate = 0;
                L_Brake_Drag = R_Brake_Drag = Turn_Brake_Drag;
                leftForwardRate = leftBackwardRate = rightForwardRate = rightBackwardRate = 0;
                return;
            }
            Mouse_Input_Easy();
            break;
        case Input_AI: AI_Input(); break;
        default: break;  // other codes run no routine
        }
    }
    if (Acceleration_Flag) Acceleration();
    if (Torque_Limitter) Torque_Limit();
}

// The brake drags keep their last values, so a caller that wants others sets them after this call.
void Drive_Control_CS::Stop() {
    Stop_Flag = true;
    L_Input_Rate = R_Input_Rate = 0;
}

void Drive_Control_CS::KeyBoard_Input() {
    if (Input::GetKey("z") || Input::GetKey("f")) return Stop();
    vertical = Input::GetAxis("Vertical");
    horizontal = Input::GetAxis("Horizontal");
    Basic_Drive();
}

void Drive_Control_CS::Stick_Input() {
    if (Input::GetButton("Jump")) return Stop();
    vertical = Input::GetAxis("Vertical");
    horizontal = Input::GetAxis("Horizontal");
    Basic_Drive();
}

void Drive_Control_CS::Classic_Turn() {
    L_Input_Rate = -vertical;
    R_Input_Rate = vertical;
    // The side on the inside of the turn is braked: horizontal -0.5 with a Turn_Brake_Drag of 100
    // puts 50 on the left and 0 on the right.
    if (horizontal < 0) {
        L_Brake_Drag = -horizontal * Turn_Brake_Drag;
        R_Brake_Drag = 0;
    } else if (horizontal > 0) {
        L_Brake_Drag = 0;
        R_Brake_Drag = horizontal * Turn_Brake_Drag;
    } else {
        L_Brake_Drag = R_Brake_Drag = 0;
    }
}

void Drive_Control_CS::Basic_Drive() {
    if (vertical == 0 && horizontal == 0) return Stop();
    Stop_Flag = false;
    if (turnType == Turn_Classic) {
        Classic_Turn();
    } else if (turnType == Turn_Easy) {
        if (vertical != 0) {
            Classic_Turn();
        } else {  // pivot on the spot
            // Equal signs turn the sides against each other: horizontal 1 gives -1 on both, so the
            // left runs forward, the right backward, and the tank turns right.
            L_Input_Rate = -horizontal;
            R_Input_Rate = -horizontal;
            L_Brake_Drag = R_Brake_Drag = 0;
        }
    }
}

void Drive_Control_CS::Trigger_Input() {
    const float lt = Input::GetAxis("L_Trigger"), rt = Input::GetAxis("R_Trigger");
    const float lb = Input::GetAxis("L_Button"), rb = Input::GetAxis("R_Button");
    if (lt <= 0 && rt <= 0 && lb <= 0 && rb <= 0) {
        Stop();
        L_Brake_Drag = R_Brake_Drag = 0;
        return;
    }
    Stop_Flag = false;
    // The button alone reverses its side: 0.6 gives a rate of 0.6 with 40 percent of the turning
    // drag.
    if (lt <= 0 && lb > 0) {
        L_Input_Rate = lb;
        L_Brake_Drag = (1 - lb) * Turn_Brake_Drag;
    } else if (lt > 0 && lb == 0) {
        // The trigger alone always asks for full forward rate; the pull only eases the brake, so
        // 0.25 leaves 75 percent of the drag.
        L_Input_Rate = -1;
        L_Brake_Drag = (1 - lt) * Turn_Brake_Drag;
    } else {
        L_Input_Rate = R_Input_Rate;  // the right input of the previous frame
        L_Brake_Drag = Turn_Brake_Drag;
    }
    if (rt <= 0 && rb > 0) {
        R_Input_Rate = -rb;
        R_Brake_Drag = (1 - rb) * Turn_Brake_Drag;
    } else if (rt > 0 && rb == 0) {
        R_Input_Rate = 1;
        R_Brake_Drag = (1 - rt) * Turn_Brake_Drag;
    } else {
        // Taken from the left value already set in this frame. Equal rates pull the two sides in
        // opposite directions, here against full drag.
        R_Input_Rate = L_Input_Rate;
        R_Brake_Drag = Turn_Brake_Drag;
    }
}

void Drive_Control_CS::Stick_Trigger_Input() {
    // The triggers are subtracted, so 0.8 and 0.3 give 0.5 forward, while equal pulls cancel out
    // and leave the stick to pivot the tank.
    vertical = Input::GetAxis("R_Trigger") - Input::GetAxis("L_Trigger");
    horizontal = Input::GetAxis("Horizontal");
    if (Input::GetButton("Jump") || (vertical == 0 && horizontal == 0)) {
        Stop();
        L_Brake_Drag = R_Brake_Drag = 0;
        return;
    }
    Stop_Flag = false;
    if (vertical != 0) {
        Classic_Turn();
    } else {
        L_Input_Rate = -horizontal;
        R_Input_Rate = -horizontal;
        L_Brake_Drag = R_Brake_Drag = 0;
    }
}

void Drive_Control_CS::Mouse_Input() {
    if (Input::anyKey()) {
        // speedStep lasts between frames and moves one step per key press, whereas holding x keeps
        // it at 0.
        if (Input::GetKeyDown("w")) speedStep += 1;
        else if (Input::GetKeyDown("s")) speedStep -= 1;
        else if (Input::GetKey("x")) speedStep = 0;
        speedStep = Mathf::Clamp(speedStep, -2, 4);
        const bool moving = speedStep != 0;
        // The q and e keys give a gentle turn; a and d give a hard turn while a speed step is set
        // and a pivot otherwise.
        if (Input::GetKey("q")) turnStep = 1;
        else if (Input::GetKey("e")) turnStep = 2;
        else if (Input::GetKey("a")) turnStep = moving ? 3 : 5;
        else if (Input::GetKey("d")) turnStep = moving ? 4 : 6;
        else turnStep = 0;
    } else {
        // Releasing the keys ends the turn but keeps speedStep, so the tank drives on.
        turnStep = 0;
    }
    if (speedStep == 0 && turnStep == 0) {
        Stop();
        L_Brake_Drag = R_Brake_Drag = Turn_Brake_Drag;
        // Clearing the rates as well stops the acceleration model from letting the tank coast.
        leftForwardRate = leftBackwardRate = rightForwardRate = rightBackwardRate = 0;
        return;
    }
    Stop_Flag = false;
    // Each step is a quarter of full rate: step 3 gives -0.75 and 0.75, step -2 gives 0.5 and
    // -0.5, which is half rate in reverse.
    const float a = -0.25f * float(speedStep), b = 0.25f * float(speedStep);
    // The share of speed kept in this frame: a Lost_Speed_Rate of 0.3 over 0.02 seconds keeps
    // 0.994.
    const float keep = 1 - Lost_Speed_Rate * Time::deltaTime();
    switch (turnStep) {
    case 0:
        L_Input_Rate = a, R_Input_Rate = b;
        L_Brake_Drag = R_Brake_Drag = 0;
        break;
    case 1:
        L_Input_Rate = a, R_Input_Rate = b;
        L_Brake_Drag = 0.15f * Turn_Brake_Drag, R_Brake_Drag = 0;
        break;
    case 2:
        L_Input_Rate = a, R_Input_Rate = b;
        L_Brake_Drag = 0, R_Brake_Drag = 0.15f * Turn_Brake_Drag;
        break;
    case 3:
        L_Input_Rate = a, R_Input_Rate = b;
        R_Brake_Drag = 0;
        // The brake weakens as the side runs faster: with Lost_Drag_Rate 0.5 and a speed rate of
        // 0.8, 60 percent of the drag remains. The speed rate is the one stored by the last
        // Acceleration call.
        L_Brake_Drag = Turn_Brake_Drag * (1 - Lost_Drag_Rate * L_Speed_Rate);
        // Both sides take the reduced rate of the inner side, so a hard turn slows the whole tank.
        if (Is_Forward_L) leftForwardRate = rightForwardRate = leftForwardRate * keep;
        else leftBackwardRate = rightBackwardRate = leftBackwardRate * keep;
        break;
    case 4:
        L_Input_Rate = a, R_Input_Rate = b;
        L_Brake_Drag = 0;
        R_Brake_Drag = Turn_Brake_Drag * (1 - Lost_Drag_Rate * R_Speed_Rate);
        if (Is_Forward_R) rightForwardRate = leftForwardRate = rightForwardRate * keep;
        else rightBackwardRate = leftBackwardRate = rightBackwardRate * keep;
        break;
    case 5:  // pivot left
        L_Input_Rate = R_Input_Rate = 0.5f;
        L_Brake_Drag = R_Brake_Drag = 0;
        break;
    case 6:  // pivot right
        L_Input_Rate = R_Input_Rate = -0.5f;
        L_Brake_Drag = R_Brake_Drag = 0;
        break;
    default: break;
    }
}

void Drive_Control_CS::Mouse_Input_Easy() {
    if (Input::anyKey()) {
        // When opposing keys are held together, w wins over s, and a wins over d.
        vertical = Input::GetKey("w") ? 1.0f : Input::GetKey("s") ? -1.0f : 0.0f;
        horizontal = Input::GetKey("a") ? -1.0f : Input::GetKey("d") ? 1.0f : 0.0f;
    } else {
        vertical = horizontal = 0;
    }
    Basic_Drive();
}

void Drive_Control_CS::AI_Input() {
    const auto* ai = dynamic_cast<const AI_Drive_Orders*>(aiScript.get());
    // Without an orders object the inputs of the last frame stay in force.
    if (!ai) return;
    vertical = ai->Speed_Order;
    horizontal = ai->Turn_Order;
    if (vertical == 0 && horizontal == 0) {
        L_Input_Rate = R_Input_Rate = 0;
        Stop_Flag = true;
        return;
    }
    Stop_Flag = false;
    // Speed 1 with turn 0.5 gives -1.5, clamped to -1, on the left and 0.5 on the right, so the
    // right side slows and the tank turns right.
    L_Input_Rate = Mathf::Clamp(-vertical - horizontal, -1.0f, 1.0f);
    R_Input_Rate = Mathf::Clamp(vertical - horizontal, -1.0f, 1.0f);
}

namespace {
/// Moves a speed rate toward `target`: up at `up` per second, down at `down` per second.
float Toward(float rate, float target, float up, float down, float dt) {
    // Limiting the step to the target prevents overshoot: 0.99 plus a step of 0.02 ends at 1, not
    // 1.01.
    if (rate < target) return std::min(target, rate + up * dt);
    if (rate > target) return std::max(target, rate - down * dt);
    return rate;
}
}  // namespace

void Drive_Control_CS::Acceleration() {
    const float dt = Time::deltaTime();
    // Stored before the rates change, so the speed rates show the state at the start of this step.
    L_Speed_Rate = Is_Forward_L ? leftForwardRate : leftBackwardRate;
    R_Speed_Rate = Is_Forward_R ? rightForwardRate : rightBackwardRate;
    auto toward = [&](float& rate, float target) { rate = Toward(rate, target, acceleRate, deceleRate, dt); };
    // Left side: a negative input drives it forward.
    const float l = L_Input_Rate;
    if (l < 0) {
        // A side still rolling backward must first run down to 0 before its forward rate builds
        // up, and Is_Forward_L follows that motion, not the input.
        if (leftBackwardRate != 0) toward(leftBackwardRate, 0), Is_Forward_L = false;
        else toward(leftForwardRate, std::fabs(l)), Is_Forward_L = true;
    } else if (l > 0) {
        if (leftForwardRate != 0) toward(leftForwardRate, 0), Is_Forward_L = true;
        else toward(leftBackwardRate, std::fabs(l)), Is_Forward_L = false;
    } else {
        // Without input the direction flag stays, so L_Speed_Rate keeps reading the rate that is
        // running down.
        if (leftForwardRate != 0) toward(leftForwardRate, 0);
        if (leftBackwardRate != 0) toward(leftBackwardRate, 0);
    }
    // Right side: a positive input drives it forward.
    const float r = R_Input_Rate;
    if (r > 0) {
        if (rightBackwardRate != 0) toward(rightBackwardRate, 0), Is_Forward_R = false;
        else toward(rightForwardRate, std::fabs(r)), Is_Forward_R = true;
    } else if (r < 0) {
        if (rightForwardRate != 0) toward(rightForwardRate, 0), Is_Forward_R = true;
        else toward(rightBackwardRate, std::fabs(r)), Is_Forward_R = false;
    } else {
        if (rightForwardRate != 0) toward(rightForwardRate, 0);
        if (rightBackwardRate != 0) toward(rightBackwardRate, 0);
    }
    // Inputs that nearly cancel mean straight travel or rest. Averaging then removes the
    // difference left by a turn: 0.4 and 0.8 both become 0.6.
    if (std::fabs(L_Input_Rate + R_Input_Rate) < 0.1f && L_Speed_Rate != R_Speed_Rate) {
        leftForwardRate = rightForwardRate = (leftForwardRate + rightForwardRate) * 0.5f;
        leftBackwardRate = rightBackwardRate = (leftBackwardRate + rightBackwardRate) * 0.5f;
    }
}

void Drive_Control_CS::Torque_Limit() {
    // With the nose raised by 15 degrees the x angle reads 345 and the difference to 0 is 15; a
    // Max_Slope_Angle of 30 makes p 0.5.
    float p = Mathf::DeltaAngle(transform().eulerAngles().x, 0) / Max_Slope_Angle;  // positive nose up
    // Which way each side drives: the acceleration model's directions, else the inputs' signs.
    const bool leftForward = Acceleration_Flag ? Is_Forward_L : L_Input_Rate < 0;
    const bool rightForward = Acceleration_Flag ? Is_Forward_R : R_Input_Rate > 0;
    // In reverse, a lowered nose means climbing, so the sign flips; one side not driving forward
    // is enough.
    if (!leftForward || !rightForward) p = -p;
    // Downhill p is negative and clamps to 0, which leaves full torque; a p of 0.5 leaves half.
    Torque = Mathf::Lerp(defaultTorque, 0, Mathf::Clamp01(p));
    if (Torque == 0) {
        L_Input_Rate = R_Input_Rate = 0;
        leftForwardRate = leftBackwardRate = rightForwardRate = rightBackwardRate = 0;
    }
}

void Drive_Control_CS::Release_Parking_Brake() {
    Parking_Brake = false;
    if (mainRigidbody) mainRigidbody->ReleaseConstraints();
    // Restarting the count makes the tank stay slow for the whole lag again before the brake
    // returns.
    lagCount = 0;
}

void Drive_Control_CS::FixedUpdate() {
    if (!mainRigidbody) return;
    if (!Stop_Flag) {
        // The test spares the body a release of its constraints on every step of normal driving.
        if (Parking_Brake || lagCount != 0) Release_Parking_Brake();
        return;
    }
    const float speed = mainRigidbody->velocity().magnitude();
    const float spin = mainRigidbody->angularVelocity().magnitude();
    if (!Parking_Brake) {
        // Both linear and angular speed must be low, so a tank turning on the spot does not count
        // toward the lag.
        if (speed < ParkingBrake_Velocity && spin < ParkingBrake_Velocity) {
            lagCount += Time::deltaTime();
            if (lagCount > ParkingBrake_Lag) {
                Parking_Brake = true;
                // Height, pitch and roll stay free, so a parked tank can still settle on its
                // suspension; sliding and yaw are locked.
                mainRigidbody->SetFreezePosition(true, false, true);
                mainRigidbody->SetFreezeRotation(false, true, false);
            }
        }
    } else if (speed > ParkingBrake_Velocity || spin > ParkingBrake_Velocity) {
        // A push strong enough to exceed either limit frees the parked tank even without any
        // input.
        Release_Parking_Brake();
    }
}

REGISTER_COMPONENT(Drive_Control_CS,
                   Fields(Torque, Max_Speed, Turn_Brake_Drag, MaxAngVelocity_Limit, Acceleration_Flag,
                          Acceleration_Time, Deceleration_Time, Lost_Drag_Rate, Lost_Speed_Rate, Torque_Limitter,
                          Max_Slope_Angle, ParkingBrake_Velocity, ParkingBrake_Lag, Fix_Useless_Rotaion,
                          Parking_Brake, L_Input_Rate, R_Input_Rate, L_Brake_Drag, R_Brake_Drag, L_Speed_Rate,
                          R_Speed_Rate, Is_Forward_L, Is_Forward_R, Stop_Flag),
                   Operations(Set_Input_Type, Set_Turn_Type, Set_Tank_ID, Receive_Current_ID, Get_AI,
                              MainBodyBroken_Linkage));

}  // namespace Ferrowin::AVK
