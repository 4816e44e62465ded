/*
 * Plays one-shot effects and repeating flares. An effect caches its parts in Awake, starts light
 * and sound in Start, then polls particles and sound in Update until both are finished and removes
 * its object. A flare alternates between Update, which launches a routine when isPrepared is set,
 * and that routine, which sets the flag again at its end.
 */
#include "game/vehicle_kit/combat/particle_control.h"

#include "platform/audio.h"
#include "platform/render.h"

namespace Ferrowin::AVK {

using namespace bw;

void Particle_Control_CS::Awake() {
    particles = GetComponent<ParticleSystem>();
    flash = GetComponent<Light>();
    sound = GetComponent<AudioSource>();
    if (AudioSource* s = sound.get()) {
        // Silences the source until Start has worked out its pitch and delay.
        s->playOnAwake = false;
        s->Stop();
    }
}

void Particle_Control_CS::Start() {
    if (Light* l = flash.get()) {
        l->SetEnabled(true);
        Invoke("Light_Off", Flash_Time);
    }
    AudioSource* s = sound.get();
    Camera* listener = Camera::main();
    if (!s || !listener) return;
    const float d = Vector3::Distance(transform().position(), listener->transform().position());
    // At half of maxDistance the pitch is 0.55; a maxDistance of zero gives the lowest, 0.1.
    s->pitch = Mathf::Lerp(1, 0.1f, s->maxDistance > 0 ? d / s->maxDistance : 1.0f);
    s->PlayDelayed(d / Speed_Of_Sound * Time::timeScale());
}

void Particle_Control_CS::Light_Off() {
    if (Light* l = flash.get()) l->SetEnabled(false);
}

void Particle_Control_CS::Update() {
    const ParticleSystem* p = particles.get();
    const AudioSource* s = sound.get();
    if ((!p || !p->IsAlive()) && (!s || !s->isPlaying())) Destroy(&gameObject());
}

void Flare_Control_CS::Start() {
    particles = GetComponent<ParticleSystem>();
    light = GetComponent<Light>();
    if (!particles || !light) {
        Destroy(this);
        return;
    }
    lifetime = particles->startLifetime;
    targetIntensity = light->intensity;
    light->intensity = 0;
}

float Flare_Control_CS::Intensity() const { return light ? light->intensity : 0.0f; }

void Flare_Control_CS::Update() {
    if (!isPrepared || !light) return;
    // Cleared before the routine starts, so later frames cannot launch a second one beside it.
    isPrepared = false;
    StartCoroutine(Flare());
}

Routine Flare_Control_CS::Flare() {
    co_await WaitForSeconds{GlobalRandom().Range(Min_Interval, Max_Interval)};
    if (ParticleSystem* p = particles.get()) p->Play();
    while (light && light->intensity < targetIntensity) {
        light->intensity = Mathf::Min(targetIntensity, light->intensity + targetIntensity * Time::deltaTime() * 2);
        co_await NextFrame{};
    }
    // An intensity of 4 with a 2 second lifetime falls by 2 per second; with no lifetime the fade
    // takes one second.
    const float fade = lifetime > 0 ? targetIntensity / lifetime : targetIntensity;
    while (light && light->intensity > 0) {
        light->intensity = Mathf::Max(0.0f, light->intensity - fade * Time::deltaTime());
        co_await NextFrame{};
    }
    isPrepared = true;
}

REGISTER_COMPONENT(Particle_Control_CS, Operations(Set_Delete_Count, Light_Off));
REGISTER_COMPONENT(Flare_Control_CS, Fields(Min_Interval, Max_Interval));

}  // namespace Ferrowin::AVK
