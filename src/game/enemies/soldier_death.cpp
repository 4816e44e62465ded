#include "game/enemies/soldier_death.h"

#include "game/combat/health_bar.h"
#include "game/combat/reset_position.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_manager.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/object_polling.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace bw {

namespace {

constexpr float kGuardPush = 10;     // newtons, away from the player
constexpr float kMinTimeScale = 0.1f;

void PlayOwnClip(GameObject& o) {
    if (auto* source = o.GetComponent<AudioSource>())
        if (AudioClipPtr clip = source->GetClip()) source->PlayOneShot(clip);
}

/// Switches off a component named by its registered type (the patrolling guard's parts).
void DisableByTypeName(GameObject& o, const char* typeName) {
    if (const TypeInfo* type = TypeRegistry::Find(typeName))
        if (Component* c = o.GetComponent(*type)) c->SetEnabled(false);
}

void DisableMeshColliderInChildren(GameObject& o) {
    if (auto* mesh = o.GetComponentInChildren<MeshCollider>()) mesh->SetEnabled(false);
}

Collider* CapsuleOf(GameObject& o, AIController* ctrl) {
    if (ctrl && ctrl->_collider) return ctrl->_collider.get();
    return o.GetComponent<CapsuleCollider>();
}

/// Dead at once for the wave: the spawner's count and the roster.
void CountDeath(GameObject& o) {
    if (EnemySpawn* spawn = EnemySpawn::m_Instance.get()) spawn->m_int_number_AI -= 1;
    if (AIManager* manager = AIManager::sharedInstance.get()) manager->RemoveAI(o);
}

Routine RecycleLater(ObjectRef soldier) {
    co_await WaitForSeconds{kRecycleDelay};
    if (GameObject* o = soldier.get()) DisableObject(*o);
}

void ScheduleRecycle(HealthComponent& health) { health.StartCoroutine(RecycleLater(ObjectRef(&health.gameObject()))); }

void WaveSoldierDeath(HealthComponent& health, NavMeshAgent& agent) {
    GameObject& o = health.gameObject();
    AIController* ctrl = o.GetComponent<AIController>();
    Animator* animator = ctrl ? ctrl->m_animator.get() : o.GetComponent<Animator>();
    if (ctrl) ctrl->SetEnabled(false);
    if (Collider* capsule = CapsuleOf(o, ctrl)) capsule->SetEnabled(false);
    if (animator) animator->SetTrigger("Death");
    CountDeath(o);
    if (ctrl) {
        ctrl->StopAllCoroutines();
        ctrl->StartRagdoll();
        ctrl->m_isDie = true;
    } else {
        for (Rigidbody* body : o.GetComponentsInChildren<Rigidbody>(true)) body->SetKinematic(false);
    }
    if (animator) animator->SetEnabled(false);
    agent.SetEnabled(false);
    if (auto* root = o.GetComponent<Rigidbody>()) root->SetKinematic(true);
    ScheduleRecycle(health);
}

void GuardDeath(HealthComponent& health) {
    GameObject& o = health.gameObject();
    DisableByTypeName(o, "AIAnimatorHandler");
    DisableByTypeName(o, "AIBehaviour");
    DisableMeshColliderInChildren(o);
    CountDeath(o);
    if (auto* ctrl = o.GetComponent<AIController>()) ctrl->StopAllCoroutines();
    GameObject* player = PlayerObject();
    auto* body = o.GetComponent<Rigidbody>();
    if (player && body) {
        const Vector3 away = o.transform().position() - player->transform().position();
        if (away.sqrMagnitude() > 1e-8f) body->AddForce(away.normalized() * kGuardPush, ForceMode::Force);
    }
    ScheduleRecycle(health);
}

}  // namespace

void HandleDeath(HealthComponent& health) {
    GameObject& o = health.gameObject();
    if (auto* agent = o.GetComponent<NavMeshAgent>()) {
        PlayOwnClip(o);
        agent->SetStopped(true);
        if (health.m_isMyAI) WaveSoldierDeath(health, *agent);
        else GuardDeath(health);
        return;
    }
    if (health.m_isHelicopter) {
        HandleGunshipDeath(health);
        return;
    }
    Destroy(&o);
}

void DeathByExplosion(fps::DamageHandler& victim) {
    auto* health = dynamic_cast<HealthComponent*>(&victim);
    if (!health || health->m_isHelicopter || health->currentHealth <= 0) return;
    GameObject& o = health->gameObject();
    auto* agent = o.GetComponent<NavMeshAgent>();
    if (!agent) return;
    // Dead from now on: bullets and further explosions pass over the corpse.
    health->currentHealth = 0;
    DisableMeshColliderInChildren(o);
    PlayOwnClip(o);
    agent->SetDestination(o.transform().position());
    agent->SetStopped(true);
    DisableByTypeName(o, "AIAnimatorHandler");
    DisableByTypeName(o, "AIBehaviour");
    if (auto* animator = o.GetComponent<Animator>()) animator->SetTrigger("Death");
    CountDeath(o);
    if (auto* ctrl = o.GetComponent<AIController>()) {
        ctrl->StopAllCoroutines();
        // A dead soldier neither fires nor turns; the recycle step switches it back on.
        ctrl->m_isDie = true;
        ctrl->SetEnabled(false);
    }
    ScheduleRecycle(*health);
}

void DisableObject(GameObject& soldier) {
    EnemySpawn* spawn = EnemySpawn::m_Instance.get();
    if (spawn) {
        spawn->numberInOneWave -= 1;
        if (spawn->numberInOneWave <= 0 && spawn->nowWaveEnemy < int(spawn->m_numberEnemyInWave.size()))
            spawn->CallAfterToCheck();
    }
    AIController* ctrl = soldier.GetComponent<AIController>();
    if (ctrl) ctrl->SetEnabled(true);
    if (Collider* capsule = CapsuleOf(soldier, ctrl)) capsule->SetEnabled(true);
    if (auto* agent = soldier.GetComponent<NavMeshAgent>()) agent->SetEnabled(true);
    if (ObjectPolling* pool = ObjectPolling::SharedInstance.get()) soldier.transform().SetParent(&pool->transform());
    soldier.SetActive(false);
    if (auto* pose = soldier.GetComponentInChildren<ResetPosition>(true)) pose->PositionReset();
    // The whole skeleton goes back to its rest pose, not only its root: the ragdoll's joints are
    // built again from the bones' pose when the soldier next comes out of the pool, and the pose
    // the corpse fell into would become their rest (each death folding the limbs and stretching
    // the joints further, until the bodies tore apart after a few hundred deaths).
    if (auto* rig = soldier.GetComponent<HumanoidRig>()) rig->RestorePose();
    if (spawn && spawn->m_int_number_AI <= 0 && Time::timeScale() >= kMinTimeScale) spawn->EndWave();
}

REGISTER_COMPONENT_DERIVED(EnemyExplosion, fps::Explosion);

}  // namespace bw
