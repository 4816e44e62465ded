#pragma once
// A pooled, physically thrown bullet (the soldiers' "BulletAI"): it goes back to the pool
// 2.5 s after it was taken out, whatever it hit; each contact plays the impact sound and
// leaves an impact effect at the contact, its +Y along the surface normal.
#include "platform/scene.h"

namespace bw {

class AudioSource;

class Bullet : public Behaviour {
public:
    TemplateRef m_effectDestroy;   ///< the impact effect
    Ref<AudioSource> audioSource;  ///< its clip is the impact sound

    /// Deactivates the bullet (back to the pool).
    void CallDisable();

    void OnEnable() override;
    void OnDisable() override;
    void OnCollisionEnter(const Collision& c) override;
};

}  // namespace bw
