// Procedural meshes: winding (outward, clockwise from the front), extents, normals, the shape
// cache, hashing and the MeshFilter's data form.
#include "platform/loop.h"
#include "platform/mesh.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <functional>

namespace bw::test {
namespace {

// One row of the shape table: how to build the mesh, and the box and inner point that the result
// is measured against.
struct ShapeCase {
    const char* name;
    // A function rather than a finished mesh, so each shape is built while the test runs and not
    // during static initialisation.
    std::function<MeshPtr()> build;
    Vector3 min, max;
    Vector3 interior;  // a point inside the solid (outward normals point away from it)
};

// Sizes are full lengths and the bounds are half of them: a height of 3 gives -1.5 to 1.5, for the
// capsule with its round ends included. The cone is the exception, standing on y = 0. Its inner
// point is raised to 0.5 because the origin lies in the base, where the outward test would give
// zero.
const ShapeCase kShapes[] = {
    {"box", [] { return Meshes::Box({2, 4, 6}); }, {-1, -2, -3}, {1, 2, 3}, {0, 0, 0}},
    {"sphere", [] { return Meshes::Sphere(1.5f, 16, 12); }, {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}, {0, 0, 0}},
    {"cylinder", [] { return Meshes::Cylinder(0.5f, 3, 12); }, {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}, {0, 0, 0}},
    {"capsule", [] { return Meshes::Capsule(0.5f, 3, 12); }, {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}, {0, 0, 0}},
    {"cone", [] { return Meshes::Cone(1, 2, 12); }, {-1, 0, -1}, {1, 2, 1}, {0, 0.5f, 0}},
    {"belt", [] { return Meshes::Belt({0.5f, 0.1f, 4}, 8); }, {-0.25f, -0.05f, -2}, {0.25f, 0.05f, 2}, {0, 0, 0}},
};

TEST(Meshes, ClosedShapesWindOutwardWithUnitNormalsAndExactBounds) {
    for (const ShapeCase& s : kShapes) {
        // Puts the shape's name into any failure below, which would otherwise give just numbers.
        SCOPED_TRACE(s.name);
        MeshPtr m = s.build();
        ASSERT_TRUE(m);
        ASSERT_GT(m->triangleCount(), 0u);
        ASSERT_EQ(m->normals.size(), m->positions.size());
        ASSERT_EQ(m->uvs.size(), m->positions.size());
        // Round shapes reach their extents within a segment's sag.
        EXPECT_NEAR(m->bounds.min().y, s.min.y, 1e-4);
        EXPECT_NEAR(m->bounds.max().y, s.max.y, 1e-4);
        EXPECT_NEAR(m->bounds.max().x, s.max.x, 0.02f * s.max.x + 1e-4f);
        // min.z is negative, so the minus sign keeps the tolerance positive: for the sphere, 0.02
        // * 1.5 + 0.0001 = 0.0301.
        EXPECT_NEAR(m->bounds.min().z, s.min.z, 0.02f * -s.min.z + 1e-4f);
        for (const Vector3& n : m->normals) EXPECT_NEAR(n.magnitude(), 1, 1e-3);
        for (size_t t = 0; t < m->indices.size(); t += 3) {
            Vector3 a = m->positions[m->indices[t]], b = m->positions[m->indices[t + 1]], c = m->positions[m->indices[t + 2]];
            // The cross product's direction follows the winding and its length is twice the
            // triangle's area. A length of zero means a collapsed triangle, which has no direction
            // for the two checks further down.
            Vector3 face = Vector3::Cross(b - a, c - a);
            ASSERT_GT(face.magnitude(), 0) << "degenerate triangle " << t / 3;
            Vector3 centre = (a + b + c) / 3;
            // A positive dot product means the face looks away from the inner point. This works
            // because each shape is convex. On the box's +X side, for example, centre.x is 1, so
            // the face vector must have a positive x too.
            EXPECT_GT(Vector3::Dot(face, centre - s.interior), 0) << "triangle " << t / 3 << " faces inward";
            // The sum of the corner normals is tested, not each one, since on a smooth shape a
            // single corner may lean away from the flat face.
            Vector3 n = m->normals[m->indices[t]] + m->normals[m->indices[t + 1]] + m->normals[m->indices[t + 2]];
            EXPECT_GT(Vector3::Dot(face, n), 0) << "normals disagree with winding at triangle " << t / 3;
        }
    }
}

TEST(Meshes, PlaneAndHeightfieldFaceUp) {
    MeshPtr plane = Meshes::Plane({10, 4}, 3);
    // 3 cells along each side make 9 quads, or 18 triangles.
    EXPECT_EQ(plane->triangleCount(), 18u);
    EXPECT_NEAR(plane->bounds.extents.x, 5, 1e-5);
    EXPECT_NEAR(plane->bounds.extents.z, 2, 1e-5);
    // A 3 by 3 grid stored row by row, with x running along a row: index 4 is the middle, 2 high,
    // and index 3 is the middle of the -X edge.
    std::vector<float> heights = {0, 0, 0, 0, 2, 0, 0, 0, 0};
    MeshPtr hill = Meshes::Heightfield(heights, 3, 3, {4, 4});
    EXPECT_NEAR(hill->bounds.max().y, 2, 1e-5);
    for (const MeshPtr& m : {plane, hill})
        for (size_t t = 0; t < m->indices.size(); t += 3) {
            Vector3 a = m->positions[m->indices[t]], b = m->positions[m->indices[t + 1]], c = m->positions[m->indices[t + 2]];
            EXPECT_GT(Vector3::Cross(b - a, c - a).y, 0);
        }
    // The peak's smooth normal points straight up; a flank's leans outward.
    EXPECT_NEAR(hill->normals[4].y, 1, 1e-5);
    // The ground rises from this vertex towards +X, so its normal tips back towards -X.
    EXPECT_LT(hill->normals[3].x, 0);

    LogCapture log;
    // Two heights can't fill a 3 by 3 grid, which needs nine. The result is an empty mesh, not
    // null, together with one logged error.
    MeshPtr bad = Meshes::Heightfield({1, 2}, 3, 3, {1, 1});
    EXPECT_EQ(bad->triangleCount(), 0u);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u);
}

TEST(Meshes, HashFollowsGeometryAndShapesAreShared) {
    MeshPtr a = Meshes::FromShape("box", {1, 2, 3}, 16);
    MeshPtr b = Meshes::FromShape("box", {1, 2, 3}, 16);
    EXPECT_EQ(a, b) << "equal shapes share one mesh, so they can be instanced";
    // Box builds a separate mesh here, so equal hashes show that the hash depends on content and
    // not on the object's identity.
    EXPECT_EQ(a->Hash(), Meshes::Box({1, 2, 3})->Hash());
    EXPECT_NE(a->Hash(), Meshes::Box({1, 2, 3.01f})->Hash());
    // Copies the data, so that the swap below doesn't reach the cached mesh that a and b share.
    MeshData copy = *a;
    std::swap(copy.indices[0], copy.indices[1]);
    EXPECT_NE(copy.Hash(), a->Hash()) << "winding is part of the geometry";

    std::string error;
    EXPECT_EQ(Meshes::FromShape("torus", {1, 1, 1}, 16, &error), nullptr);
    EXPECT_NE(error.find("torus"), std::string::npos);
    // Segment counts below the minimum still give a closed shape.
    EXPECT_GE(Meshes::Sphere(1, 0, 0)->triangleCount(), 6u);
}

TEST(Meshes, RecalculateNormalsSmoothsSharedVertices) {
    MeshData m;
    m.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    // Two triangles form a flat quad and share vertices 0 and 2. Both wind so that their normals
    // point up, so the averaged normals must be straight up as well.
    m.indices = {0, 1, 2, 0, 2, 3};
    m.RecalculateNormals();
    for (const Vector3& n : m.normals) EXPECT_NEAR(n.y, 1, 1e-6);
    m.RecalculateBounds();
    EXPECT_EQ(m.bounds.center, (Vector3{0.5f, 0, 0.5f}));
}

TEST(MeshFilter, BuildsFromDataRebuildsOnChangeAndReportsBadShapes) {
    Engine engine;
    GameObject* o = GameObject::Create("Crate");
    auto* f = o->AddComponent<MeshFilter>();
    f->size = {2, 2, 2};
    ASSERT_TRUE(f->mesh());
    EXPECT_NEAR(f->mesh()->bounds.extents.x, 1, 1e-5);
    // Shape and size are plain fields, so the change shows on the next call to mesh(), which
    // builds a sphere 3 across with a half extent of 1.5.
    f->shape = "sphere";
    f->size = {3, 3, 3};
    EXPECT_NEAR(f->mesh()->bounds.extents.y, 1.5f, 1e-4);

    auto custom = std::make_shared<MeshData>();
    custom->positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    custom->indices = {0, 1, 2};
    f->SetMesh(custom);
    EXPECT_EQ(f->mesh(), custom) << "a mesh set by code is kept";

    LogCapture log;
    auto* bad = GameObject::Create("Odd")->AddComponent<MeshFilter>();
    bad->shape = "torus";
    // Asked twice on purpose: the second call must return null again without logging the error a
    // second time.
    EXPECT_EQ(bad->mesh(), nullptr);
    EXPECT_EQ(bad->mesh(), nullptr);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u) << "reported once, naming the object";
    EXPECT_NE(log.lines().at(0).second.find("Odd"), std::string::npos);
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

TEST(Meshes, BeltRingsHoldTheirEightVerticesInOrder) {
    MeshPtr m = Meshes::Belt({0.5f, 0.1f, 4}, 8);
    // 8 segments need 9 rings of 8 vertices, and the two end caps add 4 each: 80 in all. Each
    // segment has 4 sides of 2 triangles, and each cap has 2 more, giving 68.
    ASSERT_EQ(m->positions.size(), 9u * 8 + 8);
    EXPECT_EQ(m->triangleCount(), 8u * 8 + 4);
    for (uint32_t k = 0; k <= 8; ++k)
        for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(m->positions[8 * k + i].z, -2 + 0.5f * float(k));
    EXPECT_EQ(m->positions[1], (Vector3{0.25f, 0.05f, -2})) << "ring 0: top right";
    EXPECT_EQ(m->positions[5], (Vector3{-0.25f, -0.05f, -2})) << "ring 0: left side, bottom";
    EXPECT_FLOAT_EQ(m->uvs[8 * 8].x, 1) << "u runs along the length";
}

TEST(Meshes, SetPositionsRecordsTheRunsThatMovedAndRaisesTheVersion) {
    // A copy of the belt, so the edits stay with this test.
    auto m = std::make_shared<MeshData>(*Meshes::Belt({0.5f, 0.1f, 4}, 8));
    std::vector<Vector3> p = m->positions;
    EXPECT_EQ(m->SetPositions(p), 0u);
    EXPECT_EQ(m->version, 0u) << "an unchanged copy changes nothing";
    // 8, 9 and 10 are neighbours and form one run of three; 40 stands alone. So 4 vertices move in
    // 2 runs, and the version rises by one for the whole call.
    for (uint32_t i : {8u, 9u, 10u, 40u}) p[i].y += 0.1f;
    EXPECT_EQ(m->SetPositions(p), 4u);
    EXPECT_EQ(m->version, 1u);
    ASSERT_EQ(m->lastChanges.size(), 2u);
    EXPECT_EQ(m->lastChanges[0].first, 8u);
    EXPECT_EQ(m->lastChanges[0].count, 3u);
    EXPECT_EQ(m->lastChanges[1].first, 40u);
    EXPECT_NEAR(m->bounds.max().y, 0.15f, 1e-5) << "bounds follow";
    // This second step moves one vertex and makes version 2. lastChanges describes just the latest
    // step, while ChangedSince joins steps into one span: from version 0 it runs from 8 up to, but
    // not including, 71.
    p[70].x = 1;
    m->SetPositions(p);
    EXPECT_EQ(m->lastChanges.size(), 1u);
    EXPECT_EQ(m->ChangedSince(1).first, 70u);
    EXPECT_EQ(m->ChangedSince(1).count, 1u);
    EXPECT_EQ(m->ChangedSince(0).first, 8u);
    EXPECT_EQ(m->ChangedSince(0).end(), 71u) << "the span of both steps";
    EXPECT_EQ(m->ChangedSince(2).count, 0u) << "up to date";
    // Twenty more steps, each moving vertex 20, take the version to 22 and push the early steps
    // out of the record.
    for (int step = 0; step < 20; ++step) {
        p[20].x += 1;
        m->SetPositions(p);
    }
    // The exact answer would begin at 20, as only 70 and 20 moved after version 1. Beginning at 8
    // shows the wider fallback, which may cover too much but never misses a change.
    EXPECT_EQ(m->ChangedSince(1).first, 8u) << "beyond the steps kept: every change since the layout";
    EXPECT_EQ(m->ChangedSince(m->version - 2).first, 20u);
    // With 81 positions instead of 80 the old runs mean nothing, so the whole array counts as
    // changed.
    p.push_back({0, 0, 0});
    EXPECT_EQ(m->SetPositions(p), p.size());
    EXPECT_EQ(m->layoutVersion, m->version) << "a new vertex count is a new layout";
    EXPECT_EQ(m->ChangedSince(m->version - 1).count, uint32_t(p.size()));
}

TEST(MeshFilter, OwnMeshIsAPrivateCopyThatTheSharedShapeNeverSees) {
    Engine engine;
    auto* a = GameObject::Create("A")->AddComponent<MeshFilter>();
    auto* b = GameObject::Create("B")->AddComponent<MeshFilter>();
    a->shape = b->shape = "belt";
    ASSERT_EQ(a->mesh(), b->mesh());
    // From this call on, a's mesh() returns the private copy, while b stays on the shared belt.
    std::shared_ptr<MeshData> own = a->ownMesh();
    ASSERT_TRUE(own);
    EXPECT_EQ(a->ownMesh(), own) << "made once";
    EXPECT_EQ(a->mesh(), own);
    std::vector<Vector3> p = own->positions;
    p[0].y = 5;
    own->SetPositions(p);
    EXPECT_NE(b->mesh()->positions[0].y, 5) << "the shared shape is untouched";
    // Changing the description discards the private copy, and the edits made to it no longer show.
    a->size = {2, 2, 2};
    EXPECT_NE(a->mesh(), own) << "a new size builds the shared shape again";
}

}  // namespace
}  // namespace bw::test
