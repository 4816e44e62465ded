// A muzzle flash: renderers and lights on for a moment per shot, particles played.
#include "kit_internal.h"
#include "platform/render.h"

namespace bw::fps {

void MuzzleFlash::Awake() { Show(false); }

void MuzzleFlash::Shoot() {
    Show(true);
    flashing_ = true;
    ends_ = Time::time() + duration;
    for (ParticleSystem* p : GetComponentsInChildren<ParticleSystem>(true)) p->Play(false);
}

void MuzzleFlash::Update() {
    if (flashing_ && Time::time() + detail::kClockSlack >= ends_) {
        Show(false);
        flashing_ = false;
    }
}

void MuzzleFlash::Show(bool on) {
    for (Renderer* r : GetComponentsInChildren<Renderer>(true))
        if (!dynamic_cast<ParticleSystemRenderer*>(r)) r->SetEnabled(on);
    for (Light* l : GetComponentsInChildren<Light>(true)) l->SetEnabled(on);
}

REGISTER_COMPONENT(MuzzleFlash, Fields(duration), Operations(Shoot));

}  // namespace bw::fps
