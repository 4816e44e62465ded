// Assembly at run time: the body's settings, wheels growing to size, the axle stabiliser and
// the side of a wheel, builders that leave, walls that become loose blocks, and trees that
// break the kit's requirements.
#include "game/vehicle_kit/body/builders.h"
#include "game/vehicle_kit/body/drive_wheel.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/stabilizer.h"
#include "game/vehicle_kit/body/wall_builder.h"
#include "game/vehicle_kit/body/wheel_resize.h"
#include "kit_fixture.h"
#include "platform/navigation.h"
#include "platform/render.h"
#include "platform/system.h"

#include <cmath>
#include <functional>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

using Assembly = KitTest;



// Adds the component to a bare wheel, then counts frames until the component destroys itself and
// checks that the scale ended at exactly 1. From 0.5 at 0.05 a frame that takes 10 updates, at
// 0.25 a frame it takes 2, and a wheel already at 1 still needs one update to notice it is done.
TEST_F(Assembly, WheelsGrowOrShrinkByReturnSpeedPerFrameNotPerSecond) {
    struct Case {
        float start, speed;
        int frames;  // Updates until full size (the component then removes itself)
    };
    // 1.2 - 4 x 0.05 lands a hair above 1 in single precision, so the shrinking wheel takes a
    // fifth frame; the count is the same whatever the frame time.
    for (Case c : {Case{0.5f, 0.05f, 10}, Case{1.0f, 0.05f, 1}, Case{1.2f, 0.05f, 5}, Case{0.5f, 0.25f, 2}}) {
        // Two frame times four times apart must give the same count; a step multiplied by the
        // frame time would differ between them.
        for (float dt : {1.0f / 60, 1.0f / 15}) {
            SCOPED_TRACE(testing::Message() << "ScaleDown_Size " << c.start << " dt " << dt);
            GameObject* wheel = GameObject::Create("Wheel");
            auto* resize = wheel->AddComponent<Wheel_Resize_CS>();
            resize->ScaleDown_Size = c.start;
            resize->Return_Speed = c.speed;
            // The Ref turns null once the component is destroyed, so it can be tested after
            // removal, where the raw pointer would dangle.
            Ref<Wheel_Resize_CS> alive = resize;
            std::vector<float> scales;
            int frames = 0;
            // The cap of 100 keeps a component that never removes itself from hanging the test;
            // the frame count check then fails instead.
            while (alive && frames < 100) {
                engine.Frame(dt);
                scales.push_back(wheel->transform().localScale().x);
                ++frames;
            }
            EXPECT_EQ(frames, c.frames) << "frames to full size";
            EXPECT_EQ(wheel->transform().localScale(), (Vector3{1, 1, 1}));
            // The one-frame case has no second entry to subtract. Asking for more than two frames
            // also means the step measured is not the last one, which may be cut short to land on
            // 1.
            if (frames > 2) {
                EXPECT_NEAR(std::fabs(scales[1] - scales[0]), c.speed, 1e-5f) << "one step per frame";
            }
            DestroyImmediate(wheel);
        }
    }
}

