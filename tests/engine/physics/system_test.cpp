// The system itself: components are inert without it and join when it is installed; runs
// are deterministic; settings live as long as the system.
#include "physics_fixture.h"
#include "platform/scenes.h"

#include <cstring>

namespace bw::test {
namespace {

TEST(PhysicsSystemLife, ComponentsAreInertWithoutTheSystemAndJoinWhenItComes) {
    Engine engine;
    GameObject* ground = PhysicsTest::Make("Ground", {0, -0.5f, 0});
    PhysicsTest::AddBox(ground, {20, 1, 20});
    Rigidbody* r = PhysicsTest::DynamicBox("Box", {0, 3, 0});
    // An impulse of 100 on a body of mass 1 would send it off at 100 m/s if it took effect, so the
    // unmoved box below is a clear sign that it did not.
    r->AddForce({0, 100, 0}, ForceMode::Impulse);
    r->SetVelocity({1, 0, 0});
    auto* h = r->gameObject().AddComponent<HingeJoint>();
    engine.Run(20, Time::fixedDeltaTime());
    EXPECT_EQ(r->transform().position(), (Vector3{0, 3, 0})) << "nothing moves";
    EXPECT_EQ(r->velocity(), (Vector3{0, 0, 0}));
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20.0f));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 5).empty());
    EXPECT_EQ(h->angle(), 0);
    // The hinge has no connected body and would tie the box to the world once physics runs, so it
    // has to go before the box can fall.
    Destroy(h);

    InstallPhysics(engine);
    // No frame has run since the install, so existing colliders must be taken in by the install
    // itself.
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20.0f)) << "what was there joins the world";
    engine.Run(100, Time::fixedDeltaTime());
    // The unit cube lands on the slab's top face at y = 0, which leaves its centre at 0.5.
    EXPECT_NEAR(r->position().y, 0.5f, 0.02f);
    EXPECT_EQ(&InstallPhysics(engine), PhysicsSystem::instance()) << "installed once";
}

/// Runs a small pile-up and returns a fingerprint of every body's pose.
std::vector<float> RunPile() {
    // Engine and physics are local to the call, so no world state passes from one run to the next.
    // The poses are copied out as plain floats because the bodies belong to this engine.
    Engine engine;
    InstallPhysics(engine);
    PhysicsTest::Ground();
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 12; ++i) {
        // The uneven offsets and turns make the crates land askew and knock into one another,
        // which gives the solver many contacts to order. Crate 4, for example, starts at x = 0.3,
        // y = 5.0, z = 0 with a yaw of 68 degrees.
        Rigidbody* r = PhysicsTest::DynamicBox("Crate", {0.3f * (i % 3), 0.6f + 1.1f * i, 0.2f * (i % 2)});
        r->transform().SetRotation(Quaternion::Euler(0, 17.0f * i, 5));
        bodies.push_back(r);
    }
    GameObject* pendulum = PhysicsTest::Make("Pendulum", {5, 3, 0});
    PhysicsTest::AddSphere(pendulum, 0.3f);
    bodies.push_back(PhysicsTest::AddBody(pendulum, 2));
    pendulum->AddComponent<HingeJoint>()->anchor = {1, 1, 0};
    engine.Run(200, Time::fixedDeltaTime());
    std::vector<float> out;
    for (Rigidbody* r : bodies) {
        Vector3 p = r->position();
        Quaternion q = r->rotation();
        // Seven floats per body, so 12 crates and the pendulum give 91.
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

TEST(PhysicsSystemLife, TheSameRunGivesTheSameWorld) {
    std::vector<float> a = RunPile(), b = RunPile();
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes allows no tolerance: even 0 against -0 would count as a difference.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "bit for bit";
}

TEST(PhysicsSystemLife, SettingsLastAsLongAsTheSystem) {
    {
        // The inner scope destroys this engine before the next one is made, so the second world
        // cannot share its settings.
        Engine engine;
        InstallPhysics(engine);
        Physics::IgnoreLayerCollision(3, 4);
        Physics::SetGravity({0, -1, 0});
        EXPECT_TRUE(Physics::GetIgnoreLayerCollision(4, 3));
        EXPECT_EQ(Physics::gravity(), (Vector3{0, -1, 0}));
    }
    Engine engine;
    InstallPhysics(engine);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(4, 3)) << "a new world starts from the defaults";
    EXPECT_EQ(Physics::gravity(), (Vector3{0, -9.81f, 0}));
}

TEST(PhysicsSystemLife, ARigBuiltFromDataCarriesEveryField) {
    Engine engine;
    InstallPhysics(engine);
    std::string saved = DataDirectory();
    SetDataDirectory(BULWARK_PHYSICS_TEST_DATA);
    std::string error;
    TemplateRef rig = TemplateRef::Load("templates/swing_rig.json", &error);
    // Restored before the first ASSERT, because a failing ASSERT returns at once and would leave
    // the test directory set for later tests.
    SetDataDirectory(saved);
    ASSERT_TRUE(rig) << error;
    GameObject* swing = rig.Instantiate();
    Transform* arm = swing->transform().Find("Arm");
    ASSERT_TRUE(arm);
    auto* hinge = arm->gameObject().GetComponent<HingeJoint>();
    auto* body = arm->gameObject().GetComponent<Rigidbody>();
    ASSERT_TRUE(hinge && body);
    // The reference must lead to the body of this instance, not to one in the template.
    EXPECT_EQ(hinge->connectedBody.get(), swing->GetComponent<Rigidbody>());
    EXPECT_FLOAT_EQ(hinge->spring.targetPosition, 30);
    EXPECT_FLOAT_EQ(hinge->limits.min, -45);
    EXPECT_FLOAT_EQ(arm->gameObject().GetComponent<BoxCollider>()->material.bounciness, 0.5f);
    EXPECT_TRUE(body->freezePositionZ);
    EXPECT_EQ(body->solverIterations, 10);
    Transform* bob = arm->Find("Bob");
    auto* ball = bob->gameObject().GetComponent<SphereCollider>();
    EXPECT_EQ(ball->attachedRigidbody(), body) << "the bob is part of the arm's compound";
    engine.Run(300, Time::fixedDeltaTime());
    // The spring holds 30 degrees against the arm's weight: somewhat less, never past it.
    EXPECT_GT(hinge->angle(), 5);
    EXPECT_LT(hinge->angle(), 30);
    RaycastHit hit;
    // The mask admits layer 4 alone, so other parts of the rig cannot answer in the bob's place.
    ASSERT_TRUE(Physics::Raycast(bob->position() + Vector3{0, 0, -5}, {0, 0, 1}, hit, 10, 1 << 4));
    EXPECT_EQ(hit.collider, ball);
    EXPECT_FALSE(Physics::Raycast({0, 1, -5}, {0, 0, 1}, 10.0f)) << "the zone is on layer 2";
}

}  // namespace
}  // namespace bw::test
