// Two-bone IK (law of cosines in the plane of the chain) and head/body look-at.
#include "engine/animation/internal.h"

#include <algorithm>
#include <cmath>

namespace bw::anim {

namespace {
float AngleBetween(const Vector3& u, const Vector3& v) {
    float d = Vector3::Dot(u.normalized(), v.normalized());
    return std::acos(std::clamp(d, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}
void RotateWorld(Transform& t, const Quaternion& q) { t.SetRotation(Quaternion::Normalize(q * t.rotation())); }
}  // namespace

void SolveTwoBone(Transform& root, Transform& mid, Transform& end, const Vector3& target, const Vector3& bendHint) {
    const Vector3 a = root.position(), b = mid.position(), c = end.position();
    const float lab = (b - a).magnitude(), lcb = (c - b).magnitude();
    if (lab < 1e-5f || lcb < 1e-5f) return;
    const float eps = 1e-4f;
    const float lat = std::clamp((target - a).magnitude(), eps, lab + lcb - eps);

    // The plane to bend in: the chain's own, or the hint's when the chain is straight.
    Vector3 axis = Vector3::Cross(c - a, b - a);
    if (axis.magnitude() < 1e-4f * lab * lcb) axis = Vector3::Cross(c - a, (b + bendHint) - a);
    if (axis.magnitude() < 1e-8f) return;
    axis = axis.normalized();

    const float acAb0 = AngleBetween(c - a, b - a);
    const float baBc0 = AngleBetween(a - b, c - b);
    const float acAb1 = std::acos(std::clamp((lcb * lcb - lab * lab - lat * lat) / (-2 * lab * lat), -1.0f, 1.0f)) * Mathf::Rad2Deg;
    const float baBc1 = std::acos(std::clamp((lat * lat - lab * lab - lcb * lcb) / (-2 * lab * lcb), -1.0f, 1.0f)) * Mathf::Rad2Deg;

    RotateWorld(root, Quaternion::AngleAxis(acAb1 - acAb0, axis));
    RotateWorld(mid, Quaternion::AngleAxis(baBc1 - baBc0, axis));
    // The chain now spans the target's distance: swing it onto the target.
    const Vector3 reached = end.position() - a;
    const Vector3 wanted = target - a;
    if (reached.magnitude() > 1e-6f && wanted.magnitude() > 1e-6f)
        RotateWorld(root, Quaternion::FromToRotation(reached, wanted));
}

void TurnToward(Transform& bone, const Vector3& position, float weight, float maxAngle) {
    if (weight <= 0) return;
    const Vector3 fwd = bone.forward();
    const Vector3 dir = position - bone.position();
    if (dir.magnitude() < 1e-5f) return;
    const float angle = std::min(AngleBetween(fwd, dir), maxAngle) * std::min(weight, 1.0f);
    Vector3 axis = Vector3::Cross(fwd, dir);
    if (angle <= 0) return;
    if (axis.magnitude() < 1e-6f) axis = bone.up();  // straight behind: turn about the bone's up
    if (axis.magnitude() < 1e-6f) return;
    RotateWorld(bone, Quaternion::AngleAxis(angle, axis.normalized()));
}

}  // namespace bw::anim
