#pragma once
// The ads system: joins the frame to move the house network's clock and to deliver events.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {

/// Input phase: the network clock moves on by the frame's unscaled time, and once the UI
/// system is installed the overlay canvas is built (and rebuilt should it be destroyed).
/// End of frame (after deferred destruction, outside every component step): due loads, the
/// rewarded countdown and initialisation complete, the queued events reach their handlers,
/// and the overlay takes on the result (it also follows each frame's calls in LateUpdate).
class AdsSystem : public EngineSystem {
public:
    AdsSystem();
    ~AdsSystem() override;
    const char* name() const override { return "ads"; }
    void OnInput() override;
    void OnEndOfFrame() override;

private:
    ObjectRef overlay_;
};

}  // namespace bw
