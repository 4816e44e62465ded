// Deforming tracks: a belt mesh bent by the travel of its anchor wheels, on a small hand-built
// hull and on the generated scrolling-track tank.
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/track_deform.h"
#include "kit_fixture.h"
#include "platform/mesh.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

// Builds a small hull with a belt mesh whose vertices follow two anchor wheels, then checks how
// the belt bends, when it is left alone and which bad inputs are refused. Build fills the deform
// component's lists by hand, lets a frame pass and leaves the hull, wheels and run in the
// fixture's fields, so tests can move a wheel, step frames and read the mesh back. Lift is a
// wheel's local x less its initial x, added to the y of the vertices in that wheel's list. The
// last test makes the same comparison on a generated tank driving over ground and does not call
// Build.
class TrackDeform : public KitTest {
protected:
    GameObject* body = nullptr;
    MainBody_Setting_CS* mainScript = nullptr;
    Transform* wheel[2] = {};
    GameObject* run = nullptr;

    /// A hull with two anchor wheels (at local x 0.5) over a 4-slice belt: the first wheel
    /// moves rings 0 and 1, the second ring 4 and the front end.
    Track_Deform_CS* Build(const std::function<void(Track_Deform_CS&)>& edit = {}) {
        body = GameObject::Create("Hull");
        body->AddComponent<Rigidbody>()->useGravity = false;
        Transform* group = &GameObject::Create("Anchors", &body->transform())->transform();
        for (int i = 0; i < 2; ++i) {
            wheel[i] = &GameObject::Create("Anchor_" + std::to_string(i + 1), group)->transform();
            wheel[i]->SetLocalPosition({0.5f, 1, i ? 1.0f : -1.0f});
        }
        run = GameObject::Create("Track_Lower_L", &body->transform());
        auto* filter = run->AddComponent<MeshFilter>();
        filter->shape = "belt";
        filter->size = {0.5f, 0.1f, 2};
        filter->segments = 4;
        auto* d = run->AddComponent<Track_Deform_CS>();
        d->Anchor_Num = 2;
        d->Anchor_Array = {&wheel[0]->gameObject(), &wheel[1]->gameObject()};
        d->Initial_Pos_Array = {0.5f, 0.5f};
        // Taken from the filter's mesh before any bending, so these are the rest positions that
        // each lift is added to.
        d->Initial_Vertices = filter->mesh()->positions;
        std::vector<int> first, second;
        // Eight vertices make a ring, so 4 slices give 5 rings, 0 to 39, and the two ends add 40
        // to 47. Vertices 16 to 31 and 40 to 43 go into neither list and must stay still.
        for (int v = 0; v < 16; ++v) first.push_back(v);
        for (int v = 32; v < 40; ++v) second.push_back(v);
        for (int v = 44; v < 48; ++v) second.push_back(v);
        d->Movable_Vertices_List = {IntArray(first), IntArray(second)};
        d->Is_Prepared = true;
        // Runs before the body's script is added and before the first frame, so the component
        // meets the edited lists when it checks them.
        if (edit) edit(*d);
        mainScript = body->AddComponent<MainBody_Setting_CS>();  // (a hull without a drive: it says so)
        Frames(1);
        return d;
    }
    /// The errors that name the run.
    static std::vector<std::string> RunErrors(const LogCapture& log) {
        std::vector<std::string> out;
        // Filtering by the run's name keeps out what the driveless hull logs about itself.
        for (const auto& [level, text] : log.lines())
            if (level == LogLevel::Error && text.find("Track_Lower_L") != std::string::npos) out.push_back(text);
        return out;
    }
};

TEST_F(TrackDeform, AnchorTravelLiftsOnlyItsVerticesAndOnlyWhileSeen) {
    LogCapture log;
    Track_Deform_CS* d = Build();
    ASSERT_TRUE(RunErrors(log).empty());
    const MeshData* mesh = d->Mesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(run->GetComponent<MeshFilter>()->mesh().get(), mesh) << "the object's own copy is drawn";
    const std::vector<Vector3> rest = d->Initial_Vertices;
    // Initial x is 0.5 for both wheels, so 0.6 gives a lift of 0.1 and 0.45 one of -0.05.
    wheel[0]->SetLocalPosition({0.6f, 1, -1});   // up 0.1
    wheel[1]->SetLocalPosition({0.45f, 1, 1});   // down 0.05
    Frames(3);
    EXPECT_EQ(mesh->positions, rest) << "unseen: the mesh stays as it is";
    mainScript->Visible_Flag = true;
    // One frame is enough to catch up with travel made while unseen, because the lift is measured
    // from the initial position and not summed frame by frame.
    Frames(1);
    for (size_t v = 0; v < rest.size(); ++v) {
        const float lift = v < 16 ? 0.1f : (v >= 32 && v < 40) || v >= 44 ? -0.05f : 0.0f;
        EXPECT_NEAR(mesh->positions[v].y, rest[v].y + lift, 1e-5) << "vertex " << v;
        EXPECT_EQ(mesh->positions[v].x, rest[v].x);
    }
    // The belt is 0.1 high, so its top rests at 0.05; the first wheel's 0.1 brings it to 0.15. The
    // bounds must follow the bent vertices.
    EXPECT_NEAR(mesh->bounds.max().y, 0.15f, 1e-5);
    const uint32_t version = mesh->version;
    Frames(2);
    EXPECT_EQ(mesh->version, version) << "wheels at rest: nothing changes, nothing is sent";
    wheel[1]->SetLocalPosition({0.5f, 1, 1});
    Frames(1);
    // The second list has a gap at 40 to 43, so its changes come as two ranges, 32 up to 40 and 44
    // up to 48, with the end exclusive.
    ASSERT_EQ(mesh->lastChanges.size(), 2u) << "only the second wheel's vertices moved";
    EXPECT_EQ(mesh->lastChanges[0].first, 32u);
    EXPECT_EQ(mesh->lastChanges[1].end(), 48u);
    EXPECT_EQ(mesh->positions[40], rest[40]);
    // A wheel that is gone no longer bends the track.
    DestroyImmediate(&wheel[0]->gameObject());
    Frames(1);
    EXPECT_EQ(mesh->positions[0], rest[0]);
}

