/*
 * Alternates a wave soldier between walking and standing, with m_isLook as the switch. OnEnable
 * sends it to a random path point; Update turns walking into standing on arrival or at a random
 * stop, and while it stands FireCheck ticks the attack and starts Burst on a reload. Burst ends by
 * clearing m_isLook and choosing a new point, which closes the loop. Component references are
 * found in Awake, so OnEnable can run again for a recycled soldier without searching for them.
 */
#include "game/enemies/ai_controller.h"

#include "game/combat/character_movement.h"
#include "game/enemies/ai_health.h"
#include "game/progression/object_polling.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/navigation.h"

namespace bw {

namespace {

constexpr float kArrivalDistance = 0.1f;
constexpr float kBulletImpulse = 5000;  // N s along the muzzle's forward
constexpr float kBulletInterval = 0.08f;
constexpr float kHeadFraction = 0.25f;  // aim this far down from the top of the body, in half-heights

}  // namespace

GameObject* PlayerObject() {
    if (CharacterMovement* m = CharacterMovement::m_characterMovement.get()) return &m->gameObject();
    return GameObject::FindWithTag("Player");
}

void AIController::Awake() {
    health = GetComponent<IHealthCallbacks>();
    navMeshAgent = GetComponent<NavMeshAgent>();
    audioSource = GetComponent<AudioSource>();
    _collider = GetComponent<Collider>();
    SetKinematicAll(true);
    if (IHealthCallbacks* h = health.get()) lastHealth = float(h->Health());
}

void AIController::OnEnable() {
    // A recycled soldier fights again: alive, animated, ready to stop and fire.
    m_isDie = false;
    m_CanRandomShooter = true;
    target = PlayerObject();
    attack.Initialize(audioSource.get());
    if (!m_listPointMove.empty()) {
        m_isLook = false;
        if (NavMeshAgent* agent = navMeshAgent.get()) agent->SetEnabled(true);
        WalkToRandomPoint();
    }
    if (Collider* c = _collider.get()) c->SetEnabled(true);
    if (Animator* a = m_animator.get()) a->SetEnabled(true);
    SetKinematicAll(true);
    // The order matters: the call above makes the root kinematic too, along with any bones that a
    // ragdoll left physical.
    if (Rigidbody* body = rootBody()) body->SetKinematic(false);
}

// FireCheck uses the state of the previous frame, so a soldier that stops now fires from the next
// frame at the earliest. RandomStopCheck is reached only while the soldier is still on its way, so
// its countdown does not advance on arrival.
void AIController::Update() {
    FireCheck();
    if (m_isLook) {
        FaceTarget();
    } else if (Arrived() || RandomStopCheck()) {
        SetMove(false);
        m_isLook = true;
    }
}

void AIController::FireCheck() {
    GameObject* t = target.get();
    if (!t || !m_isLook || m_isDie) return;
    const Vector3 at = t->transform().position();
    if (Vector3::Distance(transform().position(), at) > shootDistance * 0.5f) return;
    attack.Shoot(AimPoint(*t));
    // True just after a reload: with a reload value of 1.5 s, an ordinary tick leaves less than
    // 1.5 and starts nothing.
    if (attack.s_Delay[0] <= attack.Delay()) StartCoroutine(Burst());
}

bool AIController::RandomStopCheck() {
    GameObject* t = target.get();
    if (!t || !m_CanRandomShooter || !HasLineOfSight(*t)) return false;
    const int r = GlobalRandom().Range(0, 2);
    // With the countdown at its full 2 s, a draw of 0 stops the soldier and a draw of 1 starts the
    // countdown. Below 2 the draws no longer matter until it runs out and is set back to 2, so a
    // walking soldier with a clear view gets one even chance about every 2 s. The countdown pauses
    // while the view is blocked.
    if (r == 1 || m_randomShootNextTime < 2) {
        m_randomShootNextTime -= Time::deltaTime();
        if (m_randomShootNextTime <= 0) m_randomShootNextTime = 2;
        return false;
    }
    // Its own position as destination makes the agent halt and Arrived hold, while destinationOfAI
    // keeps the path point.
    if (NavMeshAgent* agent = navMeshAgent.get()) agent->SetDestination(transform().position());
    m_CanRandomShooter = false;
    StartCoroutine(ReArm());
    return true;
}

Vector3 AIController::AimPoint(const GameObject& t) const {
    if (const Transform* aim = attack.attackPoint.transform()) return aim->position();
    // The head, not the middle of the body: a player behind waist-high cover stays in reach.
    for (Collider* c : t.GetComponentsInChildren<Collider>())
        if (c->enabled() && !c->isTrigger) {
            const Bounds b = c->bounds();
            // A collider 1.8 m tall standing at height 0 has a half-height of 0.9, so the aim is
            // at 1.8 - 0.9 * 0.25 = 1.575 m.
            return {b.center.x, b.max().y - b.extents.y * kHeadFraction, b.center.z};
        }
    return t.transform().position();
}

bool AIController::HasLineOfSight(const GameObject& t) const {
    const Transform* muzzle = attack.m_pointAttack.transform();
    const Vector3 from = muzzle ? muzzle->position() : transform().position();
    const Vector3 to = AimPoint(t);
    const Vector3 d = to - from;
    const float length = d.magnitude();
    if (length < 1e-4f) return true;
    // The nearest hit alone would not do, as it may be the soldier's own collider with a wall
    // behind it.
    for (const RaycastHit& hit :
         Physics::RaycastAll(from, d / length, length, m_layerCheck, QueryTriggerInteraction::Ignore)) {
        const Transform& other = hit.collider->transform();
        if (!other.IsChildOf(transform()) && !other.IsChildOf(t.transform())) return false;
    }
    return true;
}

bool AIController::Arrived() const {
    const NavMeshAgent* agent = navMeshAgent.get();
    if (!agent) return true;
    return Vector3::Distance(transform().position(), agent->destination()) <= kArrivalDistance;
}

void AIController::FaceTarget() {
    GameObject* t = target.get();
    if (!t) return;
    Vector3 at = t->transform().position();
    at.y = transform().position().y;
    if ((at - transform().position()).sqrMagnitude() < 1e-8f) return;
    transform().LookAt(at);
}

bool AIController::WalkToRandomPoint() {
    if (m_listPointMove.empty()) return false;
    const ObjectRef& point = m_listPointMove[size_t(GlobalRandom().Range(0, int(m_listPointMove.size())))];
    const Transform* p = point.transform();
    // An empty entry leaves the old destination in place. After a burst the soldier then still
    // counts as arrived and goes back to standing.
    if (!p) return false;
    destinationOfAI = p->position();
    if (NavMeshAgent* agent = navMeshAgent.get()) agent->SetDestination(destinationOfAI);
    SetMove(true);
    return true;
}

void AIController::SetMove(bool move) {
    if (Animator* a = m_animator.get()) a->SetBool("move", move);
}

Routine AIController::Burst() {
    const int n = m_WeaponType == WeaponType::Pistol ? GlobalRandom().Range(1, 4) : GlobalRandom().Range(2, 6);
    if (GameObject* t = target.get()) attack.Shoot(AimPoint(*t));
    for (int i = 0; i < n; ++i) {
        ObjectPolling* pool = ObjectPolling::SharedInstance.get();
        Transform* muzzle = attack.m_pointAttack.transform();
        // With no pool or no bullet to be had, the flash, the sound and the pacing below go on
        // without it.
        if (GameObject* bullet = pool ? pool->GetPooledObject("BulletAI") : nullptr) {
            bullet->SetActive(true);
            if (muzzle) {
                bullet->transform().SetPosition(muzzle->position());
                if (auto* body = bullet->GetComponent<Rigidbody>())
                    body->AddForce(muzzle->forward() * kBulletImpulse, ForceMode::Impulse);
            }
        }
        attack.AttackParticleEffect();
        attack.Shoot_Sound_Effect();
        co_await WaitForSeconds{kBulletInterval};
    }
    // The two waits keep the soldier standing for another 4 to 7 s. m_isLook stays true meanwhile,
    // so the cooldown goes on and a short one can start another burst before this one ends.
    co_await WaitForSeconds{GlobalRandom().Range(2.0f, 5.0f)};
    co_await WaitForSeconds{2};
    m_isLook = false;
    WalkToRandomPoint();
}

Routine AIController::ReArm() {
    co_await WaitUntil{[this] { return attack.m_CanMoveNext; }};
    Invoke("Call_Can_Shoot_Random", GlobalRandom().Range(5.0f, 10.0f));
}

Rigidbody* AIController::rootBody() const { return GetComponent<Rigidbody>(); }

void AIController::SetKinematicAll(bool kinematic) {
    if (!bodiesFound_) {
        for (Rigidbody* body : gameObject().GetComponentsInChildren<Rigidbody>(true)) bodies_.emplace_back(body);
        bodiesFound_ = true;
    }
    for (const Ref<Rigidbody>& r : bodies_)
        if (Rigidbody* body = r.get()) body->SetKinematic(kinematic);
}

void AIController::StartRagdoll() { SetKinematicAll(false); }

void AIController::Ragdoll_Animation() {
    if (Collider* c = _collider.get()) c->SetEnabled(false);
    if (Animator* a = m_animator.get()) a->SetEnabled(false);
}

REGISTER_COMPONENT(AIController,
                   Fields(shootDistance, attack, m_WeaponType, target, m_isLook, m_isDie, m_listPointMove,
                          m_CanRandomShooter, destinationOfAI, m_layerCheck, m_animator, m_randomShootNextTime,
                          maxFollowDistance, timeBeforeDestory, m_radiusCheck, id),
                   Operations(StartRagdoll, Ragdoll_Animation, Call_Can_Shoot_Random));
REGISTER_COMPONENT_DERIVED(TankAIController, AIController);

}  // namespace bw
