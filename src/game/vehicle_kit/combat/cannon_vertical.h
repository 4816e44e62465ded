#pragma once
// Cannon_Vertical_CS: on the cannon base, tilts the gun about the turret's horizontal axis
// toward the turret's target point, either on the straight line of sight or on the ballistic
// arc of the current shell's muzzle speed (the low arc unless Upper_Course), within the
// elevation limits. The gun starts still and wakes on "Start_Tracking" from the turret; after
// "Stop_Tracking" it returns to its rest pitch and sleeps. The current, hand-driven tank also
// takes keys or game pad input.
//
// Angles: degrees; angX is the commanded local pitch (positive lowers the gun), elevations
// are above the horizontal.
#include "game/vehicle_kit/body/sound_control.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace Ferrowin::AVK {

class AI_CS;
class Bullet_Generator_CS;
class Turret_Horizontal_CS;

/// The low (or, with `upper`, high) ballistic elevation in degrees above the horizontal that
/// reaches a point `d` metres away horizontally and `h` metres higher at muzzle speed `v` under
/// vertical gravity `g` (negative); 45 degrees when the point is out of reach.
float Ballistic_Angle(float d, float h, float v, float g, bool upper);

class Cannon_Vertical_CS : public bw::Behaviour, public Motor_Rate_Source {
public:
    float Max_Elevation = 13, Max_Depression = 7;  ///< degrees from the initial pitch
    float Speed_Mag = 5;                           ///< degrees per second at rate 1
    float Buffer_Angle = 5;
    bool Auto_Angle_Flag = true;
    bool Upper_Course = false;
    float OpenFire_Angle = 180;
    float Current_Rate = 0;                        ///< positive raises the gun
    bool OpenFire_Flag = true;

    // ---- messages ----
    void Complete_Turret();
    void Start_Tracking(bool autoAngle);
    void Stop_Tracking() { isTracking = false; }
    void Get_AI(bw::ComponentRef ai);
    void TurretBroken_Linkage();
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = id == myID; }

    /// The rate the gun really moved at this step: none while it is held at a limit.
    float Motor_Rate() const override { return motorRate; }
    bool Is_Moving() const { return isMoving; }
    bool Is_Tracking() const { return isTracking; }
    float Ang_X() const { return angX; }
    /// The elevation the gun wants now (degrees above the horizontal of its parent).
    float Wanted_Angle() const;

    void Awake() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void Auto_Turn();
    float Auto_Angle() const;
    float Manual_Angle() const;
    void Manual_Turn(float rate);
    /// Turns to `angX` - Speed_Mag x rate x dt within the limits, noting the motion made.
    void Elevate(float rate, float dt);
    float Muzzle_Speed() const;

    bool isMoving = false, isTracking = false;
    float angX = 0;
    float motorRate = 0;
    float grabity = -9.81f;
    bw::Ref<Turret_Horizontal_CS> turretScript;
    bw::Ref<AI_CS> aiScript;
    bw::Ref<Bullet_Generator_CS> generatorScript;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace Ferrowin::AVK
