#pragma once
// Records its object's local pose on creation and writes it back on request (a recycled
// soldier's bones).
#include "platform/scene.h"

namespace bw {

class ResetPosition : public Behaviour {
public:
    Vector3 m_startPosition{0, 0, 0};
    Quaternion m_startRotation{0, 0, 0, 1};

    /// Restores the recorded local position and rotation.
    void PositionReset();

    void Awake() override;
};

}  // namespace bw
