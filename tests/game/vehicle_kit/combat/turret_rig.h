#pragma once
// A bare turret on a stand for the weapon tests: container, turret base, cannon base and
// barrel base as the kit nests them, with the traverse, elevation, fire control, shell
// generator and recoil, driven as an AI tank drives them (input type 10).
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/bullet_generator.h"
#include "game/vehicle_kit/combat/cannon_fire.h"
#include "game/vehicle_kit/combat/cannon_vertical.h"
#include "game/vehicle_kit/combat/turret_horizontal.h"
#include "game/vehicle_kit/kit_fixture.h"

namespace bw::test {

struct Turret_Rig {
    GameObject* top = nullptr;
    Ferrowin::AVK::Turret_Horizontal_CS* turret = nullptr;
    Ferrowin::AVK::Cannon_Vertical_CS* gun = nullptr;
    Ferrowin::AVK::Cannon_Fire_CS* fire = nullptr;
    Ferrowin::AVK::Bullet_Generator_CS* generator = nullptr;
    Ferrowin::AVK::AI_CS* ai = nullptr;
};

/// A turret at `position` facing +z; the turret's settings may be changed before the first
/// frame. With `withAI` a resting AI (it never runs its own steps) hands itself to the parts.
Turret_Rig Build_Turret(const Vector3& position, bool withAI);
/// The object tagged "Player" the turrets lock onto: a capsule with health at `position`.
GameObject* Player_At(const Vector3& position);

}  // namespace bw::test
