#pragma once
// Damage_Control_CS: a breakable part of a tank (armour collider, turret, cannon, barrel, hull,
// physical track piece, physical wheel, track hit box) with its hit points, its penetration and
// trouble thresholds and, for track parts, its side. At start every part takes full health; a
// track hit box becomes an invisible trigger and finds its side; an armour collider hides its
// renderer.
#include "platform/scene.h"

namespace Ferrowin::AVK {

/// Hit points of an undamaged part; the health bar shows health / Full_Health.
inline constexpr float Full_Health = 2000000;

class Damage_Control_CS : public bw::Behaviour {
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

    void Start() override;

private:
    bool isChildTurret = false;
    bool isLiving = true;
};

}  // namespace Ferrowin::AVK
