/*
 * Carries a shell from flight through impact to removal. FixedUpdate looks ahead with a ray and
 * stores the hit for the next step, while OnCollisionEnter can resolve a contact directly; both
 * end in Hit, which damages a struck part or passes to Hurt_Player, and then usually to Blast.
 * isLiving lets just one of the two routes resolve the shell, and isDetecting separates the search
 * step from the impact step. Player health lost to shells is summed in one total shared by all
 * shells.
 */
#include "game/vehicle_kit/combat/bullet_control.h"

#include "game/vehicle_kit/body/damage_control.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/system.h"

#include <string>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
float playerDamageFromShells = 0;
/// Seconds per metre of blast radius before an exploded shell goes.
constexpr float kRemovePerRadius = 0.01f;

/// The first collider hit along the ray that is not one of the shell's own.
bool First_Hit(const GameObject& self, const Vector3& origin, const Vector3& direction, float length, int mask,
               RaycastHit& out) {
    // The longer search through all hits is needed only when the single ray meets the shell
    // itself.
    if (!Physics::Raycast(origin, direction, out, length, mask)) return false;
    if (out.object != &self) return true;
    for (const RaycastHit& h : Physics::RaycastAll(origin, direction, length, mask))
        if (h.object != &self) {
            out = h;
            return true;
        }
    return false;
}
}  // namespace

float AP_Energy(float mass, const Vector3& velocity, const Vector3& normal, float multiplier) {
    // Velocity points into the surface and the normal out of it, so a head-on hit measures 180
    // degrees and a grazing one 90. The absolute value makes the result the same for a normal
    // facing either way.
    const float angle = Vector3::Angle(velocity, normal);
    // At 120 degrees this gives sqrt(30 / 90), about 0.58, so a 5 kg shell at 250 m/s delivers
    // roughly 90,200 of its 156,250 J before the multiplier.
    const float squareness = Mathf::Lerp(0, 1, Mathf::Sqrt(Mathf::Abs(90 - angle) / 90));
    return 0.5f * mass * velocity.sqrMagnitude() * squareness * multiplier;
}

int Player_Shell_Damage(float distance) {
    if (distance < 1) return 5;
    if (distance <= 2) return 3;
    return 1;
}

float Blast_Share(float radius, float hitDistance) {
    // The radius must not be zero; Blast returns before calling this when it is. At 5 m within a
    // radius of 20 m the share is 0.75 squared, or 0.5625.
    const float f = (radius - hitDistance) / radius;
    return f * f;
}

float Player_Damage_From_Shells() { return playerDamageFromShells; }

void Bullet_Control_CS::Start() {
    thisRigidbody = GetComponent<Rigidbody>();
    // Limits the life of a shell that never hits anything, and of an AP shell left lying after its
    // impact.
    Destroy(&gameObject(), Delete_Time);
}

void Bullet_Control_CS::FixedUpdate() {
    if (!isLiving || !thisRigidbody) return;
    const Vector3 velocity = thisRigidbody->velocity();
    if (velocity.sqrMagnitude() > 1e-8f) transform().SetRotation(Quaternion::LookRotation(velocity));
    if (isDetecting) {
        RaycastHit hit;
        const float travel = velocity.magnitude() * Time::fixedDeltaTime();
        // The ray covers one step of travel: at 250 m/s and a step of 0.02 s it is 5 m long.
        if (travel > 0 && First_Hit(gameObject(), transform().position(), velocity, travel, layerMask, hit)) {
            nextPos = hit.point;
            rayHitObject = hit.object;
            rayHitNormal = hit.normal;
            isDetecting = false;
        }
        return;
    }
    // The step after detection: at the exact hit point, against what is still there.
    transform().SetPosition(nextPos);
    thisRigidbody->MovePosition(nextPos);
    // The reference is empty if the object has gone since detection. Hit then finds neither a part
    // nor a reason to look for the player, and goes straight to Blast.
    Hit(rayHitObject.get(), rayHitNormal);
}

void Bullet_Control_CS::OnCollisionEnter(const Collision& collision) {
    if (!isLiving || !collision.gameObject) return;
    if (collision.gameObject->CompareTag("Tank") || collision.gameObject->CompareTag("Wall")) return;
    // A collision without contact points still needs a normal for AP_Energy, so straight up stands
    // in.
    const Vector3 normal = collision.contacts.empty() ? Vector3::up() : collision.contacts[0].normal;
    Hit(collision.gameObject, normal);
}

