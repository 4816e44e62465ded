/*
 * Turns trigger contacts into a hold on the tank and timed calls for help. The trigger callbacks
 * set the contact state, and Update runs touchCount up while it lasts and down afterwards,
 * releasing Is_Working once the count falls below zero. Without an AI from Get_AI the hold still
 * works, but nobody is asked to escape.
 */
#include "game/vehicle_kit/combat/ai_hand.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/combat/ai.h"
#include "platform/loop.h"
#include "platform/render.h"

namespace Ferrowin::AVK {

using namespace bw;

void AI_Hand_CS::Get_AI(ComponentRef ai) { aiScript = dynamic_cast<AI_CS*>(ai.get()); }

void AI_Hand_CS::Start() {
    gameObject().SetLayer(Layer_Event_Volume);
    if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
    for (Collider* c : GetComponents<Collider>()) c->isTrigger = true;
}

void AI_Hand_CS::OnTriggerStay(Collider& other) {
    if (isTouching) return;
    Rigidbody* body = other.attachedRigidbody();
    if (!body) return;
    const Transform* root = body->transform().root();
    // The tank's own wheels and tracks never hold it.
    if (root->gameObject().CompareTag("Finish") || root == transform().root()) return;
    touchCollider = &other;
    Is_Working = isTouching = true;
}

void AI_Hand_CS::OnTriggerExit(Collider&) { isTouching = false; }

void AI_Hand_CS::Update() {
    if (!Is_Working) return;
    // A collider that has ceased to exist may bring no exit call, so an empty reference ends the
    // contact too.
    if (isTouching && !touchCollider) isTouching = false;
    const float dt = Time::deltaTime();
    if (isTouching) {
        touchCount += dt;
        AI_CS* ai = aiScript.get();
        if (ai && touchCount > ai->Stuck_Count) {
            touchCount = 0;
            ai->Escape_Stuck();
        }
        return;
    }
    // A count of 1.2 s keeps the hold for about 1.2 s more; new contact resumes counting up from
    // what is left.
    touchCount -= dt;
    if (touchCount < 0) {
        Is_Working = false;
        touchCount = 0;
    }
}

REGISTER_COMPONENT(AI_Hand_CS, Fields(Is_Working), Operations(Get_AI));

}  // namespace Ferrowin::AVK
