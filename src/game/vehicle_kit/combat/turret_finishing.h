#pragma once
// Turret_Finishing_CS: on the turret container, assembles the turret tree at start. The
// container's children "Turret_Base", "Cannon_Base" and "Barrel_Base" are nested (barrel under
// cannon under turret), or for a turret with several guns each "Cannon_Base_n" goes under the
// turret base with its "Barrel_Base_n". Then "Complete_Turret" is broadcast from the container.
// A child turret (one carried on another turret) also tells its parts so ("Set_ChildTurret")
// and on its next frame moves itself under the carrying turret's base.
#include "platform/scene.h"

namespace Ferrowin::AVK {

class Turret_Finishing_CS : public bw::Behaviour {
public:
    bool Child_Flag = false;
    bw::ObjectRef Parent_Transform;  ///< the carrying turret's container (child turrets)

    void Start() override;
    void Update() override;

private:
    bool Single_Barrel();
    bool Multiple_Barrels();
    void Finish();
    /// Logs that the tree could not be assembled, and removes the component.
    void Error();
    void Report();
    bool finished = false;
};

}  // namespace Ferrowin::AVK
