// The procedural humanoid: bones found or built below the object, and the poses states use.
#include "engine/animation/internal.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

// Rows are indexed by the HumanBodyBones value, so their order must match the enum. A parent's row
// must also come before its children's, because Bind fills bones_ in a single pass and looks the
// parent up there.
struct BoneLayout {
    const char* name;
    HumanBodyBones parent;  // LastBone: the rig's own object
    Vector3 offset;         // local position for a 1.8 m body
};

// Rest pose: standing, +Z forward, arms hanging at the sides.
const BoneLayout kBones[] = {
    {"Hips", HumanBodyBones::LastBone, {0, 0.98f, 0}},
    {"Spine", HumanBodyBones::Hips, {0, 0.12f, 0}},
    {"Chest", HumanBodyBones::Spine, {0, 0.2f, 0}},
    {"Head", HumanBodyBones::Chest, {0, 0.3f, 0}},
    {"LeftUpperArm", HumanBodyBones::Chest, {-0.2f, 0.18f, 0}},
    {"LeftLowerArm", HumanBodyBones::LeftUpperArm, {0, -0.28f, 0}},
    {"LeftHand", HumanBodyBones::LeftLowerArm, {0, -0.26f, 0}},
    {"RightUpperArm", HumanBodyBones::Chest, {0.2f, 0.18f, 0}},
    {"RightLowerArm", HumanBodyBones::RightUpperArm, {0, -0.28f, 0}},
    {"RightHand", HumanBodyBones::RightLowerArm, {0, -0.26f, 0}},
    {"LeftUpperLeg", HumanBodyBones::Hips, {-0.1f, -0.06f, 0}},
    {"LeftLowerLeg", HumanBodyBones::LeftUpperLeg, {0, -0.43f, 0}},
    {"LeftFoot", HumanBodyBones::LeftLowerLeg, {0, -0.43f, 0}},
    {"RightUpperLeg", HumanBodyBones::Hips, {0.1f, -0.06f, 0}},
    {"RightLowerLeg", HumanBodyBones::RightUpperLeg, {0, -0.43f, 0}},
    {"RightFoot", HumanBodyBones::RightLowerLeg, {0, -0.43f, 0}},
};
// Checks the number of rows only; a swapped pair would still compile.
static_assert(std::size(kBones) == size_t(HumanBodyBones::LastBone));

// Depth-first search below root, which is never matched itself. The first hit wins when names
// repeat, and a child's whole subtree is searched before its next sibling.
Transform* FindDescendant(Transform& root, std::string_view name) {
    for (Transform* c : root.children()) {
        if (c->gameObject().name() == name) return c;
        if (Transform* t = FindDescendant(*c, name)) return t;
    }
    return nullptr;
}

}  // namespace

const char* BoneName(HumanBodyBones bone) {
    int i = int(bone);
    return i >= 0 && i < int(HumanBodyBones::LastBone) ? kBones[i].name : "";
}

Transform* HumanoidRig::bone(HumanBodyBones b) const {
    // The qualified anim::kBones is the bone count; plain kBones in this part of the source is the
    // layout table.
    int i = int(b);
    return i >= 0 && i < anim::kBones ? bones_[i].transform() : nullptr;
}

bool HumanoidRig::complete() const {
    for (int i = 0; i < anim::kBones; ++i)
        if (!bones_[i]) return false;
    return true;
}

// The index is not range-checked, so b must be a real bone, not LastBone. A bone that Bind could
// not resolve reads as identity here and as zero in restPosition.
Quaternion HumanoidRig::restRotation(HumanBodyBones b) const { return restRot_[int(b)]; }
Vector3 HumanoidRig::restPosition(HumanBodyBones b) const { return restPos_[int(b)]; }

// Resolves each bone by name anywhere below the rig, building it only if absent. Whatever local
// transform a bone has at this moment becomes its rest pose, so call this while the body is
// unposed. Bones that already exist keep their place even if height has changed since.
void HumanoidRig::Bind() {
    // Affects built bones only: a height of 0.9 gives 0.5 and puts the hips at 0.49. Zero or
    // negative heights use the table's size as is.
    const float scale = height > 0 ? height / 1.8f : 1.0f;
    for (int i = 0; i < anim::kBones; ++i) {
        const BoneLayout& layout = kBones[i];
        Transform* t = FindDescendant(transform(), layout.name);
        if (!t && buildMissing) {
            Transform* parent = layout.parent == HumanBodyBones::LastBone ? &transform() : bones_[int(layout.parent)].transform();
            if (parent) {
                t = &GameObject::Create(layout.name, parent)->transform();
                t->SetLocalPosition(layout.offset * scale);
                t->gameObject().SetLayer(gameObject().layer());
            }
        }
        bones_[i] = t ? ObjectRef(t) : ObjectRef();
        // Read after any building above, so a new bone's scaled offset is what gets recorded.
        restRot_[i] = t ? t->localRotation() : Quaternion::identity();
        restPos_[i] = t ? t->localPosition() : Vector3{0, 0, 0};
    }
}

