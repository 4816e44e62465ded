// Rigid bodies: free fall, the damping rule, the spin cap, force modes, freezes, kinematic
// moves, kinematic hit boxes, transforms moved by code, sleep, compounds built and split at
// run time.
#include "physics_fixture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace bw::test {
namespace {

using Bodies = PhysicsTest;

// One NaN or infinite component is enough to fail.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(Bodies, DroppedBodyLandsAfterFreeFallTime) {
    Ground();
    const float heights[] = {1.0f, 5.0f, 20.0f};
    std::vector<Rigidbody*> balls;
    std::vector<ContactProbe*> probes;
    for (int i = 0; i < 3; ++i) {
        // The centre starts one radius above the drop height, so the lowest point of the ball
        // falls exactly heights[i].
        GameObject* ball = Make("Ball", {i * 5.0f, heights[i] + 0.5f, 0});
        AddSphere(ball, 0.5f);
        balls.push_back(AddBody(ball));
        probes.push_back(ball->AddComponent<ContactProbe>());
    }
    // -1 means not landed yet, so only the first step at ground level is recorded.
    float landed[3] = {-1, -1, -1};
    // 150 steps of 0.02 s make 3 s, enough for the longest fall, which takes about 2 s.
    for (int step = 0; step < 150; ++step) {
        Step(1);
        for (int i = 0; i < 3; ++i)
            if (landed[i] < 0 && balls[i]->position().y <= 0.5f + 0.01f) landed[i] = Time::fixedTime();
    }
    for (int i = 0; i < 3; ++i) {
        // From h = g t^2 / 2, so 1 m takes 0.45 s, 5 m takes 1.01 s and 20 m takes 2.02 s.
        // Positions are seen only at the end of a step, so the check allows one step either way.
        float expected = std::sqrt(2 * heights[i] / 9.81f);
        EXPECT_NEAR(landed[i], expected, dt()) << "h = " << heights[i];
        // More than one enter would mean that the ball bounced clear of the ground and touched it
        // again.
        ASSERT_EQ(probes[i]->enters, 1) << "h = " << heights[i];
        EXPECT_GE(probes[i]->firstEnterTime, landed[i] - dt()) << "the contact is reported as it lands";
        EXPECT_LE(probes[i]->firstEnterTime, landed[i] + dt());
        EXPECT_NEAR(balls[i]->position().y, 0.5f, 0.02f) << "rests on the ground";
    }
}

TEST_F(Bodies, DragAndAngularDragFollowTheDampingRule) {
    struct Case { float drag, angularDrag; };
    const Case cases[] = {{0.5f, 0.05f}, {2, 1}, {10, 20}};
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 3; ++i) {
        GameObject* o = Make("Ball", {i * 10.0f, 10, 0});
        AddSphere(o, 0.5f);
        Rigidbody* r = AddBody(o);
        // Without gravity, damping is all that changes the velocity.
        r->useGravity = false;
        r->drag = cases[i].drag;
        r->angularDrag = cases[i].angularDrag;
        r->SetVelocity({10, 0, 0});
        r->SetAngularVelocity({0, 3, 0});
        r->useCenterOfMass = true;  // at the pivot until `centerOfMass` is written
        bodies.push_back(r);
    }
    const int n = 25;
    Step(n);
    for (int i = 0; i < 3; ++i) {
        // Each step divides the speed by 1 + drag * dt. With drag 2 that is 1.04 a step, and 25
        // steps bring 10 m/s down to about 3.75. Division cannot reverse the motion, however large
        // the drag.
        float v = 10 / std::pow(1 + cases[i].drag * dt(), float(n));
        float w = 3 / std::pow(1 + cases[i].angularDrag * dt(), float(n));
        EXPECT_NEAR(bodies[i]->velocity().x, v, 1e-4f * 10) << "drag " << cases[i].drag;
        EXPECT_NEAR(bodies[i]->angularVelocity().y, w, 1e-4f * 3) << "angular drag " << cases[i].angularDrag;
    }
}

