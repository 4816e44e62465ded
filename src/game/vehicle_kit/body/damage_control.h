#pragma once
// Damage_Control_CS: a breakable part of a tank (armour collider, turret, cannon, barrel, hull,
// physical track piece, physical wheel, track hit box) with its hit points, its penetration and
// trouble thresholds and, for track parts, its side. At start every part takes full health; a
// track hit box becomes an invisible trigger and finds its side; an armour collider hides its
// renderer.
//
// Breaker applies one hit: at or above Durability the part is penetrated and breaks; between
// Sub_Durability and Durability the turret or gun goes into trouble. Breakage spreads through
// the kit's named messages (armour to its part, cannon or barrel to the turret, a lost turret to
// the hull's turret count, the hull to the whole tank, a track side to its wheels and track).
//
// Wave accounting: the first part of a tank that breaks or is disabled marks the tank dead on
// its health bar (TankHealthUI), blackens the tank's paint and takes the tank off the wave
// spawner's counters, once. A tank marked dead also loses its hull (if it still has one), so
// that every tank counted off a wave really dies, respawns or is removed.
#include "game/combat/check_ray_camera.h"
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {
class TankHealthUI;
}

namespace Ferrowin::AVK {

/// Hit points of an undamaged part; the health bar shows health / Full_Health.
inline constexpr float Full_Health = 2000000;

/// What a turret traverse or a gun offers to a trouble hit: out of action for `seconds`; true
/// when the trouble newly started (false while it is already in trouble).
class Trouble_Receiver {
public:
    virtual ~Trouble_Receiver() = default;
    virtual bool Trouble(float seconds) = 0;
};

class Damage_Control_CS : public bw::Behaviour, public bw::ITankPartDamage {
public:
    int Type = 1;                     ///< part type (messages.h: Part_...)
    float Mass = 200;                 ///< turret: mass of the body it gets when thrown off
    int Direction = 0;                ///< track parts: 0 left, 1 right
    float Durability = 130000;        ///< hit energy that penetrates the part
    float health = Full_Health;
    float Sub_Durability = 100000;    ///< hit energy that puts the part into trouble
    float Trouble_Time = 20;          ///< seconds
    bool Coming_Off = true;           ///< turret: thrown off when it breaks
    bw::TemplateRef Damage_Effect_Object;
    bw::TemplateRef Trouble_Effect_Object;
    int Turret_Number = 1;            ///< hull: turrets that remain
    bw::ObjectRef Linked_Transform;   ///< track hit box: the static-track piece it breaks

    bool Is_Living() const { return isLiving; }
    bool Is_Child_Turret() const { return isChildTurret; }

    // ---- weapons ----
    /// One hit of `hitEnergy`; true when it penetrated the part.
    bool Breaker(float hitEnergy) override;
    /// The "Breaker" message: the same hit, sent by name with the hit energy.
    void Breaker_Message(float hitEnergy) { Breaker(hitEnergy); }
    /// The dead mark of this part's tank; a tank without a health bar counts as alive.
    bool IsDeath() override;
    float GetHealth() const override { return health; }
    void SetHealth(float h) override { health = h; }
    /// Small-arms fire asks the tank to show itself destroyed ("SetMaterial"); a part that
    /// hears it passes it to its tank's identity.
    void SetMaterial();

    // ---- kit messages ----
    void Penetration();
    void Turret_Broken();
    void TurretBroken_Linkage();
    void Reduce_Turret_Number();
    void MainBodyBroken_Linkage();
    void TrackBroken_Linkage(int side);
    void Set_ChildTurret() {
        if (Type == 2) isChildTurret = true;
    }

    /// The top object of this part's tank (found by walking up at start and kept, so a part
    /// thrown off still knows its tank), or null.
    bw::GameObject* Tank_Top();

    void Start() override;
    void OnJointBreak(float breakForce) override;

private:
    bw::TankHealthUI* Health_UI();
    /// Marks the tank dead; true when it was not dead before.
    bool Mark_Dead();
    /// Blackens the tank and takes it off the wave's counters (the wave's end removes `part`).
    static void Count_Kill(const bw::ObjectRef& top, const bw::ObjectRef& part);
    /// A tank newly marked dead loses its hull if the hull still stands.
    static void Finish_Tank(const bw::ObjectRef& top);
    void Start_Trouble();
    void Turret_Break();
    void Hull_Break();
    bw::Routine Release_Constraints();
    void Drop_Off(float seconds);

    bw::ObjectRef tankTop;
    bool isChildTurret = false;
    bool isLiving = true;
};

}  // namespace Ferrowin::AVK
