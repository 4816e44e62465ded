#pragma once
// Animation: state-machine controllers kept as data, the Animator that runs them, a procedural
// humanoid rig with foot/hand IK and head look-at, and the simple clip player Animation.
//
// Contract
// - Controllers are JSON files under data/animation/ (format in data/animation/README.md):
//   parameters (float, int, bool, trigger), layers of states and transitions, a default state
//   per layer. A state has a length in seconds, loop, speed (optionally times a float
//   parameter), an optional procedural pose for the rig, events at normalised times, float
//   curves over normalised time ("IK Left Foot") and property tracks (local position, scale,
//   Euler angles, active) on the animator's object or a child path.
// - Time: an Animator advances by the scaled frame time × speed (unscaled when `unscaledTime`).
//   normalizedTime is elapsed / length and keeps growing past 1 (its whole part counts loops);
//   a state that does not loop holds its last pose.
// - Transitions: while a layer is not blending, the "Any State" transitions are tried first,
//   then those of the current state, each in file order; the first whose conditions all hold
//   (and, with hasExitTime, whose exit time was reached) starts. Exit time below 1 fires in every
//   loop when the state passes that fraction; 1 or more fires once the time reached it. A
//   transition blends for `duration` seconds; during the blend no other transition starts.
//   Every trigger a started transition tests is consumed (reset) then; other triggers stay set
//   until used or reset.
// - Events fire once each time the state's time passes them (every loop when looping; during a
//   blend both states fire). An event sends its function to the animator's object (SendMessage,
//   with its optional argument); no receiver is required.
// - Frame step (AnimationSystem, animation phase): for each enabled Animator on an active object:
//   state machines and events, then the animation-driven move (components implementing
//   IAnimatorMove get OnAnimatorMove; without one, applyRootMotion moves the object by
//   deltaPosition), then the rig pose, then OnAnimatorIK(layer) on enabled IAnimatorIK
//   components, then the IK goals and look-at are applied and reset to weight 0. Goals set
//   outside OnAnimatorIK apply to the next pass too. Then every Animation clip player.
// - Parameters set on a missing name or with the wrong type warn once per animator and name.
//   Curves are readable with GetCurveValue, and also write a float parameter of the same name.
// - Disabling an Animator (or its object) and enabling it again starts it over: default states
//   and parameter defaults, unless keepStateOnDisable.
// - The rig: bones are child objects named as HumanBodyBones (see BoneName), found below the
//   animator's object by name, or built when HumanoidRig::buildMissing is set. Rest pose: +Z
//   forward, +Y up, arms hanging. Poses write bone local rotations relative to the rest pose.
#include "platform/loop.h"
#include "platform/scene.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Engine;
class AnimatorController;
struct AnimationClipData;

// ---------------------------------------------------------------------------------------
// Data
// ---------------------------------------------------------------------------------------

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

/// A keyframed float over time (linear between keys, held outside them).
struct AnimationCurve {
    struct Key { float time; float value; };
    std::vector<Key> keys;
    float Evaluate(float time) const;
};

/// An operation called at a time of a clip or state.
struct AnimationEventData {
    float time = 0;             ///< seconds into the clip
    std::string function;       ///< operation sent to the object
    MessageArg argument;        ///< optional
};

/// Keyframes on one property of the object or of a child ("Panel/Text").
struct AnimationTrack {
    enum class Property { LocalPosition, LocalScale, LocalEulerAngles, Active };
    std::string path;           ///< "" = the object itself
    Property property = Property::LocalPosition;
    std::vector<float> times;   ///< seconds
    std::vector<Vector3> values;  ///< Active uses x != 0
};

/// A clip: length, wrap, tracks, curves and events, all in seconds.
struct AnimationClipData {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    std::vector<std::pair<std::string, AnimationCurve>> curves;
    std::vector<AnimationEventData> events;
};

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorTransition {
    int from = -1;              ///< state index, -1 = Any State
    int to = 0;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;         ///< normalised
    float duration = 0;         ///< blend seconds
    float offset = 0;           ///< normalised start time in the destination
    bool canTransitionToSelf = true;  ///< Any State only
};