// The side is derived from the wheel's local z angle, so it depends on when that angle is read.
// The first half checks the rule on bare objects; the second checks that a real tank's wheels keep
// their side although physics has already turned them.
TEST_F(Assembly, AWheelsSideComesFromItsAuthoredAngleEvenWhenPhysicsRunsFirst) {
    // Mirrored angles as authored: only exactly 0 is left.
    for (auto [z, left] : {std::pair{0.0f, true}, {180.0f, false}, {179.9f, false}, {0.01f, false}}) {
        GameObject* o = GameObject::Create("Wheel");
        // The angle must be set before the component is added: Is_Left is asked straight after
        // AddComponent, with no frame in between.
        o->transform().SetLocalEulerAngles({0, 0, z});
        EXPECT_EQ(o->AddComponent<Drive_Wheel_CS>()->Is_Left(), left) << z;
        DestroyImmediate(o);
    }
    // A generated tank whose wheel components start only after physics steps have knocked the
    // wheels about (as for components enabled late): the sides are still the authored ones.
    Ground();
    GameObject* tank = Tank("medium_tank.json", {0, 0.85f, 0});
    std::vector<Component*> late;
    for (Drive_Wheel_CS* w : tank->GetComponentsInChildren<Drive_Wheel_CS>()) late.push_back(w);
    for (Stabilizer_CS* s : tank->GetComponentsInChildren<Stabilizer_CS>()) late.push_back(s);
    // Disabled before the first frame, so that their start is put off until they are enabled again
    // after the physics steps.
    for (Component* c : late) c->SetEnabled(false);
    for (Rigidbody* b : tank->GetComponentsInChildren<Rigidbody>()) b->SetAngularVelocity({3, 5, 7});
    Frames(3);
    bool disturbed = false;
    for (Drive_Wheel_CS* w : tank->GetComponentsInChildren<Drive_Wheel_CS>(true))
        disturbed |= w->gameObject().name().find("_L") != std::string::npos && w->transform().localEulerAngles().z != 0;
    // Guards the test itself. If no left wheel had left z = 0, a side read late would still come
    // out right and the checks below would prove nothing.
    ASSERT_TRUE(disturbed) << "the physics steps moved the left wheels' angle before their start";
    for (Component* c : late) c->SetEnabled(true);
    Frames(1);
    // The object name is the independent reference for the side. The stabiliser works out its own
    // direction, so it must agree with the drive wheel on the same object.
    for (Drive_Wheel_CS* w : tank->GetComponentsInChildren<Drive_Wheel_CS>()) {
        const bool left = w->gameObject().name().find("_L") != std::string::npos;
        EXPECT_EQ(w->Is_Left(), left) << w->gameObject().name();
        if (auto* s = w->GetComponent<Stabilizer_CS>()) {
            EXPECT_EQ(s->direction, left ? Side_Left : Side_Right);
        }
    }
}

// Lets the component record a wheel's pose, knocks the wheel off it in every axis, and checks
// which parts are put back: local y and the x and z angles return, while local x, local z and the
// y angle stay as the knock left them.
TEST_F(Assembly, TheStabiliserHoldsAWheelOnItsAxleLineAndKeepsItsSpin) {
    GameObject* group = GameObject::Create("Group");
    group->transform().SetLocalEulerAngles({0, 0, 90});
    GameObject* wheel = GameObject::Create("RoadWheel_R_1", &group->transform());
    wheel->transform().SetLocalPosition({-0.2f, -1.35f, 0.5f});
    wheel->transform().SetLocalEulerAngles({0, 0, 180});
    auto* st = wheel->AddComponent<Stabilizer_CS>();
    EXPECT_EQ(st->direction, Side_Right);
    Frames(1);
    // Each coordinate changes, so a restored value can't be mistaken for one left alone: y goes
    // from -1.35 to -1.1 and must come back, while x = -0.1 and z = 0.9 must survive.
    wheel->transform().SetLocalPosition({-0.1f, -1.1f, 0.9f});
    wheel->transform().SetLocalEulerAngles({7, 40, 170});
    Frames(1);
    EXPECT_NEAR(wheel->transform().localPosition().y, -1.35f, 1e-5f);
    EXPECT_NEAR(wheel->transform().localPosition().x, -0.1f, 1e-5f) << "x and z stay free";
    EXPECT_NEAR(wheel->transform().localPosition().z, 0.9f, 1e-5f);
    const Vector3 e = wheel->transform().localEulerAngles();
    // DeltaAngle compares around the circle, since an angle a hair below 0 reads back as almost
    // 360.
    EXPECT_NEAR(Mathf::DeltaAngle(e.x, 0), 0, 1e-3f);
    EXPECT_NEAR(Mathf::DeltaAngle(e.z, 180), 0, 1e-3f);
    EXPECT_NEAR(Mathf::DeltaAngle(e.y, Quaternion::Euler({7, 40, 170}).eulerAngles().y), 0, 1e-3f) << "the spin stays";
    // Its own side's broken track removes it; the other side's does not.
    st->TrackBroken_Linkage(Side_Left);
    // Removal takes effect by the end of a frame, so one must pass before the check; otherwise the
    // component would still be found even if the wrong side had removed it.
    Frames(1);
    EXPECT_TRUE(wheel->GetComponent<Stabilizer_CS>());
    st->TrackBroken_Linkage(Side_Right);
    Frames(1);
    EXPECT_FALSE(wheel->GetComponent<Stabilizer_CS>());
}

