/*
 * Finds the followed object once if none is assigned, then looks at its x and z from this object's
 * own height, keeping the turn level.
 */
#include "game/combat/turret_script.h"

namespace bw {

void TurretScript::Start() {
    if (!m_transformFollow) m_transformFollow = GameObject::FindWithTag("Player");
}

void TurretScript::FixedUpdate() {
    Transform* player = m_transformFollow.transform();
    if (!player) return;
    const Vector3 p = player->position();
    transform().LookAt(Vector3{p.x, transform().position().y, p.z});
}

REGISTER_COMPONENT(TurretScript, Fields(m_transformFollow));

}  // namespace bw
