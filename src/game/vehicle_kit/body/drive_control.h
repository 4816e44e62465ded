#pragma once
// Drive_Control_CS: turns an input (keys, game pad, mouse keys or the vehicle AI) into a track
// input and a brake drag for each side, shaped by the optional acceleration model and slope
// torque limit, and holds a stopped tank with the parking brake.
//
// Sign convention: the left track runs forward for a negative left input, the right track for
// a positive right input (left wheels are mirrored). A side's brake drag is the angular drag of
// that side's wheels. Rates of the acceleration model are per second; speed steps of the mouse
// routine change once per key press.
#include "game/vehicle_kit/body/messages.h"
#include "platform/scene.h"

namespace bw {
class Rigidbody;
}

namespace Ferrowin::AVK {

class Drive_Control_CS : public bw::Behaviour {
public:
    float Torque = 400;                 ///< N m on each driving wheel
    float Max_Speed = 10;               ///< m/s, converted per wheel into a maximum spin
    float Turn_Brake_Drag = 100;        ///< the full brake drag
    float MaxAngVelocity_Limit = 45;    ///< cap of a wheel's maximum spin, rad/s
    bool Acceleration_Flag = false;
    float Acceleration_Time = 4;        ///< seconds from stop to full speed rate
    float Deceleration_Time = 2;        ///< seconds from full speed rate to stop
    float Lost_Drag_Rate = 0.85f;       ///< brake reduction in a speed-step turn
    float Lost_Speed_Rate = 0.3f;       ///< speed loss per second in a speed-step turn
    bool Torque_Limitter = false;       ///< reduce torque with the body's pitch
    float Max_Slope_Angle = 35;         ///< degrees of pitch at which the torque reaches 0
    float ParkingBrake_Velocity = 0.5f; ///< speed and spin below which the brake engages
    float ParkingBrake_Lag = 0.5f;      ///< seconds of slowness before it engages
    bool Fix_Useless_Rotaion = false;   ///< hold the wheels' rotation while parked
    bool Parking_Brake = false;
    float L_Input_Rate = 0, R_Input_Rate = 0;
    float L_Brake_Drag = 0, R_Brake_Drag = 0;
    float L_Speed_Rate = 0, R_Speed_Rate = 0;
    bool Is_Forward_L = false, Is_Forward_R = false;
    bool Stop_Flag = true;

    // Messages.
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Turn_Type(int type) { turnType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = Is_Current_For(id, myID, inputType); }
    void Get_AI(bw::ComponentRef ai);
    void MainBodyBroken_Linkage();

    int Input_Type() const { return inputType; }
    int Turn_Type() const { return turnType; }
    int Tank_ID() const { return myID; }
    bool Is_Current() const { return isCurrent; }
    int Speed_Step() const { return speedStep; }
    float Default_Torque() const { return defaultTorque; }

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Stick_Trigger_Input();
    void Mouse_Input();
    void Mouse_Input_Easy();
    void AI_Input();
    void Basic_Drive();
    void Classic_Turn();
    void Stop();
    void Acceleration();
    void Torque_Limit();
    void Release_Parking_Brake();

    int turnType = Turn_Easy;
    float vertical = 0, horizontal = 0;
    int speedStep = 0, turnStep = 0;
    float defaultTorque = 400;
    float acceleRate = 0, deceleRate = 0;
    float rightForwardRate = 0, rightBackwardRate = 0, leftForwardRate = 0, leftBackwardRate = 0;
    float lagCount = 0;
    bw::Ref<bw::Rigidbody> mainRigidbody;
    bool isCurrent = false;
    int myID = 0;
    int inputType = Default_Input_Type;
    bw::ComponentRef aiScript;
};

}  // namespace Ferrowin::AVK
