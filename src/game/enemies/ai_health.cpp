/*
 * Registers the soldier's integer health, whose methods are inline in the header.
 */
#include "game/enemies/ai_health.h"

namespace bw {

REGISTER_COMPONENT(AIHealth, Fields(health, maxHealth), Operations(TakeDamage, Die));

}  // namespace bw
