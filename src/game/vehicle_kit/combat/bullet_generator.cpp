/*
 * Builds complete shells in code and launches them from the barrel. Messages set the state first:
 * the barrel type decides which shots it answers, while the AI or the "v" key picks the shell
 * type. Fire_Linkage then calls Create_Shell, which takes the matching values from Settings, shows
 * the flash, assembles the object and hands damage and lifetime to its Bullet_Control_CS. From
 * then on the shell flies without the generator.
 */
#include "game/vehicle_kit/combat/bullet_generator.h"

#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/bullet_control.h"
#include "platform/input.h"
#include "platform/mesh.h"

namespace Ferrowin::AVK {

using namespace bw;

void Bullet_Generator_CS::Start() {
    const Transform* parent = transform().parent();
    // An event controller above the parent takes precedence over the tank's ID control; with
    // neither, the multiplier stays 1. The value is read once here, so later changes to either do
    // not reach the shells.
    const Event_Controller_CS* event = parent ? parent->gameObject().GetComponentInParent<Event_Controller_CS>(true) : nullptr;
    if (event) attackMultiplier = event->Attack_Multiplier;
    else if (const auto* id = GetComponentInParent<Tank_ID_Control_CS>(true)) attackMultiplier = id->Attack_Multiplier;
}

void Bullet_Generator_CS::Update() {
    // isCurrent is worked out when Receive_Current_ID arrives, so the tank ID and input type must
    // be set before that message. Any type other than 1 switches to 1.
    if (isCurrent && Input::GetKeyDown("v")) Bullet_Type = Bullet_Type == 1 ? 0 : 1;
}

void Bullet_Generator_CS::Get_AI(ComponentRef ai) {
    // The type is copied when the message arrives, not followed afterwards. A reference that is
    // empty or not an AI_CS leaves the present type alone.
    if (const auto* script = dynamic_cast<const AI_CS*>(ai.get())) Bullet_Type = script->Bullet_Type;
}

void Bullet_Generator_CS::Fire_Linkage(int barrel) {
    // A barrel type of 0 answers every shot; type 2 ignores a shot for barrel 1 and fires on one
    // for barrel 2.
    if (barrelType != 0 && barrelType != barrel) return;
    Create_Shell();
}

// The values are listed in the field order of Shell_Settings, so a field added or moved there must
// be matched in both lists. The materials are pointers into this generator, valid only as long as
// it exists; Create_Shell copies them straight away.
Shell_Settings Bullet_Generator_CS::Settings(bool he) const {
    if (he)
        return {Bullet_Mesh_HE, Bullet_Mesh_Size_HE, &Bullet_Material_HE, Bullet_Mass_HE, Bullet_Drag_HE, Bullet_Scale_HE,
                BoxCollider_Scale_HE, Bullet_Force_HE, Delete_Time_HE, Trail_Flag_HE, &Trail_Material_HE,
                Trail_Start_Width_HE, Trail_End_Width_HE, Trail_Time_HE};
    return {Bullet_Mesh, Bullet_Mesh_Size, &Bullet_Material, Bullet_Mass, Bullet_Drag, Bullet_Scale, BoxCollider_Scale,
            Bullet_Force, Delete_Time, Trail_Flag, &Trail_Material, Trail_Start_Width, Trail_End_Width, Trail_Time};
}

GameObject* Bullet_Generator_CS::Create_Shell() {
    // An unknown type stops here, before the flash, so it gives neither effect nor shell, in line
    // with the speed of 0 from Muzzle_Speed.
    if (Bullet_Type != Shell_AP && Bullet_Type != Shell_HE) return nullptr;
    const bool he = Bullet_Type == Shell_HE;
    const Shell_Settings s = Settings(he);
    const Vector3 muzzle = Muzzle_Point();
    const Quaternion rotation = transform().rotation();
    // The flash shows at the muzzle and rides with the barrel.
    if (const TemplateRef& flash = he ? MuzzleFire_Object_HE : MuzzleFire_Object)
        flash.Instantiate(muzzle, rotation, &transform());

    GameObject* shell = GameObject::Create(he ? "Bullet_HE" : "Bullet_AP");
    shell->transform().SetPositionAndRotation(muzzle, rotation);
    shell->transform().SetLocalScale(s.scale);
    if (!he) shell->SetLayer(Layer_AP_Shell);
    Vector3 size = Vector3::one();
    if (s.mesh != "none") {
        auto* filter = shell->AddComponent<MeshFilter>();
        filter->shape = s.mesh;
        filter->size = s.meshSize;
        auto* renderer = shell->AddComponent<MeshRenderer>();
        renderer->materials = {*s.material};
        size = s.meshSize;
    }
    auto* body = shell->AddComponent<Rigidbody>();
    body->mass = s.mass;
    body->drag = s.drag;
    auto* box = shell->AddComponent<BoxCollider>();
    // Without a mesh the size stays at one, and colliderScale alone shapes the box. With a mesh
    // length of 0.45 and a z scale of 2 the box is 0.9 long before the object's own scale.
    box->size = Vector3::Scale(size, s.colliderScale);
    if (!he) box->material = Bullet_PhysicMat;
    if (s.trail) {
        auto* trail = shell->AddComponent<TrailRenderer>();
        trail->startWidth = s.trailStartWidth;
        trail->endWidth = s.trailEndWidth;
        trail->time = s.trailTime;
        trail->materials = {*s.trailMaterial};
    }
    auto* control = shell->AddComponent<Bullet_Control_CS>();
    control->Type = Bullet_Type;
    // Must be filled in before the shell's Start runs, which schedules its removal with this
    // value.
    control->Delete_Time = s.lifetime;
    if (he) {
        control->Explosion_Force = Explosion_Force;
        control->Explosion_Radius = Explosion_Radius;
        control->Explosion_Object = Explosion_Object;
    } else {
        // An AP shell gets no explosion values, so its radius stays 0 and Blast merely removes it.
        control->Impact_Object = Impact_Object;
        control->Ricochet_Object = Ricochet_Object;
    }
    control->Attack_Multiplier = attackMultiplier;
    control->Debug_Flag = Debug_Flag;
    // Speed is set directly rather than through a force, so mass does not change the launch,
    // though it does count in the AP hit energy. The barrel's own motion is not added.
    body->SetVelocity(shell->transform().forward() * s.speed);
    return shell;
}

REGISTER_COMPONENT(Bullet_Generator_CS,
                   Fields(Bullet_Mesh, Bullet_Mesh_Size, Bullet_Material, Bullet_Mass, Bullet_Drag, Bullet_PhysicMat,
                          Bullet_Scale, Bullet_Force, BoxCollider_Scale, Delete_Time, MuzzleFire_Object, Impact_Object,
                          Ricochet_Object, Trail_Flag, Trail_Material, Trail_Start_Width, Trail_End_Width, Trail_Time,
                          Bullet_Mesh_HE, Bullet_Mesh_Size_HE, Bullet_Material_HE, Bullet_Mass_HE, Bullet_Drag_HE,
                          Bullet_Scale_HE, Bullet_Force_HE, BoxCollider_Scale_HE, Delete_Time_HE, MuzzleFire_Object_HE,
                          Explosion_Object, Explosion_Force, Explosion_Radius, Trail_Flag_HE, Trail_Material_HE,
                          Trail_Start_Width_HE, Trail_End_Width_HE, Trail_Time_HE, Offset, Debug_Flag, layerMask,
                          Bullet_Type),
                   Operations(Fire_Linkage, Set_Barrel_Type, Set_Input_Type, Set_Tank_ID, Receive_Current_ID, Get_AI));

}  // namespace Ferrowin::AVK
