/*
 * Applies the hitscan side of the player's gunfire: blood on soldiers and damage to tank parts.
 * Update casts the ray while the attack activity is on, then requires ammunition and a held fire
 * button before acting on what it hit. A soldier gets a pooled blood effect that a coroutine
 * switches off later, while a tank part goes through SmallArmsTankHit, which also keeps the wave
 * spawner's counts. The Find methods cache their references and retry while these are empty.
 */
#include "game/combat/check_ray_camera.h"

#include "game/combat/use_input.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/object_polling.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace bw {

namespace {
constexpr float kBloodSeconds = 3;
}  // namespace

bool SmallArmsTankHit(GameObject& hit) {
    if (!hit.CompareTag("Tank")) return false;
    ITankPartDamage* part = hit.GetComponent<ITankPartDamage>();
    if (!part || part->IsDeath()) return false;
    // A part at 40000 drops to 25000 and the tank is not counted; one at 10000 drops to -5000 and
    // the block below counts it.
    part->SetHealth(part->GetHealth() - kSmallArmsTankDamage);
    if (part->GetHealth() < 0) {
        Transform* root = hit.transform().root();
        if (root && root->childCount() > 0) root->GetChild(0)->gameObject().SendMessage("SetMaterial");
        if (EnemySpawn* spawn = EnemySpawn::m_Instance.get()) {
            spawn->numberTankInLevel--;
            spawn->m_int_number_AI--;
            // Both counters are already lowered here, so the last enemy's hit sees 0; below a time
            // scale of 0.1 the wave is not ended from this call.
            if (spawn->m_int_number_AI <= 0 && Time::timeScale() >= 0.1f) spawn->EndWave();
        }
    }
    // The same frame's Breaker marks the tank dead, so later hits on the wreck do nothing.
    part->Breaker(kSmallArmsHitEnergy);
    return true;
}

fps::PlayerEventHandler* CheckRayCamera::FindPlayer() {
    if (!m_Player) m_Player = FindBattlePlayer();
    return m_Player.get();
}

fps::PlayerInput* CheckRayCamera::FindInput() {
    if (!m_playerInput)
        if (fps::PlayerEventHandler* p = FindPlayer()) m_playerInput = p->GetComponent<fps::PlayerInput>();
    return m_playerInput.get();
}

UseInput* CheckRayCamera::FindControls() {
    if (!m_userInput) m_userInput = UseInput::m_input;
    return m_userInput.get();
}

Routine CheckRayCamera::CallTurnOff(ObjectRef obj, float seconds) {
    co_await WaitForSeconds{seconds};
    // The object may have been destroyed during the wait, so the reference is tested again.
    if (obj) obj->SetActive(false);
}

void CheckRayCamera::Start() {
    if (!cam) cam = Camera::main();
    FindInput();
    FindControls();
}

void CheckRayCamera::Update() {
    fps::PlayerInput* input = FindInput();
    if (!input || !input->IsActive(fps::Activity::Attack)) return;
    if (!cam) cam = Camera::main();
    Camera* camera = cam.get();
    if (!camera) return;
    RaycastHit hit;
    if (!Physics::Raycast(camera->ViewportPointToRay(kCrosshairViewportPoint), hit, distance, m_layermask) || !hit.object) return;

    fps::PlayerEventHandler* player = FindPlayer();
    UseInput* controls = FindControls();
    bool firing = player && player->CurrentAmmoCount() > 0 && controls && controls->isFire;
    if (!firing) return;
    // Soldiers lose no health here, and a landed shot is reported only when the tank part accepted
    // the hit.
    if (hit.object->CompareTag("AI")) SprayBlood(hit.point);
    else if (SmallArmsTankHit(*hit.object)) player->NoteShotLanded(false);
}

// Uses cam without a test: Update, its only caller, has already returned if there is no camera. An
// empty pool means no blood for that frame.
void CheckRayCamera::SprayBlood(const Vector3& point) {
    ObjectPolling* pool = ObjectPolling::SharedInstance.get();
    GameObject* blood = pool ? pool->GetPooledObject("Blood") : nullptr;
    if (!blood) return;
    blood->SetActive(true);
    blood->transform().SetPositionAndRotation(point, Quaternion::LookRotation(cam->transform().position()));
    StartCoroutine(CallTurnOff(ObjectRef(blood), kBloodSeconds));
}

REGISTER_COMPONENT(CheckRayCamera, Fields(cam, m_layermask, distance, m_Player, m_userInput, m_playerInput));

}  // namespace bw
