#pragma once
// The patrolling guard: a soldier placed in the battle scene (not a wave enemy) that walks
// its patrol points at random or in order, one step per patrol cycle of T ± 3 s (T drawn from
// [10, 15] s at start), stands at each point facing the player and fires on its attack's
// cooldown while the player is within half its shooting distance: the attack's damage ray
// plus one visible bullet each time the cooldown reloads.
//
// The guard counts as standing only within 0.1 m of its agent's destination, so its agent's
// stopping distance must stay below that (the guard template's agent stops at 0.05 m).
//
// A guard whose scene leaves its patrol points empty patrols the children of its parent's
// child "PatrolPoints", in child order.
//
// Its health is GuardHealth: the guard is not one of the wave's enemies, so its death is not
// counted against the wave and it does not go to the soldiers' pool; it falls as a ragdoll
// and is removed after `timeBeforeDestory`.
#include "game/enemies/ai_attack.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"

#include <vector>

namespace bw {

class Animator;
class AudioSource;
class Collider;
class IHealthCallbacks;
class Image;
class MeshRenderer;
class NavMeshAgent;

enum class PatrolType : int { Random = 0, Sequential = 1 };

/// The choice of the guard's next patrol point.
class PatrolSystem {
public:
    BW_RECORD(PatrolSystem)

    PatrolType patrolType = PatrolType::Random;
    std::vector<ObjectRef> points;
    float updatePointDistance = 1;       ///< arrived within this distance of a point
    Ref<MeshRenderer> m_planeRandomPoint; ///< carried; not read
    int point = 0;                        ///< index of the current point
    bool m_isMyAI = false;                ///< the patrol drives the bool "move" on `animator`
    Ref<Animator> animator;

    const std::vector<ObjectRef>& Points() const { return points; }
    float UpdatePointDistance() const { return updatePointDistance; }
    int Point() const { return point; }

    /// Keeps the guard's object and agent; starts at point 0 (sequential) or a random one.
    void Initialize(GameObject& owner, NavMeshAgent* agent);
    /// One patrol step: nothing without points, else the random or sequential step.
    void PatrolHandler();
    /// Replaces the points with `n` empty ones (an editing aid).
    void SetLenghtPoint(int n);
    /// Does nothing.
    void RandomPoint() {}

private:
    void RandomPatrol();
    void SequentialPatrol();
    /// The current point is farther than updatePointDistance: send the agent there.
    bool GoToCurrentPoint();
    ObjectRef transform;
    Ref<NavMeshAgent> navMeshAgent;
};

class AIBehaviour : public Behaviour {
public:
    float shootDistance = 0;        ///< fires only within half this distance
    float maxFollowDistance = 0;    ///< beyond it the target is dropped for the frame
    float timeBeforeDestory = 0;    ///< delay before a guard whose own health ran out goes
    PatrolSystem patrolSystem;
    AIAttack attack;
    ObjectRef target;               ///< the player, set every frame while alive
    Ref<IHealthCallbacks> health;
    Ref<NavMeshAgent> navMeshAgent;
    Ref<AudioSource> audioSource;
    Ref<Collider> _collider;
    float lastHealth = 0;
    bool c_Bool = false;            ///< its own death was handled
    bool m_isLook = true;           ///< standing at its point, facing the player
    bool m_isDie = false;
    Ref<Animator> m_animator;

    GameObject* Target() const { return target.get(); }
    PatrolSystem& GetPatrolSystem() { return patrolSystem; }
    float ShootDistance() const { return shootDistance; }
    float MaxFollowDistance() const { return maxFollowDistance; }
    float TimeBeforeDestory() const { return timeBeforeDestory; }
    AIAttack& Attack() { return attack; }
    IHealthCallbacks* Health() const;
    NavMeshAgent* GetNavMeshAgent() const;
    AudioSource* GetAudioSource() const;
    Collider* GetCollider() const;
    /// The patrol period T of the routines started so far (the last one).
    float patrolPeriod() const { return period_; }
    /// Patrol cycles run so far.
    int patrolCycles() const { return cycles_; }

    /// Starts another patrol routine with a period drawn from [10, 15] s.
    void CallMove();
    /// Makes every rigid body of the guard physical (an animation event).
    void StartRagdoll();

    void Start() override;
    void Update() override;

private:
    Routine Patrol(float period);
    void FireLogic();
    void SetKinematicAll(bool kinematic);
    float period_ = 0;
    int cycles_ = 0;
};

/// The guard's health: the kit's health component with the guard's health bar and death.
class GuardHealth : public fps::DamageHandler {
public:
    Ref<Image> m_healthBar;  ///< optional; hidden until the first damage

    void OnDamaged(float amount) override;
    /// Down for good: the patrol, the animation coupling, the agent and the collider stop,
    /// the body falls as a ragdoll pushed away from the player, and it goes after the
    /// guard's timeBeforeDestory.
    void OnDeath() override;
};

}  // namespace bw