TEST_F(Bodies, InfiniteAngularDragAndZeroSpinCapLockRotation) {
    GameObject* a = Make("Locked", {0, 5, 0});
    AddSphere(a, 0.5f);
    Rigidbody* ra = AddBody(a);
    ra->useGravity = false;
    // Under the damping rule an infinite drag makes the divisor infinite, so whatever spin a step
    // adds is gone at its end.
    ra->angularDrag = Mathf::Infinity;
    GameObject* b = Make("Capped", {5, 5, 0});
    AddSphere(b, 0.5f);
    Rigidbody* rb = AddBody(b);
    rb->useGravity = false;
    rb->maxAngularVelocity = 0;
    // The control: it gets the same torque and does spin up to the cap, so the stillness of the
    // other two comes from their settings.
    GameObject* c = Make("Fast", {10, 5, 0});
    AddSphere(c, 0.5f);
    Rigidbody* rc = AddBody(c);
    rc->useGravity = false;
    rc->angularDrag = 0;
    Step(1);
    Quaternion startA = ra->rotation(), startB = rb->rotation();
    for (int i = 0; i < 20; ++i) {
        // The torque is applied afresh before each step, since a force or torque acts for one step
        // only.
        for (Rigidbody* r : {ra, rb, rc}) r->AddTorque({0, 50, 0});
        Step(1);
    }
    EXPECT_FLOAT_EQ(ra->angularVelocity().magnitude(), 0);
    EXPECT_FLOAT_EQ(rb->angularVelocity().magnitude(), 0);
    EXPECT_LT(Quaternion::Angle(startA, ra->rotation()), 1e-3f);
    EXPECT_LT(Quaternion::Angle(startB, rb->rotation()), 1e-3f);
    EXPECT_NEAR(rc->angularVelocity().magnitude(), 7, 1e-3f) << "the default cap is 7 rad/s";
}

TEST_F(Bodies, ForceModesChangeVelocityByTheirUnits) {
    const float mass = 2;
    // `expectedDv` is the change in speed after one step. For an input of 10 and a mass of 2, a
    // force gives 10 / 2 * 0.02 = 0.1, an acceleration 0.2, an impulse 5 and a velocity change 10.
    struct Case { ForceMode mode; Vector3 in; float expectedDv; };
    // One step of 0.02 s.
    const Case cases[] = {
        {ForceMode::Force, {10, 0, 0}, 10 / mass * 0.02f},
        {ForceMode::Acceleration, {10, 0, 0}, 10 * 0.02f},
        {ForceMode::Impulse, {10, 0, 0}, 10 / mass},
        {ForceMode::VelocityChange, {10, 0, 0}, 10},
    };
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 4; ++i) {
        Rigidbody* r = DynamicBox("Box", {i * 5.0f, 10, 0}, {1, 1, 1}, mass);
        r->useGravity = false;
        bodies.push_back(r);
    }
    Step(1);
    for (int i = 0; i < 4; ++i) bodies[i]->AddForce(cases[i].in, cases[i].mode);
    Step(1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bodies[i]->velocity().x, cases[i].expectedDv, 1e-4f) << "mode " << i;
    // No new force is added, so the speed must stay as it was. A force that was not cleared would
    // double it.
    Step(1);
    EXPECT_NEAR(bodies[0]->velocity().x, cases[0].expectedDv, 1e-4f) << "a force lasts one step";

    // Torque: a unit cube of 2 kg has I = m (1 + 1) / 12 about each axis.
    const float inertia = mass * 2 / 12;
    // The inertia is 2 * 2 / 12 = 1/3, so an angular impulse of 1 gives 3 rad/s before damping.
    bodies[0]->AddTorque({0, 1, 0}, ForceMode::Impulse);
    bodies[1]->AddTorque({0, 3, 0}, ForceMode::VelocityChange);
    // The boxes have not turned, so the local Y axis is still the world's and the result compares
    // directly with the others.
    bodies[2]->AddRelativeTorque({0, 3, 0}, ForceMode::Acceleration);
    Step(1);
    // The divisor is one step of the default angular drag of 0.05, which is 1.001. Leaving it out
    // would miss by about 0.003, more than the tolerance.
    EXPECT_NEAR(bodies[0]->angularVelocity().y, 1 / inertia / (1 + 0.05f * dt()), 1e-3f);
    EXPECT_NEAR(bodies[1]->angularVelocity().y, 3 / (1 + 0.05f * dt()), 1e-3f);
    EXPECT_NEAR(bodies[2]->angularVelocity().y, 3 * dt() / (1 + 0.05f * dt()), 1e-3f);
}

