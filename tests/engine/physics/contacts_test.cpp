// Contacts and triggers: enter once, stay while touching, exit once, on both sides and on
// the body's object for child colliders; what a Collision carries; triggers never push;
// balls resting on static and moving boxes; fast balls meeting what lies ahead of them.
#include "physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace bw::test {
namespace {

using Contacts = PhysicsTest;

TEST_F(Contacts, EnterStayExitReachBothSidesAndTheBodyObject) {
    GameObject* ground = Ground();
    ContactProbe* groundProbe = ground->AddComponent<ContactProbe>();
    // A body whose only collider is on a child "Foot".
    GameObject* crate = Make("Crate", {0, 2, 0});
    Rigidbody* body = AddBody(crate);
    GameObject* foot = Make("Foot", {0, 0, 0}, &crate->transform());
    BoxCollider* footBox = AddBox(foot, {1, 1, 1});
    ContactProbe* bodyProbe = crate->AddComponent<ContactProbe>();
    ContactProbe* footProbe = foot->AddComponent<ContactProbe>();
    Step(60);
    for (ContactProbe* p : {groundProbe, bodyProbe, footProbe}) {
        EXPECT_EQ(p->enters, 1) << p->gameObject().name();
        EXPECT_GT(p->stays, 20) << p->gameObject().name();
        EXPECT_EQ(p->exits, 0) << p->gameObject().name();
    }
    const Collision& seen = groundProbe->lastEnter;
    EXPECT_EQ(seen.collider, footBox);
    EXPECT_EQ(seen.gameObject, foot);
    EXPECT_EQ(seen.rigidbody, body);
    ASSERT_FALSE(seen.contacts.empty());
    EXPECT_EQ(seen.contacts[0].thisCollider, ground->GetComponent<Collider>());
    EXPECT_EQ(seen.contacts[0].otherCollider, footBox);
    EXPECT_NEAR(seen.contacts[0].normal.y, -1, 1e-3f) << "from the crate toward the ground";
    // The crate fell 1.5 m: it met the ground at about sqrt(2 g h).
    EXPECT_NEAR(bodyProbe->lastEnter.relativeVelocity.y, -std::sqrt(2 * 9.81f * 1.5f), 0.3f);
    EXPECT_NEAR(bodyProbe->lastEnter.contacts[0].normal.y, 1, 1e-3f);
    EXPECT_GT(bodyProbe->lastEnter.impulse.y, 0) << "the ground pushed the crate up";

    body->transform().SetPosition({0, 5, 0});
    Step(2);
    for (ContactProbe* p : {groundProbe, bodyProbe, footProbe}) EXPECT_EQ(p->exits, 1) << p->gameObject().name();
    EXPECT_EQ(groundProbe->log.back(), "exit:Foot");
}

TEST_F(Contacts, BallsRestOnTheFacesOfStaticAndMovingBoxes) {
    // A wheel on the ground meets a static box, a wheel on a track link a moving one: each ball
    // comes to rest on the upward face, one radius above it.
    struct Case {
        const char* name;
        Vector3 size;     // the box, 1 m thick along the world's up once turned
        Vector3 turn;     // its rotation, degrees
        bool moving;      // a held dynamic body instead of a static collider
        float startDepth; // how far the ball starts below that face (negative: above it)
    };
    const Case cases[] = {
        {"flat", {4, 1, 4}, {0, 0, 0}, false, -0.5f},
        {"turned", {4, 1, 4}, {0, 37, 0}, false, -0.5f},
        {"on its side", {1, 4, 4}, {0, 0, 90}, false, -0.5f},
        {"started half inside", {4, 1, 4}, {0, 0, 0}, false, 0.25f},
        {"on a moving box", {4, 1, 4}, {0, 0, 0}, true, -0.5f},
    };
    std::vector<Rigidbody*> balls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Vector3 at{float(i) * 10, 0, 0};
        GameObject* box = Make(std::string("Box ") + c.name, at);
        box->transform().SetRotation(Quaternion::Euler(c.turn));
        AddBox(box, c.size);
        if (c.moving) {
            Rigidbody* held = AddBody(box, 1000);
            held->useGravity = false;
            held->SetFreezePosition(true, true, true);
            held->SetFreezeRotation(true, true, true);
        }
        GameObject* ball = Make(std::string("Ball ") + c.name, at + Vector3{0.3f, 0.8f - c.startDepth, -0.2f});
        AddSphere(ball, 0.3f);
        Rigidbody* b = AddBody(ball, 2);
        b->drag = 1;
        b->angularDrag = 5;
        balls.push_back(b);
    }
    Step(90);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NEAR(balls[i]->position().y, 0.8f, 0.01f) << cases[i].name;
        EXPECT_NEAR(balls[i]->position().x, float(i) * 10 + 0.3f, 0.05f) << cases[i].name;
        EXPECT_LT(balls[i]->velocity().magnitude(), 0.05f) << cases[i].name;
    }
}

