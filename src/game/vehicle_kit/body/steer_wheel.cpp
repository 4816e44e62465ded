/*
 * Steers a wheel hub by moving the target of its hinge spring. Update reads the controls according
 * to the input type and passes a turn value to Steer, which moves the stored angle by a limited
 * step and writes it to the joint. Basic_Steering skips a zero axis, so the hub then holds its
 * angle, while the mouse and AI branches pass zero on and bring it back to the middle.
 */
#include "game/vehicle_kit/body/steer_wheel.h"

#include "game/vehicle_kit/body/drive_control.h"
#include "platform/input.h"
#include "platform/loop.h"

namespace Ferrowin::AVK {

using namespace bw;

void Steer_Wheel_CS::Get_Drive_Control(Drive_Control_CS* control) { controlScript = control; }

void Steer_Wheel_CS::MainBodyBroken_Linkage() { Destroy(this); }

void Steer_Wheel_CS::Start() {
    thisHingeJoint = GetComponent<HingeJoint>();
    // The joint's whole spring is copied, so Steer can change the target and write the other
    // values back as they were.
    if (thisHingeJoint) jointSpring = thisHingeJoint->spring;
}

void Steer_Wheel_CS::Basic_Steering() {
    horizontal = Input::GetAxis("Horizontal");
    if (horizontal != 0) Steer(horizontal);
}

void Steer_Wheel_CS::Update() {
    if (!isCurrent) return;
    switch (inputType) {
    case Input_KeyBoard:
        if (!Input::GetKey("z") && !Input::GetKey("c")) Basic_Steering();
        break;
    case Input_Stick:
        if (!Input::GetButton("Jump")) Basic_Steering();
        break;
    case Input_Trigger: {
        const float l = Input::GetAxis("L_Trigger") - Input::GetAxis("L_Button");
        const float r = Input::GetAxis("R_Trigger") - Input::GetAxis("R_Button");
        // Forward, l 0.8 and r 0.2 steer by 0.6. Backward the difference is swapped: l -1 and r 0
        // give 1.
        if (l > 0 || r > 0) Steer(Mathf::Clamp(l - r, -1.0f, 1.0f));
        else if (l < 0 || r < 0) Steer(Mathf::Clamp(r - l, -1.0f, 1.0f));
        break;
    }
    case Input_Stick_Trigger:
        if (!Input::GetButton("Jump")) {
            horizontal = Input::GetAxis("Horizontal");
            // A pulled trigger steers even with the stick at zero, which centres the hub.
            if (Input::GetAxis("R_Trigger") != 0 || Input::GetAxis("L_Trigger") != 0 || horizontal != 0)
                Steer(horizontal);
        }
        break;
    case Input_Mouse:
    case Input_Mouse_Easy:
        // The first held key in this order wins, so e with its gentle 0.3 beats d.
        horizontal = Input::GetKey("e") ? 0.3f
                     : Input::GetKey("d") ? 1.0f
                     : Input::GetKey("q") ? -0.3f
                     : Input::GetKey("a") ? -1.0f
                                          : 0.0f;
        Steer(horizontal);
        break;
    case Input_AI:
        if (const auto* ai = dynamic_cast<const AI_Drive_Orders*>(aiScript.get())) {
            horizontal = ai->Turn_Order;
            if (ai->Slow_Turn_Flag) horizontal /= ai->Slow_Turn_Rate;
            Steer(horizontal);
        }
        break;
    default: break;
    }
}

void Steer_Wheel_CS::Steer(float turn) {
    if (controlScript && controlScript->Stop_Flag) return;
    // With the default values a frame of 0.02 s moves the angle by at most 0.9 degrees.
    currentAng = Mathf::MoveTowardsAngle(currentAng, Max_Angle * turn, Rotation_Speed * Time::deltaTime());
    jointSpring.targetPosition = currentAng * Reverse;
    if (thisHingeJoint) thisHingeJoint->spring = jointSpring;
}

REGISTER_COMPONENT(Steer_Wheel_CS, Fields(Reverse, Max_Angle, Rotation_Speed),
                   Operations(Set_Input_Type, Set_Tank_ID, Receive_Current_ID, Get_AI, Get_Drive_Control,
                              MainBodyBroken_Linkage));

}  // namespace Ferrowin::AVK
