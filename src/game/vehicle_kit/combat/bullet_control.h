#pragma once
// Bullet_Control_CS: flies one tank shell and turns its hit into damage.
//
// Each physics step the living shell faces along its velocity and casts one ray exactly as
// long as its travel in that step, so a fast shell cannot pass through thin armour; the hit is
// resolved one step later at the exact hit point. A contact with anything but a tank or a wall
// (those the ray handles) resolves at once.
//
// Hit resolution: on a part with a Damage_Control_CS, an AP shell deals its kinetic energy
// scaled by how square it struck (grazing hits deal nothing) and is removed when it
// penetrates; an HE shell deals its explosion force directly. On anything else a shell landing
// within 5 m of the player hurts the player by distance (5 within 1 m, 3 within 2 m, else 1).
// An HE shell then explodes: every collider within the radius that the blast can see (nothing
// in between) gets a push and damage falling off with the square of the distance. A shell
// whose hit object is gone by then is resolved against what is still there.
#include "platform/loop.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace bw {
class Rigidbody;
class Collider;
}  // namespace bw

namespace Ferrowin::AVK {

inline constexpr int Shell_AP = 0;
inline constexpr int Shell_HE = 1;

/// The hit energy of an AP shell of `mass` at `velocity` striking a surface of normal `normal`:
/// its kinetic energy, in full head-on and none when grazing, times `multiplier`.
float AP_Energy(float mass, const bw::Vector3& velocity, const bw::Vector3& normal, float multiplier);
/// Damage to the player from a shell landing `distance` metres from the player's collider.
int Player_Shell_Damage(float distance);
/// The blast's share at `hitDistance` within `radius`: ((radius - distance) / radius)^2.
float Blast_Share(float radius, float hitDistance);
/// Player health taken by tank shells since the program started (the battle report reads it).
float Player_Damage_From_Shells();

class Bullet_Control_CS : public bw::Behaviour {
public:
    /// Radius (m) around a landing shell in which the player is looked for.
    static constexpr float Player_Search_Radius = 5;

    int Type = Shell_AP;
    float Delete_Time = 0;
    float Explosion_Force = 0;
    float Explosion_Radius = 0;
    bw::TemplateRef Impact_Object, Ricochet_Object, Explosion_Object;
    float Attack_Multiplier = 1;
    bool Debug_Flag = false;
    int layerMask = ~((1 << 2) | (1 << 10));

    bool Is_Living() const { return isLiving; }
    bool Is_Detecting() const { return isDetecting; }

    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const bw::Collision& collision) override;

private:
    void Hit(bw::GameObject* object, const bw::Vector3& normal);
    void Hurt_Player();
    void Blast();

    bool isLiving = true;
    bool isDetecting = true;
    bw::Vector3 nextPos{0, 0, 0};
    bw::ObjectRef rayHitObject;
    bw::Vector3 rayHitNormal{0, 0, 0};
    bw::Ref<bw::Rigidbody> thisRigidbody;
};

}  // namespace Ferrowin::AVK
