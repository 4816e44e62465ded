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
};

}  // namespace Ferrowin::AVK
