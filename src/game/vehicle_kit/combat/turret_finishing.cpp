/*
 * Nests a turret's loose parts and then announces the result. Start counts the barrels to choose
 * between the single and the numbered layout; on success Finish sends Complete_Turret, which has
 * to come after the nesting because receivers such as Turret_Horizontal_CS search their children
 * for the gun. A plain turret is then done and drops the component, while a child turret keeps it
 * until Update has attached it to its carrier.
 */
#include "game/vehicle_kit/combat/turret_finishing.h"

#include "game/vehicle_kit/body/messages.h"
#include "platform/system.h"

#include <string>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr std::string_view kBarrelBase = "Barrel_Base";

// Looks at direct children only, so a part already nested under another is no longer found.
Transform* Child(const Transform& parent, std::string_view name) {
    for (Transform* c : parent.children())
        if (c->gameObject().name() == name) return c;
    return nullptr;
}

std::string Root_Name(Transform& t) { return t.root()->gameObject().name(); }
}  // namespace

void Turret_Finishing_CS::Start() {
    int barrels = 0;
    // A prefix match, so both "Barrel_Base" and "Barrel_Base_2" count.
    for (Transform* c : transform().children())
        if (c->gameObject().name().compare(0, kBarrelBase.size(), kBarrelBase) == 0) barrels++;
    const bool done = barrels == 1 ? Single_Barrel() : Multiple_Barrels();
    if (done) Finish();
    else Error();
}

bool Turret_Finishing_CS::Single_Barrel() {
    Transform* turret = Child(transform(), "Turret_Base");
    Transform* cannon = Child(transform(), "Cannon_Base");
    Transform* barrel = Child(transform(), "Barrel_Base");
    // All three are looked up before any is moved, so a missing part leaves the tree untouched.
    if (!turret || !cannon || !barrel) return false;
    barrel->SetParent(cannon);
    cannon->SetParent(turret);
    return true;
}

bool Turret_Finishing_CS::Multiple_Barrels() {
    Transform* turret = Child(transform(), "Turret_Base");
    if (!turret) {
        // Reported but still returned as done, so Finish sends its messages.
        Report();
        return true;
    }
    for (int n = 1; n <= transform().childCount(); ++n) {
        Transform* cannon = Child(transform(), "Cannon_Base_" + std::to_string(n));
        if (!cannon) continue;
        cannon->SetParent(turret);
        const std::string barrelName = "Barrel_Base_" + std::to_string(n);
        for (int i = 0; i < transform().childCount(); ++i)
            if (Transform* barrel = Child(transform(), barrelName)) barrel->SetParent(cannon);
    }
    // After full nesting the turret base alone remains, so a second child means a part was not
    // placed.
    if (transform().childCount() >= 2) Report();
    // A turret with several guns is finished whatever was left over.
    return true;
}

void Turret_Finishing_CS::Finish() {
    Deliver(gameObject(), Msg::Complete_Turret);
    if (!Child_Flag) {
        Destroy(this);
        return;
    }
    if (Transform* base = Child(transform(), "Turret_Base")) Deliver(base->gameObject(), Msg::Set_ChildTurret);
    // Lets Update do the attaching.
    finished = true;
}

void Turret_Finishing_CS::Update() {
    // A child turret, on its first frame: ride on the carrying turret's base.
    if (!finished) return;
    Transform* carrier = Parent_Transform.transform();
    if (carrier) {
        if (Transform* base = Child(*carrier, "Turret_Base")) transform().SetParent(base);
    } else {
        Log::Error("'Parent_Transform' for the Child Turret is not assigned in " + Root_Name(transform()));
    }
    Destroy(this);
}

void Turret_Finishing_CS::Error() {
    Report();
    Destroy(this);
}

void Turret_Finishing_CS::Report() {
    Log::Error("'Turret_Finishing_CS(Script)' could not change the hierarchy of the Turret. " + Root_Name(transform()));
    Log::Warning("Make sure the names of 'Turret_Base', 'Cannon_Base' and 'Barrel_Base'.");
}

REGISTER_COMPONENT(Turret_Finishing_CS, Fields(Child_Flag, Parent_Transform));

}  // namespace Ferrowin::AVK