TEST_F(Bodies, ForceAtAnOffsetPointSpinsTheBody) {
    Rigidbody* r = DynamicBox("Box", {0, 10, 0});
    r->useGravity = false;
    Step(1);
    // A push along +Z on the +X side turns the nose toward -X: negative yaw.
    r->AddForceAtPosition({0, 0, 1}, r->position() + Vector3{0.5f, 0, 0}, ForceMode::Impulse);
    Step(1);
    // The linear speed is the same as for a push through the centre; the offset only adds spin.
    EXPECT_NEAR(r->velocity().z, 1, 1e-4f);
    // The torque is the offset times the force, (0.5, 0, 0) x (0, 0, 1) = (0, -0.5, 0), hence the
    // negative spin.
    EXPECT_LT(r->angularVelocity().y, -1);
    // The velocity of a point is v + w x r. For an offset of 0.5 on X the Z part is v.z - w.y *
    // 0.5, so with w.y negative the pushed side moves faster than the centre.
    EXPECT_NEAR(r->GetPointVelocity(r->position() + Vector3{0.5f, 0, 0}).z,
                r->velocity().z - r->angularVelocity().y * 0.5f, 1e-4f);
}

TEST_F(Bodies, FrozenAxesStayPut) {
    Rigidbody* r = DynamicBox("Box", {0, 10, 0});
    // The arguments are X, Y and Z. Only Y is held, so the push along X must still get through.
    r->SetFreezePosition(false, true, false);
    r->SetFreezeRotation(true, true, true);
    r->AddForce({1, 0, 0}, ForceMode::VelocityChange);
    r->AddTorque({5, 5, 5}, ForceMode::VelocityChange);
    Step(20);
    EXPECT_NEAR(r->position().y, 10, 1e-5f) << "gravity cannot move a frozen axis";
    EXPECT_NEAR(r->position().x, 20 * dt(), 1e-3f);
    EXPECT_LT(Quaternion::Angle(Quaternion::identity(), r->rotation()), 1e-3f);

    // Frozen on every axis and moved by code (a walking soldier's body), with its centre of
    // mass off its pivot: the step leaves its transform exactly as the code set it.
    Rigidbody* walker = DynamicBox("Walker", {5, 1, 0});
    // With the centre of mass away from the pivot, turning the body's pose back into a transform
    // would involve rounding, which the exact comparisons below would catch.
    walker->GetComponent<BoxCollider>()->center = {0.1f, 0.7f, 0.2f};
    walker->SetFreezePosition(true, true, true);
    walker->SetFreezeRotation(true, true, true);
    Step(1);
    for (int i = 1; i <= 10; ++i) {
        walker->transform().SetPositionAndRotation({5 + 0.0371f * float(i), 1.013f, -0.029f * float(i)},
                                                   Quaternion::Euler({0, 7.3f * float(i), 0}));
        // The pose is read back rather than taken from the inputs, so rounding in the transform's
        // own setter does not count against the step.
        const Vector3 p = walker->transform().position();
        const Quaternion q = walker->transform().rotation();
        Step(1);
        ASSERT_EQ(walker->transform().position(), p) << "step " << i;
        ASSERT_EQ(walker->transform().rotation(), q) << "step " << i;
        // The step must take note of the move and clear the flag without writing a pose of its
        // own.
        ASSERT_FALSE(walker->transform().hasChanged);
    }
    r->ReleaseConstraints();
    // Five steps of gravity drop the box by about 0.06 m, well past the limit checked.
    Step(5);
    EXPECT_LT(r->position().y, 9.99f);
}

TEST_F(Bodies, KinematicMovePushesDynamicBodiesAndIgnoresContacts) {
    Ground();
    Rigidbody* crate = DynamicBox("Crate", {0, 0.5f, 0});
    GameObject* pusher = Make("Pusher", {-2, 0.5f, 0});
    AddBox(pusher, {1, 1, 1});
    Rigidbody* k = AddBody(pusher);
    k->isKinematic = true;
    Step(5);
    for (int i = 0; i < 50; ++i) {
        // Each target builds on the transform, so the transform has to follow every step for the
        // moves to add up to 2.5 m.
        k->MovePosition(pusher->transform().position() + Vector3{0.05f, 0, 0});
        Step(1);
    }
    EXPECT_NEAR(pusher->transform().position().x, -2 + 50 * 0.05f, 1e-4f) << "its transform follows its moves";
    // Neither gravity nor the contacts with the ground and the crate may shift a kinematic body.
    EXPECT_NEAR(pusher->transform().position().y, 0.5f, 1e-5f);
    EXPECT_GT(crate->position().x, 0.4f) << "the crate was pushed along";
    // 0.05 m in a step of 0.02 s is 2.5 m/s.
    EXPECT_NEAR(k->velocity().x, 0.05f / dt(), 1e-3f) << "a kinematic body reports the speed of its moves";
}