// Compares Stabilized with the plain route of reading the Euler angles, keeping y and rebuilding
// with the recorded x and z. No frame runs here, so the result depends only on `angles` and the
// quaternion passed in.
TEST_F(Assembly, TheStabilisersRotationIsTheEulerRoundTripsForEveryHeading) {
    // Recorded angles as pieces and wheels carry them, and some no tree has (near the x = 90
    // gimbal, where the heading is read from other entries, and beyond it).
    const Vector3 recorded[] = {{0, 0, 270}, {0, 0, 180}, {0, 0, 0}, {7, 0, 33}, {-40, 0, 95}, {89.9995f, 0, 10},
                                {90, 0, 0}, {270, 0, 45}, {120, 0, 300}};
    GameObject* piece = GameObject::Create("Piece");
    auto* st = piece->AddComponent<Stabilizer_CS>();
    int compared = 0;
    for (const Vector3& a : recorded) {
        st->angles = a;
        // Headings around the whole turn, on both sides of 0, 90, 180 and 270, each with some
        // pitch and roll knocked in by the physics; and quaternions of either sign and off unit
        // length.
        for (float y : {0.0f, 1e-4f, 0.3f, 45.0f, 89.99f, 90.0f, 90.01f, 135.0f, 179.999f, 180.0f, 180.001f, 225.0f,
                        269.99f, 270.0f, 270.01f, 315.0f, 359.999f}) {
            for (Vector3 knock : {Vector3{0, 0, 0}, Vector3{2.5f, 0, -1.5f}, Vector3{-0.01f, 0, 0.02f}}) {
                for (float sign : {1.0f, -1.0f}) {
                    Quaternion q = Quaternion::Euler({a.x + knock.x, y, a.z + knock.z});
                    // A quaternion and its negative are the same rotation, so both signs must give
                    // the same answer. The factor 1.0001 stands for the small drift from unit
                    // length.
                    q = {q.x * sign * 1.0001f, q.y * sign * 1.0001f, q.z * sign * 1.0001f, q.w * sign * 1.0001f};
                    // The heading is read back from q instead of taking y, because the two can
                    // differ: an x of 120 reads back as 60 with y turned by 180, so y = 45 becomes
                    // 225.
                    const float heading = q.eulerAngles().y;
                    const Quaternion want = Quaternion::Euler({a.x, heading, a.z});
                    const Quaternion got = st->Stabilized(q);
                    SCOPED_TRACE(testing::Message() << "recorded " << a.x << ", " << a.z << " heading " << y << " knock "
                                                    << knock.x << ", " << knock.z << " sign " << sign);
                    EXPECT_LT(Quaternion::Angle(got, want), 2e-4f);
                    // The same quaternion, not only the same turn: the y angle reads in [0, 360),
                    // so the sign flips only where the heading crosses 0 (the reference rounds a
                    // hair below 360 up to 0 there).
                    const bool seam = heading < 1e-3f || heading > 360 - 1e-3f;
                    const float dot = Quaternion::Dot(got, want);
                    EXPECT_GT(seam ? std::fabs(dot) : dot, 0.999999f);
                    // The input's length is off by 1.0001, which would show here as about 1.0002;
                    // the result must be normalised, not carry that through.
                    EXPECT_NEAR(Quaternion::Dot(got, got), 1.0f, 1e-6f);
                    ++compared;
                }
            }
        }
    }
    // 918 comparisons: nine recorded angles, 17 headings, three knocks and two signs. A loop that
    // silently ran short would fail here.
    EXPECT_EQ(compared, 9 * 17 * 3 * 2);
}

TEST_F(Assembly, TheBodySettingsApplyLayerRulesIterationsAndAKinematicBodysObstacle) {
    for (bool kinematic : {true, false}) {
        GameObject* body = GameObject::Create("MainBody");
        body->AddComponent<BoxCollider>()->size = {2, 1, 6};
        auto* rb = body->AddComponent<Rigidbody>();
        // Set before the settings component is added, since that component decides on the obstacle
        // at once: the checks below run without a frame.
        rb->isKinematic = kinematic;
        auto* settings = body->AddComponent<MainBody_Setting_CS>();
        EXPECT_EQ(rb->solverIterations, settings->SIC);
        auto* obstacle = body->GetComponent<NavMeshObstacle>();
        EXPECT_EQ(obstacle != nullptr, kinematic);
        if (obstacle) {
            EXPECT_TRUE(obstacle->carving);
            EXPECT_EQ(obstacle->moveThreshold, 1);
            EXPECT_EQ(obstacle->size, (Vector3{2, 1, 6})) << "the hull's box";
        }
        DestroyImmediate(body);
    }
    // The layer rules are global physics state, not part of the body, so they still hold after
    // both bodies are destroyed.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 9));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 11));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(9, 0));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(11, 11));
    for (int l = 0; l <= 11; ++l) EXPECT_TRUE(Physics::GetIgnoreLayerCollision(10, l)) << l;
}

