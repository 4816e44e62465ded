/*
 * Runs one cannon's cycle of aim, shot and reload. Complete_Turret and Get_AI gather the parts it
 * works with, and each Update then goes either to the player's input or to AI_Fire. Both paths end
 * in Fire, which starts the Reload coroutine; isReloaded stays false until that finishes, and both
 * paths test it together with the jam. Under AI control results also flow back: Can_Aim is written
 * to the AI, and New_Aim makes the turret draw another offset.
 */
#include "game/vehicle_kit/combat/cannon_fire.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/bullet_generator.h"
#include "game/vehicle_kit/combat/cannon_vertical.h"
#include "game/vehicle_kit/combat/turret_horizontal.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace Ferrowin::AVK {

using namespace bw;

namespace {
// One count shared by all cannons; nothing here sets it back to 0.
int shotsFired = 0;
}

int Cannon_Shots_Fired() { return shotsFired; }

void Cannon_Fire_CS::Complete_Turret() {
    mainRigidbody = GetComponentInParent<Rigidbody>(true);
    if (Transform* parent = transform().parent()) turretScript = parent->gameObject().GetComponent<Turret_Horizontal_CS>();
    cannonScript = GetComponent<Cannon_Vertical_CS>();
    const Bullet_Generator_CS* generator = GetComponentInChildren<Bullet_Generator_CS>(true);
    generatorTransform = generator ? &generator->gameObject() : nullptr;
}

void Cannon_Fire_CS::Receive_Current_ID(int id) { isCurrent = Is_Current_For(id, myID, inputType); }

void Cannon_Fire_CS::Get_AI(ComponentRef ai) { aiScript = dynamic_cast<AI_CS*>(ai.get()); }

void Cannon_Fire_CS::TurretBroken_Linkage() {
    // Nothing here updates Can_Aim once this component is gone, so it is cleared first rather than
    // left at its last value.
    if (inputType == Input_AI && AI_Reference && aiScript) aiScript->Can_Aim = false;
    Destroy(this);
}

void Cannon_Fire_CS::Update() {
    if (!isCurrent) return;
    if (inputType == Input_AI) {
        AI_Fire();
        return;
    }
    if (!isReloaded || jam.Active()) return;
    bool fire = false;
    switch (inputType) {
    case Input_KeyBoard: fire = Input::GetKey("x"); break;
    case Input_Stick:
    case Input_Stick_Trigger: fire = Input::GetButton("R_Button"); break;
    case Input_Trigger: fire = Input::GetButton("Fire3"); break;
    case Input_Mouse:
    case Input_Mouse_Easy: fire = turretScript && turretScript->OpenFire_Flag && Input::GetMouseButton(0); break;
    default: break;
    }
    if (fire) Fire();
}

void Cannon_Fire_CS::New_Aim() {
    if (turretScript) turretScript->AI_Random_Offset();
}

void Cannon_Fire_CS::AI_Fire() {
    // The decision rests on the AI's settings: a tank whose AI is gone holds its fire.
    AI_CS* ai = aiScript.get();
    if (!ai) return;
    if (AI_Reference) {
        if (!ai->Direct_Fire) {
            ai->Can_Aim = ai->Detect_Flag;
        } else if (ai->Detect_Flag) {
            castRayCount += Time::fixedDeltaTime();
            // Between checks Can_Aim keeps its last result. Losing detection zeroes the count, so
            // a target found again waits a whole interval before its first check.
            if (castRayCount > Cast_Ray_Interval) {
                ai->Can_Aim = AI_Cast_Ray();
                castRayCount = 0;
            }
        } else {
            ai->Can_Aim = false;
            castRayCount = 0;
        }
    }
    // Tested after the Can_Aim part, so the AI stays informed during a reload or a jam, while both
    // timers below stand still.
    if (!isReloaded || jam.Active()) return;
    const bool onTarget = turretScript && turretScript->OpenFire_Flag && (!cannonScript || cannonScript->OpenFire_Flag);
    if (onTarget) {
        aimingCount += Time::deltaTime();
        // Both timers restart at 0 after a shot, so with a Reload_Time of 2 and a Fire_Count of 1
        // the shots come a little over 3 seconds apart.
        if (aimingCount > ai->Fire_Count) {
            Fire();
            aimingCount = waitingCount = 0;
            New_Aim();
        }
    } else if (!ai->Direct_Fire) {
        aimingCount = 0;
    } else if (!ai->Approach_Flag) {
        aimingCount = waitingCount = 0;
    } else {
        // aimingCount is kept here, so time on target adds up across short interruptions;
        // waitingCount likewise survives a brief return to the target.
        waitingCount += Time::deltaTime();
        if (waitingCount > Waiting_Limit) {
            aimingCount = waitingCount = 0;
            New_Aim();
        }
    }
}

bool Cannon_Fire_CS::AI_Cast_Ray() {
    const GameObject* generatorObject = generatorTransform.get();
    if (!generatorObject || !turretScript) return false;
    const auto* generator = generatorObject->GetComponent<Bullet_Generator_CS>();
    // The ray starts where the shells do, clear of the tank's own barrel.
    const Vector3 from = generator ? generator->Muzzle_Point() : generatorObject->transform().position();
    const Vector3 to = turretScript->Target_Pos;
    RaycastHit hit;
    if (!Physics::Raycast(from, to - from, hit, Vector3::Distance(from, to), layerMask)) return true;
    const GameObject* targetRoot = aiScript ? aiScript->Target_Root_Transform.get() : nullptr;
    // Roots are compared, so a hit on any part of the target's hierarchy counts as a clear line.
    if (targetRoot && &hit.transform->root()->gameObject() == targetRoot) return true;
    New_Aim();
    return false;
}

// Tests neither isReloaded nor the jam: a direct call shoots at once.
void Cannon_Fire_CS::Fire() {
    GameObject* from = &gameObject();
    if (Karl_Flag)
        if (Transform* parent = transform().parent()) from = &parent->gameObject();
    Deliver(*from, Msg::Fire_Linkage, direction);
    if (Rigidbody* body = mainRigidbody.get())
        body->AddForceAtPosition(-transform().forward() * Recoil_Force, transform().position(), ForceMode::Impulse);
    shotsFired++;
    isReloaded = false;
    StartCoroutine(Reload());
}

Routine Cannon_Fire_CS::Reload() {
    co_await WaitForSeconds{Reload_Time};
    isReloaded = true;
    // Flipped after the wait, so during the reload Direction() still names the barrel that has
    // just fired.
    direction = direction == 1 ? 2 : 1;
}

REGISTER_COMPONENT(Cannon_Fire_CS, Fields(Reload_Time, Recoil_Force, AI_Reference, Karl_Flag),
                   Operations(Complete_Turret, TurretBroken_Linkage, Set_Input_Type, Set_Tank_ID, Receive_Current_ID,
                              Get_AI, Fire));

}  // namespace Ferrowin::AVK
