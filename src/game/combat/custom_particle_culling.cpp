/*
 * Plays or pauses a particle effect according to whether a bounding sphere is in the main camera's
 * view. The first OnEnable collects the renderers and builds the culling group, whose state
 * changes then arrive at Cull. Later enables reuse that group, and OnDestroy releases it.
 */
#include "game/combat/custom_particle_culling.h"

#include "platform/render.h"

namespace bw {

// Defined here, where CullingGroup is a complete type; the header only forward-declares it, and
// the unique_ptr needs the full type to delete it.
CustomParticleCulling::CustomParticleCulling() = default;
CustomParticleCulling::~CustomParticleCulling() = default;

void CustomParticleCulling::OnEnable() {
    if (!m_CullingGroup) {
        if (ParticleSystem* effect = target.get())
            for (Renderer* r : effect->GetComponentsInChildren<Renderer>(true)) m_ParticleRenderers.push_back(r);
        m_CullingGroup = std::make_unique<CullingGroup>();
        m_CullingGroup->SetTargetCamera(Camera::main());
        m_CullingGroup->SetBoundingSpheres({BoundingSphere{transform().position(), cullingRadius}});
        Ref<CustomParticleCulling> self(this);
        m_CullingGroup->onStateChanged = [self](const CullingGroupEvent& e) {
            if (CustomParticleCulling* me = self.get()) me->Cull(e.isVisible);
        };
        // The callback reports changes only, so the starting state is applied by hand.
        Cull(m_CullingGroup->IsVisible(0));
    } else if (!m_CullingGroup->targetCamera()) {
        // The main camera was missing or has gone: bind to the one there is now.
        m_CullingGroup->SetTargetCamera(Camera::main());
    }
    m_CullingGroup->enabled = true;
}

void CustomParticleCulling::OnDisable() {
    if (m_CullingGroup) m_CullingGroup->enabled = false;
    // With the group disabled nothing would resume a paused effect, so it is left playing and
    // shown.
    if (ParticleSystem* effect = target.get()) effect->Play(true);
    ShowRenderers(true);
}

void CustomParticleCulling::OnDestroy() { m_CullingGroup.reset(); }

void CustomParticleCulling::Cull(bool visible) {
    if (ParticleSystem* effect = target.get()) {
        if (visible) effect->Play(true);
        else effect->Pause(true);
    }
    ShowRenderers(visible);
}

void CustomParticleCulling::ShowRenderers(bool on) {
    for (const Ref<Renderer>& r : m_ParticleRenderers)
        if (Renderer* renderer = r.get()) renderer->SetEnabled(on);
}

REGISTER_COMPONENT(CustomParticleCulling, Fields(cullingRadius, target), Operations(Cull));

}  // namespace bw
