#include "tank_part_stand_in.h"

namespace bw::test {

bool RecordingTankPart::Breaker(float hitEnergy) {
    hits.push_back(hitEnergy);
    // As the kit's part does: an exhausted part or a penetrating hit marks the tank dead.
    const bool penetrated = hitEnergy >= 130000;
    if (health < 0 || penetrated) dead = true;
    return penetrated;
}

REGISTER_COMPONENT(RecordingTankPart);

}  // namespace bw::test
