/*
 * Turns a wheel about its local y axis each frame, with the motion taken from one of two sources.
 * A message hands over either a static track, whose per-side angle step is used as it is, or a
 * scrolling track, whose reference wheel is compared with its angle at the last update. The
 * message accepted last sets the rate and the branch that Update takes. Until one is accepted,
 * Update leaves the wheel still.
 */
#include "game/vehicle_kit/body/static_wheel.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/static_track.h"
#include "game/vehicle_kit/body/track_scroll.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/system.h"

namespace Ferrowin::AVK {

using namespace bw;

void Static_Wheel_CS::Awake() {
    thisTransform = &transform();
    // The side is fixed once, at waking; the track messages, the spin and the break test all rely
    // on it.
    isLeft = thisTransform->localPosition().y > 0;
}

void Static_Wheel_CS::Start() {
    if (!mainScript) mainScript = GetComponentInParent<MainBody_Setting_CS>(true);  // woken after the body
}

void Static_Wheel_CS::Get_MainScript(ComponentRef script) {
    mainScript = Ref<MainBody_Setting_CS>(dynamic_cast<MainBody_Setting_CS*>(script.get()));
}

void Static_Wheel_CS::Get_Static_Track(ComponentRef track) {
    auto* parent = dynamic_cast<Static_Track_CS*>(track.get());
    if (!parent || !parent->Reference_L || !parent->Reference_R) {
        Log::Warning("Static_Wheel can not find the reference wheel in the Static_Tracks.");
        Destroy(this);
        return;
    }
    trackScript = parent;
    // Equal speed at the rim needs the inverse ratio of the radii: a reference of 0.4 and a wheel
    // of 0.2 without offset give a rate of 2.
    rate = (isLeft ? parent->Reference_Radius_L : parent->Reference_Radius_R) /
           (Mesh_Radius(gameObject()) + Radius_Offset);
    withStaticTrack = true;
}

void Static_Wheel_CS::Get_Track_Scroll(ComponentRef scroll) {
    auto* track = dynamic_cast<Track_Scroll_CS*>(scroll.get());
    if (!track || !track->Reference_Wheel) {
        Log::Warning("Static_Wheel can not find the reference wheel in the Scroll_Tracks.");
        Destroy(this);
        return;
    }
    const Transform* reference = track->Reference_Wheel.transform();
    const float y = reference->localPosition().y;
    // A reference wheel on the other side, or exactly at y 0, is ignored and the earlier source
    // stays.
    if (isLeft ? !(y > 0) : !(y < 0)) return;
    scrollScript = track;
    rate = (Mesh_Radius(*track->Reference_Wheel) + Radius_Offset) / (Mesh_Radius(gameObject()) + Radius_Offset);
    withStaticTrack = false;
    previousReferenceAng = reference->localEulerAngles().y;
}

void Static_Wheel_CS::Update() {
    if (!mainScript || !mainScript->Visible_Flag) return;
    Vector3 angles = thisTransform->localEulerAngles();
    if (withStaticTrack) {
        if (!trackScript) return;
        angles.y -= (isLeft ? trackScript->Delta_Ang_L : trackScript->Delta_Ang_R) * rate;
    } else {
        if (!scrollScript || !scrollScript->Reference_Wheel) return;
        const float current = scrollScript->Reference_Wheel.transform()->localEulerAngles().y;
        // DeltaAngle keeps a step across the full circle small: from 350 to 10 degrees it gives
        // -20, so the wheel turns by +20 times the rate.
        angles.y -= Mathf::DeltaAngle(current, previousReferenceAng) * rate;
        previousReferenceAng = current;
    }
    thisTransform->SetLocalEulerAngles(angles);
}

void Static_Wheel_CS::TrackBroken_Linkage(int side) {
    // A side value that is neither left nor right affects both sides.
    const bool affected = side == Side_Left ? isLeft : side == Side_Right ? !isLeft : true;
    if (!affected) return;
    SphereCollider* sphere = GetComponent<SphereCollider>();
    if (sphere && GetComponent<MeshFilter>()) sphere->radius = Mesh_Radius(gameObject());
    Destroy(this);
}

REGISTER_COMPONENT(Static_Wheel_CS, Fields(Radius_Offset),
                   Operations(Get_MainScript, Get_Static_Track, Get_Track_Scroll, TrackBroken_Linkage));

}  // namespace Ferrowin::AVK