// Puts back local position and rotation but not scale, and skips bones that are unresolved.
void HumanoidRig::RestorePose() {
    for (int i = 0; i < anim::kBones; ++i)
        if (Transform* t = bones_[i].transform()) {
            t->SetLocalPosition(restPos_[i]);
            t->SetLocalRotation(restRot_[i]);
        }
}

void HumanoidRig::Awake() { Bind(); }

REGISTER_COMPONENT(HumanoidRig, Fields(buildMissing, height), Operations(Bind, RestorePose));

namespace anim {

namespace {

constexpr float kTwoPi = 6.2831853f;
using B = HumanBodyBones;

// With +Z forward, a negative pitch swings a hanging limb forward and a positive one swings it
// back; for the upright spine, positive leans forward.
Quaternion Pitch(float deg) { return Quaternion::Euler(deg, 0, 0); }
Quaternion Euler(float x, float y, float z) { return Quaternion::Euler(x, y, z); }
void Set(Pose& p, B b, const Quaternion& q) { p.rotation[size_t(b)] = q; }

// The arms' Z angles have opposite signs so that both move outward: at phase 0.25 they are -7 and
// 7 degrees.
void Idle(const PoseInput& in, Pose& p) {
    float breath = std::sin(kTwoPi * in.phase);
    Set(p, B::Chest, Pitch(-1.5f * breath));
    Set(p, B::LeftUpperArm, Euler(0, 0, -6 - breath));
    Set(p, B::RightUpperArm, Euler(0, 0, 6 + breath));
    Set(p, B::LeftLowerArm, Pitch(-8));
    Set(p, B::RightLowerArm, Pitch(-8));
}

// Locomotion blended by speed (y, metres per second forward) and direction (x, sideways).
void Walk(const PoseInput& in, Pose& p) {
    const float speed = std::sqrt(in.x * in.x + in.y * in.y);
    // Scales nearly every angle, so standing still yields the rest pose. It is full from 1.5 m/s,
    // where run starts to grow, reaching 1 at 4 m/s. At 2.75 m/s run is 0.5 and swing is 35
    // degrees.
    const float stride = Mathf::Clamp01(speed / 1.5f);
    const float run = Mathf::Clamp01((speed - 1.5f) / 2.5f);
    const float s = std::sin(kTwoPi * in.phase), c = std::cos(kTwoPi * in.phase);
    const float swing = (28 + 14 * run) * stride;
    Set(p, B::LeftUpperLeg, Pitch(-swing * s));
    Set(p, B::RightUpperLeg, Pitch(swing * s));
    // The knee folds while its leg swings forward (passing under the body).
    Set(p, B::LeftLowerLeg, Pitch((8 + (35 + 40 * run) * std::max(0.0f, c)) * stride));
    Set(p, B::RightLowerLeg, Pitch((8 + (35 + 40 * run) * std::max(0.0f, -c)) * stride));
    Set(p, B::LeftFoot, Pitch(-6 * stride * s));
    Set(p, B::RightFoot, Pitch(6 * stride * s));
    // Each arm swings opposite to the leg on its own side, at 0.7 of the leg's angle.
    Set(p, B::LeftUpperArm, Pitch(0.7f * swing * s));
    Set(p, B::RightUpperArm, Pitch(-0.7f * swing * s));
    Set(p, B::LeftLowerArm, Pitch(-(10 + 40 * run) * stride));
    Set(p, B::RightLowerArm, Pitch(-(10 + 40 * run) * stride));
    // Avoids dividing by zero when standing. Only x keeps its sign, so walking backward gives the
    // same pose as forward at equal phase.
    const float side = speed > 1e-3f ? in.x / speed : 0;
    // The hips yaw toward the sideways direction and the spine turns most of it back: 25 - 20
    // leaves the chest 5 degrees off at full stride.
    Set(p, B::Hips, Euler(0, 25 * side * stride, 0));
    Set(p, B::Spine, Euler(4 * run, -20 * side * stride, 0));
    p.hipsOffset = {0, -0.03f * stride * std::abs(c), 0};
}

void Aim(const PoseInput&, Pose& p) {
    Set(p, B::RightUpperArm, Euler(-85, -5, 0));
    Set(p, B::RightLowerArm, Pitch(-5));
    Set(p, B::LeftUpperArm, Euler(-75, 35, 0));
    Set(p, B::LeftLowerArm, Euler(-25, 0, 0));
    Set(p, B::Chest, Euler(0, 8, 0));
    // The -8 yaw cancels the chest's 8, keeping the face forward.
    Set(p, B::Head, Euler(4, -8, 0));
}

void Fire(const PoseInput& in, Pose& p) {
    Aim(in, p);
    // Falls from 1 at phase 0 to 0.125 at 0.5 and 0 at 1, taking the right arm from -95 through
    // -86.25 to its aim angle of -85.
    const float kick = std::pow(1 - Mathf::Clamp01(in.phase), 3.0f);  // recoil, settling through the state
    // Set replaces a rotation instead of adding to it, so the aim angles are repeated here and
    // these lines must follow Aim.
    Set(p, B::RightUpperArm, Euler(-85 - 10 * kick, -5, 0));
    Set(p, B::LeftUpperArm, Euler(-75 - 8 * kick, 35, 0));
    Set(p, B::Chest, Euler(-3 * kick, 8, 0));
}

void Reload(const PoseInput& in, Pose& p) {
    Aim(in, p);
    // Rises from 0 to 1 at mid-state and returns to 0. The left arm therefore starts and ends at
    // its aim angles, while the right arm starts and ends at -60 and -30, not at Aim's -85 and -5.
    const float dip = std::sin(Mathf::PI * Mathf::Clamp01(in.phase));
    Set(p, B::RightUpperArm, Euler(-60 + 20 * dip, -5, 0));
    Set(p, B::RightLowerArm, Pitch(-30));
    Set(p, B::LeftUpperArm, Euler(-75 + 65 * dip, 35 - 25 * dip, 0));
    Set(p, B::LeftLowerArm, Pitch(-25 - 50 * dip));
    Set(p, B::Head, Euler(15 * dip, -8, 0));
}

// Thigh, knee and foot pitches sum to zero (-80 + 110 - 30), which keeps the soles level. The
// folded leg is about 0.41 m shorter on the 1.8 m body, roughly matched by the 0.4 hip drop.
void Crouch(const PoseInput&, Pose& p) {
    Set(p, B::LeftUpperLeg, Pitch(-80));
    Set(p, B::RightUpperLeg, Pitch(-80));
    Set(p, B::LeftLowerLeg, Pitch(110));
    Set(p, B::RightLowerLeg, Pitch(110));
    Set(p, B::LeftFoot, Pitch(-30));
    Set(p, B::RightFoot, Pitch(-30));
    Set(p, B::Spine, Pitch(15));
    p.hipsOffset = {0, -0.4f, 0};
}

// Falls backwards over the first 60 % of the state, then lies still.
void Death(const PoseInput& in, Pose& p) {
    float t = Mathf::Clamp01(in.phase / 0.6f);
    // Smoothstep: the fall starts and stops with zero speed, and is half done at phase 0.3.
    t = t * t * (3 - 2 * t);
    Set(p, B::Hips, Pitch(-85 * t));
    Set(p, B::Spine, Pitch(-10 * t));
    Set(p, B::Head, Pitch(-20 * t));
    Set(p, B::LeftUpperArm, Euler(-40 * t, 0, -50 * t));
    Set(p, B::RightUpperArm, Euler(-40 * t, 0, 50 * t));
    Set(p, B::LeftUpperLeg, Pitch(-20 * t));
    Set(p, B::RightUpperLeg, Pitch(-5 * t));
    Set(p, B::LeftLowerLeg, Pitch(30 * t));
    p.hipsOffset = {0, -0.85f * t, -0.2f * t};
}

// Empty because ProceduralPose has already reset the pose to rest.
void Rest(const PoseInput&, Pose&) {}

struct Entry {
    const char* name;
    void (*build)(const PoseInput&, Pose&);
};
// KnownPose and ProceduralPose both search this table, so a pose added here is known to both.
// Names must match exactly, including case.
const Entry kPoses[] = {{"rest", Rest}, {"idle", Idle}, {"walk", Walk}, {"aim", Aim}, {"fire", Fire},
                        {"reload", Reload}, {"crouch", Crouch}, {"death", Death}};

}  // namespace

bool KnownPose(const std::string& name) {
    return std::any_of(std::begin(kPoses), std::end(kPoses), [&](const Entry& e) { return name == e.name; });
}

bool ProceduralPose(const std::string& name, const PoseInput& in, Pose& out) {
    for (const Entry& e : kPoses)
        if (name == e.name) {
            // Builders write only the bones they move, so without this reset a reused Pose would
            // keep rotations from its previous build.
            out = Pose();
            e.build(in, out);
            return true;
        }
    return false;
}

// Hips count as lower body, so an upper-only blend leaves the legs, the hips' rotation and their
// offset to the pose underneath.
bool IsUpperBody(HumanBodyBones b) {
    switch (b) {
        case B::Spine: case B::Chest: case B::Head:
        case B::LeftUpperArm: case B::LeftLowerArm: case B::LeftHand:
        case B::RightUpperArm: case B::RightLowerArm: case B::RightHand: return true;
        default: return false;
    }
}

// Bones that b never set still take part, as identity: blending in "aim" pulls the spine back to
// rest, even with upperOnly.
void BlendPose(Pose& a, const Pose& b, float w, bool upperOnly) {
    if (w <= 0) return;
    for (int i = 0; i < kBones; ++i)
        if (!upperOnly || IsUpperBody(HumanBodyBones(i)))
            a.rotation[size_t(i)] = Quaternion::Slerp(a.rotation[size_t(i)], b.rotation[size_t(i)], w);
    if (!upperOnly) a.hipsOffset = Vector3::Lerp(a.hipsOffset, b.hipsOffset, w);
}

}  // namespace anim
}  // namespace bw
