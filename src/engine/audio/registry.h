#pragma once
// Engine-side lists of the enabled sources and listeners, and the system's write access to a
// source's per-frame mix state.
#include "platform/audio.h"

#include <vector>

namespace bw {

namespace audio {
/// Sources enabled on active objects, in the order they were enabled.
std::vector<Ref<AudioSource>>& Sources();
/// Listeners enabled on active objects; the last one is in use.
std::vector<Ref<AudioListener>>& Listeners();
}  // namespace audio

struct AudioSourceAccess {
    static void SetMix(AudioSource& s, float gain, bool voice) {
        s.gain_ = gain;
        s.voice_ = voice;
    }
};

}  // namespace bw