TEST_F(Contacts, FastBallsMeetWhatLiesAheadAtTheStepTheyReachIt) {
    // Balls in motion have boxes reaching ahead of them: whatever their speed or turns, each
    // must touch the wall (or the ball coming the other way) as it reaches it, and stop there.
    struct Case {
        const char* name;
        float speed;      // toward +x, m/s
        int awaySteps;    // steps first spent moving the other way
        bool ballAhead;   // a ball coming the other way at the same speed instead of a wall
    };
    const Case cases[] = {
        {"slow", 2, 0, false},       {"fast", 15, 0, false},     {"faster than a step's margin", 40, 0, false},
        {"turned back", 15, 20, false}, {"two balls", 10, 0, true},
    };
    const float r = 0.3f, wallFace = 6;  // the wall's face (or the other ball's start) along x
    std::vector<Rigidbody*> balls, others;
    std::vector<ContactProbe*> probes;
    auto ball = [&](const std::string& name, const Vector3& at) {
        GameObject* o = Make(name, at);
        AddSphere(o, r);
        Rigidbody* b = AddBody(o, 1);
        b->useGravity = false;
        b->drag = 0;
        b->angularDrag = 0;
        return b;
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Vector3 row{0, 1, float(i) * 10};
        balls.push_back(ball(std::string("Ball ") + cases[i].name, row));
        probes.push_back(balls.back()->gameObject().AddComponent<ContactProbe>());
        if (cases[i].ballAhead) {
            others.push_back(ball("Oncoming", row + Vector3{wallFace + r, 0, 0}));
        } else {
            others.push_back(nullptr);
            GameObject* wall = Make(std::string("Wall ") + cases[i].name, row + Vector3{wallFace + 1, 0, 0});
            AddBox(wall, {2, 3, 3});
        }
    }
    std::vector<float> reached(std::size(cases), -1);
    for (int step = 0; step < 200; ++step) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (probes[i]->enters > 0) continue;
            const float dir = step < cases[i].awaySteps ? -1.0f : 1.0f;
            balls[i]->SetVelocity({dir * cases[i].speed, 0, 0});
            if (others[i]) others[i]->SetVelocity({-cases[i].speed, 0, 0});
        }
        Step(1);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const float face = others[i] ? others[i]->position().x - r : wallFace;
            if (reached[i] < 0 && balls[i]->position().x + r >= face - 0.01f) reached[i] = Time::fixedTime();
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_GE(reached[i], 0) << c.name;
        ASSERT_GE(probes[i]->enters, 1) << c.name;
        EXPECT_GE(probes[i]->firstEnterTime, reached[i] - dt()) << c.name;
        EXPECT_LE(probes[i]->firstEnterTime, reached[i] + dt()) << c.name << ": the contact came late";
        if (!c.ballAhead) {
            EXPECT_LT(balls[i]->position().x, wallFace) << c.name << ": it went through the wall";
        }
    }
}

