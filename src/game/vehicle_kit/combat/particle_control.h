#pragma once
// Particle_Control_CS: runs an effect object (muzzle fire, explosion, ricochet, trouble
// smoke): its light flashes for a moment, its sound starts as late as sound takes to reach the
// listener (and lower the farther away), and the object goes once its particles and sound are
// done, or after the time "Set_Delete_Count" gives.
// Flare_Control_CS: a flare that fires again and again at random intervals, its light rising
// over half a second and fading with the particles.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {
class AudioSource;
class Light;
class ParticleSystem;
}  // namespace bw

namespace Ferrowin::AVK {

class Particle_Control_CS : public bw::Behaviour {
public:
    /// Seconds the light stays on.
    static constexpr float Flash_Time = 0.08f;
    /// Metres per second.
    static constexpr float Speed_Of_Sound = 340.29f;

    void Set_Delete_Count(float seconds) { bw::Destroy(&gameObject(), seconds); }
    void Light_Off();

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    bw::Ref<bw::ParticleSystem> particles;
    bw::Ref<bw::Light> flash;
    bw::Ref<bw::AudioSource> sound;
};

class Flare_Control_CS : public bw::Behaviour {
public:
    float Min_Interval = 1, Max_Interval = 10;  ///< seconds between flares

    bool Is_Prepared() const { return isPrepared; }
    float Intensity() const;

    void Start() override;
    void Update() override;

private:
    bw::Routine Flare();
    bw::Ref<bw::ParticleSystem> particles;
    bw::Ref<bw::Light> light;
    float targetIntensity = 0;
    float lifetime = 0;
    bool isPrepared = true;
};

}  // namespace Ferrowin::AVK
