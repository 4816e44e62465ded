/*
 * Shows a tank's health as the fill of an image and turns its canvas toward the main camera. The
 * canvas is looked up through the first child at each use and so follows a replaced body, whereas
 * the bar image is cached and has to be taken again with Find_Bar.
 */
#include "game/vehicle_kit/body/tank_health_ui.h"

#include "platform/render.h"

#include <algorithm>

namespace bw {

GameObject* TankHealthUI::Canvas_Object() const {
    Transform* body = transform().GetChild(0);
    Transform* canvas = body ? body->Find("Canvas") : nullptr;
    return canvas ? &canvas->gameObject() : nullptr;
}

void TankHealthUI::Find_Bar() {
    GameObject* canvas = Canvas_Object();
    Transform* bar = canvas ? canvas->transform().GetChild(0) : nullptr;
    m_healthImage = bar ? bar->gameObject().GetComponent<Image>() : nullptr;
}

void TankHealthUI::Start() {
    if (!m_healthImage) Find_Bar();
}

void TankHealthUI::ChangeImage(float now, float start) {
    Image* bar = m_healthImage.get();
    if (!bar) return;
    bar->gameObject().SetActive(true);
    // Health 30 of 120 fills 0.25; a start of zero or less gives an empty bar instead of a
    // division by zero.
    bar->fillAmount = start > 0 ? std::clamp(now / start, 0.0f, 1.0f) : 0.0f;
}

float TankHealthUI::Fill() const {
    const Image* bar = m_healthImage.get();
    return bar ? bar->fillAmount : 1.0f;
}

void TankHealthUI::SetDeath(bool dead) {
    isDeath = dead;
    if (GameObject* canvas = Canvas_Object())
        if (Transform* mark = canvas->transform().Find("Dead_Mark")) mark->gameObject().SetActive(dead);
}

void TankHealthUI::LateUpdate() {
    GameObject* canvas = Canvas_Object();
    const Camera* cam = Camera::main();
    if (!canvas || !cam) return;
    // A tank's own cameras (a driven tank in the test drive) would look straight into its bar.
    const bool ownView = cam->transform().IsChildOf(transform());
    if (canvas->activeSelf() == ownView) canvas->SetActive(!ownView);
    if (ownView) return;
    // Face the camera, upright: the canvas's forward points away from the viewer.
    Vector3 away = canvas->transform().position() - cam->transform().position();
    // Without the height the canvas stays upright. A camera less than 0.01 units away on the level
    // gives no usable heading, so the last rotation is kept.
    away.y = 0;
    if (away.sqrMagnitude() > 1e-4f) canvas->transform().SetRotation(Quaternion::LookRotation(away));
}

REGISTER_COMPONENT(TankHealthUI, Fields(isDeath, m_healthImage), Operations(Find_Bar));

}  // namespace bw
