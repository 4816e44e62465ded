#pragma once
// The launch's first visit of the menu: an interstitial, when one loads within 4 s, shows once
// over the menu, and the menu's showpiece `obj3D` is revealed when it closes (or at 4 s when
// none came). Later visits reveal it at once. The menu itself answers throughout.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {

class ShowAdsIfLoadComplete : public Behaviour {
public:
    ObjectRef obj3D;  ///< revealed once the interstitial is over

    /// Seconds the first visit waits for an interstitial.
    static constexpr float kWaitSeconds = 4;

    void Start() override;
    void Update() override;
    /// The wait's end: reveals `obj3D` and retires this object.
    void DisableObject();
};

}  // namespace bw