TEST_F(Contacts, TriggersReportEnterOnceStayWhileInsideAndExitOnce) {
    GameObject* zone = Make("Zone", {0, 0, 0});
    zone->SetLayer(Physics::IgnoreRaycastLayer);
    AddBox(zone, {2, 2, 2})->isTrigger = true;
    ContactProbe* zoneProbe = zone->AddComponent<ContactProbe>();
    // A kinematic walker passing through, and a dynamic ball falling through (never held).
    GameObject* walker = Make("Walker", {-3, 0, 0});
    auto* capsule = walker->AddComponent<CapsuleCollider>();
    capsule->radius = 0.3f;
    Rigidbody* k = AddBody(walker);
    k->isKinematic = true;
    ContactProbe* walkerProbe = walker->AddComponent<ContactProbe>();
    GameObject* ball = Make("Ball", {0, 3, 0});
    AddSphere(ball, 0.2f);
    Rigidbody* ballBody = AddBody(ball);
    int insideSteps = 0;
    for (int i = 0; i < 120; ++i) {
        k->MovePosition({-3 + i * 0.05f, 0, 0});
        Step(1);
        float x = walker->transform().position().x;
        if (x > -1 + 0.35f && x < 1 - 0.35f) ++insideSteps;
    }
    EXPECT_EQ(walkerProbe->triggerEnters, 1);
    EXPECT_EQ(walkerProbe->triggerExits, 1);
    EXPECT_GE(walkerProbe->triggerStays, insideSteps);
    EXPECT_EQ(std::count(zoneProbe->log.begin(), zoneProbe->log.end(), "tenter:Walker"), 1);
    EXPECT_EQ(std::count(zoneProbe->log.begin(), zoneProbe->log.end(), "texit:Walker"), 1);
    EXPECT_EQ(std::count(zoneProbe->log.begin(), zoneProbe->log.end(), "tenter:Ball"), 1);
    EXPECT_EQ(std::count(zoneProbe->log.begin(), zoneProbe->log.end(), "texit:Ball"), 1);
    EXPECT_LT(ballBody->position().y, -3) << "a trigger never holds a body up";
    EXPECT_EQ(zoneProbe->enters, 0) << "triggers give no collision calls";
}

/// Listeners that each answer one contact or trigger call; the last answers its base's.
struct OnlyEnter : Behaviour { int n = 0; void OnCollisionEnter(const Collision&) override { ++n; } };
struct OnlyStay : Behaviour { int n = 0; void OnCollisionStay(const Collision&) override { ++n; } };
struct OnlyExit : Behaviour { int n = 0; void OnCollisionExit(const Collision&) override { ++n; } };
struct OnlyTriggerEnter : Behaviour { int n = 0; void OnTriggerEnter(Collider&) override { ++n; } };
struct OnlyTriggerStay : Behaviour { int n = 0; void OnTriggerStay(Collider&) override { ++n; } };
struct OnlyTriggerExit : Behaviour { int n = 0; void OnTriggerExit(Collider&) override { ++n; } };
struct InheritsTriggerExit : OnlyTriggerExit {};
REGISTER_COMPONENT(OnlyEnter);
REGISTER_COMPONENT(OnlyStay);
REGISTER_COMPONENT(OnlyExit);
REGISTER_COMPONENT(OnlyTriggerEnter);
REGISTER_COMPONENT(OnlyTriggerStay);
REGISTER_COMPONENT(OnlyTriggerExit);
REGISTER_COMPONENT_DERIVED(InheritsTriggerExit, OnlyTriggerExit);

TEST_F(Contacts, AComponentAnsweringOneCallHearsIt) {
    // Only components whose type answers a contact or trigger call are gathered to hear one:
    // each of these answers a single call, one of them through its base.
    GameObject* ground = Ground();
    auto* enter = ground->AddComponent<OnlyEnter>();
    auto* stay = ground->AddComponent<OnlyStay>();
    auto* exit = ground->AddComponent<OnlyExit>();
    GameObject* zone = Make("Zone", {10, 0, 0});
    AddBox(zone, {2, 2, 2})->isTrigger = true;
    auto* tEnter = zone->AddComponent<OnlyTriggerEnter>();
    auto* tStay = zone->AddComponent<OnlyTriggerStay>();
    auto* tExit = zone->AddComponent<OnlyTriggerExit>();
    auto* tExitInherited = zone->AddComponent<InheritsTriggerExit>();
    Rigidbody* crate = DynamicBox("Crate", {0, 0.6f, 0});
    GameObject* walker = Make("Walker", {7, 0, 0});
    AddSphere(walker, 0.3f);
    Rigidbody* k = AddBody(walker);
    k->isKinematic = true;
    for (int i = 0; i < 120; ++i) {
        k->MovePosition({7 + i * 0.05f, 0, 0});
        Step(1);
    }
    crate->transform().SetPosition({0, 5, 0});
    Step(2);
    EXPECT_EQ(enter->n, 1);
    EXPECT_GT(stay->n, 20);
    EXPECT_EQ(exit->n, 1);
    EXPECT_EQ(tEnter->n, 1);
    EXPECT_GT(tStay->n, 10);
    EXPECT_EQ(tExit->n, 1);
    EXPECT_EQ(tExitInherited->n, 1);
}

