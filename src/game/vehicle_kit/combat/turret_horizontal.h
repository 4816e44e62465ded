#pragma once
// Turret_Horizontal_CS: on the turret base, owns the turret's target point and turns the
// turret about its vertical axis toward it.
//
// At start the turret locks onto the object tagged "Player"; the vehicle AI replaces that
// target by a tank it has seen ("AI_Set_Lock_On") or releases it ("AI_Reset_Lock_On"), after
// which the turret returns to its rest heading and sleeps. Each physics step the automatic
// traverse measures the heading error of the target point, eases the rate in and out over the
// buffer angle (accelerating and decelerating within the set times) and turns at Speed_Mag
// degrees a second at full rate; OpenFire_Flag reports whether the last step ended within 5
// degrees of the target. A jammed traverse (Trouble) does not turn but still reports the flag.
// The current, hand-driven tank also takes keys, game pad or pointer input and shows an aim
// marker.
//
// Angles: degrees, yaw positive to the right; angY is the commanded local yaw.
#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/combat/trouble_jam.h"
#include "game/vehicle_kit/body/sound_control.h"
#include "platform/loop.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/scene.h"

#include <string>

namespace bw {
class Camera;
class Image;
}  // namespace bw

namespace Ferrowin::AVK {

class AI_CS;
class Bullet_Generator_CS;

class Turret_Horizontal_CS : public bw::Behaviour, public Trouble_Receiver, public Motor_Rate_Source {
public:
    bool Limit_Flag = false;
    float Max_Right = 170, Max_Left = 170;   ///< degrees either side of the initial heading
    float Speed_Mag = 10;                    ///< degrees per second at rate 1
    float Buffer_Angle = 5;                  ///< band in which the rate tapers off
    float Acceleration_Time = 0.5f, Deceleration_Time = 0.1f;
    float OpenFire_Angle = 180;              ///< kept from the AI's Fire_Angle
    std::string Aim_Marker_Name = "Aim_Marker";
    bw::Vector3 Target_Pos{0, 0, 0};
    bw::Vector3 Adjust_Ang{0, 0, 0};         ///< manual trim: x on the traverse, y on the elevation
    float Current_Rate = 0;
    bool OpenFire_Flag = true;

    /// Within this many degrees of the target the turret counts as on target.
    static constexpr float On_Target_Angle = 5;

    // ---- messages ----
    void Complete_Turret();
    void AI_Set_Lock_On(bw::ObjectRef target);
    void AI_Reset_Lock_On();
    void TurretBroken_Linkage();
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void Get_AI(bw::ComponentRef ai);

    /// A new aim offset around the target with the lead for the shell's flight (called by the
    /// cannon after each shot and whenever its line of fire is blocked).
    void AI_Random_Offset();
    /// Jams the traverse for `seconds`; false (changing nothing) while already jammed.
    bool Trouble(float seconds) override { return jam.Start(*this, seconds); }
    float Motor_Rate() const override { return jam.Active() ? 0.0f : Current_Rate; }

    bool Is_Moving() const { return isMoving; }
    bool Is_Tracking() const { return isTracking; }
    bool Is_Trouble() const { return jam.Active(); }
    int Mode() const { return mode; }
    float Ang_Y() const { return angY; }
    bw::GameObject* Target() const { return targetTransform.get(); }
    const bw::Vector3& Target_Offset() const { return targetOffset; }
    /// The heading error of the target point this step (degrees, positive to the right).
    float Error_Angle() const { return lastError; }
    Bullet_Generator_CS* Generator() const;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

private:
    void Auto_Turn();
    float Target_Error() const;
    void Manual_Turn(float rate);
    void Pointer_Input();
    void Lock_On_Ray();
    void Free_Aim_Point();
    bw::Camera* Pointer_Camera() const;
    void Marker();
    void Hide_Marker();
    void Switch_Mode();
    void Wake_Gun();
    void Set_Target(bw::GameObject* target);
    void Clamp_Limits();

    bool isMoving = false, isTracking = false;
    Trouble_Jam jam;
    float angY = 0;
    float lastError = 0;
    bw::ObjectRef targetTransform;
    bw::Ref<bw::Rigidbody> targetRigidbody;
    bw::Vector3 targetOffset{0, 0, 0};
    int mode = 0;  ///< 0 centre, 1 free aim, 2 lock-on
    int layerMask = ~((1 << 2) | (1 << 10));
    bw::Ref<bw::Image> markerImage;
    bw::Ref<bw::Camera> gunCam;
    bw::Ref<AI_CS> aiScript;
    bw::Ref<Bullet_Generator_CS> generatorScript;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    bw::Vector2 previousMousePos{0, 0};
    bool completed = false;
};

}  // namespace Ferrowin::AVK
