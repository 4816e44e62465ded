/*
 * Turns the player's body and gun pivot from look input, and restores the player's health on
 * request. LateUpdate merges touch, mouse and stick movement into one pixel drag and hands it to
 * Look, which rotates first and then clamps the resulting Euler angles. Separately, Update turns a
 * set m_isRevive into one call of Respawners. LookArea and Health cache their references and
 * search again while these are empty.
 */
#include "game/combat/character_movement.h"

#include "game/combat/fixed_touch_field.h"
#include "game/frontend/game_settings.h"
#include "platform/fps_kit.h"
#include "platform/input.h"
#include "platform/loop.h"

namespace bw {

namespace {
constexpr float kYawLimit = 65;
constexpr float kPitchLimit = 70;

/// Clamps an angle in [0, 360) to the limit either side of 0.
float ClampAround(float angle, float limit) {
    // Angles from 180 up count as the negative side: with limit 70, 100 becomes 70, 350 stays 350
    // and 200 becomes 290.
    return angle < 180 ? Mathf::Clamp(angle, 0.0f, limit) : Mathf::Clamp(angle, 360 - limit, 360.0f);
}
}  // namespace

void CharacterMovement::Awake() {
    m_characterMovement = this;
    Health();
}

void CharacterMovement::Start() { LookArea(); }

void CharacterMovement::OnDestroy() {
    // Another instance may have taken the static reference in its own Awake, so only the current
    // holder clears it.
    if (m_characterMovement.get() == this) m_characterMovement = nullptr;
}

FixedTouchField* CharacterMovement::LookArea() {
    if (!m_fixedTouchField_Rotate) m_fixedTouchField_Rotate = GameObject::FindObjectOfType<FixedTouchField>();
    return m_fixedTouchField_Rotate.get();
}

fps::PlayerDamageHandler* CharacterMovement::Health() {
    if (!m_playerDamageHandler) m_playerDamageHandler = GetComponent<fps::PlayerDamageHandler>();
    return m_playerDamageHandler.get();
}

void CharacterMovement::Update() {
    if (!m_isRevive) return;
    m_isRevive = false;
    Respawners();
}

Vector2 CharacterMovement::LookDrag() {
    Vector2 drag = Vector2::zero();
    if (FixedTouchField* area = LookArea()) drag = area->TouchDist;
    // A captured mouse: one count is one pixel of drag.
    if (Input::pointerCaptured()) drag += Input::mouseDelta();
    // The right stick turns at a rate; a full push is kPadLookSpeed degrees a second.
    Vector2 stick{Input::GetPadAxis(PadAxis::RightX), Input::GetPadAxis(PadAxis::RightY)};
    // Look multiplies by CameraAngleSpeed, so dividing here keeps the stick's rate independent of
    // it: at 0.1 and a 0.02 s frame, full push adds 120 * 0.02 / 0.1 = 24 pixels, which is 2.4
    // degrees before the player's scaling.
    if (CameraAngleSpeed > 0) drag += stick * (kPadLookSpeed * Time::unscaledDeltaTime() / CameraAngleSpeed);
    GameSettings settings = GameSettings::Load();
    return {drag.x * settings.lookScaleX(), drag.y * settings.lookScaleY()};
}

void CharacterMovement::LateUpdate() {
    // A stopped game holds the view where it is.
    if (Time::timeScale() <= 0) return;
    Look(LookDrag());
}

void CharacterMovement::Look(Vector2 drag) {
    const float s = CameraAngleSpeed;
    Transform& body = transform();
    Transform* hand = handOfGun.transform();

    body.Rotate(Vector3::up(), drag.x * s, Space::World);
    Vector3 bodyAngles = body.eulerAngles();
    // The pivot turns with the body; its world yaw is the body's.
    float yaw = hand ? hand->eulerAngles().y : bodyAngles.y;
    // The body's half turn picks the limit: yaw 70 is pulled back to 65, yaw 290 to 295.
    m_angleY = bodyAngles.y < 180 ? Mathf::Clamp(yaw, 0.0f, kYawLimit) : Mathf::Clamp(yaw, 360 - kYawLimit, 360.0f);
    body.SetEulerAngles({bodyAngles.x, m_angleY, bodyAngles.z});

    if (!hand) return;
    hand->Rotate(Vector3{-(drag.y * s), 0, 0}, Space::Self);
    Vector3 local = hand->localEulerAngles();
    m_angleX = ClampAround(local.x, kPitchLimit);
    hand->SetLocalEulerAngles({m_angleX, local.y, local.z});
}

void CharacterMovement::Respawners() {
    fps::PlayerDamageHandler* health = Health();
    // Tested before the refill below, which would hide that the player was dead; a living player
    // is refilled without being counted.
    if (health && health->currentHealth <= 0) revives_++;
    if (health) health->currentHealth = health->maxHealth;
    for (fps::Hud* hud : GameObject::FindObjectsOfType<fps::Hud>(true))
        if (GameObject* over = hud->gameOverObject.get()) over->SetActive(false);
    if (health) health->Reset();
}

REGISTER_COMPONENT(CharacterMovement,
                   Fields(m_fixedTouchField_Rotate, CameraAngleSpeed, m_angleX, m_angleY, m_playerDamageHandler,
                          handOfGun, m_isRevive),
                   Operations(Respawners));

}  // namespace bw
