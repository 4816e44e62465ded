#pragma once
// Stabilizer_CS: keeps a wheel (or a track piece) on its axle line: every frame its local y
// position goes back to the recorded one and its local Euler x and z to the recorded angles,
// keeping the current y angle (the spin). The pose and the side (0 left: local y above 0,
// else 1 right) are recorded when the component is created, before any physics step.
#include "platform/math.h"
#include "platform/scene.h"

namespace Ferrowin::AVK {

class Stabilizer_CS : public bw::Behaviour {
public:
    float initialPosY = 0;
    bw::Vector3 angles{0, 0, 0};
    int direction = 0;

    void TrackBroken_Linkage(int side);
    void MainBodyBroken_Linkage();

    void Awake() override;
    void Update() override;

    /// The rotation with the recorded x and z Euler angles and the y Euler angle of `q`, as
    /// Quaternion::Euler({angles.x, q.eulerAngles().y, angles.z}) gives it.
    bw::Quaternion Stabilized(const bw::Quaternion& q);

private:
    // Half-angle sine and cosine of the recorded x and z turns, made for the angles `turnsOf_`.
    bool turnsMade_ = false;
    bw::Vector3 turnsOf_{0, 0, 0};
    double halfX_[2] = {0, 1}, halfZ_[2] = {0, 1};
};

}  // namespace Ferrowin::AVK
