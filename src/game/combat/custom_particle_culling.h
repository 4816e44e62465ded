#pragma once
// Pauses a particle effect and hides its renderers while the main camera cannot see a sphere
// around the object (placed where the object was when first enabled; it does not follow).
#include "platform/scene.h"

#include <memory>
#include <vector>

namespace bw {

class CullingGroup;
class ParticleSystem;
class Renderer;

class CustomParticleCulling : public Behaviour {
public:
    float cullingRadius = 10;                        ///< metres
    Ref<ParticleSystem> target;                      ///< the effect paused while unseen
    std::unique_ptr<CullingGroup> m_CullingGroup;    ///< made when first enabled
    std::vector<Ref<Renderer>> m_ParticleRenderers;  ///< every renderer under target

    /// Visible: plays the effect with its children and shows every renderer; otherwise
    /// pauses it and hides them.
    void Cull(bool visible);

    CustomParticleCulling();
    ~CustomParticleCulling() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ShowRenderers(bool on);
};

}  // namespace bw