TEST_F(Contacts, RemovingACollidingColliderEndsItsPairSilently) {
    GameObject* ground = Ground();
    ContactProbe* probe = ground->AddComponent<ContactProbe>();
    Rigidbody* a = DynamicBox("A", {0, 0.5f, 0});
    Step(10);
    ASSERT_EQ(probe->enters, 1);
    Destroy(&a->gameObject());
    Step(5);
    EXPECT_EQ(probe->exits, 0);
    // A new collider may take the freed id: it still enters afresh.
    DynamicBox("B", {3, 0.5f, 0});
    Step(10);
    EXPECT_EQ(probe->enters, 2);
    EXPECT_EQ(probe->log.back(), "enter:B");
}

/// Switches a named collider off and on again inside its own collision enter (its id is
/// freed and at once taken again by the same collider).
class Reenabler : public Behaviour {
public:
    std::string target;
    int done = 0;
    void OnCollisionEnter(const Collision& c) override {
        if (c.gameObject->name() != target || done++) return;
        c.collider->SetEnabled(false);
        c.collider->SetEnabled(true);
    }
};
REGISTER_COMPONENT(Reenabler);

TEST_F(Contacts, PairsAreDeliveredInColliderOrderAndARemovalInsideACallbackEndsThePairSilently) {
    GameObject* ground = Ground();
    ContactProbe* probe = ground->AddComponent<ContactProbe>();
    // X, Y, Z take ids in order; Y goes and W takes its id, between X's and Z's. Created in
    // the order Z, X, W over the ground, all land in the same step.
    Rigidbody* x = DynamicBox("X", {0, 1, 0});
    Rigidbody* y = DynamicBox("Y", {20, 1, 0});
    Rigidbody* z = DynamicBox("Z", {-4, 1, 0});
    Destroy(&y->gameObject());
    Step(1);
    Rigidbody* w = DynamicBox("W", {4, 1, 0});
    for (Rigidbody* b : {x, z}) {  // back to where W starts, at rest
        b->transform().SetPosition({b->position().x, 1, 0});
        b->SetVelocity({0, 0, 0});
    }
    probe->log.clear();
    Step(30);
    ASSERT_GE(probe->log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(probe->log.begin(), probe->log.begin() + 3),
              (std::vector<std::string>{"enter:X", "enter:W", "enter:Z"}))
        << "one step's enters go by collider id, whatever the order of creation or of Bullet's manifolds";
    for (Rigidbody* b : {z, x, w}) b->transform().SetPosition(b->position() + Vector3{0, 5, 0});
    probe->log.clear();
    Step(2);
    EXPECT_EQ(probe->log, (std::vector<std::string>{"exit:X", "exit:W", "exit:Z"}));

    // Inside the enter of a new box, the ground's Reenabler switches the box's collider off and
    // on: the old pair ends without an exit and the collider, on its freed id again, enters afresh.
    auto* again = ground->AddComponent<Reenabler>();
    again->target = "V";
    Step(60);
    probe->log.clear();
    probe->enters = probe->exits = 0;
    DynamicBox("V", {8, 0.6f, 0});
    Step(30);
    EXPECT_EQ(probe->exits, 0);
    EXPECT_EQ(probe->log, (std::vector<std::string>{"enter:V", "enter:V"}));
}

}  // namespace
}  // namespace bw::test
