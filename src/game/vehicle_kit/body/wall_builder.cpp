/*
 * Gives a block its rigid body at start if it lacks one, then drops the component, and registers
 * both wall components with their fields.
 */
#include "game/vehicle_kit/body/wall_builder.h"

namespace Ferrowin::AVK {

using namespace bw;

void Wall_Builder_Finishing_CS::Start() {
    if (!GetComponent<Rigidbody>()) {
        auto* body = gameObject().AddComponent<Rigidbody>();
        // Mass is read once here, so a Set_Mass call after this has no effect.
        body->SetMass(Mass);
        gameObject().SetName("Block(Work)");
    }
    Destroy(this);
}

REGISTER_COMPONENT(Wall_Builder_CS,
                   Fields(Type, X_Number, Y_Number, Z_Number, X_Spacing, Y_Spacing, Z_Spacing, Scale, Block_Mass,
                          Block_Mesh, Block_Material, Collider_Mesh, Collider_Material, Convex, Parent_Transform));
REGISTER_COMPONENT(Wall_Builder_Finishing_CS, Fields(Mass), Operations(Set_Mass));

}  // namespace Ferrowin::AVK
