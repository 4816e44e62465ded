#pragma once
// The menu's screen registry: one live instance per menu scene.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {

class UIMng : public Behaviour {
public:
    static inline Ref<UIMng> Instance;
    ObjectRef m_Canvas_End, m_Canvas_Continue, m_Canvas_Pause, m_Canvas_Loading;

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace bw
