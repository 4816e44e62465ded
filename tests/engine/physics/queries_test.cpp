// Queries: rays through compounds name the child hit; masks, triggers, the collision matrix,
// line casts, sphere casts, overlaps, scale and collider-local queries.
#include "physics_fixture.h"
#include "platform/mesh.h"

#include <functional>

namespace bw::test {
namespace {

using Queries = PhysicsTest;

/// A body at the origin with a front plate (z = +2) and a rear plate (z = -2) as children.
struct Armoured {
    Rigidbody* body;
    BoxCollider* front;
    BoxCollider* rear;
};
// The hull has no collider of its own and the plates have no body, so a hit on a plate names the
// plate as collider and the hull's body as rigidbody.
Armoured MakeArmoured() {
    GameObject* hull = PhysicsTest::Make("Hull", {0, 5, 0});
    Rigidbody* body = PhysicsTest::AddBody(hull, 50);
    body->useGravity = false;
    GameObject* front = PhysicsTest::Make("Front", {0, 0, 2}, &hull->transform());
    GameObject* rear = PhysicsTest::Make("Rear", {0, 0, -2}, &hull->transform());
    return {body, PhysicsTest::AddBox(front, {2, 2, 0.5f}), PhysicsTest::AddBox(rear, {2, 2, 0.5f})};
}

TEST_F(Queries, RayThroughACompoundNamesTheChildInFront) {
    Armoured a = MakeArmoured();
    struct Case { Vector3 origin, dir; BoxCollider* expected; float distance; };
    // A plate centred 2 m out with half thickness 0.25 has its outer face at 2.25, so a ray from
    // 10 m travels 7.75.
    const Case cases[] = {
        {{0, 5, 10}, {0, 0, -1}, a.front, 10 - 2.25f},
        {{0, 5, -10}, {0, 0, 3}, a.rear, 10 - 2.25f},  // direction need not be unit
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(c.origin, c.dir, hit));
        EXPECT_EQ(hit.collider, c.expected);
        EXPECT_EQ(hit.object, &c.expected->gameObject());
        EXPECT_EQ(hit.transform, &c.expected->transform());
        EXPECT_EQ(hit.rigidbody, a.body);
        // Distance is in world units, not multiples of the direction: the second case has a
        // direction of length 3 and would otherwise give about 2.58.
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(Vector3::Dot(hit.normal, c.dir.normalized()), -1, 1e-4f);
    }
    // After the body turns half round, the same ray meets the rear plate first.
    a.body->transform().SetRotation(Quaternion::Euler(0, 180, 0));
    // The turn is made on the transform, so a step runs before the world is queried.
    Step(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 10}, {0, 0, -1}, hit));
    EXPECT_EQ(hit.collider, a.rear);
    std::vector<RaycastHit> all = Physics::RaycastAll({0, 5, 10}, {0, 0, -1});
    // The hits are checked by index, nearest first: the rear plate's outer face at 7.75 m, then
    // the front plate's inner face at 11.75 m.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, a.rear);
    EXPECT_EQ(all[1].collider, a.front);
    EXPECT_LT(all[0].distance, all[1].distance);
}