TEST_F(Bodies, KinematicHitBoxesAreFoundByQueriesButTouchNothing) {
    Ground();
    // An animated bone: kinematic, moved by its transform, a hit box while kinematic.
    GameObject* bone = Make("Bone", {0, 1, 0});
    AddBox(bone, {0.4f, 0.4f, 0.4f});
    Rigidbody* body = AddBody(bone, 5);
    body->isKinematic = true;
    body->kinematicHitBox = true;
    ContactProbe* probe = bone->AddComponent<ContactProbe>();
    GameObject* zone = Make("Zone", {2, 1, 0});
    AddBox(zone, {1, 1, 1})->isTrigger = true;
    ContactProbe* zoneProbe = zone->AddComponent<ContactProbe>();
    // Placed right above the bone, so a bone that collided would catch it near y = 1.
    Rigidbody* crate = DynamicBox("Crate", {0, 2, 0}, {0.3f, 0.3f, 0.3f});
    Step(60);
    EXPECT_NEAR(crate->position().y, 0.15f, 0.02f) << "the crate fell through the bone onto the ground";

    // Animated across the trigger: still no call, and every query finds it where it is now.
    for (int i = 1; i <= 40; ++i) {
        // Moved by its transform, not by MovePosition. It ends at x = 2, in the middle of the
        // trigger, which covers 1.5 to 2.5.
        bone->transform().SetPosition({i * 0.05f, 1, 0});
        Step(1);
    }
    // The counters only count up from zero, so a sum of zero means that each of them is zero.
    EXPECT_EQ(probe->enters + probe->triggerEnters + zoneProbe->triggerEnters, 0);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({2, 5, 0}, {0, -1, 0}, hit, 10, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject().name(), "Bone");
    EXPECT_EQ(hit.rigidbody, body);
    // The bone's top is at 1.2, and 5 - 1.2 = 3.8. The trigger's top at 1.5 would have given 3.5,
    // so the distance also shows that the trigger was skipped.
    EXPECT_NEAR(hit.distance, 3.8f, 1e-3f);
    ASSERT_TRUE(Physics::SphereCast({2, 5, 0}, 0.1f, {0, -1, 0}, hit, 10, Physics::AllLayers,
                                    QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.object, bone);
    // With no trigger setting given, the trigger is reported too. Along X the ray enters it at 1.5
    // and the bone at 1.8, which gives the order checked below.
    std::vector<RaycastHit> all = Physics::RaycastAll({-5, 1, 0}, {1, 0, 0}, 20);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].object, zone) << "the trigger, then the bone inside it";
    EXPECT_EQ(all[1].object, bone);
    // The sphere reaches down to y = 1.1 and so overlaps the top of the bone. The bone is searched
    // for in the list because the trigger is in reach as well.
    std::vector<Collider*> near = Physics::OverlapSphere({2, 1.3f, 0}, 0.2f);
    EXPECT_NE(std::find(near.begin(), near.end(), bone->GetComponent<Collider>()), near.end());
    // The ray ends at y = 0.5. That is low enough to cross the bone's old place at 0.8 to 1.2, but
    // above the crate lying there, whose top is at 0.3.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 4.5f)) << "nothing is left where it started";

    // Turned physical (a ragdoll) it carries its last motion, falls onto the ground and is in
    // the trigger; kinematic again (a recycled soldier) it is a hit box again.
    EXPECT_NEAR(body->velocity().x, 0.05f / dt(), 1e-3f) << "the speed of its last move";
    body->SetKinematic(false);
    // The change of mode must hand the speed over, or a walking figure would drop straight down.
    EXPECT_NEAR(body->velocity().x, 0.05f / dt(), 1e-3f);
    // 0.6 s, while the fall of 0.8 m to the ground takes about 0.4 s.
    Step(30);
    EXPECT_EQ(zoneProbe->triggerEnters, 1);
    EXPECT_GE(probe->enters, 1) << "it landed";
    EXPECT_NEAR(body->position().y, 0.2f, 0.05f);
    body->SetKinematic(true);
    bone->transform().SetPosition({6, 1, 0});
    // A second crate over the new place repeats the first check: the box must not go on colliding
    // after its time as a physical body.
    Rigidbody* second = DynamicBox("Crate2", {6, 2, 0}, {0.3f, 0.3f, 0.3f});
    Step(60);
    EXPECT_NEAR(second->position().y, 0.15f, 0.02f);
}

