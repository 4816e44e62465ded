#pragma once
// Keeps an object turned toward the player, horizontally only, every physics step.
#include "platform/scene.h"

namespace bw {

class TurretScript : public Behaviour {
public:
    ObjectRef m_transformFollow;  ///< the player, found at Start by the tag "Player"

    void Start() override;
    void FixedUpdate() override;
};

}  // namespace bw
