/*
 * Runs a guard on a timed patrol routine and a per-frame update that meet in m_isLook. A patrol
 * cycle clears that flag and takes one step, which sends the agent to the current point or, on
 * arrival, picks the next index. Update sets the flag again once the guard reaches the agent's
 * destination, and firing depends on it. Death comes by two ways: FireLogic acts when the guard's
 * IHealthCallbacks source is spent, while GuardHealth shuts the guard down from outside and
 * disables its updates.
 */
#include "game/enemies/ai_behaviour.h"

#include "game/combat/health_bar.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_health.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace bw {

namespace {
constexpr float kStandDistance = 0.1f;
constexpr float kPeriodMin = 10, kPeriodMax = 15;
constexpr float kPeriodJitter = 3;
constexpr float kBulletImpulse = 100;   // N s along the muzzle's left
constexpr float kBulletLifetime = 2;    // the visible bullet; the damage is the attack's ray
constexpr float kAimHeight = 1.5f;      // the damage ray aims this far above the player's feet
constexpr float kDeathPush = 10;        // newtons, away from the player
}  // namespace

REGISTER_RECORD(PatrolSystem, Fields(patrolType, points, updatePointDistance, m_planeRandomPoint, point, m_isMyAI,
                                     animator));

// ---- the patrol ----

void PatrolSystem::Initialize(GameObject& owner, NavMeshAgent* agent) {
    transform = &owner;
    navMeshAgent = agent;
    if (points.empty()) return;
    point = patrolType == PatrolType::Sequential ? 0 : GlobalRandom().Range(0, int(points.size()));
}

void PatrolSystem::PatrolHandler() {
    if (points.empty()) return;
    if (patrolType == PatrolType::Sequential) SequentialPatrol();
    else RandomPatrol();
}

void PatrolSystem::SetLenghtPoint(int n) { points.assign(size_t(n < 0 ? 0 : n), ObjectRef{}); }

// False means that the guard is already at the point or that the point's object is missing. Both
// callers then choose another index, so an empty reference costs one cycle and does not end the
// patrol.
bool PatrolSystem::GoToCurrentPoint() {
    Transform* self = transform.transform();
    // The index is a registered field and the list can be replaced by a shorter one: index 4 with
    // 3 points restarts at 0. PatrolHandler has already ruled out an empty list.
    if (point < 0 || point >= int(points.size())) point = 0;
    Transform* goal = points[size_t(point)].transform();
    if (!self || !goal) return false;
    if (Vector3::Distance(self->position(), goal->position()) <= updatePointDistance) return false;
    if (NavMeshAgent* agent = navMeshAgent.get()) agent->SetDestination(goal->position());
    return true;
}

void PatrolSystem::RandomPatrol() {
    if (GoToCurrentPoint()) return;
    // Arrived: a new point, targeted at the next cycle.
    if (m_isMyAI)
        if (Animator* a = animator.get()) a->SetBool("move", false);
    // The draw may return the same point; the next cycle then finds the guard already there and
    // draws again, which lengthens its stay.
    point = GlobalRandom().Range(0, int(points.size()));
}

void PatrolSystem::SequentialPatrol() {
    if (GoToCurrentPoint()) return;
    point = (point + 1) % int(points.size());
}

// ---- the guard ----

IHealthCallbacks* AIBehaviour::Health() const { return health.get(); }
NavMeshAgent* AIBehaviour::GetNavMeshAgent() const { return navMeshAgent.get(); }
AudioSource* AIBehaviour::GetAudioSource() const { return audioSource.get(); }
Collider* AIBehaviour::GetCollider() const { return _collider.get(); }

void AIBehaviour::SetKinematicAll(bool kinematic) {
    for (Rigidbody* body : GetComponentsInChildren<Rigidbody>(true)) body->SetKinematic(kinematic);
}

void AIBehaviour::StartRagdoll() { SetKinematicAll(false); }

void AIBehaviour::Start() {
    health = GetComponent<IHealthCallbacks>();
    navMeshAgent = GetComponent<NavMeshAgent>();
    audioSource = GetComponent<AudioSource>();
    _collider = GetComponent<Collider>();
    // Placed in a scene with its points beside it: the children of its parent's "PatrolPoints".
    if (patrolSystem.points.empty())
        if (Transform* parent = transform().parent())
            if (Transform* list = parent->Find("PatrolPoints"))
                for (Transform* p : list->children()) patrolSystem.points.push_back(&p->gameObject());
    // Needs the final list, because a random start index is drawn from its size, and must precede
    // CallMove, whose routine relies on the object and agent kept here.
    patrolSystem.Initialize(gameObject(), navMeshAgent.get());
    attack.Initialize(audioSource.get());
    SetKinematicAll(true);
    CallMove();
    if (IHealthCallbacks* h = health.get()) lastHealth = float(h->Health());
    if (!patrolSystem.m_isMyAI) m_animator = GetComponent<Animator>();
}

void AIBehaviour::CallMove() {
    period_ = GlobalRandom().Range(kPeriodMin, kPeriodMax);
    StartCoroutine(Patrol(period_));
}

Routine AIBehaviour::Patrol(float period) {
    // Ends with the guard: switched off (its death) or its object put away.
    while (isActiveAndEnabled()) {
        cycles_++;
        m_isLook = false;
        patrolSystem.PatrolHandler();
        if (NavMeshAgent* agent = navMeshAgent.get()) {
            agent->SetEnabled(true);
            agent->SetStopped(false);
        }
        if (patrolSystem.m_isMyAI)
            if (Animator* a = patrolSystem.animator.get()) a->SetBool("move", true);
        // Drawn anew for each cycle: a period of 12 s gives waits between 9 and 15 s.
        co_await WaitForSeconds{GlobalRandom().Range(period - kPeriodJitter, period + kPeriodJitter)};
    }
}

