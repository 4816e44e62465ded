// Hinge joints: springs settle at their targets, limits hold on both formulations, joints
// break above their break force (once) and not below, pivots hold through changes.
#include "physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bw::test {
namespace {

using Joints = PhysicsTest;

/// A free bar (no gravity) on a hinge to the world through its centre, about `axis`.
HingeJoint* Bar(const Vector3& pos, const Vector3& axis, float mass = 1) {
    GameObject* o = PhysicsTest::Make("Bar", pos);
    PhysicsTest::AddBox(o, {2, 0.2f, 0.2f});
    Rigidbody* r = PhysicsTest::AddBody(o, mass);
    r->useGravity = false;
    r->angularDrag = 0;
    auto* h = o->AddComponent<HingeJoint>();
    h->axis = axis;
    return h;
}

TEST_F(Joints, SpringSettlesAtItsTargetAngle) {
    const float targets[] = {30, -45, 100};
    std::vector<HingeJoint*> hinges;
    for (int i = 0; i < 3; ++i) {
        HingeJoint* h = Bar({i * 5.0f, 0, 0}, {0, 1, 0});
        h->useSpring = true;
        h->spring = {50, 5, targets[i]};
        hinges.push_back(h);
    }
    // The same on a hinge between two bodies: the arm settles relative to its base.
    GameObject* base = Make("Base", {0, 0, 10});
    AddBox(base, {1, 1, 1});
    Rigidbody* baseBody = AddBody(base, 50);
    baseBody->useGravity = false;
    HingeJoint* arm = Bar({0, 0, 12}, {1, 0, 0});
    arm->connectedBody = baseBody;
    arm->anchor = {0, 0, -2};
    arm->useSpring = true;
    arm->spring = {200, 20, -60};
    Step(250);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(hinges[i]->angle(), targets[i], 0.5f) << "target " << targets[i];
        EXPECT_NEAR(hinges[i]->velocity(), 0, 0.5f);
        // Positive angles turn as AngleAxis does about the joint's axis.
        Quaternion expected = Quaternion::AngleAxis(targets[i], {0, 1, 0});
        EXPECT_LT(Quaternion::Angle(expected, hinges[i]->transform().rotation()), 1) << "target " << targets[i];
    }
    EXPECT_NEAR(arm->angle(), -60, 1);
    Quaternion relative = Quaternion::Inverse(base->transform().rotation()) * arm->transform().rotation();
    EXPECT_LT(Quaternion::Angle(relative, Quaternion::AngleAxis(-60, {1, 0, 0})), 1.5f);
    EXPECT_LT((arm->anchorWorld() - arm->connectedAnchorWorld()).magnitude(), 0.01f);

    // A new target is picked up live (steering moves the spring target every frame).
    hinges[0]->spring.targetPosition = -10;
    Step(150);
    EXPECT_NEAR(hinges[0]->angle(), -10, 0.5f);
}

TEST_F(Joints, LimitsHoldForPlainAndSprungHinges) {
    for (bool sprung : {false, true}) {
        HingeJoint* up = Bar({0, 0, sprung ? 10.0f : 0.0f}, {0, 0, 1});
        HingeJoint* down = Bar({5, 0, sprung ? 10.0f : 0.0f}, {0, 0, 1});
        for (HingeJoint* h : {up, down}) {
            h->useLimits = true;
            h->limits = {-20, 40};
            h->useSpring = sprung;
            h->spring = {0, 0, 0};
        }
        Rigidbody* upBody = up->GetComponent<Rigidbody>();
        Rigidbody* downBody = down->GetComponent<Rigidbody>();
        for (int i = 0; i < 120; ++i) {
            upBody->AddRelativeTorque({0, 0, 5});
            downBody->AddRelativeTorque({0, 0, -5});
            Step(1);
        }
        EXPECT_NEAR(up->angle(), 40, 2.5f) << (sprung ? "sprung" : "plain");
        EXPECT_NEAR(down->angle(), -20, 2.5f) << (sprung ? "sprung" : "plain");
    }
}

TEST_F(Joints, BreaksAboveItsBreakForceOnceAndNotBelow) {
    // A 10 kg weight hangs 1 m below a hinge to the world: the joint carries m g = 98.1 N.
    struct Case { float breakForce; bool breaks; };
    const Case cases[] = {{120, false}, {80, true}, {Mathf::Infinity, false}};
    std::vector<GameObject*> weights;
    for (int i = 0; i < 3; ++i) {
        GameObject* w = Make("Weight", {i * 5.0f, 0, 0});
        AddBox(w, {0.5f, 0.5f, 0.5f});
        AddBody(w, 10);
        auto* h = w->AddComponent<HingeJoint>();
        h->anchor = {0, 1, 0};
        h->breakForce = cases[i].breakForce;
        w->AddComponent<ContactProbe>();
        weights.push_back(w);
    }
    Step(100);
    for (int i = 0; i < 3; ++i) {
        ContactProbe* probe = weights[i]->GetComponent<ContactProbe>();
        HingeJoint* h = weights[i]->GetComponent<HingeJoint>();
        if (cases[i].breaks) {
            EXPECT_EQ(probe->jointBreaks, 1);
            EXPECT_NEAR(probe->breakForce, 98.1f, 2);
            EXPECT_EQ(h, nullptr) << "the joint component is gone";
            EXPECT_LT(weights[i]->transform().position().y, -5) << "and the weight falls";
        } else {
            EXPECT_EQ(probe->jointBreaks, 0);
            ASSERT_NE(h, nullptr);
            EXPECT_NEAR(h->currentForce().magnitude(), 98.1f, 1);
            EXPECT_NEAR(weights[i]->transform().position().y, 0, 0.01f);
        }
    }
}

