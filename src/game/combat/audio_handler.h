#pragma once
// Plays a named clip on its object's audio source, for scene bindings.
#include "platform/scene.h"

#include <string>

namespace bw {

class AudioSource;

class AudioHandler : public Behaviour {
public:
    Ref<AudioSource> audioSource;   ///< the object's own, taken on creation

    /// Sets the clip and plays it (nothing without an audio source).
    void PlaySound(const std::string& clip);

    void Awake() override;
};

}  // namespace bw
