#pragma once
// Recoil_Brake_CS: on the barrel base, slides the barrel back on each shot of its barrel and
// eases it forward again: back by Recoil_Length over Recoil_Time (fast at first), then home
// over Return_Time. A shot during the motion does not restart it.
#include "platform/loop.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace Ferrowin::AVK {

class Recoil_Brake_CS : public bw::Behaviour {
public:
    float Recoil_Time = 0.25f;    ///< seconds
    float Return_Time = 0.45f;    ///< seconds
    float Recoil_Length = 0.2f;   ///< metres

    void Complete_Turret() { initialPos = transform().localPosition(); }
    void Fire_Linkage(int barrel);
    void Set_Barrel_Type(int type) { barrelType = type; }
    void TurretBroken_Linkage() { bw::Destroy(this); }

    bool Is_Ready() const { return isReady; }
    const bw::Vector3& Initial_Pos() const { return initialPos; }

    void Awake() override { initialPos = transform().localPosition(); }

private:
    bw::Routine Recoil();
    int barrelType = 0;
    bool isReady = true;
    bw::Vector3 initialPos{0, 0, 0};
};

}  // namespace Ferrowin::AVK