void Bullet_Control_CS::Hit(GameObject* object, const Vector3& normal) {
    // Cleared before anything else, so a later physics step or collision cannot resolve the same
    // shell again.
    isLiving = false;
    const Vector3 here = transform().position();
    if (Type == Shell_HE) {
        // An HE shell outlives its explosion by a short delay, so until then it must neither be
        // seen nor collide.
        if (auto* r = GetComponent<Renderer>()) r->SetEnabled(false);
        if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
        if (thisRigidbody) thisRigidbody->SetUseGravity(false);
        if (Explosion_Object) Explosion_Object.Instantiate(here, Quaternion::identity());
    }
    Damage_Control_CS* part = object ? object->GetComponent<Damage_Control_CS>() : nullptr;
    if (part) {
        if (Type == Shell_HE) {
            // The scaled force is stored back in the field, so the Blast that follows uses it too:
            // 60000 with a multiplier of 1.5 becomes 90000 for both. A shell that strikes no part
            // blasts with the unscaled force.
            Explosion_Force *= Attack_Multiplier;
            if (Debug_Flag) Log::Info("HE Damage " + std::to_string(Explosion_Force) + " on " + object->name());
            part->Breaker(Explosion_Force);
        } else {
            if (Ricochet_Object) Ricochet_Object.Instantiate(here, Quaternion::identity());
            const float mass = thisRigidbody ? thisRigidbody->mass : 0.0f;
            const Vector3 velocity = thisRigidbody ? thisRigidbody->velocity() : Vector3::zero();
            const float energy = AP_Energy(mass, velocity, normal, Attack_Multiplier);
            if (Debug_Flag) Log::Info("AP Damage " + std::to_string(energy) + " on " + object->name());
            // When Breaker returns true the shell goes without a Blast. Otherwise Blast removes
            // it, at once if the radius is 0.
            if (part->Breaker(energy)) {
                Destroy(&gameObject());
                return;
            }
        }
        Blast();
        return;
    }
    if (object) {
        Hurt_Player();
        // An AP shell that struck something undamageable lies where it fell until its time is up.
        if (Type != Shell_HE) return;
    }
    Blast();
}

void Bullet_Control_CS::Hurt_Player() {
    const Vector3 here = transform().position();
    // The search ends at the first collider tagged "Player", whether or not a health handler is
    // found, so a player with several colliders is hurt once per shell.
    for (Collider* c : Physics::OverlapSphere(here, Player_Search_Radius, Physics::AllLayers)) {
        if (!c->gameObject().CompareTag("Player")) continue;
        GameObject& root = c->transform().root()->gameObject();
        auto* health = root.GetComponent<fps::DamageHandler>();
        if (!health) health = root.GetComponentInChildren<fps::DamageHandler>();
        if (!health) return;
        const float before = health->currentHealth;
        health->Damage(float(Player_Shell_Damage(Vector3::Distance(c->transform().position(), here))));
        // Counts health actually lost, not damage dealt: 5 points against 2 remaining add 2 to the
        // total.
        playerDamageFromShells += Mathf::Max(0.0f, before - Mathf::Max(health->currentHealth, 0.0f));
        return;
    }
}

void Bullet_Control_CS::Blast() {
    const float radius = Explosion_Radius;
    // A shell with no blast radius (every AP shell) has nothing to push: it only goes.
    if (radius <= 0) {
        Destroy(&gameObject());
        return;
    }
    const Vector3 here = transform().position();
    for (Collider* c : Physics::OverlapSphere(here, radius, Physics::AllLayers)) {
        if (c->gameObject().isDestroying() || &c->gameObject() == &gameObject()) continue;
        const Vector3 toward = (c->transform().position() - here).normalized();
        float distance = 0;
        // A collider centred exactly on the blast gives no direction to cast a ray in. It skips
        // the sight test and takes the full share of damage, but the zero direction gives it no
        // push.
        if (toward != Vector3::zero()) {
            // The blast reaches only what it can see: the first thing on the ray must be C.
            RaycastHit hit;
            // The ray aims at the collider's transform position and is no longer than the radius,
            // so a collider that overlaps the sphere just at its edge can still be passed over.
            if (!First_Hit(gameObject(), here, toward, radius, layerMask, hit) || hit.collider != c) continue;
            distance = hit.distance;
        }
        const float q = Blast_Share(radius, distance);
        if (auto* body = c->GetComponent<Rigidbody>()) body->AddForce(toward * Explosion_Force * q, ForceMode::Force);
        if (auto* part = c->GetComponent<Damage_Control_CS>()) part->Breaker(q * Explosion_Force);
    }
    // A radius of 20 m keeps the hidden shell for 0.2 s.
    Destroy(&gameObject(), radius * kRemovePerRadius);
}

REGISTER_COMPONENT(Bullet_Control_CS, Fields(Type, Delete_Time, Explosion_Force, Explosion_Radius, Impact_Object,
                                             Ricochet_Object, Explosion_Object, Attack_Multiplier, Debug_Flag, layerMask));

}  // namespace Ferrowin::AVK
