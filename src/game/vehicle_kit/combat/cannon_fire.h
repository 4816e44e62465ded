#pragma once
// Cannon_Fire_CS: on the cannon base, decides when the cannon fires, pushes the tank back and
// tells the barrels to fire ("Fire_Linkage" with the barrel number, which alternates 1, 2
// after each reload). A hand-driven tank fires on its key or button; an AI tank fires once its
// turret has stayed on target for the AI's Fire_Count, then every Reload_Time while it stays
// on target. Under AI control the cannon also keeps the AI's Can_Aim up to date from a line
// of fire check at most once per two seconds. Trouble jams firing for a while.
#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/combat/trouble_jam.h"
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {
class Rigidbody;
}

namespace Ferrowin::AVK {

class AI_CS;
class Cannon_Vertical_CS;
class Turret_Horizontal_CS;

/// Shots every cannon has fired since the program started (the battle report reads it).
int Cannon_Shots_Fired();

class Cannon_Fire_CS : public bw::Behaviour, public Trouble_Receiver {
public:
    float Reload_Time = 2;        ///< seconds from a shot until the next is possible
    float Recoil_Force = 5000;    ///< impulse backwards on the tank at each shot
    bool AI_Reference = true;     ///< under AI control, keep the AI's Can_Aim up to date
    bool Karl_Flag = false;       ///< fire from the parent, reaching every barrel under it

    /// Seconds of line-of-sight time between two line-of-fire checks.
    static constexpr float Cast_Ray_Interval = 2;
    /// Seconds blocked while holding position before a new aim point is drawn.
    static constexpr float Waiting_Limit = 5;

    // ---- messages ----
    void Complete_Turret();
    void TurretBroken_Linkage();
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void Get_AI(bw::ComponentRef ai);

    /// One shot now.
    void Fire();
    /// Jams firing for `seconds`; false (changing nothing) while already jammed.
    bool Trouble(float seconds) override { return jam.Start(*this, seconds); }
    /// The line-of-fire check: true when nothing but the AI's target stands between the muzzle
    /// and the turret's target point (draws a new aim point otherwise).
    bool AI_Cast_Ray();

    bool Is_Reloaded() const { return isReloaded; }
    bool Is_Trouble() const { return jam.Active(); }
    int Direction() const { return direction; }

    void Update() override;

private:
    void AI_Fire();
    void New_Aim();
    bw::Routine Reload();

    int direction = 1;
    bool isReloaded = true;
    Trouble_Jam jam;
    float castRayCount = 0, aimingCount = 0, waitingCount = 0;
    int layerMask = ~((1 << 2) | (1 << 10));
    bw::Ref<bw::Rigidbody> mainRigidbody;
    bw::Ref<Turret_Horizontal_CS> turretScript;
    bw::Ref<Cannon_Vertical_CS> cannonScript;
    bw::Ref<AI_CS> aiScript;
    bw::ObjectRef generatorTransform;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace Ferrowin::AVK
