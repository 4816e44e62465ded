#pragma once
// Bullet_Generator_CS: on the barrel base, creates the shells. On "Fire_Linkage" (when its
// barrel fires on that shot) it shows the muzzle effect and launches an armour-piercing (AP,
// type 0) or high-explosive (HE, type 1) shell from the muzzle, Offset metres ahead of the
// barrel base along its forward axis, at the shell's muzzle speed: a small physical body with
// its mesh, box collider, optional trail and a Bullet_Control_CS that flies it. The AI's shell
// type replaces its own ("Get_AI"); the current, hand-driven tank switches type with key "v".
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

/// One shell type's look and flight (the AP and HE sets of a generator).
struct Shell_Settings {
    std::string mesh;
    bw::Vector3 meshSize;
    const bw::Material* material;
    float mass, drag;
    bw::Vector3 scale, colliderScale;
    float speed, lifetime;
    bool trail;
    const bw::Material* trailMaterial;
    float trailStartWidth, trailEndWidth, trailTime;
};

class Bullet_Generator_CS : public bw::Behaviour {
public:
    // Armour-piercing shell.
    std::string Bullet_Mesh = "box";                ///< mesh shape of the shell ("none": no mesh)
    bw::Vector3 Bullet_Mesh_Size{0.12f, 0.12f, 0.45f};  ///< the shape's size (z along the flight)
    bw::Material Bullet_Material;
    float Bullet_Mass = 5;
    float Bullet_Drag = 0.05f;
    bw::PhysicMaterial Bullet_PhysicMat;
    bw::Vector3 Bullet_Scale{0.762f, 0.762f, 0.762f};
    float Bullet_Force = 250;                       ///< muzzle speed, m/s
    bw::Vector3 BoxCollider_Scale{1, 1, 1};
    float Delete_Time = 5;
    bw::TemplateRef MuzzleFire_Object;
    bw::TemplateRef Impact_Object, Ricochet_Object;
    bool Trail_Flag = false;
    bw::Material Trail_Material;
    float Trail_Start_Width = 0.01f, Trail_End_Width = 0.2f, Trail_Time = 0.1f;
    // High-explosive shell.
    std::string Bullet_Mesh_HE = "box";
    bw::Vector3 Bullet_Mesh_Size_HE{0.12f, 0.12f, 0.45f};
    bw::Material Bullet_Material_HE;
    float Bullet_Mass_HE = 5;
    float Bullet_Drag_HE = 0.05f;
    bw::Vector3 Bullet_Scale_HE{0.762f, 0.762f, 0.762f};
    float Bullet_Force_HE = 250;
    bw::Vector3 BoxCollider_Scale_HE{1, 1, 1};
    float Delete_Time_HE = 5;
    bw::TemplateRef MuzzleFire_Object_HE;
    bw::TemplateRef Explosion_Object;
    float Explosion_Force = 60000;
    float Explosion_Radius = 20;
    bool Trail_Flag_HE = false;
    bw::Material Trail_Material_HE;
    float Trail_Start_Width_HE = 0.01f, Trail_End_Width_HE = 0.2f, Trail_Time_HE = 0.1f;
    // Shared.
    float Offset = 0.5f;            ///< metres ahead of the barrel base where shells start
    bool Debug_Flag = false;        ///< log each shell's damage
    int layerMask = ~((1 << 2) | (1 << 10));
    int Bullet_Type = 0;            ///< 0 AP, 1 HE

    // ---- messages ----
    void Fire_Linkage(int barrel);
    void Set_Barrel_Type(int type) { barrelType = type; }
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = id == myID && inputType != 10; }
    void Get_AI(bw::ComponentRef ai);

    /// The muzzle speed of the current shell type (0 for an unknown type).
    float Muzzle_Speed() const { return Bullet_Type == 1 ? Bullet_Force_HE : (Bullet_Type == 0 ? Bullet_Force : 0.0f); }
    /// Where shells start: Offset metres ahead of the generator.
    bw::Vector3 Muzzle_Point() const { return transform().position() + transform().forward() * Offset; }
    int Barrel_Type() const { return barrelType; }
    float Attack_Multiplier() const { return attackMultiplier; }
    /// Launches one shell of the current type now; the new shell, or null for an unknown type.
    bw::GameObject* Create_Shell();

    void Start() override;
    void Update() override;

private:
    Shell_Settings Settings(bool he) const;

    int barrelType = 0;
    float attackMultiplier = 1;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace Ferrowin::AVK
