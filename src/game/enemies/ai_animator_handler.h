#pragma once
// Couples the patrolling guard's navigation agent to its animation: the agent only plans
// (it does not move the guard); every frame the smoothed local displacement toward the
// agent's next position becomes the animation's "Speed" (forward) and "Direction"
// (sideways), the animation-driven move puts the guard on the agent's next position, and the
// IK pass plants the feet on the ground and turns the head toward the player.
#include "platform/animation.h"

namespace bw {

class AIBehaviour;
class NavMeshAgent;

/// The guard's foot and head IK settings and state.
class InverseKinematics {
public:
    BW_RECORD(InverseKinematics)

    ObjectRef leftFootPivot, rightFootPivot;  ///< where each foot's ground probe starts
    float offsetY = 0;                        ///< height of the foot above the ground hit
    ObjectRef lookTarget;                     ///< what the head looks at
    float upperBodyIKWeight = 0, bodyIKWeight = 0, headIKWeight = 0, eyesIKWeight = 0, clampWeight = 0;
    bool active = true, footIKActive = true, headIKActive = true;
    float probeLength = 1.2f;                 ///< reach of the foot probe below its pivot, metres

    bool Active() const { return active; }
    bool FootIKActive() const { return footIKActive; }
    bool HeadIKActive() const { return headIKActive; }
    GameObject* LookTarget() const { return lookTarget.get(); }
    float leftWeight() const { return leftFootWeight; }
    float rightWeight() const { return rightFootWeight; }

    /// Keeps the animator, finds the humanoid's foot bones and builds the probe's layer mask:
    /// every layer but "Player" (8) and the guard's own body and bones.
    void Init(Animator* animator);
    /// Plants each foot on the ground below its pivot, by the weights of the curves
    /// "IK Left Foot" and "IK Right Foot".
    void FootIK();
    /// Turns the head (and the upper body, by the weights) toward lookTarget.
    void HeadIK();
    void SetActive(bool on) { active = on; }
    void SetFootIKActive(bool on) { footIKActive = on; }
    void SetHeadIKActive(bool on) { headIKActive = on; }
    void UpdateTarget(GameObject* target) { lookTarget = target; }

private:
    void Plant(AvatarIKGoal goal, Transform* foot, Transform* pivot, float weight);
    Ref<Animator> animator;
    float leftFootWeight = 0, rightFootWeight = 0;
    ObjectRef leftFoot, rightFoot;
    int ignoreLayer = ~0;
};

class AIAnimatorHandler : public Behaviour, public IAnimatorMove, public IAnimatorIK {
public:
    InverseKinematics inverseKinematics;
    bool isAiming = false, isCrouching = false;
    Vector2 smoothDeltaPosition{0, 0};
    Vector2 velocity{0, 0};

    bool IsAiming() const { return isAiming; }
    bool IsCrouching() const { return isCrouching; }

    void Awake() override;
    void Update() override;
    void OnAnimatorMove() override;
    void OnAnimatorIK(int layer) override;

private:
    Ref<Animator> animator;
    Ref<NavMeshAgent> navMeshAgent;
    Ref<AIBehaviour> behaviour;
};

}  // namespace bw
