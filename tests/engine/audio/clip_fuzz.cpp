// Fuzz target and corpus replay for audio clip files: any bytes give a clip or an error
// naming the file and field, never a crash, an exception or undefined behaviour.
#include "engine/fuzz_corpus.h"
#include "platform/audio.h"
#include "platform/system.h"

#include <cmath>
#include <cstdio>

namespace bw::test {

std::string AudioClipAnswer(std::string_view bytes) {
    LogCapture quiet;
    std::string error;
    AudioClipPtr clip = AudioClips::Synthesize("fuzz", bytes, &error, "audio/fuzz.json");
    if (!clip) return "error: " + error;
    float peak = 0;
    bool finite = true;
    for (float s : clip->data()) {
        finite = finite && std::isfinite(s);
        peak = std::max(peak, std::abs(s));
    }
    char text[128];
    std::snprintf(text, sizeof text, "clip: %d samples at %d Hz, peak %.2f%s", clip->samples(), clip->frequency(),
                  peak, finite ? "" : ", NOT FINITE");
    return text;
}

}  // namespace bw::test

BULWARK_FUZZ_TARGET(AudioClipFuzzCorpus, bw::test::AudioClipAnswer, "fuzz_corpus/clip")