TEST_F(Bodies, AHitBoxRagdollFallsExactlyAsAPlainKinematicOne) {
    // Two three-bone chains, animated alike and turned physical at the same step; only one
    // has hit boxes. Their falls must not differ: same start velocities, same joints.
    Ground();
    struct Rig {
        std::vector<Rigidbody*> bones;
        std::vector<HingeJoint*> joints;
    };
    // The rigs differ only in their place along Z and in the hit box flag, so any difference in
    // the fall comes from the flag.
    auto build = [&](float z, bool hitBoxes) {
        Rig rig;
        GameObject* root = Make("Rig", {0, 1.5f, z});
        Transform* parent = &root->transform();
        for (int i = 0; i < 3; ++i) {
            // The first bone sits at the root and each later one 0.5 m above its parent, which
            // puts them at 1.5, 2 and 2.5 m.
            GameObject* o = Make("Bone" + std::to_string(i), {0, i == 0 ? 0 : 0.5f, 0}, parent);
            AddBox(o, {0.3f, 0.4f, 0.3f});
            Rigidbody* r = AddBody(o, 3);
            r->isKinematic = true;
            r->kinematicHitBox = hitBoxes;
            if (i > 0) {
                auto* h = o->AddComponent<HingeJoint>();
                // The bone itself is added to the list only after this, so back() is still the one
                // below it.
                h->connectedBody = rig.bones.back();
                // Half the spacing down, which puts the hinge midway between the two centres.
                h->anchor = {0, -0.25f, 0};
                h->axis = {0, 0, 1};
                rig.joints.push_back(h);
            }
            rig.bones.push_back(r);
            parent = &o->transform();
        }
        return rig;
    };
    Rig plain = build(0, false), boxes = build(10, true);
    for (int i = 0; i < 30; ++i) {
        for (Rig* rig : {&plain, &boxes}) {
            Transform& top = rig->bones[2]->transform();
            top.SetLocalRotation(Quaternion::Euler({0, 0, 3.0f * i}));
            // The parent of the first bone is the root, which has no body. Moving it by 0.04 m a
            // step carries the whole chain along at 2 m/s.
            rig->bones[0]->transform().parent()->Translate({0.04f, 0, 0});
        }
        Step(1);
    }
    // Both rigs are released between the same two steps; a step apart, their falls could not be
    // compared.
    for (Rig* rig : {&plain, &boxes})
        for (Rigidbody* r : rig->bones) r->SetKinematic(false);
    // Until they hit the ground (where the order of contacts makes any two tumbles differ).
    Step(25);
    for (int i = 0; i < 3; ++i) {
        const Vector3 a = plain.bones[size_t(i)]->position(), b = boxes.bones[size_t(i)]->position();
        // The second rig was built 10 m along Z, so that offset is taken off first.
        EXPECT_LT(Vector3::Distance(a, b - Vector3{0, 0, 10}), 1e-4f) << "bone " << i;
        EXPECT_LT(Quaternion::Angle(plain.bones[size_t(i)]->rotation(), boxes.bones[size_t(i)]->rotation()), 0.01f);
        EXPECT_LT(Vector3::Distance(plain.bones[size_t(i)]->velocity(), boxes.bones[size_t(i)]->velocity()), 1e-3f);
    }
    EXPECT_GT(boxes.bones[2]->velocity().x, 1) << "it carries the rig's walk";
    Step(65);
    EXPECT_LT(boxes.bones[2]->position().y, 0.5f) << "it fell from 2.5 m";
    for (HingeJoint* h : boxes.joints) {
        EXPECT_TRUE(h->isSimulated());
        // Both anchors mark the same joint, one seen from each body, so the distance between them
        // is how far the joint has been pulled apart.
        EXPECT_LT((h->anchorWorld() - h->connectedAnchorWorld()).magnitude(), 0.01f) << "its joints hold";
    }
}