TEST_F(Assembly, TheSoftLandingHoldsTheBodyThenRestoresItsDrag) {
    GameObject* body = GameObject::Create("MainBody");
    body->transform().SetPosition({0, 3, 0});
    body->AddComponent<BoxCollider>();
    auto* rb = body->AddComponent<Rigidbody>();
    rb->drag = 0.3f;
    // Kept inactive while the component is added, so that Soft_Landing_Flag is already set when
    // the component wakes on activation.
    body->SetActive(false);
    auto* settings = body->AddComponent<MainBody_Setting_CS>();
    settings->Soft_Landing_Flag = true;
    body->SetActive(true);
    EXPECT_EQ(rb->drag, settings->Landing_Drag);
    EXPECT_TRUE(rb->freezeRotationX && rb->freezeRotationY && rb->freezeRotationZ);
    // Stops 0.1 s short of the landing time; the next run ends 0.1 s past it, so the release is
    // pinned to that window.
    Run(settings->Landing_Time - 0.1f);
    EXPECT_EQ(rb->drag, settings->Landing_Drag);
    Run(0.2f);
    EXPECT_EQ(rb->drag, 0.3f);
    EXPECT_FALSE(rb->freezeRotationX || rb->freezeRotationY || rb->freezeRotationZ);
}

TEST_F(Assembly, TheVisibleFlagFollowsWhetherACameraRendersTheBody) {
    InstallRenderer(engine, RenderMode::Headless);
    GameObject* tank = Tank("medium_tank.json", {0, 0.85f, 0});
    auto* settings = Body(tank)->GetComponent<MainBody_Setting_CS>();
    GameObject* cam = GameObject::Create("Camera");
    cam->transform().SetPosition({0, 3, -15});
    cam->AddComponent<Camera>();
    Frames(2);
    EXPECT_TRUE(settings->Visible_Flag);
    // The camera starts at z = -15 looking along +z at the tank. Turning it by 180 degrees puts
    // the tank behind it without moving anything else.
    cam->transform().SetRotation(Quaternion::Euler(0, 180, 0));  // looking away
    Frames(2);
    EXPECT_FALSE(settings->Visible_Flag);
}

TEST_F(Assembly, BuildersLeaveAtRunTimeButAStaticTrackBeltPinsItsHull) {
    GameObject* hull = GameObject::Create("MainBody");
    hull->AddComponent<BoxCollider>();
    auto* rb = hull->AddComponent<Rigidbody>();
    GameObject* group = GameObject::Create("Track", &hull->transform());
    // Inactive until Static_Flag is set, so both builders see the final settings when they wake.
    // The road wheel builder has no such flag and must be gone after one frame.
    group->SetActive(false);
    auto* belt = group->AddComponent<Create_TrackBelt_CS>();
    belt->Static_Flag = true;
    Ref<Create_TrackBelt_CS> beltRef = belt;
    Ref<Create_RoadWheel_CS> roadRef = group->AddComponent<Create_RoadWheel_CS>();
    group->SetActive(true);
    Frames(1);
    EXPECT_FALSE(roadRef);
    ASSERT_TRUE(beltRef) << "held for static-track recording";
    EXPECT_TRUE(rb->freezePositionZ && rb->freezeRotationX && rb->freezeRotationY && rb->freezeRotationZ);
    EXPECT_FALSE(rb->freezePositionX || rb->freezePositionY);
    EXPECT_EQ(rb->drag, 15);
    // The belt that stays keeps working: it turns its group's z angle from 30 back to 90 within a
    // frame.
    group->transform().SetLocalEulerAngles({10, 20, 30});
    Frames(1);
    EXPECT_NEAR(group->transform().localEulerAngles().z, 90, 1e-3f);
}

