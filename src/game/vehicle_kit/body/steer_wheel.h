#pragma once
// Steer_Wheel_CS: on the hub of a steered wheel, turns the hub toward Max_Angle x the steering
// input at Rotation_Speed degrees per second through the spring target of its hinge joint.
#include "game/vehicle_kit/body/messages.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace Ferrowin::AVK {

class Drive_Control_CS;

class Steer_Wheel_CS : public bw::Behaviour {
public:
    float Reverse = 1;          ///< multiplies the steering angle (-1 for rear steering)
    float Max_Angle = 35;       ///< degrees
    float Rotation_Speed = 45;  ///< degrees per second

    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = Is_Current_For(id, myID, inputType); }
    void Get_AI(bw::ComponentRef ai) { aiScript = ai; }
    void Get_Drive_Control(Drive_Control_CS* control);
    void MainBodyBroken_Linkage();

    float Current_Angle() const { return currentAng; }
    bool Is_Current() const { return isCurrent; }

    void Start() override;
    void Update() override;

private:
    void Basic_Steering();
    void Steer(float turn);

    float horizontal = 0;
    float currentAng = 0;
    bw::Ref<bw::HingeJoint> thisHingeJoint;
    bw::JointSpring jointSpring;
    bool isCurrent = false;
    int myID = 0;
    int inputType = Default_Input_Type;
    bw::ComponentRef aiScript;
    bw::Ref<Drive_Control_CS> controlScript;
};

}  // namespace Ferrowin::AVK
