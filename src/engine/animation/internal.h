#pragma once
// Engine-side pieces shared by the animation sources: the enabled-component lists, clip
// sampling, the procedural poses and the IK solvers.
#include "platform/animation.h"

#include <array>
#include <vector>

namespace bw::anim {

std::vector<Ref<Animator>>& Animators();
std::vector<Ref<Animation>>& Players();

/// Calls every event of `clip` whose time lies in (from, to] seconds ([from, to] when
/// `inclusiveStart`), once per loop for looping clips. Returns false when `alive` stops
/// holding after an event (the receiver destroyed or disabled the player).
bool FireEvents(const AnimationClipData& clip, GameObject& target, double from, double to, bool inclusiveStart,
                const std::function<bool()>& alive);

/// The value of a track at `time` seconds (held outside the keys).
Vector3 SampleTrack(const AnimationTrack& track, float time);
/// The object a track drives: the target itself or the child at its path.
Transform* TrackTarget(Transform& root, const std::string& path);
/// Reads the current value of a track's property.
Vector3 ReadProperty(Transform& t, AnimationTrack::Property p);
/// Writes a track's property.
void WriteProperty(Transform& t, AnimationTrack::Property p, const Vector3& v);
/// Applies every track of `clip` at `time` seconds; blended toward it by `weight` (1: set).
void ApplyTracks(const AnimationClipData& clip, Transform& root, float time, float weight);
/// The clip time of a normalised time (wrapped for loops, held at the end otherwise).
float ClipTime(const AnimationClipData& clip, double normalizedTime);

constexpr int kBones = int(HumanBodyBones::LastBone);

/// A pose: each bone's rotation relative to its rest rotation, and the hips' offset.
struct Pose {
    std::array<Quaternion, kBones> rotation;
    Vector3 hipsOffset{0, 0, 0};
    Pose() { rotation.fill(Quaternion::identity()); }
};

/// Inputs of a procedural pose: its phase in the state (0..1), and the two blend parameters.
struct PoseInput {
    float phase = 0;
    double normalizedTime = 0;
    float x = 0, y = 0;
};

/// Fills `out` with the named pose; false (out untouched) for an unknown name.
bool ProceduralPose(const std::string& name, const PoseInput& in, Pose& out);
/// True for the names ProceduralPose knows.
bool KnownPose(const std::string& name);
/// Blends `b` into `a` by `w` (only the upper body when `upperOnly`).
void BlendPose(Pose& a, const Pose& b, float w, bool upperOnly);
bool IsUpperBody(HumanBodyBones bone);

/// Moves the end of the chain root -> mid -> end toward `target` (world) keeping bone lengths;
/// the middle joint bends toward `pole` (world) when the chain is straight.
void SolveTwoBone(Transform& root, Transform& mid, Transform& end, const Vector3& target, const Vector3& bendHint);
/// Turns `bone` toward `position` by up to `maxAngle` degrees, scaled by `weight`.
void TurnToward(Transform& bone, const Vector3& position, float weight, float maxAngle);

}  // namespace bw::anim