TEST_F(Assembly, WallBlocksBecomeLooseRigidBlocks) {
    Ground();
    GameObject* loose = GameObject::Create("Block_1");
    loose->transform().SetPosition({0, 0.3f, 0});
    loose->AddComponent<BoxCollider>()->size = {1, 0.5f, 0.5f};
    // Only this block is given a mass through the component. The other has its own rigid body of
    // mass 7, which must win.
    loose->AddComponent<Wall_Builder_Finishing_CS>()->Set_Mass(20);
    GameObject* kept = GameObject::Create("Block_2");
    kept->transform().SetPosition({3, 0.3f, 0});
    kept->AddComponent<BoxCollider>()->size = {1, 0.5f, 0.5f};
    kept->AddComponent<Rigidbody>()->mass = 7;
    kept->AddComponent<Wall_Builder_Finishing_CS>();
    Frames(1);
    ASSERT_TRUE(loose->GetComponent<Rigidbody>());
    EXPECT_EQ(loose->GetComponent<Rigidbody>()->mass, 20);
    EXPECT_EQ(loose->name(), "Block(Work)");
    EXPECT_FALSE(loose->GetComponent<Wall_Builder_Finishing_CS>());
    EXPECT_EQ(kept->GetComponent<Rigidbody>()->mass, 7) << "a block with a body keeps it, its mass and its name";
    EXPECT_EQ(kept->name(), "Block_2");
    EXPECT_FALSE(kept->GetComponent<Wall_Builder_Finishing_CS>());
}

TEST_F(Assembly, ATreeThatBreaksTheKitsRequirementsIsReportedAndLeftInert) {
    struct Case {
        const char* what;
        std::function<void(GameObject* body)> breakIt;
        const char* message;
    };
    // Find's result is dereferenced unchecked, so each path must exist in the generated tank.
    auto find = [](GameObject* body, const char* path) { return &body->transform().Find(path)->gameObject(); };
    const Case cases[] = {
        {"no sprocket names",
         [&](GameObject* b) { find(b, "Sprocket_Wheels/SprocketWheel_L")->SetName("Wheel_L"); },
         "Tank 'Medium_Tank(Clone)(Clone)': 'Medium_Tank(Clone)(Clone)/MainBody' has no drive sprocket named "
         "\"SprocketWheel_L\"; the tank is left inert."},
        {"a wheel without a body",
         [&](GameObject* b) { Destroy(find(b, "Road_Wheels/RoadWheel_L_3")->GetComponent<Rigidbody>()); },
         "Tank 'Medium_Tank(Clone)(Clone)': 'Medium_Tank(Clone)(Clone)/MainBody/Road_Wheels/RoadWheel_L_3' is a "
         "wheel without a rigid body; the tank is left inert."},
        {"a hinge to nothing",
         [&](GameObject* b) { find(b, "Road_Wheels/RoadWheel_R_2")->GetComponent<HingeJoint>()->connectedBody = nullptr; },
         "Tank 'Medium_Tank(Clone)(Clone)': 'Medium_Tank(Clone)(Clone)/MainBody/Road_Wheels/RoadWheel_R_2' has a "
         "hinge joint connected to nothing; the tank is left inert."},
    };
    Ground();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* original = Tank("medium_tank.json", {0, 0.85f, 0});
        // The tree is broken while inactive, then cloned, so that the clone wakes with the fault
        // already in place. The frame after the break lets the deferred Destroy of the rigid body
        // finish before the copy is made.
        original->SetActive(false);
        c.breakIt(Body(original));
        Frames(1);
        LogCapture log;
        // Cloning adds a second "(Clone)" to the name, which is why the expected messages carry it
        // twice.
        GameObject* tank = Instantiate(*original);
        DestroyImmediate(original);
        tank->SetActive(true);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message));
        Order_Giver* ai = GiveAI(tank);
        // A full forward order, so that standing still below shows an inert tank and not merely an
        // idle one.
        ai->Speed_Order = 1;
        const Vector3 start = Hull(tank)->position();
        Run(2);
        EXPECT_FALSE(Drive(tank)->enabled()) << "no drive";
        for (Drive_Wheel_CS* w : tank->GetComponentsInChildren<Drive_Wheel_CS>()) EXPECT_EQ(w->Max_Ang_Velocity(), 0);
        EXPECT_LT((Hull(tank)->position() - start).magnitude(), 0.3f) << "the tank stays where it is";
        DestroyImmediate(tank);
    }
}

}  // namespace
}  // namespace bw::test
