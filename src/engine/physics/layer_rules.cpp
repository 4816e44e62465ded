/*
 * Turns off collisions between both layers of each listed pair when Awake runs.
 */
#include "platform/physics.h"

namespace bw {

void LayerCollisionRules::Awake() {
    for (const LayerPair& p : ignore) Physics::IgnoreLayerCollision(p.a, p.b, true);
}

REGISTER_RECORD(LayerCollisionRules::LayerPair, Fields(a, b));
REGISTER_COMPONENT(LayerCollisionRules, Fields(ignore));

}  // namespace bw
