/*
 * Keeps the first UIMng to wake as Instance; a later one destroys itself and leaves Instance as it
 * was.
 */
#include "game/frontend/ui_mng.h"

namespace bw {

void UIMng::Awake() {
    if (Instance && Instance.get() != this) {
        Destroy(this);
        return;
    }
    Instance = this;
}

void UIMng::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

REGISTER_COMPONENT(UIMng, Fields(m_Canvas_End, m_Canvas_Continue, m_Canvas_Pause, m_Canvas_Loading));

}  // namespace bw
