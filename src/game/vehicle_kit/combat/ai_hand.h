#pragma once
// AI_Hand_CS: a trigger volume in front of the hull, below the AI object. While a body (a
// collider with a rigid body, not a wreck) is in it, the hand holds the tank: the AI keeps
// turning but gives no speed order. After the AI's Stuck_Count seconds of contact it asks the
// AI to get free (AI_CS::Escape_Stuck), and again every Stuck_Count seconds while the contact
// lasts. Once the contact ends it keeps holding for as long as the count had run.
#include "platform/physics.h"
#include "platform/scene.h"

namespace Ferrowin::AVK {

class AI_CS;

class AI_Hand_CS : public bw::Behaviour {
public:
    bool Is_Working = false;  ///< the hand holds the tank

    /// "Get_AI": the AI to report to.
    void Get_AI(bw::ComponentRef ai);

    bool Is_Touching() const { return isTouching; }
    float Touch_Count() const { return touchCount; }

    /// Moves its object to layer 2 (the kit's rays ignore it), hides it, makes its colliders triggers.
    void Start() override;
    void Update() override;
    void OnTriggerStay(bw::Collider& other) override;
    void OnTriggerExit(bw::Collider& other) override;

private:
    bool isTouching = false;
    float touchCount = 0;
    bw::Ref<bw::Collider> touchCollider;
    bw::Ref<AI_CS> aiScript;
};

}  // namespace Ferrowin::AVK
