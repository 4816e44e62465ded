#pragma once
// The designed level of a music source: on an object tagged "Music", the source plays at
// `volume` when the settings' music volume is 100 % and scales with it below that.
#include "platform/scene.h"

namespace bw {

class MusicLevel : public Behaviour {
public:
    float volume = 1;  ///< the source's volume at full music volume, 0..1
};

}  // namespace bw
