/*
 * The click hook on Button is shared, so the last UiClickSound enabled takes it over; the hook
 * looks up its owner at each click and does nothing once that is gone.
 */
#include "game/frontend/ui_click_sound.h"

#include "platform/audio.h"
#include "platform/ui.h"

namespace bw {

namespace {
Ref<UiClickSound>& Owner() {
    static Ref<UiClickSound> owner;
    return owner;
}
}  // namespace

void UiClickSound::OnEnable() {
    Owner() = Ref<UiClickSound>(this);
    Button::onAnyClick = [](Button&) {
        if (UiClickSound* s = Owner().get()) s->Play();
    };
}

void UiClickSound::OnDisable() {
    // A click sound enabled later (the next scene's) keeps the hook.
    if (Owner().get() != this) return;
    Owner() = {};
    Button::onAnyClick = nullptr;
}

void UiClickSound::Play() {
    AudioSource* source = GetComponent<AudioSource>();
    if (!source || clip.empty()) return;
    source->PlayOneShot(clip, volume);
    // Clicks without a source or a clip are not counted.
    clicks_++;
}

REGISTER_COMPONENT(UiClickSound, Fields(clip, volume));

}  // namespace bw
