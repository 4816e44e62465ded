// Boxes over a face of a static box: the contacts the plane test gives are Bullet's box-box
// contacts for the same poses; the poses it leaves to the general test are those near the
// face's edges or deep inside.
#include "engine/physics/world.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bw::detail {
namespace {

struct Found {
    btVector3 normal, onB;
    btScalar depth;
};

/// Bullet's box-box contacts of a (first) with b: the normal out of b, the point on b.
struct Collect : btDiscreteCollisionDetectorInterface::Result {
    std::vector<Found> points;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB, btScalar depth) override {
        points.push_back({normalOnB, pointOnB, depth});
    }
};

btTransform Pose(const btVector3& at, const btVector3& eulerDegrees) {
    btQuaternion q;
    const float k = SIMD_PI / 180;
    q.setEulerZYX(eulerDegrees.z() * k, eulerDegrees.y() * k, eulerDegrees.x() * k);
    return btTransform(q, at);
}

TEST(BoxOverFace, GivesBulletsBoxBoxContactsOverTheFaceAndLeavesTheRest) {
    // A track link (0.5 x 0.08 x 0.234 m) and a 20 x 1 x 20 m slab whose top is at y = 0.
    btBoxShape link(btVector3(0.25f, 0.04f, 0.117f));
    link.setMargin(0.01f);
    btBoxShape slab(btVector3(10, 0.5f, 10));
    enum Answer { Contacts, Apart, General };
    struct Case {
        const char* name;
        btVector3 at, turn;          // the link's pose, in the slab's frame
        btVector3 slabTurn;          // the slab's own rotation (its centre stays at y = -0.5)
        Answer answer;
        int points;                  // contacts expected
    };
    const Case cases[] = {
        {"resting flat, 5 mm in", {1, 0.035f, 2}, {0, 0, 0}, {0, 0, 0}, Contacts, 4},
        {"turned about the up axis", {-3, 0.038f, 1}, {0, 37, 0}, {0, 0, 0}, Contacts, 4},
        {"tipped onto one edge", {0, 0.055f, 0}, {12, 0, 0}, {0, 0, 0}, Contacts, 2},
        {"on one corner", {2, 0.07f, -2}, {14, 20, 11}, {0, 0, 0}, Contacts, 1},
        {"upside down", {4, 0.036f, 4}, {180, 0, 0}, {0, 0, 0}, Contacts, 4},
        {"on its side", {0, 0.24f, 0}, {0, 0, 90}, {0, 0, 0}, Contacts, 4},
        {"on a sloping slab", {0.5f, 0.037f, -1}, {0, 0, 0}, {8, 0, 0}, Contacts, 4},
        {"against the slab's end", {10.035f, -0.5f, 0}, {0, 0, 90}, {0, 0, 0}, Contacts, 4},
        {"under the slab", {0, -1.035f, 0}, {0, 0, 0}, {0, 0, 0}, Contacts, 4},
        {"just above it", {0, 0.05f, 0}, {0, 0, 0}, {0, 0, 0}, Apart, 0},
        {"across the slab's edge", {9.9f, 0.035f, 0}, {0, 0, 0}, {0, 0, 0}, General, 0},
        {"its centre inside the slab", {0, -0.01f, 0}, {0, 0, 0}, {0, 0, 0}, General, 0},
    };
    for (const Case& c : cases) {
        const btTransform slabPose = Pose({0, -0.5f, 0}, c.slabTurn);
        // The link's pose is given against the slab's top: move it with the slab.
        const btTransform linkPose = slabPose * Pose(c.at + btVector3(0, 0.5f, 0), c.turn);
        BoxFaceContacts ours;
        const bool answered = BoxOverFace(link, linkPose, slab, slabPose, ours);
        EXPECT_EQ(answered, c.answer != General) << c.name;
        if (!answered) continue;
        EXPECT_EQ(ours.apart, c.answer == Apart) << c.name;

        Collect bullet;
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = linkPose;
        input.m_transformB = slabPose;
        btBoxBoxDetector(&link, &slab).getClosestPoints(input, bullet, nullptr);
        ASSERT_EQ(ours.count, c.points) << c.name;
        ASSERT_EQ(int(bullet.points.size()), ours.count) << c.name;
        for (int i = 0; i < ours.count; ++i) {
            const btVector3 onB = ours.points[i] - ours.normal * ours.depths[i];
            bool matched = false;
            for (const Found& f : bullet.points)
                matched = matched || ((f.onB - onB).length() < 1e-4f && std::fabs(f.depth - ours.depths[i]) < 1e-4f &&
                                      f.normal.dot(ours.normal) > 0.9999f);
            EXPECT_TRUE(matched) << c.name << ": point " << i << " is not one of Bullet's";
        }
    }
}

}  // namespace
}  // namespace bw::detail