// FireLogic runs first and sees the flag from the previous frame, so a guard that arrives now
// turns in this frame and can fire from the next. Without an agent the flag stays false once a
// cycle has cleared it, and the guard neither turns nor fires.
void AIBehaviour::Update() {
    FireLogic();
    GameObject* player = PlayerObject();
    if (!m_isLook) {
        NavMeshAgent* agent = navMeshAgent.get();
        if (!agent || Vector3::Distance(transform().position(), agent->destination()) > kStandDistance) return;
        m_isLook = true;
    }
    if (!player) return;
    const Vector3 p = player->transform().position();
    transform().LookAt(Vector3{p.x, transform().position().y, p.z});
}

void AIBehaviour::FireLogic() {
    IHealthCallbacks* h = health.get();
    if (h && h->IsAlive()) {
        GameObject* player = PlayerObject();
        target = player;
        if (!player) return;
        const Vector3 at = player->transform().position();
        const float distance = Vector3::Distance(transform().position(), at);
        // The cooldown advances only in this branch, so it pauses while the guard walks or the
        // player is out of reach. A shootDistance of 40 gives a limit of 20 m.
        if (distance <= shootDistance * 0.5f && m_isLook && !m_isDie) {
            // Shoot either lowers the cooldown or reloads it, and the test below tells which: with
            // a reload value of 0.5 s and a frame of 0.02 s, a fresh 0.5 exceeds 0.48, while one
            // tick later it no longer does.
            attack.Shoot(at + Vector3::up() * kAimHeight);
            // The cooldown reloaded this frame: a visible bullet leaves the muzzle.
            if (attack.Delay() > attack.s_Delay[0] - Time::deltaTime() && attack.m_bullet)
                if (Transform* muzzle = attack.m_pointAttack.transform()) {
                    GameObject* bullet = attack.m_bullet.Instantiate(muzzle->position(), Quaternion::identity());
                    if (auto* body = bullet->GetComponent<Rigidbody>())
                        body->AddForce(-muzzle->right() * kBulletImpulse, ForceMode::Impulse);
                    Destroy(bullet, kBulletLifetime);
                }
        } else if (distance > maxFollowDistance) {
            target = nullptr;
        }
        return;
    }
    // A guard without an IHealthCallbacks component takes this path too. The flag makes it run
    // once, since Update goes on while the object waits to be destroyed.
    if (c_Bool) return;
    // Its own health ran out (set only by its template): down where it stands.
    c_Bool = true;
    if (NavMeshAgent* agent = navMeshAgent.get()) agent->SetEnabled(false);
    if (Collider* c = _collider.get()) c->SetEnabled(false);
    SetKinematicAll(false);
    Destroy(&gameObject(), timeBeforeDestory);
}

REGISTER_COMPONENT(AIBehaviour, Fields(shootDistance, maxFollowDistance, timeBeforeDestory, patrolSystem, attack,
                                       target, lastHealth, c_Bool, m_isLook, m_isDie, m_animator),
                   Operations(CallMove, StartRagdoll));

// ---- the guard's health ----

void GuardHealth::OnDamaged(float) { ShowHealthBar(m_healthBar.get(), currentHealth, maxHealth); }

void GuardHealth::OnDeath() {
    GameObject& o = gameObject();
    auto* guard = o.GetComponent<AIBehaviour>();
    if (auto* source = o.GetComponent<AudioSource>())
        if (AudioClipPtr clip = source->GetClip()) source->PlayOneShot(clip);
    if (const TypeInfo* handler = TypeRegistry::Find("AIAnimatorHandler"))
        if (Component* c = o.GetComponent(*handler)) c->SetEnabled(false);
    if (auto* animator = o.GetComponent<Animator>()) {
        animator->SetTrigger("Death");
        animator->SetEnabled(false);
    }
    if (auto* agent = o.GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
    float remove = 5;
    if (guard) {
        guard->m_isDie = true;
        // Together with disabling the guard below, this keeps a pending patrol cycle from
        // switching the agent back on and Update from entering FireLogic's own death path.
        guard->StopAllCoroutines();
        guard->StartRagdoll();
        guard->SetEnabled(false);
        if (Collider* c = guard->GetCollider()) c->SetEnabled(false);
        remove = guard->timeBeforeDestory;
    }
    // The root body stays put; the bones fall, pushed away from the player.
    if (auto* root = o.GetComponent<Rigidbody>()) root->SetKinematic(true);
    if (GameObject* player = PlayerObject()) {
        const Vector3 away = o.transform().position() - player->transform().position();
        // A guard and a player at practically the same spot give no direction to normalise, so the
        // bones then fall without a push.
        if (away.sqrMagnitude() > 1e-8f)
            for (Rigidbody* bone : o.GetComponentsInChildren<Rigidbody>())
                if (bone != o.GetComponent<Rigidbody>()) bone->AddForce(away.normalized() * kDeathPush, ForceMode::Force);
    }
    Destroy(&o, remove);
}

REGISTER_COMPONENT_DERIVED(GuardHealth, fps::DamageHandler, Fields(m_healthBar));

}  // namespace bw
