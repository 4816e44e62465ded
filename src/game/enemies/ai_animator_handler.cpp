/*
 * Drives a guard's body from its navigation agent. Awake has to run first, since it caches the
 * components, hands the animator to the IK record and stops the agent from moving the transform.
 * Update then measures the gap between guard and planned position for the animator, and
 * OnAnimatorMove closes that gap. OnAnimatorIK adjusts feet and head, using the look target that
 * Update placed.
 */
#include "game/enemies/ai_animator_handler.h"

#include "game/enemies/ai_behaviour.h"
#include "game/enemies/ai_controller.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace bw {

namespace {
constexpr int kPlayerLayer = 8;
constexpr float kSmoothing = 0.15f;   // seconds to catch up with the agent's displacement
constexpr float kLookHeight = 1.2f;   // the head looks this far above the player's feet
}  // namespace

REGISTER_RECORD(InverseKinematics, Fields(leftFootPivot, rightFootPivot, offsetY, lookTarget, upperBodyIKWeight,
                                          bodyIKWeight, headIKWeight, eyesIKWeight, clampWeight, active, footIKActive,
                                          headIKActive, probeLength));

// ---- inverse kinematics ----

void InverseKinematics::Init(Animator* a) {
    animator = a;
    if (!a) return;
    if (Transform* foot = a->GetBoneTransform(HumanBodyBones::LeftFoot)) leftFoot = foot;
    if (Transform* foot = a->GetBoneTransform(HumanBodyBones::RightFoot)) rightFoot = foot;
    // The probe sees the ground, not the player and not the guard's own body.
    ignoreLayer = ~(1 << kPlayerLayer);
    ignoreLayer &= ~(1 << a->gameObject().layer());
    // Bones can sit on other layers than the root, and inactive ones count too. The mask is built
    // once and works by whole layers, so ground sharing one of these layers would be missed by the
    // probe.
    for (Collider* c : a->GetComponentsInChildren<Collider>(true)) ignoreLayer &= ~(1 << c->gameObject().layer());
}

// Uses the animator unchecked; FootIK has already ruled out null.
void InverseKinematics::Plant(AvatarIKGoal goal, Transform* foot, Transform* pivot, float weight) {
    Animator* a = animator.get();
    a->SetIKPositionWeight(goal, weight);
    a->SetIKRotationWeight(goal, weight);
    if (!foot || !pivot) return;
    RaycastHit hit;
    if (!Physics::Raycast(pivot->position(), Vector3::down(), hit, probeLength, ignoreLayer,
                          QueryTriggerInteraction::Ignore))
        return;
    const Quaternion footRotation = foot->rotation();
    // The tilt from the foot's up axis to the ground normal is multiplied on the left, so it
    // applies in world space.
    Vector3 e = (Quaternion::FromToRotation(foot->up(), hit.normal) * footRotation).eulerAngles();
    e.y = footRotation.eulerAngles().y;  // the foot keeps its heading
    const Vector3 f = foot->position();
    a->SetIKRotation(goal, Quaternion::Euler(e));
    // Only the height comes from the hit: a foot at x 2, z 5 over ground at 0.3 with offsetY 0.1
    // goes to (2, 0.4, 5).
    a->SetIKPosition(goal, Vector3{f.x, hit.point.y, f.z} + Vector3::up() * offsetY);
}

void InverseKinematics::FootIK() {
    Animator* a = animator.get();
    if (!a || !active || !footIKActive) return;
    // The playing animation sets the pull through its curves: 1 pins the foot to its goal, 0
    // leaves it as animated.
    leftFootWeight = a->GetCurveValue("IK Left Foot");
    rightFootWeight = a->GetCurveValue("IK Right Foot");
    Plant(AvatarIKGoal::LeftFoot, leftFoot.transform(), leftFootPivot.transform(), leftFootWeight);
    Plant(AvatarIKGoal::RightFoot, rightFoot.transform(), rightFootPivot.transform(), rightFootWeight);
}

void InverseKinematics::HeadIK() {
    Animator* a = animator.get();
    Transform* look = lookTarget.transform();
    if (!a || !look || !active || !headIKActive) return;
    a->SetLookAtWeight(upperBodyIKWeight, bodyIKWeight, headIKWeight, eyesIKWeight, clampWeight);
    a->SetLookAtPosition(look->position());
}

// ---- the coupling ----

void AIAnimatorHandler::Awake() {
    animator = GetComponent<Animator>();
    navMeshAgent = GetComponent<NavMeshAgent>();
    behaviour = GetComponent<AIBehaviour>();
    inverseKinematics.Init(animator.get());
    smoothDeltaPosition = velocity = Vector2{0, 0};
    // The agent plans; the animation step moves the guard.
    if (NavMeshAgent* agent = navMeshAgent.get()) agent->updatePosition = false;
}

void AIAnimatorHandler::Update() {
    NavMeshAgent* agent = navMeshAgent.get();
    Animator* a = animator.get();
    const float dt = Time::deltaTime();
    if (agent) {
        const Vector3 d = agent->nextPosition() - transform().position();
        // Projecting on the guard's own axes gives metres sideways (x) and ahead (y); a height
        // difference along a slope drops out while the guard stands upright.
        const Vector2 local{Vector3::Dot(d, transform().right()), Vector3::Dot(d, transform().forward())};
        // A 0.03 s frame closes a fifth of the difference. The cap at 1 keeps frames longer than
        // 0.15 s from overshooting.
        smoothDeltaPosition = Vector2::Lerp(smoothDeltaPosition, local, Mathf::Min(1.0f, dt / kSmoothing));
        // With time stopped the division is skipped and the last velocity stays.
        if (dt > 1e-5f) velocity = smoothDeltaPosition / dt;
    }
    if (a) {
        a->SetFloat("Speed", velocity.y);
        a->SetFloat("Direction", velocity.x);
    }
    // Without a player the target keeps its last position.
    if (Transform* look = inverseKinematics.lookTarget.transform())
        if (GameObject* player = PlayerObject()) {
            const Vector3 p = player->transform().position();
            look->SetPosition({p.x, p.y + kLookHeight, p.z});
        }
}

void AIAnimatorHandler::OnAnimatorMove() {
    // With updatePosition off, this is what carries the guard along the path; its rotation is left
    // alone.
    if (NavMeshAgent* agent = navMeshAgent.get()) transform().SetPosition(agent->nextPosition());
}

void AIAnimatorHandler::OnAnimatorIK(int) {
    inverseKinematics.FootIK();
    if (behaviour && inverseKinematics.lookTarget) inverseKinematics.HeadIK();
}

REGISTER_COMPONENT(AIAnimatorHandler, Fields(inverseKinematics, isAiming, isCrouching, smoothDeltaPosition, velocity));

}  // namespace bw