TEST_F(Bodies, TransformsMovedByCodeMoveTheirBodies) {
    Ground();
    Rigidbody* r = DynamicBox("Box", {0, 5, 0});
    r->useGravity = false;
    r->SetVelocity({1, 0, 0});
    Step(1);
    // The body has been simulated already, so the next step has to take the new place from the
    // transform rather than write its own over it.
    r->transform().SetPosition({10, 3, 0});  // a teleport keeps the velocity
    Step(1);
    EXPECT_NEAR(r->position().x, 10 + dt(), 1e-4f);
    EXPECT_NEAR(r->velocity().x, 1, 1e-5f);

    // A static collider under a parent moved by code follows it.
    GameObject* parent = Make("Mount", {0, 0, 20});
    GameObject* wall = Make("Wall", {0, 1, 0}, &parent->transform());
    AddBox(wall, {1, 2, 1});
    Step(1);
    parent->transform().SetPosition({0, 0, 40});
    Step(1);
    RaycastHit hit;
    // The wall is 1 m thick and now centred at z = 40, so its near face is at 39.5, which is 4.5 m
    // from the ray's start.
    ASSERT_TRUE(Physics::Raycast({0, 1, 35}, {0, 0, 1}, hit, 10));
    EXPECT_EQ(hit.collider->gameObject().name(), "Wall");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);

    // So does a moving body the step has just written, two levels below the mount (the step
    // leaves a body without children to be cleaned by its next reader).
    GameObject* arm = Make("Arm", {0, 0, 0}, &parent->transform());
    GameObject* crate = Make("Crate", {6, 1, 0}, &arm->transform());
    AddBox(crate, {1, 1, 1});
    Rigidbody* drifting = AddBody(crate);
    drifting->useGravity = false;
    drifting->SetVelocity({0, 0, 1});
    Step(2);
    const float z = drifting->position().z;
    parent->transform().SetPosition({0, 0, 60});
    // The flag has to reach a transform two levels down even though the step has just written it.
    // Without it the move of the mount would go unnoticed.
    EXPECT_TRUE(crate->transform().hasChanged);
    Step(1);
    // The 20 m of the mount plus one step of the crate's own 1 m/s: the move is added and the
    // velocity kept.
    EXPECT_NEAR(drifting->position().z, z + 20 + dt(), 1e-3f);
}

TEST_F(Bodies, ChildBodyIsNotDraggedBackByItsParentsWrite) {
    // A wheel body under a hull body: both simulate; writing the hull's pose must not put
    // the wheel back where it was relative to the hull.
    Rigidbody* hull = DynamicBox("Hull", {0, 10, 0});
    hull->useGravity = false;
    GameObject* wheelObject = Make("Wheel", {3, 0, 0}, &hull->transform());
    AddSphere(wheelObject, 0.5f);
    Rigidbody* wheel = AddBody(wheelObject);
    wheel->useGravity = false;
    hull->SetVelocity({0, 0, 1});
    wheel->SetVelocity({0, 1, 0});
    // 50 steps make one second, so each body covers 1 m along its own axis.
    Step(50);
    EXPECT_NEAR(hull->position().z, 1, 1e-3f);
    EXPECT_NEAR(wheel->position().y, 11, 1e-3f);
    // Had the wheel been carried along by its parent's transform, it would be at z = 1.
    EXPECT_NEAR(wheel->position().z, 0, 1e-3f) << "the wheel keeps its own motion";
    EXPECT_NEAR(wheelObject->transform().position().y, 11, 1e-3f);
}

TEST_F(Bodies, RestingBodiesSleepAndWakeWhenPushed) {
    Ground();
    Rigidbody* r = DynamicBox("Box", {0, 0.5f, 0});
    // Runs until the box sleeps, for at most 6 s; the assertion that follows tells which of the
    // two ended it.
    engine.RunUntil([&] { return r->IsSleeping(); }, 6, dt());
    ASSERT_TRUE(r->IsSleeping());
    r->AddForce({0, 0, 100});
    // Checked before any step: the push itself has to wake the body, as a sleeping one would not
    // be moved.
    EXPECT_FALSE(r->IsSleeping());
    Step(5);
    EXPECT_GT(r->position().z, 0.01f);
    r->Sleep();
    EXPECT_TRUE(r->IsSleeping());
    // Sleep also stops the body, which was still sliding from the push.
    EXPECT_FLOAT_EQ(r->velocity().magnitude(), 0);
}

TEST_F(Bodies, ChildCollidersFormOneCompoundWithAVolumeWeightedCentre) {
    GameObject* root = Make("Hull", {0, 10, 0});
    // The body is added before any collider exists, so the child boxes have to join it afterwards.
    Rigidbody* r = AddBody(root, 10);
    r->useGravity = false;
    GameObject* big = Make("Big", {-1, 0, 0}, &root->transform());
    AddBox(big, {2, 2, 2});  // volume 8
    GameObject* small = Make("Small", {3, 0, 0}, &root->transform());
    AddBox(small, {2, 1, 1});  // volume 2
    Step(1);
    // Volumes 8 at x = -1 and 2 at x = 3 give (-8 + 6) / 10 = -0.2. The plain average of the two
    // centres would be 1.
    EXPECT_NEAR(r->worldCenterOfMass().x, (-1 * 8 + 3 * 2) / 10.0f, 1e-4f);
    EXPECT_EQ(big->GetComponent<Collider>()->attachedRigidbody(), r);
    EXPECT_EQ(small->GetComponent<Collider>()->attachedRigidbody(), r);
    // Three objects, but the children bring only shapes, so the world holds a single body.
    EXPECT_EQ(physics.stats().bodies, 1);
    // A centre set by hand replaces the one worked out from the shapes.
    r->SetCenterOfMass({0, 0, 0});
    EXPECT_NEAR(r->worldCenterOfMass().x, 0, 1e-5f);
    EXPECT_NEAR(r->position().x, 0, 1e-5f) << "the pivot stays where it is";
}

