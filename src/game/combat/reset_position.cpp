/*
 * Awake stores the pose that PositionReset writes back; a reset before Awake would write the
 * defaults, the origin unrotated.
 */
#include "game/combat/reset_position.h"

namespace bw {

void ResetPosition::Awake() {
    m_startPosition = transform().localPosition();
    m_startRotation = transform().localRotation();
}

void ResetPosition::PositionReset() {
    transform().SetLocalPosition(m_startPosition);
    transform().SetLocalRotation(m_startRotation);
}

REGISTER_COMPONENT(ResetPosition, Operations(PositionReset));

}  // namespace bw
