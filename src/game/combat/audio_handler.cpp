/*
 * Takes the object's own audio source in Awake, then plays clips on it by name through PlaySound,
 * an operation bindings can call.
 */
#include "game/combat/audio_handler.h"

#include "platform/audio.h"

namespace bw {

void AudioHandler::Awake() { audioSource = GetComponent<AudioSource>(); }

void AudioHandler::PlaySound(const std::string& clip) {
    AudioSource* source = audioSource.get();
    if (!source) return;
    source->SetClip(clip);
    source->Play();
}

REGISTER_COMPONENT(AudioHandler, Operations(PlaySound));

}  // namespace bw