struct AnimatorState {
    std::string name;
    std::string tag;
    float speed = 1;
    std::string speedParameter;     ///< float parameter multiplying speed ("" none)
    std::string pose;               ///< procedural rig pose ("" none): see HumanoidRig
    std::string blendX, blendY;     ///< float parameters feeding the pose (speed, direction)
    Vector3 rootMotion{0, 0, 0};    ///< local metres per second at speed 1 (animation-driven move)
    AnimationClipData clip;         ///< length, loop, tracks, curves and events
};

struct AnimatorLayer {
    std::string name = "Base Layer";
    float weight = 1;
    bool upperBodyOnly = false;     ///< the pose touches spine, chest, head and arms only
    bool ikPass = true;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    int FindState(std::string_view name) const;  ///< -1 when absent; accepts "Layer.State"
};

/// A controller loaded from data; shared by every Animator that names the same file.
class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    int FindParameter(std::string_view name) const;  ///< -1 when absent
    /// Loads (and caches) data/<path>; null with an error naming the file and the entry.
    static std::shared_ptr<const AnimatorController> Load(std::string_view path, std::string* error = nullptr);
    /// Parses controller JSON text; `source` names it in errors.
    static std::shared_ptr<const AnimatorController> Parse(std::string_view json, std::string_view source,
                                                           std::string* error = nullptr);
};

/// A set of named clips for the Animation clip player, loaded from data/<path>.
struct AnimationClipSet {
    std::vector<AnimationClipData> clips;
    const AnimationClipData* Find(std::string_view name) const;
    static std::shared_ptr<const AnimationClipSet> Load(std::string_view path, std::string* error = nullptr);
    static std::shared_ptr<const AnimationClipSet> Parse(std::string_view json, std::string_view source,
                                                         std::string* error = nullptr);
};

// ---------------------------------------------------------------------------------------
// The rig
// ---------------------------------------------------------------------------------------

enum class HumanBodyBones {
    Hips, Spine, Chest, Head,
    LeftUpperArm, LeftLowerArm, LeftHand, RightUpperArm, RightLowerArm, RightHand,
    LeftUpperLeg, LeftLowerLeg, LeftFoot, RightUpperLeg, RightLowerLeg, RightFoot,
    LastBone
};
/// The child object name of a bone ("Hips", "LeftUpperArm", ...).
const char* BoneName(HumanBodyBones bone);

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };

/// The bones of a humanoid below its object (found by name; built when missing and asked to).
class HumanoidRig : public Behaviour {
public:
    bool buildMissing = true;   ///< create bones that are not found, in the standard proportions
    float height = 1.8f;        ///< metres, for built bones

    /// The bone's transform, or null.
    Transform* bone(HumanBodyBones b) const;
    /// True when every bone is present.
    bool complete() const;
    /// The bone's local rotation in the rest pose (as found or built).
    Quaternion restRotation(HumanBodyBones b) const;
    Vector3 restPosition(HumanBodyBones b) const;
    /// Finds (and builds) the bones now; called on Awake.
    void Bind();
    /// Puts every bone back at its rest pose (local position and rotation). A ragdoll's joints
    /// are built from the pose its bones have when its bodies come back into the world.
    void RestorePose();

    void Awake() override;

private:
    ObjectRef bones_[int(HumanBodyBones::LastBone)];
    Quaternion restRot_[int(HumanBodyBones::LastBone)];
    Vector3 restPos_[int(HumanBodyBones::LastBone)];
};

// ---------------------------------------------------------------------------------------
// Animator
// ---------------------------------------------------------------------------------------

struct AnimatorStateInfo {
    std::string name;           ///< short name ("" when the layer has no state)
    std::string tag;
    int shortNameHash = 0;      ///< Animator::StringToHash(name)
    int fullPathHash = 0;       ///< hash of "Layer.State"
    float normalizedTime = 0;   ///< elapsed / length, grows past 1
    float length = 0;           ///< seconds
    float speed = 1;
    bool loop = false;
    std::string layer;

    /// True for the short name or "Layer.State".
    bool IsName(std::string_view n) const { return n == name || n == layer + "." + name; }
    bool IsTag(std::string_view t) const { return t == tag; }
};

/// Components on the animator's object that take the animation-driven move.
class IAnimatorMove {
public:
    virtual ~IAnimatorMove() = default;
    virtual void OnAnimatorMove() = 0;
};

/// Components on the animator's object that set IK goals, once per IK layer each frame.
class IAnimatorIK {
public:
    virtual ~IAnimatorIK() = default;
    virtual void OnAnimatorIK(int layer) = 0;
};

