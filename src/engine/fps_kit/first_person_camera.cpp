// The first-person camera: zoom, sway, recoil and crouch height over the rest pose.
#include "kit_internal.h"
#include "platform/render.h"

#include <cmath>

namespace bw::fps {
namespace {

/// Fraction of the way an exponential approach at `rate` per second covers in `dt`.
float Approach(float rate, float dt) { return rate <= 0 ? 1.0f : 1.0f - std::exp(-rate * dt); }

/// Smooth wander in -1..1: two incommensurate sines per axis.
float Wander(float t, float a, float b) { return 0.5f * (Mathf::Sin(t * a) + Mathf::Sin(t * b + 1.3f)); }

}  // namespace

// The pose at this moment is the base that LateUpdate offsets, so later outside changes to the
// local position or rotation are overwritten each frame.
void FirstPersonCamera::Awake() {
    restPosition_ = transform().localPosition();
    restRotation_ = transform().localRotation();
}

// The found handler is cached; while there is none, each call searches again.
PlayerEventHandler* FirstPersonCamera::player() const {
    if (!player_) player_ = GetComponentInParent<PlayerEventHandler>(true);
    return player_.get();
}

Camera* FirstPersonCamera::camera() const { return GetComponent<Camera>(); }

void FirstPersonCamera::AddRecoil(const Vector3& kickDegrees) { recoil_ += kickDegrees; }

// The weapon's own zoom angle applies only while Zoom is active and the value is above 0;
// otherwise fieldOfView is used.
float FirstPersonCamera::targetFieldOfView() const {
    PlayerEventHandler* p = player();
    if (p && p->IsActive(Activity::Zoom))
        if (FirstPersonWeapon* w = p->CurrentWeapon(); w && w->zoomFieldOfView > 0) return w->zoomFieldOfView;
    return fieldOfView;
}

void FirstPersonCamera::LateUpdate() {
    float dt = Time::deltaTime();
    PlayerEventHandler* p = player();

    if (Camera* cam = camera()) {
        float target = targetFieldOfView();
        // The exponential step makes the pace independent of frame rate. With zoomSpeed 10 and dt
        // 0.1 it covers 1 - e^-1, about 0.63 of the gap, so 60 heading for 30 becomes about 41.
        float fov = Mathf::Lerp(cam->fieldOfView, target, Approach(zoomSpeed, dt));
        // The approach alone would only creep towards its target, so the last hundredth is
        // snapped.
        cam->fieldOfView = Mathf::Abs(fov - target) < 0.01f ? target : fov;
    }

    // Recoil decays towards zero by the same rule; a recoilRecovery of 0 or less clears it in a
    // single frame.
    recoil_ *= 1.0f - Approach(recoilRecovery, dt);
    Vector3 sway{0, 0, 0};
    if (shakeSpeed != 0) {
        float t = Time::time();
        // shakeSpeed scales the size of the angles; the pace comes from the fixed sine rates,
        // which differ per axis so that the axes do not move in step.
        sway = Vector3{shakeAmplitude.x * Wander(t, 1.1f, 2.3f), shakeAmplitude.y * Wander(t, 0.7f, 1.9f),
                       shakeAmplitude.z * Wander(t, 1.3f, 2.9f)} * shakeSpeed;
    }
    // Pitch up is a negative rotation about +X.
    Vector3 offset{sway.x - recoil_.x, sway.y + recoil_.y, sway.z + recoil_.z};
    // Built from the rest rotation rather than the current one, so sway and recoil never
    // accumulate from frame to frame.
    transform().SetLocalRotation(restRotation_ * Quaternion::Euler(offset));

    float crouchTarget = p && p->IsActive(Activity::Crouch) ? crouchDrop : 0.0f;
    // crouch_ is the current drop below the rest height. It eases both ways, so standing up is as
    // smooth as crouching.
    crouch_ = Mathf::Lerp(crouch_, crouchTarget, Approach(crouchSpeed, dt));
    if (Mathf::Abs(crouch_ - crouchTarget) < 1e-4f) crouch_ = crouchTarget;
    transform().SetLocalPosition(restPosition_ - Vector3{0, crouch_, 0});
}

REGISTER_COMPONENT(FirstPersonCamera, Fields(fieldOfView, zoomSpeed, shakeSpeed, shakeAmplitude, recoilRecovery,
                                             crouchDrop, crouchSpeed));

}  // namespace bw::fps
