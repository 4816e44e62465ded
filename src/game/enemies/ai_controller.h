#pragma once
// The wave soldier's controller. Activated by the wave spawner with the battle path's points,
// it walks to a random point, stops now and then to fire when it sees the player, stands
// facing the player and fires on its attack's cooldown: one damage ray per cooldown plus a
// burst of visible pooled bullets ("BulletAI"), after which it walks to a new point.
//
// Ragdoll: every rigid body below the soldier is kinematic while it lives, except the root's
// own body; the death handling (soldier_death.h) makes the bones physical.
// Times are seconds of scaled time; distances metres.
#include "game/enemies/ai_attack.h"
#include "platform/loop.h"

#include <vector>

namespace bw {

class Animator;
class AudioSource;
class Collider;
class IHealthCallbacks;
class NavMeshAgent;

enum class WeaponType : int { Rifle = 0, Pistol = 1 };

/// The player every enemy aims at: the object of the CharacterMovement singleton, else (a
/// scene without the player's combat controls) the object tagged "Player".
GameObject* PlayerObject();

class AIController : public Behaviour {
public:
    float shootDistance = 0;           ///< fires only within half this distance of the target
    AIAttack attack;
    WeaponType m_WeaponType = WeaponType::Rifle;
    ObjectRef target;                  ///< the player, found on activation
    Ref<IHealthCallbacks> health;
    Ref<NavMeshAgent> navMeshAgent;
    Ref<AudioSource> audioSource;
    Ref<Collider> _collider;
    float lastHealth = 0;
    bool m_isLook = true;              ///< standing and facing the target
    bool m_isDie = false;
    std::vector<ObjectRef> m_listPointMove;  ///< the battle path's points (set by the spawner)
    bool m_CanRandomShooter = true;    ///< may stop on the way to fire
    Vector3 destinationOfAI{0, 0, 0};  ///< the path point it heads for
    int m_layerCheck = 0;              ///< layers that block its line of sight
    Ref<Animator> m_animator;          ///< bool "move", trigger "Death"
    float m_randomShootNextTime = 2;   ///< countdown between chances to stop and fire
    float maxFollowDistance = 0;
    float timeBeforeDestory = 0;
    float m_radiusCheck = 2;
    int id = -1;

    /// Makes every rigid body of the soldier physical (not kinematic).
    void StartRagdoll();
    /// Switches the capsule collider and the animation controller off.
    void Ragdoll_Animation();
    /// Allows the next random stop.
    void Call_Can_Shoot_Random() { m_CanRandomShooter = true; }
    /// Makes every rigid body of the soldier kinematic (or physical).
    void SetKinematicAll(bool kinematic);
    /// The soldier's own (root) rigid body, or nullptr.
    Rigidbody* rootBody() const;

    void Awake() override;
    void OnEnable() override;
    void Update() override;

protected:
    /// The soldier's rigid bodies (its own and the ragdoll's), found once: they never change.
    std::vector<Ref<Rigidbody>> bodies_;
    bool bodiesFound_ = false;

    /// Runs the damage ray on the cooldown and starts a burst when it reloads.
    void FireCheck();
    /// Random stop on the way: true when the soldier stopped to fire.
    bool RandomStopCheck();
    /// Nothing on m_layerCheck lies between the muzzle and the aim point on the target (the
    /// soldier's and the target's own colliders do not count).
    bool HasLineOfSight(const GameObject& t) const;
    /// Where the damage ray aims: attackPoint, else the head of the target's body (the top
    /// eighth of its first collider).
    Vector3 AimPoint(const GameObject& t) const;
    /// Within 0.1 of the agent's destination.
    bool Arrived() const;
    void FaceTarget();
    /// Sends the agent to a random path point; false when there is none.
    bool WalkToRandomPoint();
    void SetMove(bool move);
    Routine Burst();
    Routine ReArm();
};

/// A wave soldier of the tank battles; it behaves exactly as AIController.
class TankAIController : public AIController {};

}  // namespace bw