TEST_F(Joints, PivotHoldsThroughSwingsAndCentreOfMassChanges) {
    GameObject* bob = Make("Bob", {0, 0, 0});
    AddSphere(bob, 0.2f);
    Rigidbody* r = AddBody(bob, 2);
    auto* h = bob->AddComponent<HingeJoint>();
    h->anchor = {0, 1, 0};
    h->axis = {0, 0, 1};
    r->SetVelocity({3, 0, 0});
    float worst = 0;
    for (int i = 0; i < 200; ++i) {
        Step(1);
        worst = std::max(worst, std::fabs((bob->transform().position() - Vector3{0, 1, 0}).magnitude() - 1));
        if (i == 50) {
            // A second collider moves the centre of mass; the pivot must not move with it.
            GameObject* lump = Make("Lump", {0.5f, 0, 0}, &bob->transform());
            AddBox(lump, {0.4f, 0.4f, 0.4f});
        }
    }
    EXPECT_LT(worst, 0.01f);
    EXPECT_LT((h->anchorWorld() - Vector3{0, 1, 0}).magnitude(), 0.01f);
    EXPECT_LT((h->connectedAnchorWorld() - Vector3{0, 1, 0}).magnitude(), 1e-4f);
}

TEST_F(Joints, VelocityIterationsFollowTheirOwnFieldOrTheSolverIterations) {
    // Three hanging chains of ten links, released sideways, far apart: their joints' velocity
    // iterations come from solverVelocityIterations where it is set, else solverIterations.
    auto chain = [](float x, int velocityIterations) {
        std::vector<HingeJoint*> links;
        Rigidbody* previous = nullptr;
        for (int i = 0; i < 10; ++i) {
            GameObject* o = Make("Link", {x + 0.5f * float(i), 10, 0});
            AddBox(o, {0.5f, 0.1f, 0.1f});
            Rigidbody* r = AddBody(o, 1);
            r->solverIterations = 30;
            r->solverVelocityIterations = velocityIterations;
            r->maxAngularVelocity = 100;  // the free end whips round fast
            auto* h = o->AddComponent<HingeJoint>();
            h->anchor = {-0.25f, 0, 0};
            h->axis = {0, 0, 1};
            if (previous) h->connectedBody = previous;
            previous = r;
            links.push_back(h);
        }
        return links;
    };
    std::vector<HingeJoint*> byDefault = chain(0, 0), set = chain(100, 30), few = chain(200, 2), raised = chain(300, 2);
    auto gap = [](const std::vector<HingeJoint*>& links) {
        float worst = 0;
        for (HingeJoint* h : links) worst = std::max(worst, (h->anchorWorld() - h->connectedAnchorWorld()).magnitude());
        return worst;
    };
    float worstDefault = 0, worstSet = 0, worstFew = 0, worstRaised = 0;
    for (int i = 0; i < 30; ++i) {  // the first swing down
        Step(1);
        if (i == 0)  // the field is live: raised after the first step, it holds like thirty
            for (HingeJoint* h : raised) h->GetComponent<Rigidbody>()->solverVelocityIterations = 30;
        worstDefault = std::max(worstDefault, gap(byDefault));
        worstSet = std::max(worstSet, gap(set));
        worstFew = std::max(worstFew, gap(few));
        worstRaised = std::max(worstRaised, gap(raised));
    }
    EXPECT_NEAR(worstDefault, worstSet, 0.1f * worstSet) << "0 means solverIterations";
    EXPECT_GT(worstFew, 3 * worstSet) << "two velocity iterations hold a swinging chain far less well than thirty";
    EXPECT_LT(worstRaised, 1.5f * worstSet);
}

TEST_F(Joints, LosingTheConnectedBodyLeavesTheJointInert) {
    GameObject* anchorObject = Make("Anchor", {0, 5, 0});
    AddBox(anchorObject, {1, 1, 1});
    Rigidbody* anchorBody = AddBody(anchorObject, 100);
    anchorBody->isKinematic = true;
    GameObject* link = Make("Link", {0, 4, 0});
    AddBox(link, {0.2f, 1, 0.2f});
    AddBody(link);
    auto* h = link->AddComponent<HingeJoint>();
    h->connectedBody = anchorBody;
    h->anchor = {0, 0.5f, 0};
    Step(20);
    ASSERT_TRUE(h->isSimulated());
    EXPECT_NEAR(link->transform().position().y, 4, 0.01f);
    Destroy(anchorObject);
    Step(30);
    EXPECT_FALSE(h->isSimulated());
    EXPECT_LT(link->transform().position().y, 3) << "not held by the world instead";
}

TEST_F(Joints, AJointWithoutABodyIsReportedAndInert) {
    LogCapture log;
    GameObject* o = Make("Loose", {0, 0, 0});
    auto* h = o->AddComponent<HingeJoint>();
    Step(2);
    EXPECT_FALSE(h->isSimulated());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "HingeJoint on Loose: needs a Rigidbody on its object"));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u) << "reported once";
    AddBody(o);
    Step(1);
    EXPECT_TRUE(h->isSimulated()) << "it joins once a body is there";
}

}  // namespace
}  // namespace bw::test