TEST_F(TrackDeform, ListsThatDoNotFitTheMeshOrAMissingAnchorRemoveTheComponent) {
    struct Case {
        const char* what;
        std::function<void(Track_Deform_CS&)> edit;
        const char* text;
    };
    // Each case spoils one thing in an otherwise valid setup. The mesh has 48 vertices, numbered 0
    // to 47, so 48 is the first index out of range.
    const Case cases[] = {
        {"missing anchor", [](Track_Deform_CS& d) { d.Anchor_Array[1] = {}; }, "Anchor Wheel is not assigned in Track_Lower_L"},
        {"vertex count", [](Track_Deform_CS& d) { d.Initial_Vertices.pop_back(); }, "47 initial vertices for a mesh of 48"},
        {"vertex index", [](Track_Deform_CS& d) { d.Movable_Vertices_List[1].intArray.push_back(48); }, "vertex 48 is not in the mesh"},
        {"short lists", [](Track_Deform_CS& d) { d.Initial_Pos_Array.pop_back(); }, "initial position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Build(c.edit);
        // The component is already gone when Build returns, so the pointer Build hands back must
        // not be used here; the run is asked again instead.
        EXPECT_FALSE(run->GetComponent<Track_Deform_CS>()) << "removed itself";
        const std::vector<std::string> errors = RunErrors(log);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.text), std::string::npos) << errors[0];
        mainScript->Visible_Flag = true;
        // With a working component this would lift vertex 0 by 0.4, from 0.05 to 0.45.
        wheel[0]->SetLocalPosition({0.9f, 1, -1});
        Frames(1);
        EXPECT_EQ(run->GetComponent<MeshFilter>()->mesh()->positions[0].y, 0.05f) << "the track stays as built";
        // Takes the wheels and the run with it; the fixture's pointers are stale until the next
        // Build sets them again.
        DestroyImmediate(body);
    }
}

TEST_F(TrackDeform, TheGeneratedLowerRunsFollowTheirRoadWheels) {
    Ground(600);
    LogCapture log;
    GameObject* tank = Tank("medium_tank_scroll_track.json", {0, 0.95f, 0});
    Order_Giver* ai = GiveAI(tank);
    // Hides the fixture's field of the same name, which stays null in this test.
    auto* mainScript = Body(tank)->GetComponent<MainBody_Setting_CS>();
    Run(1);  // settled on the suspension
    ASSERT_EQ(log.CountLevel(LogLevel::Error), 0u);
    for (const char* side : {"L", "R"}) {
        SCOPED_TRACE(side);
        Transform* lower = tank->transform().Find(std::string("MainBody/Track_Lower_") + side);
        ASSERT_TRUE(lower);
        auto* d = lower->gameObject().GetComponent<Track_Deform_CS>();
        ASSERT_TRUE(d);
        ASSERT_EQ(d->Anchor_Array.size(), 6u);
        // The generator's vertices are the engine's belt, vertex for vertex.
        auto* filter = lower->gameObject().GetComponent<MeshFilter>();
        MeshPtr shape = Meshes::FromShape(filter->shape, filter->size, filter->segments);
        ASSERT_EQ(d->Initial_Vertices.size(), shape->positions.size());
        for (size_t v = 0; v < shape->positions.size(); ++v)
            ASSERT_LT((d->Initial_Vertices[v] - shape->positions[v]).magnitude(), 1e-5f) << "vertex " << v;
        // Each list belongs to the wheel above it, and no vertex to two wheels.
        std::set<int> seen;
        // One set serves all six lists of a side, so a vertex listed twice fails on its second
        // insert. With two owners it could not match both wheels' travel in the loop below.
        for (size_t i = 0; i < 6; ++i) {
            // Along the hull (the wheel group's z is the body's), give or take the arms' swing.
            const float wheelZ = d->Anchor_Array[i].transform()->localPosition().z - lower->localPosition().z;
            for (int v : d->Movable_Vertices_List[i].intArray) {
                EXPECT_TRUE(seen.insert(v).second) << "vertex " << v;
                EXPECT_LE(std::fabs(d->Initial_Vertices[size_t(v)].z - wheelZ), 0.5f);
            }
        }
    }
    Transform* lower = tank->transform().Find("MainBody/Track_Lower_L");
    auto* d = lower->gameObject().GetComponent<Track_Deform_CS>();
    ai->Speed_Order = 1;
    float travel = 0;
    for (int i = 0; i < 60; ++i) {
        mainScript->Visible_Flag = true;
        Frames(1);
        for (size_t a = 0; a < 6; ++a) {
            // Read after the frame, so the mesh must have been bent from the wheel positions as
            // the frame left them, not from those of the frame before.
            const float dx = d->Anchor_Array[a].transform()->localPosition().x - d->Initial_Pos_Array[a];
            travel = std::max(travel, std::fabs(dx));
            for (int v : d->Movable_Vertices_List[a].intArray)
                ASSERT_NEAR(d->Mesh()->positions[size_t(v)].y, d->Initial_Vertices[size_t(v)].y + dx, 1e-5);
        }
    }
    // Without this the loop would also pass on wheels that never moved, since a travel of 0
    // matches an unbent mesh.
    EXPECT_GT(travel, 0.002f) << "the suspension worked under the run";
}

}  // namespace
}  // namespace bw::test
