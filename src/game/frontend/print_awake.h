#pragma once
// Opens a map's level grid up to the furthest level reached: buttons above it are locked.
// Layout: child i of the grid is the button of level i + 1; child 2 of a button is its lock.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {

class PrintAwake : public Behaviour {
public:
    bool m_isDesert = false;  ///< this grid is the desert map's
    ObjectRef m_uiStart;

    void Start() override;
    /// Locks the buttons of levels above the map's counter; level 1 is always open.
    void Init();
};

}  // namespace bw
