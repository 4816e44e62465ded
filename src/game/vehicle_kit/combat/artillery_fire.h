#pragma once
// Artillery_Fire_CS: on an event object, drops a barrage of invisible high-explosive shells
// around a target: salvos at random intervals, each shell falling from Height metres above a
// random point within Radius of the target's aim point (its first rigid body, else the target
// itself). A call while a barrage runs is ignored. A barrage of `num` brings num + 1 shells:
// it ends at the first frame that finds more than `num` created.
#include "platform/loop.h"
#include "platform/scene.h"

namespace Ferrowin::AVK {

class Artillery_Fire_CS : public bw::Behaviour {
public:
    float Interval_Min = 0, Interval_Max = 0;  ///< seconds between salvos
    float Radius = 0;                          ///< scatter radius, metres
    float Height = 0;                          ///< drop height above the aim point, metres
    float Mass = 0;
    float Delete_Time = 0;
    float Explosion_Force = 0;
    float Explosion_Radius = 0;
    bw::TemplateRef Explosion_Object;

    /// Starts a barrage of `num` (+1) shells on `target`.
    void Fire(bw::GameObject* target, int num);
    bool Is_Firing() const { return isFiring; }
    int Shells_Fired() const { return created; }

private:
    bw::Routine Barrage(bw::Vector3 aim, int num);
    void Drop(const bw::Vector3& aim);
    bool isFiring = false;
    int created = 0;
};

}  // namespace Ferrowin::AVK