class Animator : public Behaviour {
public:
    std::string controller;         ///< data path, e.g. "animation/soldier.json"
    float speed = 1;
    bool applyRootMotion = false;
    bool unscaledTime = false;      ///< advance with unscaled time (menus while paused)
    bool keepStateOnDisable = false;

    /// Uses a controller made in code (replaces the file one).
    void SetController(std::shared_ptr<const AnimatorController> c);
    const AnimatorController* runtimeController() const { return ctrl_.get(); }
    /// Stable 32-bit hash of a name (state and parameter hashes).
    static int StringToHash(std::string_view name);

    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    /// Sets a trigger; it stays set until a transition consumes it or ResetTrigger.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;    ///< bools and triggers
    bool HasParameter(std::string_view name) const;
    /// The value of the named curve of the playing state(s), blended; 0 when absent.
    float GetCurveValue(std::string_view name) const;

    int layerCount() const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    /// The destination while blending (empty name otherwise).
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    /// Jumps to a state at once (layer -1: the first layer that has it); false when absent.
    bool Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    /// Blends to a state over `duration` seconds.
    bool CrossFade(std::string_view state, float duration, int layer = -1);
    /// Advances by `dt` seconds now (the system calls this; tools may too).
    void Evaluate(float dt);

    // Rig, IK and look-at.
    bool isHuman() const;
    Transform* GetBoneTransform(HumanBodyBones bone) const;
    void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    Vector3 GetIKPosition(AvatarIKGoal goal) const;
    Quaternion GetIKRotation(AvatarIKGoal goal) const;
    float GetIKPositionWeight(AvatarIKGoal goal) const;
    float GetIKRotationWeight(AvatarIKGoal goal) const;
    void SetLookAtPosition(const Vector3& position);
    /// Look-at weights: overall, body (spine and chest), head, eyes (no eye bones: unused),
    /// clamp (0 free .. 1 no turn).
    void SetLookAtWeight(float weight, float bodyWeight = 0, float headWeight = 1, float eyesWeight = 0,
                         float clampWeight = 0.5f);

    /// World displacement of the last animation-driven move.
    Vector3 deltaPosition() const { return deltaPosition_; }
    Quaternion deltaRotation() const { return deltaRotation_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    struct Runtime;   // per-layer playing state (engine side)

private:
    friend struct AnimatorAccess;
    void EnsureController() const;
    void Reset() const;

    mutable std::shared_ptr<const AnimatorController> ctrl_;
    mutable std::string loadedPath_;
    mutable bool codeController_ = false;
    mutable std::shared_ptr<Runtime> rt_;
    Vector3 deltaPosition_{0, 0, 0};
    Quaternion deltaRotation_{0, 0, 0, 1};
    bool wasDisabled_ = false;
};

// ---------------------------------------------------------------------------------------
// Animation: plays named clips (property tracks and events) on its object
// ---------------------------------------------------------------------------------------

class Animation : public Behaviour {
public:
    std::string clips;              ///< data path of the clip set, e.g. "animation/wave_banner_clips.json"
    std::string clip;               ///< the default clip
    bool playAutomatically = true;  ///< play the default clip on enable
    float speed = 1;

    /// Plays the default clip from its start.
    bool Play();
    /// Plays the named clip from its start; false when absent.
    bool Play(std::string_view name);
    void Stop();
    bool isPlaying() const { return playing_; }
    bool IsPlaying(std::string_view name) const { return playing_ && name == current_; }
    /// Seconds into the playing clip.
    float time() const { return time_; }
    /// Advances by `dt` seconds now (the system calls this).
    void Evaluate(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    const AnimationClipData* Resolve(std::string_view name);
    std::shared_ptr<const AnimationClipSet> set_;
    std::string loadedPath_;
    std::string current_;
    float time_ = 0;
    bool playing_ = false;
    bool fresh_ = false;
};

// ---------------------------------------------------------------------------------------
// System
// ---------------------------------------------------------------------------------------

class AnimationSystem : public EngineSystem {
public:
    const char* name() const override { return "animation"; }
    void OnAnimation() override;
    /// Animators evaluated in the last frame.
    int evaluated() const { return evaluated_; }

private:
    int evaluated_ = 0;
};

/// Installs the animation system.
void InstallAnimation(Engine& engine);

}  // namespace bw
