#pragma once
// Trouble_Jam: the jam a damage hit puts a turret traverse or a cannon's fire into. It lasts
// the seconds it was given, and a request while it lasts is refused, so the damage rules
// raise no second trouble effect.
#include "platform/loop.h"
#include "platform/scene.h"

namespace Ferrowin::AVK {

class Trouble_Jam {
public:
    /// Jams for `seconds` (a waiting routine of `owner`); false, changing nothing, while jammed.
    bool Start(bw::Component& owner, float seconds) {
        if (jammed) return false;
        jammed = true;
        owner.StartCoroutine(Wait(seconds));
        return true;
    }
    bool Active() const { return jammed; }

private:
    bw::Routine Wait(float seconds) {
        co_await bw::WaitForSeconds{seconds};
        jammed = false;
    }
    bool jammed = false;
};

}  // namespace Ferrowin::AVK
