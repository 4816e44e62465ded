/*
 * Builds the turret and the player that the weapon tests aim and fire with. The turret's bases
 * start side by side under one container and receive their components, then the finishing
 * component nests them. An optional AI is announced to the body next, and the tank settings go out
 * from the top last, when every part is there to hear them. Callers destroy the top object and the
 * player themselves.
 */
#include "turret_rig.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/combat/turret_finishing.h"
#include "platform/fps_kit.h"

namespace bw::test {

using namespace Ferrowin::AVK;

Turret_Rig Build_Turret(const Vector3& position, bool withAI) {
    Turret_Rig rig;
    rig.top = GameObject::Create("Rig");
    rig.top->transform().SetPosition(position);
    GameObject* body = GameObject::Create("Body", &rig.top->transform());
    GameObject* container = GameObject::Create("Turret_Objects", &body->transform());
    GameObject* turretBase = GameObject::Create("Turret_Base", &container->transform());
    turretBase->transform().SetLocalPosition({0, 1, 0});
    GameObject* cannonBase = GameObject::Create("Cannon_Base", &container->transform());
    cannonBase->transform().SetLocalPosition({0, 1.3f, 0.5f});
    GameObject* barrelBase = GameObject::Create("Barrel_Base", &container->transform());
    barrelBase->transform().SetLocalPosition({0, 1.3f, 0.5f});
    rig.turret = turretBase->AddComponent<Turret_Horizontal_CS>();
    rig.turret->Aim_Marker_Name = "";
    rig.gun = cannonBase->AddComponent<Cannon_Vertical_CS>();
    rig.fire = cannonBase->AddComponent<Cannon_Fire_CS>();
    rig.generator = barrelBase->AddComponent<Bullet_Generator_CS>();
    rig.generator->Offset = 3;
    container->AddComponent<Turret_Finishing_CS>();
    if (withAI) {
        GameObject* aiObject = GameObject::Create("AI_Object", &body->transform());
        GameObject::Create("AI_Eye", &aiObject->transform());
        rig.ai = aiObject->AddComponent<AI_CS>();
        rig.ai->SetEnabled(false);
        rig.ai->Direct_Fire = false;
        // The parts learn of the AI only through this message, so it is sent after they have been
        // added.
        Deliver(*body, Msg::Get_AI, ComponentRef(rig.ai));
    }
    // A test may send settings again to change the input, as the motor test does with the mouse.
    Send_Tank_Settings(*rig.top, Input_AI, Turn_Easy, Tank_ID_None, 1);
    return rig;
}

GameObject* Player_At(const Vector3& position) {
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->transform().SetPosition(position);
    auto* capsule = player->AddComponent<CapsuleCollider>();
    // The capsule is centred 1 m up, so `position` is the player's ground point.
    capsule->center = {0, 1, 0};
    capsule->radius = 0.4f;
    player->AddComponent<fps::DamageHandler>();
    return player;
}

}  // namespace bw::test
