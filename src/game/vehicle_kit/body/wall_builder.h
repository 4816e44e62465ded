#pragma once
// Destructible walls: stacks of loose rigid blocks. Wall_Builder_CS holds the grid the
// generator lays the blocks out from; each generated block carries Wall_Builder_Finishing_CS,
// which gives it a rigid body when the battle runs and then removes itself.
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

class Wall_Builder_CS : public bw::Behaviour {
public:
    int Type = 3;
    int X_Number = 5, Y_Number = 5, Z_Number = 5;  ///< blocks per axis
    float X_Spacing = 0.8f, Y_Spacing = 0.5f, Z_Spacing = 0.8f;
    bw::Vector3 Scale{0.5f, 0.5f, 0.5f};          ///< block scale
    float Block_Mass = 20;
    std::string Block_Mesh;
    bw::Material Block_Material;
    std::string Collider_Mesh;
    bw::PhysicMaterial Collider_Material;
    bool Convex = true;
    bw::ObjectRef Parent_Transform;               ///< the object that holds the blocks

    void Start() override { Parent_Transform = bw::ObjectRef(gameObject()); }
};

class Wall_Builder_Finishing_CS : public bw::Behaviour {
public:
    float Mass = 10;

    /// Called by the generator when it lays the block out.
    void Set_Mass(float mass) { Mass = mass; }

    /// A block without a rigid body gets one of `Mass` and the name "Block(Work)"; a block that
    /// has one keeps it, its mass and its name. Then the component removes itself.
    void Start() override;
};

}  // namespace Ferrowin::AVK
