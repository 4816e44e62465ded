#pragma once
// A tank part as the vehicle kit's damage model answers the game's weapons: it keeps the
// health small arms lower, records every hit energy given to Breaker and carries the tank's
// dead mark, so the weapons' side of the contract can be tested before the kit is there.
#include "game/combat/check_ray_camera.h"

#include <vector>

namespace bw::test {

class RecordingTankPart : public Behaviour, public ITankPartDamage {
public:
    float health = 2000000;
    bool dead = false;
    std::vector<float> hits;
    float GetHealth() const override { return health; }
    void SetHealth(float h) override { health = h; }
    bool Breaker(float hitEnergy) override;
    bool IsDeath() override { return dead; }
};

}  // namespace bw::test
