#pragma once
// Spins an object about the world's vertical axis (a radar dish, a warning light).
#include "platform/scene.h"

namespace bw {

class GunAutoRotate : public Behaviour {
public:
    float speed = 5;  ///< degrees per second

    void Update() override;
};

}  // namespace bw
