#pragma once
// Drive_Wheel_CS: applies the drive's torque to one wheel about its own y axis (the axle) and
// limits the wheel's spin every physics step; locks the wheel when its track or the hull
// breaks.
//
// Side: a wheel whose local Euler z angle is exactly 0 is a left wheel, any other angle (the
// mirrored right wheels) is right. It is read when the wheel is created, before any physics
// step can disturb the angle.
#include "platform/math.h"
#include "platform/scene.h"

namespace bw {
class Rigidbody;
}

namespace Ferrowin::AVK {

class Drive_Control_CS;

class Drive_Wheel_CS : public bw::Behaviour {
public:
    bool Drive_Flag = true;  ///< the wheel receives torque
    float Radius = 0.3f;     ///< m, converts the drive's top speed into this wheel's spin

    void Get_Drive_Control(Drive_Control_CS* control);
    void TrackBroken_Linkage(int side);
    void MainBodyBroken_Linkage();

    bool Is_Left() const { return isLeft; }
    float Max_Ang_Velocity() const { return maxAngVelocity; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void Lock();

    bw::Ref<bw::Rigidbody> thisRigidbody;
    bool isLeft = false;
    bool isSteeredWheel = false;
    float maxAngVelocity = 0;
    bw::Quaternion storedRot;
    bool isFixed = false;
    bw::Ref<Drive_Control_CS> controlScript;
};

/// The spin that carries a wheel of `radius` at `maxSpeed` m/s, rad/s, capped to 0..`limit`.
float Wheel_Max_Spin(float maxSpeed, float radius, float limit);

}  // namespace Ferrowin::AVK