TEST_F(Queries, MasksTriggersAndTheDefaultLayersExcludeWhatTheyMust) {
    GameObject* wall = Make("Wall", {0, 0, 5});
    wall->SetLayer(9);
    AddBox(wall, {4, 4, 1});
    GameObject* volume = Make("Volume", {0, 0, 3});
    volume->SetLayer(2);
    AddBox(volume, {4, 4, 1})->isTrigger = true;
    GameObject* sensor = Make("Sensor", {0, 0, 1});
    AddBox(sensor, {4, 4, 1})->isTrigger = true;
    RaycastHit hit;
    struct Case { int mask; QueryTriggerInteraction q; const char* expected; };
    // Along the ray stand Sensor (layer 0, trigger), Volume (layer 2, trigger) and Wall (layer 9,
    // solid), and the nearest one not excluded must answer. The fifth mask drops layers 9 and 0,
    // which leaves Volume. The last drops layers 9 and 2, and Ignore then drops Sensor, so nothing
    // is hit.
    const Case cases[] = {
        {Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, "Sensor"},
        {Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore, "Wall"},
        {Physics::AllLayers, QueryTriggerInteraction::Ignore, "Wall"},
        {1 << 2, QueryTriggerInteraction::Collide, "Volume"},
        {~(1 << 9) & ~1, QueryTriggerInteraction::Collide, "Volume"},
        {~(1 << 9) & ~(1 << 2), QueryTriggerInteraction::Ignore, nullptr},
    };
    for (const Case& c : cases) {
        bool got = Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit, 100, c.mask, c.q);
        if (!c.expected) {
            EXPECT_FALSE(got) << "mask " << c.mask;
            continue;
        }
        ASSERT_TRUE(got) << "mask " << c.mask;
        EXPECT_EQ(hit.object->name(), c.expected) << "mask " << c.mask;
    }
    // The calls below pass no trigger mode and so follow this global switch. With it off the ray
    // passes Sensor and reaches Wall.
    Physics::SetQueriesHitTriggers(false);
    ASSERT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.object->name(), "Wall");
    EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, 9.0f)) << "the wall starts 9.5 m away";
    // The wall's near face is at z = 4.5, so a line ending at 4.4 stops short and one ending at
    // 4.6 goes in.
    EXPECT_FALSE(Physics::Linecast({0, 0, -5}, {0, 0, 4.4f}));
    ASSERT_TRUE(Physics::Linecast({0, 0, -5}, {0, 0, 4.6f}, hit));
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
    EXPECT_TRUE(Physics::Linecast({0, 0, 20}, {0, 0, 0}, hit)) << "from behind";
    EXPECT_NEAR(hit.point.z, 5.5f, 1e-3f);
}

TEST_F(Queries, ARayStartingInsideAColliderPassesIt) {
    // A shell's flight ray starts inside its own collider.
    GameObject* shell = Make("Shell", {0, 0, 0});
    AddBox(shell, {0.2f, 0.2f, 0.6f});
    AddBody(shell)->useGravity = false;
    GameObject* plate = Make("Plate", {0, 0, 5});
    AddBox(plate, {2, 2, 0.1f});
    RaycastHit hit;
    // No step has run yet: colliders that were just added already answer queries. The ray starts
    // at the shell's centre, 0.3 m behind its front face, and must still report the plate.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 10));
    EXPECT_EQ(hit.object, plate);
}

TEST_F(Queries, CollisionMatrixFiltersContactsAtOnceAndPerChild) {
    GameObject* ground = Ground(9);
    (void)ground;
    Rigidbody* resting = DynamicBox("Resting", {0, 0.5f, 0});
    resting->gameObject().SetLayer(8);
    // A compound whose left child is on layer 10 and right child on layer 0.
    GameObject* sled = Make("Sled", {10, 1, 0});
    // The body comes before the children and their colliders, which still have to join its
    // compound.
    Rigidbody* sledBody = AddBody(sled);
    GameObject* left = Make("Left", {-1, 0, 0}, &sled->transform());
    left->SetLayer(10);
    AddBox(left, {1, 1, 1});
    GameObject* right = Make("Right", {1, 0, 0}, &sled->transform());
    AddBox(right, {1, 1, 1});
    Step(40);
    EXPECT_NEAR(resting->position().y, 0.5f, 0.02f);
    EXPECT_LT(Vector3::Angle(sled->transform().up(), Vector3::up()), 1) << "both children stand";

    // Both pairs are switched off after the bodies have come to rest, so contacts that already
    // exist have to be dropped too.
    Physics::IgnoreLayerCollision(8, 9);
    Physics::IgnoreLayerCollision(10, 9);
    // The pair was set as (8, 9) and is read as (9, 8), since the matrix is symmetric. A set bit
    // in the mask means the layers collide, so the ignored one reads 0.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    EXPECT_EQ(Physics::GetLayerCollisionMask(9) & (1 << 8), 0);
    Step(30);
    // The centre has to drop a full metre, from 0.5 to below -0.5, which puts the whole cube under
    // the ground's top face.
    EXPECT_LT(resting->position().y, -0.5f) << "an existing resting body falls through at once";
    // The left child loses its support while the right one keeps it, so the sled tips over instead
    // of falling through.
    EXPECT_GT(Vector3::Angle(sled->transform().up(), Vector3::up()), 10) << "only the layer-0 child is held";
    EXPECT_GT(sledBody->position().y, -0.5f);
    // Queries keep hitting the ground: the matrix is about contacts.
    EXPECT_TRUE(Physics::Raycast({30, 5, 0}, {0, -1, 0}, 10.0f));
}

