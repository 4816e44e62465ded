// The generated tank templates meet what the run-time components need of a tank's tree.
#include "game/vehicle_kit/body/builders.h"
#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/body/drive_wheel.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/stabilizer.h"
#include "game/vehicle_kit/body/steer_wheel.h"
#include "kit_fixture.h"
#include "platform/mesh.h"
#include "platform/system.h"

#include <cmath>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

using TankTree = KitTest;

// Loads each generated tank template and checks its object tree against what the run-time
// components rely on: names, layers, damage parts, and the colliders, hinges and orientation of
// the wheels. One loop runs over the templates, and an inner loop visits every drive wheel,
// branching on the start of its name because steered wheels hang from hubs while the others sit in
// rolled groups. A template that breaks one of these rules fails here under its file and wheel
// name.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Depth first, testing the starting object before its children, so with duplicate names the first
// in tree order wins. Gives null when nothing matches.
Transform* FindBelow(Transform& t, const std::string& name) {
    if (t.gameObject().name() == name) return &t;
    for (Transform* c : t.children())
        if (Transform* f = FindBelow(*c, name)) return f;
    return nullptr;
}

struct TemplateCase {
    const char* file;
    std::vector<const char*> names;  // objects the kit looks up by name
    int wheels;
    bool steered;
};

TEST_F(TankTree, GeneratedTemplatesMeetTheKitsRequirements) {
    const TemplateCase cases[] = {
        {"medium_tank.json",
         {"SprocketWheel_L", "SprocketWheel_R", "IdlerWheel_L", "IdlerWheel_R", "Turret_Base", "Cannon_Base",
          "Barrel_Base", "AI_Object", "AI_Eye"},
         16, false},
        {"armoured_car.json",
         {"SprocketWheel_L", "SprocketWheel_R", "SteeredWheel_L", "SteeredWheel_R", "Turret_Base", "Cannon_Base",
          "Barrel_Base"},
         6, true},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.file);
        // Opened before the tank is loaded, so that errors logged while loading are counted too.
        LogCapture log;
        GameObject* tank = Tank(c.file, {0, 5, 0}, 0, true);
        ASSERT_TRUE(tank);
        GameObject* body = Body(tank);
        EXPECT_EQ(body->layer(), Layer_Body);
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 0u);
        EXPECT_TRUE(Check_Tank_Tree(*body).empty());
        for (const char* n : c.names) EXPECT_TRUE(FindBelow(body->transform(), n)) << n;
        // Damage parts: hull on the body, turret, cannon and barrel below their bases.
        ASSERT_TRUE(body->GetComponent<Damage_Control_CS>());
        EXPECT_EQ(body->GetComponent<Damage_Control_CS>()->Type, Part_Hull);
        for (auto [base, type] : {std::pair{"Turret_Base", Part_Turret}, {"Cannon_Base", Part_Cannon},
                                  {"Barrel_Base", Part_Barrel}}) {
            // The damage part is looked for on the first child of the base, so the order of the
            // base's children matters.
            auto* part = FindBelow(body->transform(), base)->GetChild(0)->gameObject().GetComponent<Damage_Control_CS>();
            ASSERT_TRUE(part) << base;
            EXPECT_EQ(part->Type, type);
        }

        int wheels = 0;
        for (Drive_Wheel_CS* w : tank->GetComponentsInChildren<Drive_Wheel_CS>(true)) {
            GameObject& o = w->gameObject();
            SCOPED_TRACE(o.name());
            ++wheels;
            // The side comes from the object's name, and the wheel's roll, Is_Left and, for wheels
            // in a group, the sign of local y must all agree with it.
            const bool left = o.name().find("_L") != std::string::npos;
            const float z = o.transform().localEulerAngles().z;
            if (left) EXPECT_EQ(z, 0.0f) << "a left wheel sits at local Euler z exactly 0";
            else EXPECT_NE(z, 0.0f) << "a right wheel is mirrored";
            EXPECT_EQ(w->Is_Left(), left);
            EXPECT_EQ(o.layer(), Layer_Wheel);
            ASSERT_TRUE(o.GetComponent<Rigidbody>());
            auto* sphere = o.GetComponent<SphereCollider>();
            ASSERT_TRUE(sphere);
            auto* mesh = o.GetComponent<MeshFilter>();
            ASSERT_TRUE(mesh);
            // Extents are half sizes: a collider of radius 0.4 needs a mesh 0.8 across in x.
            EXPECT_NEAR(mesh->mesh()->bounds.extents.x, sphere->radius, 1e-4f) << "the mesh's x extent is the radius";
            EXPECT_NEAR(w->Radius, sphere->radius, 1e-4f);
            EXPECT_TRUE(w->Drive_Flag);
            auto* axle = o.GetComponent<HingeJoint>();
            ASSERT_TRUE(axle);
            EXPECT_TRUE(axle->connectedBody) << "hinged to its arm, hub or the body";
            EXPECT_EQ(axle->axis, (Vector3{0, 1, 0})) << "turns about its own y axis";
            auto* part = o.GetComponent<Damage_Control_CS>();
            ASSERT_TRUE(part);
            EXPECT_EQ(part->Type, Part_Wheel);

            Transform* group = o.transform().parent();
            if (StartsWith(o.name(), "SteeredWheel")) {
                ASSERT_TRUE(group->gameObject().GetComponent<Steer_Wheel_CS>()) << "a steered wheel sits below its hub";
                auto* hubHinge = group->gameObject().GetComponent<HingeJoint>();
                ASSERT_TRUE(hubHinge);
                EXPECT_TRUE(hubHinge->useSpring);
                // The parent here is the hub, not a rolled wheel group, so the group checks below
                // do not apply.
                continue;
            }
            // The roll turns local y into the body's negative x and local x into its up direction.
            // A positive local y therefore puts a wheel on the left, and the hinge's y axis runs
            // across the hull as an axle.
            EXPECT_EQ(group->localEulerAngles().z, 90.0f) << "wheel groups are rolled 90 degrees about z";
            EXPECT_EQ(o.transform().localPosition().y > 0, left) << "local y is positive on the left";
            // Road wheels hang on sprung, limited arms (layer 10).
            if (StartsWith(o.name(), "RoadWheel")) {
                // The arm is reached through the wheel's hinge, not through the tree, which also
                // proves that the wheel is joined to an arm and not straight to the body.
                GameObject& arm = axle->connectedBody->gameObject();
                EXPECT_EQ(arm.layer(), Layer_Arm);
                auto* sus = arm.GetComponent<HingeJoint>();
                ASSERT_TRUE(sus);
                // Both are needed: the spring carries the load and the limits bound the arm's
                // swing.
                EXPECT_TRUE(sus->useSpring && sus->useLimits);
                EXPECT_TRUE(sus->connectedBody);
                EXPECT_TRUE(o.GetComponent<Stabilizer_CS>());
            }
        }
        // The checks in the loop would pass on a tank with no wheels at all; the count rules that
        // out.
        EXPECT_EQ(wheels, c.wheels);
        // Builders are kept as authoring data in the file and gone at run time.
        EXPECT_TRUE(tank->GetComponentsInChildren<Create_RoadWheel_CS>(true).empty());
        Frames(1);
    }
}

}  // namespace
}  // namespace bw::test
