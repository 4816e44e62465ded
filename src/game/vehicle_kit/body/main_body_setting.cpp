/*
 * Prepares a tank's body when it wakes: sets the global layer rules and the solver iterations,
 * makes a kinematic body a carving obstacle, checks the object tree and announces itself to the
 * objects below. Check_Tank_Tree gathers the faults as text and leaves the tree unchanged; Awake
 * logs them and clears treeSound before the announcement, so receivers can already rely on
 * Tree_Sound(). The optional soft landing then runs as a coroutine.
 */
#include "game/vehicle_kit/body/main_body_setting.h"

#include "game/vehicle_kit/body/drive_wheel.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/static_wheel.h"
#include "game/vehicle_kit/body/steer_wheel.h"
#include "platform/mesh.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/system.h"

namespace Ferrowin::AVK {

using namespace bw;

void Apply_Kit_Layer_Rules() {
    // Collisions are first enabled for the whole range and the exceptions are made afterwards. In
    // the reverse order this loop would undo them, since the pairs 9-9, 9-11, 9-10 and 10-11 all
    // fall inside it.
    for (int l = 0; l <= 11; ++l) {
        Physics::IgnoreLayerCollision(Layer_Wheel, l, false);
        Physics::IgnoreLayerCollision(Layer_Body, l, false);
    }
    Physics::IgnoreLayerCollision(Layer_Wheel, Layer_Wheel, true);
    Physics::IgnoreLayerCollision(Layer_Wheel, Layer_Body, true);
    for (int l = 0; l <= 11; ++l) Physics::IgnoreLayerCollision(Layer_Arm, l, true);
}

namespace {

std::string PathOf(const Transform& t) {
    std::string path = t.gameObject().name();
    for (const Transform* p = t.parent(); p; p = p->parent()) path = p->gameObject().name() + "/" + path;
    return path;
}

// The comparison stops at the end of s, so a name shorter than the prefix is simply unequal.
bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Wheels are recognised by name prefix or by Drive_Wheel_CS, so a new kind of wheel needs its
// prefix here to be checked as one.
bool IsWheel(const GameObject& o) {
    const std::string& n = o.name();
    return o.GetComponent<Drive_Wheel_CS>() || StartsWith(n, "RoadWheel") || StartsWith(n, "SprocketWheel") ||
           StartsWith(n, "IdlerWheel") || StartsWith(n, "SteeredWheel") || StartsWith(n, "SupportWheel");
}

void CheckObject(const Transform& t, std::vector<std::string>& faults) {
    const GameObject& o = t.gameObject();
    auto fault = [&](const std::string& what) { faults.push_back("'" + PathOf(t) + "' " + what); };
    for (const HingeJoint* j : o.GetComponents<HingeJoint>())
        if (!j->connectedBody) fault("has a hinge joint connected to nothing");
    if (IsWheel(o)) {
        // A static wheel (spun by its track, not by physics) has no body and no axle.
        const bool physical = !o.GetComponent<Static_Wheel_CS>();
        if (physical && !o.GetComponent<Rigidbody>()) fault("is a wheel without a rigid body");
        if (!o.GetComponent<SphereCollider>()) fault("is a wheel without a sphere collider");
        if (physical && o.GetComponents<HingeJoint>().empty()) fault("is a wheel without a hinge joint");
        if (!o.GetComponent<MeshFilter>()) fault("is a wheel without a mesh");
        // Written as a negated comparison so that a NaN radius is reported along with zero and
        // negative ones.
        if (const Drive_Wheel_CS* d = o.GetComponent<Drive_Wheel_CS>(); d && !(d->Radius > 0))
            fault("has a drive wheel without a radius");
        // The hub must be the wheel's direct parent; one further up does not count.
        if (StartsWith(o.name(), "SteeredWheel")) {
            const Transform* hub = t.parent();
            const HingeJoint* hinge = hub ? hub->gameObject().GetComponent<HingeJoint>() : nullptr;
            if (!hub || !hub->gameObject().GetComponent<Steer_Wheel_CS>() || !hinge || !hinge->useSpring)
                fault("is a steered wheel without a steering hub (Steer_Wheel_CS and a sprung hinge) above it");
        }
    }
    for (const Transform* c : t.children()) CheckObject(*c, faults);
}

}  // namespace

std::vector<std::string> Check_Tank_Tree(const GameObject& body) {
    std::vector<std::string> faults;
    const Transform& t = body.transform();
    if (!body.GetComponent<Rigidbody>()) faults.push_back("'" + PathOf(t) + "' has no rigid body");
    for (const char* name : {"SprocketWheel_L", "SprocketWheel_R"}) {
        bool found = false;
        // A depth-first search with its own stack, from the body down. The name must match
        // exactly, so SprocketWheel_L2 does not count, and each side is searched separately so
        // that each can be reported.
        std::vector<const Transform*> unvisited{&t};
        while (!unvisited.empty() && !found) {
            const Transform* x = unvisited.back();
            unvisited.pop_back();
            found = x->gameObject().name() == name;
            for (const Transform* c : x->children()) unvisited.push_back(c);
        }
        if (!found) faults.push_back("'" + PathOf(t) + "' has no drive sprocket named \"" + name + "\"");
    }
    CheckObject(t, faults);
    return faults;
}

void MainBody_Setting_CS::Awake() {
    Apply_Kit_Layer_Rules();
    // A missing rigid body is tolerated in this method and reported by the tree check below.
    auto* body = GetComponent<Rigidbody>();
    if (body) body->SetSolverIterations(SIC);
    if (body && body->isKinematic) {
        auto* obstacle = gameObject().AddComponent<NavMeshObstacle>();
        // The hull's box, when it has one, is the hole it cuts.
        if (const auto* box = GetComponent<BoxCollider>()) {
            obstacle->center = box->center;
            obstacle->size = box->size;
        }
        obstacle->carving = true;
        obstacle->moveThreshold = 1;
    }
    std::vector<std::string> faults = Check_Tank_Tree(gameObject());
    if (!faults.empty()) {
        treeSound = false;
        const std::string tank = transform().root()->gameObject().name();
        for (const std::string& f : faults) Log::Error("Tank '" + tank + "': " + f + "; the tank is left inert.");
    }
    Deliver(gameObject(), Msg::Get_MainScript, ComponentRef(this));
    if (Soft_Landing_Flag && body) StartCoroutine(Soft_Landing());
}

Routine MainBody_Setting_CS::Soft_Landing() {
    // Held as a Ref because the body can be destroyed during the wait; the test after the wait
    // then ends the routine without touching it.
    Ref<Rigidbody> body = GetComponent<Rigidbody>();
    // Read before the landing drag overwrites it, so the body's own value can be put back after
    // Landing_Time.
    const float drag = body->drag;
    body->SetDrag(Landing_Drag);
    body->SetFreezeRotation(true, true, true);
    co_await WaitForSeconds{Landing_Time};
    if (!body) co_return;
    body->SetDrag(drag);
    body->ReleaseConstraints();
}

REGISTER_COMPONENT(MainBody_Setting_CS,
                   Fields(Body_Mass, Body_Mesh, Materials_Num, Materials, Body_Material, Collider_Mesh,
                          Sub_Collider_Mesh, Durability, Turret_Number, SIC, Soft_Landing_Flag, Landing_Drag,
                          Landing_Time, AI_Upper_Offset, AI_Lower_Offset, Visible_Flag));

}  // namespace Ferrowin::AVK