TEST_F(Queries, SphereOverlapAndSphereCastFindCollidersByShape) {
    Armoured a = MakeArmoured();
    GameObject* post = Make("Post", {0, 5, 6});
    post->SetLayer(4);
    AddBox(post, {0.5f, 0.5f, 0.5f});
    // The front plate's outer face (z = 2.25) and the post's near face (z = 5.75) are both 1.75 m
    // from the centre. A radius of 1.9 reaches both, while 1.5 reaches neither.
    std::vector<Collider*> near = Physics::OverlapSphere({0, 5, 4}, 1.9f);
    ASSERT_EQ(near.size(), 2u);
    // Checked by index, so the order of the results matters here; distance does not decide it, as
    // the two are equally far away.
    EXPECT_EQ(near[0], a.front);
    EXPECT_EQ(near[1]->gameObject().name(), "Post");
    EXPECT_EQ(Physics::OverlapSphere({0, 5, 4}, 1.9f, ~(1 << 4)).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere({0, 5, 4}, 1.5f, 1 << 4).empty()) << "the post's corner is 1.75 away";
    EXPECT_FALSE(Physics::CheckSphere({0, 5, 9}, 1));
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast({0, 5, 20}, 0.5f, {0, 0, -1}, hit));
    EXPECT_EQ(hit.object, post);
    // The distance is how far the sphere's centre travels: it touches the post's face at 6.25 with
    // its centre at 6.75, which is 13.25 from the start.
    EXPECT_NEAR(hit.distance, 20 - 6.25f - 0.5f, 0.01f);
}

TEST_F(Queries, ObjectScaleAppliesToShapes) {
    GameObject* ball = Make("Ball", {0, 0, 0});
    ball->transform().SetLocalScale({2, 2, 2});
    SphereCollider* s = AddSphere(ball, 0.5f);
    GameObject* slab = Make("Slab", {10, 0, 0});
    slab->transform().SetLocalScale({1, 3, 1});
    AddBox(slab, {1, 1, 1}, {0, 0.5f, 0});  // the centre scales too
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.point.x, -1, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({10, 10, 0}, {0, -1, 0}, hit));
    // The box spans 0 to 1 in local y, which scale 3 stretches to 0 to 3. With an unscaled centre
    // the top would be at 0.5 + 1.5 = 2.
    EXPECT_NEAR(hit.point.y, 3, 1e-3f);
    EXPECT_NEAR(s->bounds().extents.x, 1, 1e-3f);
    // Growing the object regrows the shape (wheels start small).
    ball->transform().SetLocalScale({3, 3, 3});
    Step(1);
    ASSERT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit));
    // Radius 0.5 times the new scale 3 puts the surface at -1.5.
    EXPECT_NEAR(hit.point.x, -1.5f, 1e-3f);
}