TEST_F(Bodies, ABodyAddedAtRunTimeTakesItsCollidersFromTheParentBody) {
    // A turret on a hull gets its own body when it breaks.
    Ground();
    GameObject* hull = Make("Hull", {0, 0.5f, 0});
    AddBox(hull, {4, 1, 6});
    Rigidbody* hullBody = AddBody(hull, 100);
    GameObject* turret = Make("Turret", {0, 1, 0}, &hull->transform());
    BoxCollider* turretBox = AddBox(turret, {2, 1, 2});
    Step(30);
    // Without a body of its own, the turret's box belongs to the nearest body above it, the
    // hull's.
    ASSERT_EQ(turretBox->attachedRigidbody(), hullBody);
    Rigidbody* turretBody = AddBody(turret, 20);
    // Detached after it got its body and before the next step, so that step has to deal with the
    // new owner and the new parent together.
    turret->transform().SetParent(nullptr);
    turretBody->AddForce({0, 50, 0}, ForceMode::VelocityChange);
    Step(1);
    EXPECT_EQ(turretBox->attachedRigidbody(), turretBody);
    RaycastHit hit;
    // Cast from 5 m above the turret's present place, so it also shows that the collider moved
    // along with its new body.
    ASSERT_TRUE(Physics::Raycast(turret->transform().position() + Vector3{0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody, turretBody);
    EXPECT_EQ(hit.collider, turretBox);
    Step(10);
    // At about 50 m/s, 0.2 s carries it some 10 m up. A turret still tied to the hull would stay
    // near 1.5.
    EXPECT_GT(turret->transform().position().y, 3) << "the turret flies off";
    EXPECT_NEAR(hull->transform().position().y, 0.5f, 0.05f) << "the hull stays";
    // Removing the turret's body hands its collider to the world as a static collider.
    Destroy(turretBody);
    // Destroy is followed by a step before the check, so that the change of owner has been carried
    // out.
    Step(1);
    EXPECT_EQ(turretBox->attachedRigidbody(), nullptr);
}

TEST_F(Bodies, FieldsWrittenBetweenStepsTakeEffectAtTheNextStep) {
    // Each body moves, spins and falls; one field is then written directly (no setter) and
    // the next steps must follow it.
    struct Case {
        const char* field;
        // `write` sets the field on a body that is already moving, and `holds` tests the effect
        // after the steps that follow.
        std::function<void(Rigidbody&)> write;
        std::function<bool(Rigidbody&)> holds;
    };
    const Case cases[] = {
        {"drag", [](Rigidbody& r) { r.drag = 20; }, [](Rigidbody& r) { return r.velocity().x < 0.5f; }},
        {"angularDrag", [](Rigidbody& r) { r.angularDrag = 20; },
         [](Rigidbody& r) { return r.angularVelocity().y < 1; }},
        {"maxAngularVelocity", [](Rigidbody& r) { r.maxAngularVelocity = 0.5f; },
         [](Rigidbody& r) { return r.angularVelocity().magnitude() <= 0.5f + 1e-4f; }},
        {"useGravity", [](Rigidbody& r) { r.useGravity = false; },
         [this](Rigidbody& r) {
             // This check steps the world itself to compare two speeds, so the bodies checked
             // after it are one step further on. The later checks must not depend on an exact step
             // count.
             const float before = r.velocity().y;
             Step(1);
             return std::fabs(r.velocity().y - before) < 1e-4f;
         }},
        {"freezePositionY", [](Rigidbody& r) { r.freezePositionY = true; },
         [](Rigidbody& r) { return r.velocity().y == 0; }},
        {"freezeRotationY", [](Rigidbody& r) { r.freezeRotationY = true; },
         [](Rigidbody& r) { return r.angularVelocity().y == 0; }},
        {"isKinematic", [](Rigidbody& r) { r.isKinematic = true; },
         [](Rigidbody& r) { return r.velocity().magnitude() < 1e-4f; }},
        {"centerOfMass", [](Rigidbody& r) { r.centerOfMass = {0, 0.4f, 0}; },
         [](Rigidbody& r) { return Vector3::Distance(r.worldCenterOfMass(), r.transform().TransformPoint({0, 0.4f, 0})) < 1e-3f; }},
        {"mass", [](Rigidbody& r) { r.mass = 100; },
         [](Rigidbody& r) {
             // An impulse of 100 on the new mass of 100 adds 1 m/s. The mass from before the write
             // would give a different change.
             const float before = r.velocity().x;
             r.AddForce({100, 0, 0}, ForceMode::Impulse);
             return std::fabs(r.velocity().x - before - 1) < 1e-3f;
         }},
    };
    std::vector<Rigidbody*> bodies;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // 5 m apart, high up and with no ground in the scene, so no contact can disturb the
        // speeds.
        Rigidbody* r = DynamicBox(cases[i].field, {float(i) * 5, 50, 0});
        // Without damping the spin of 3 would last, so a drop in spin has to come from the field
        // under test.
        r->angularDrag = 0;
        r->SetVelocity({1, 0, 0});
        r->SetAngularVelocity({0, 3, 0});
        r->useCenterOfMass = true;  // at the pivot until `centerOfMass` is written
        bodies.push_back(r);
    }
    // These steps let the simulation take up the old values first, so the writes really are
    // changes to a running body.
    Step(5);
    for (size_t i = 0; i < std::size(cases); ++i) cases[i].write(*bodies[i]);
    // Ten steps are plenty: a drag of 20 divides the speed by 1.4 each step, which leaves about
    // 0.03 of the 1 m/s.
    Step(10);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(cases[i].holds(*bodies[i])) << cases[i].field;
}

TEST_F(Bodies, BadValuesAreRefusedAndTheWorldStaysHealthy) {
    LogCapture log;
    Ground();
    Rigidbody* healthy = DynamicBox("Healthy", {0, 5.5f, 0});
    Rigidbody* bad = DynamicBox("Bad", {10, 5.5f, 0});
    // Bad values come by three routes here: setters and calls, a field written directly, and the
    // shapes of the colliders below.
    bad->SetVelocity({NAN, 0, 0});
    bad->AddForce({0, INFINITY, 0});
    bad->mass = -3;
    GameObject* broken = Make("BrokenBox", {20, 5, 0});
    AddBox(broken, {-1, 1, 1});
    AddBody(broken);
    GameObject* flat = Make("Flat", {25, 5, 0});
    AddSphere(flat, 0);
    Step(1);
    // A lower bound, since one bad object may log more than one line.
    EXPECT_GE(log.CountLevel(LogLevel::Error), 4u);
    EXPECT_TRUE(Finite(bad->position())) << "refused values leave the body as it was";

    // A body whose motion overflows is put back at rest; the others never notice.
    Rigidbody* wild = DynamicBox("Wild", {30, 5.5f, 0}, {1, 1, 1}, 0.001f);
    // One good step first, so there is a finite pose to go back to.
    Step(1);
    Vector3 before = wild->position();
    // With a mass of 0.001 the change in speed is FLT_MAX * 1000, which is beyond the range of a
    // float.
    wild->AddForce({FLT_MAX, FLT_MAX, 0}, ForceMode::Impulse);
    wild->AddForce({FLT_MAX, FLT_MAX, 0}, ForceMode::Impulse);
    Step(1);
    EXPECT_TRUE(Finite(wild->position()));
    EXPECT_LT((wild->position() - before).magnitude(), 1);
    // One step of gravity adds 9.81 * 0.02 = 0.196 m/s; the factor leaves 1% for rounding.
    EXPECT_LT(wild->velocity().magnitude(), 9.81f * dt() * 1.01f) << "at rest again (one step of gravity since)";
    // One line for the body, also when its fields change between two overflows.
    const size_t errors = log.CountLevel(LogLevel::Error);
    // A changed field makes the body's settings be taken up again, and that must not make it
    // forget that the overflow was already logged.
    wild->drag = 0.5f;
    Step(1);
    wild->AddForce({FLT_MAX, FLT_MAX, 0}, ForceMode::Impulse);
    wild->AddForce({FLT_MAX, FLT_MAX, 0}, ForceMode::Impulse);
    Step(1);
    EXPECT_TRUE(Finite(wild->position()));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), errors) << "the body's motion was reported already";

    // 2 s, about twice the time the boxes need for their fall of 5 m.
    Step(100);
    EXPECT_NEAR(healthy->position().y, 0.5f, 0.05f);
    EXPECT_NEAR(bad->position().y, 0.5f, 0.05f) << "with its last good mass it still falls";
    RaycastHit hit;
    // Queries are tried last, to show that the scene can still be searched after all the refused
    // values and overflows.
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object, &healthy->gameObject());
}

}  // namespace
}  // namespace bw::test
