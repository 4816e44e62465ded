// Projectiles: ray-stepped or physical, carrying damage to the health component they hit.
#include "kit_internal.h"
#include "platform/physics.h"

namespace bw::fps {

void Projectile::Start() {
    if (!launched_) Launch(transform().forward() * speed);
}

void Projectile::Launch(const Vector3& v) {
    velocity_ = v;
    if (!launched_ && lifetime > 0) Destroy(&gameObject(), lifetime);
    launched_ = true;
    if (auto* body = GetComponent<Rigidbody>()) body->SetVelocity(v);
}

void Projectile::FixedUpdate() {
    if (hit_ || !launched_) return;
    float dt = Time::deltaTime();
    Vector3 from = transform().position();
    Vector3 step;
    if (auto* body = GetComponent<Rigidbody>()) {
        // Physical flight: check the segment the last step covered, so a fast body cannot
        // pass through a thin collider between two contact checks.
        step = from - last_;
        last_ = from;
        if (!checked_) {
            checked_ = true;
            return;
        }
        from = from - step;
        velocity_ = body->velocity();
    } else {
        if (gravity != 0) velocity_ += Physics::gravity().normalized() * (9.81f * gravity * dt);
        step = velocity_ * dt;
    }
    float length = step.magnitude();
    if (length <= 1e-6f) return;
    RaycastHit hit;
    if (detail::CastPast(from, step / length, length, layerMask, owner, gameObject(), hit)) {
        transform().SetPosition(hit.point);
        Hit(*hit.collider, hit.point, hit.normal);
        return;
    }
    if (!GetComponent<Rigidbody>()) transform().SetPosition(from + step);
}

void Projectile::OnCollisionEnter(const Collision& c) {
    if (hit_ || !c.collider || detail::BelongsTo(*c.collider, owner)) return;
    // Projectiles do not stop one another (pellets of one shot leave from the same point).
    if (c.collider->GetComponentInParent<Projectile>(true)) return;
    Vector3 point = c.contacts.empty() ? transform().position() : c.contacts[0].point;
    Vector3 normal = c.contacts.empty() ? -velocity_.normalized() : c.contacts[0].normal;
    Hit(*c.collider, point, normal);
}

void Projectile::Hit(Collider& collider, const Vector3& point, const Vector3& normal) {
    hit_ = true;
    if (DamageHandler* h = detail::HealthOf(collider)) detail::DamageFromShot(*h, damage, owner);
    if (force != 0)
        if (Rigidbody* body = collider.attachedRigidbody())
            body->AddForceAtPosition(velocity_.normalized() * force, point, ForceMode::Impulse);
    if (impactEffect) impactEffect.Instantiate(point, Quaternion::FromToRotation(Vector3::up(), normal));
    Destroy(&gameObject());
}

REGISTER_COMPONENT(Projectile, Fields(speed, lifetime, damage, gravity, force, layerMask, impactEffect, owner));

}  // namespace bw::fps