TEST_F(Queries, CollidersAnswerClosestPointBoundsAndTheirOwnRay) {
    GameObject* o = Make("Box", {1, 2, 3});
    o->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    BoxCollider* box = AddBox(o, {2, 2, 4});
    // The quarter turn about y swaps the box's x and z: half sizes (1, 1, 2) become world extents
    // (2, 1, 1).
    Bounds b = box->bounds();
    EXPECT_NEAR(b.extents.x, 2, 1e-3f);
    EXPECT_NEAR(b.extents.z, 1, 1e-3f);
    // The box now spans x from -1 to 3, so a point at x = 10 is clamped to 3.
    EXPECT_NEAR((box->ClosestPoint({10, 2, 3}) - Vector3{3, 2, 3}).magnitude(), 0, 1e-3f);
    EXPECT_EQ(box->ClosestPoint({1, 2, 3}), (Vector3{1, 2, 3})) << "inside: the point itself";
    GameObject* c = Make("Capsule", {0, 10, 0});
    auto* cap = c->AddComponent<CapsuleCollider>();
    cap->height = 3;
    cap->radius = 0.5f;
    Step(1);
    // The height includes the round caps, so the top is at 10 + 3 / 2 = 11.5. With the caps on top
    // of the height it would be 12.
    EXPECT_NEAR(cap->ClosestPoint({0, 20, 0}).y, 11.5f, 1e-3f);
    RaycastHit hit;
    // A collider's own ray tests that collider alone: this one starts inside the capsule, yet the
    // result concerns just the box, which spans z from 2 to 4.
    EXPECT_FALSE(box->Raycast({{0, 10, 0}, {0, -1, 0}}, hit, 100)) << "misses the box";
    ASSERT_TRUE(cap->Raycast({{0, 10, -5}, {0, 0, 1}}, hit, 100));
    EXPECT_NEAR(hit.distance, 4.5f, 0.01f);
    EXPECT_EQ(hit.collider, cap);
}

TEST_F(Queries, ShapeFieldsEditedAfterTheFirstStepRebuildTheShape) {
    // Each edit is picked up by the next step: the collider's bounds follow it.
    GameObject* o = Make("Box", {0, 0, 0});
    BoxCollider* box = AddBox(o, {1, 1, 1});
    GameObject* b = Make("Ball", {10, 0, 0});
    SphereCollider* ball = AddSphere(b, 0.5f);
    GameObject* c = Make("Capsule", {20, 0, 0});
    auto* cap = c->AddComponent<CapsuleCollider>();
    cap->radius = 0.5f;
    cap->height = 2;
    // A mesh collider without a mesh takes its shape from the object's MeshFilter.
    GameObject* m = Make("Crate", {30, 0, 0});
    auto* filter = m->AddComponent<MeshFilter>();
    filter->shape = "box";
    MeshCollider* crate = m->AddComponent<MeshCollider>();
    Step(1);
    struct Edit {
        const char* what;
        std::function<void()> apply;
        Collider* collider;
        Vector3 extents;  // of its bounds after the step
    };
    // The edits add up, so the order of the rows matters: the capsule is already 5 high when its
    // radius grows to 1, and turning it along z then moves the 2.5 extent from y to z.
    const Edit edits[] = {
        {"box size", [&] { box->size = {2, 4, 6}; }, box, {1, 2, 3}},
        {"box centre", [&] { box->center = {0, 1, 0}; }, box, {1, 2, 3}},
        {"sphere radius", [&] { ball->radius = 2; }, ball, {2, 2, 2}},
        {"capsule height", [&] { cap->height = 5; }, cap, {0.5f, 2.5f, 0.5f}},
        {"capsule radius", [&] { cap->radius = 1; }, cap, {1, 2.5f, 1}},
        {"capsule direction", [&] { cap->direction = 2; }, cap, {1, 1, 2.5f}},
        {"mesh filter size", [&] { filter->size = {2, 4, 2}; }, crate, {1, 2, 1}},
        {"mesh filter shape", [&] { filter->shape = "sphere"; }, crate, {1, 1, 1}},
    };
    for (const Edit& e : edits) {
        e.apply();
        Step(1);
        Bounds got = e.collider->bounds();
        EXPECT_NEAR((got.extents - e.extents).magnitude(), 0, 0.02f) << e.what;
    }
    // The loop compares extents, which do not change when a shape merely moves, so the centre edit
    // needs its own check.
    EXPECT_NEAR(box->bounds().center.y, 1, 1e-3f) << "the centre moved the box up";
    RaycastHit hit;
    box->isTrigger = true;
    Step(1);
    // The box is the one shape under this ray, as the others stand at x = 10, 20 and 30. Once it
    // is a trigger nothing is left to hit.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 20, Physics::DefaultRaycastLayers,
                                  QueryTriggerInteraction::Ignore))
        << "a box made a trigger is one";
}

}  // namespace
}  // namespace bw::test
