// The navigation mesh: what geometry becomes floor, path queries, the disk cache.
#include "nav_fixture.h"

#include "platform/scenes.h"
#include "platform/system.h"

#include <fstream>
#include <iterator>

namespace bw::navtest {
namespace {

// True when SamplePosition finds mesh within `within` of p. A positive check is strict with a
// small radius, a negative one with a large radius, so the "no mesh here" checks below often pass
// 1.0 or more.
bool OnMesh(const Vector3& p, float within = 0.3f) {
    NavMeshHit hit;
    return NavMesh::SamplePosition(p, hit, within);
}

// Compares element by element in order, so the same surface with its vertices or triangles listed
// in another order counts as a different mesh.
bool SameMesh(const NavMeshTriangulation& a, const NavMeshTriangulation& b) {
    return a.vertices == b.vertices && a.indices == b.indices && a.areas == b.areas;
}

TEST_F(NavTest, FloorsWalkBlockersCutAndSlopesLimit) {
    Floor({0, 0, 0}, {30, 30});
    Block({0, 1.5f, 0}, {4, 3, 4});                           // a building: blocks, roof not walkable
    // The top lies at 0.5 + 1 / 2 = 1, the height probed below.
    Block({-9, 0.5f, -9}, {4, 1, 4}, true);                    // a walkable platform, 1 m up
    // A scale of -1 on one axis reverses the winding of the triangles. A build that took "up" from
    // the raw winding would see this floor from below and drop it.
    Floor({40, 0, 0}, {6, 6}, 1, "Mirrored")->transform().SetLocalScale({-1, 1, 1});
    GameObject* gentle = Floor({0, 0, 40}, {6, 6}, 1, "Gentle");
    gentle->transform().SetEulerAngles({30, 0, 0});
    GameObject* steep = Floor({0, 0, -40}, {6, 6}, 1, "Steep");
    steep->transform().SetEulerAngles({60, 0, 0});
    const NavMeshBuildInfo& info = nav->Build();
    // The main floor, the building, the platform and the three outlying floors. Sources that yield
    // no walkable surface, such as the building and the steep floor, are counted too.
    EXPECT_EQ(info.sources, 6);
    EXPECT_GT(info.polygons, 0);
    ASSERT_TRUE(NavMesh::hasData());

    EXPECT_TRUE(OnMesh({8, 0, 8}));
    // The building reaches 2 m to each side, so a search of 1 m from its centre cannot touch the
    // floor outside. A hit could only come from mesh left underneath.
    EXPECT_FALSE(OnMesh({0, 0, 0}, 1.0f));   // under the building
    EXPECT_FALSE(OnMesh({0, 3, 0}, 1.0f));   // on its roof
    // The wall stands at x = 2 and the search reaches x = 2.4, so the mesh has to begin farther
    // out than that.
    EXPECT_FALSE(OnMesh({2.1f, 0, 0}));      // the agent radius keeps floors off its walls
    EXPECT_TRUE(OnMesh({-9, 1, -9}));        // on the platform
    EXPECT_TRUE(OnMesh({40, 0, 0}));         // a mirrored floor still faces up
    EXPECT_TRUE(OnMesh({0, 0, 40}));
    // Together with the 30 degree floor above, this brackets the slope limit: 30 degrees is
    // walkable, 60 is not.
    EXPECT_FALSE(OnMesh({0, 0, -40}, 1.0f));

    // Flat floors keep their true height (not a voxel above it).
    NavMeshHit hit;
    // The probe hangs 0.5 m over the floor, so the distance returned is the height gap itself and
    // shows any vertical offset of the mesh.
    ASSERT_TRUE(NavMesh::SamplePosition({8, 0.5f, 8}, hit, 1));
    EXPECT_NEAR(hit.position.y, 0, 0.02f);
    EXPECT_NEAR(hit.distance, 0.5f, 0.02f);
    // The mask is 1 << area, so 1 stands for area 0, which a floor has unless its source says
    // otherwise.
    EXPECT_EQ(hit.mask, 1);
}

TEST_F(NavTest, AreasMaskQueries) {
    Floor({0, 0, 0}, {10, 10});
    // The area has to be written before Build, which stores it in the mesh; the queries below then
    // see it as bit 3.
    Floor({20, 0, 0}, {10, 10}, 1, "Mud")->GetComponent<NavMeshSource>()->area = 3;
    nav->Build();
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({20, 0, 0}, hit, 0.5f));
    EXPECT_EQ(hit.mask, 1 << 3);
    // The same point was hit a moment ago with no mask given. Only the area filter can refuse it
    // now, as the other floor ends 10 m short of this one.
    EXPECT_FALSE(NavMesh::SamplePosition({20, 0, 0}, hit, 0.5f, 1 << 0));
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, 0.5f, 1 << 0));
}

// `found` is the result expected from both CalculatePath and SetDestination. It is true for a
// partial path as well, so `status` is needed to tell whether the goal itself is reached.
struct PathCase {
    const char* name;
    Vector3 to;
    bool found;
    NavMeshPathStatus status;
};

class PathStatusTest : public NavTest, public ::testing::WithParamInterface<PathCase> {};

// Each destination is tried twice, once as a direct query and once through an agent, and both must
// agree. The wall covers x from -10 to 10 on a floor that ends at 15, which leaves a passage at
// either end.
TEST_P(PathStatusTest, StatusOfQueryAndAgent) {
    Floor({0, 0, 0}, {30, 30});
    Block({0, 1.5f, 0}, {20, 3, 1}, false, "Wall");
    // The house covers x from 6 to 14 and z from -14 to -6. Its centre is 4 m from the nearest
    // wall, and a goal there is refused, not moved to the floor outside.
    Block({10, 2.5f, -10}, {8, 5, 8}, false, "House");
    Floor({40, 0, 0}, {6, 6}, 1, "Island");
    nav->Build();
    const PathCase& c = GetParam();
    const Vector3 from{0, 0, -8};

    NavMeshPath path;
    EXPECT_EQ(NavMesh::CalculatePath(from, c.to, path), c.found);
    EXPECT_EQ(path.status, c.status);
    if (c.found) {
        // Fatal on purpose: front() and back() below need a path that is not empty.
        ASSERT_GE(path.corners.size(), 2u);
        EXPECT_LT(Flat(path.corners.front(), from), 0.01f);
    }
    if (c.status == NavMeshPathStatus::PathComplete) {
        // A straight path has just its two ends. The line from z = -8 to z = 8 crosses the wall,
        // so a correct path has at least one bend.
        EXPECT_GT(path.corners.size(), 2u);  // around the wall
        EXPECT_LT(Flat(path.corners.back(), c.to), 0.01f);
    }
    if (c.status == NavMeshPathStatus::PathPartial) {
        // The main floor ends at x = 15 and the island starts at x = 37, so the best reachable
        // point is on the near side of the gap.
        EXPECT_LT(path.corners.back().x, 15.1f);  // stops on the main floor
    }

    GameObject* g = GameObject::Create("Walker");
    g->transform().SetPosition(from);
    auto* agent = g->AddComponent<NavMeshAgent>();
    ASSERT_TRUE(agent->isOnNavMesh());
    EXPECT_EQ(agent->SetDestination(c.to), c.found);
    // The agent's path may still be pending after SetDestination returns, so its status is read
    // only once that has cleared.
    RunFor(3, [&] { return !agent->pathPending(); });
    EXPECT_EQ(agent->pathStatus(), c.status);
    EXPECT_EQ(agent->hasPath(), c.found);
}

// The island has mesh of its own but no link to the main floor, hence a partial path. The far
// point and the house centre have no mesh near them, hence no path at all.
INSTANTIATE_TEST_SUITE_P(Destinations, PathStatusTest,
                         ::testing::Values(PathCase{"Reachable", {0, 0, 8}, true, NavMeshPathStatus::PathComplete},
                                           PathCase{"Island", {40, 0, 0}, true, NavMeshPathStatus::PathPartial},
                                           PathCase{"FarOff", {0, 0, 60}, false, NavMeshPathStatus::PathInvalid},
                                           PathCase{"InsideHouse", {10, 0, -10}, false,
                                                    NavMeshPathStatus::PathInvalid}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavTest, RaycastStopsAtWalls) {
    Floor({0, 0, 0}, {30, 30});
    Block({0, 1.5f, 0}, {20, 3, 1}, false, "Wall");
    nav->Build();
    NavMeshHit hit;
    // Raycast returns true when something blocks the line, so a clear way is the false case below.
    EXPECT_TRUE(NavMesh::Raycast({0, 0, -8}, {0, 0, 8}, hit));
    EXPECT_NEAR(hit.position.z, -0.9f, 0.35f);  // half the wall plus the agent radius
    // The normal points back toward the side the ray came from, here -Z.
    EXPECT_LT(hit.normal.z, -0.9f);
    // At x = -14 the line passes between the wall's end at -10 and the floor's edge at -15. With
    // nothing hit, the distance is the full length of the line, 16.
    EXPECT_FALSE(NavMesh::Raycast({-14, 0, -8}, {-14, 0, 8}, hit));
    EXPECT_NEAR(hit.distance, 16, 0.01f);
}

TEST_F(NavTest, TriangulationFacesUp) {
    Floor({0, 0, 0}, {10, 10});
    nav->Build();
    NavMeshTriangulation t = NavMesh::CalculateTriangulation();
    ASSERT_FALSE(t.indices.empty());
    float area = 0;
    // Three indices make one triangle.
    for (size_t i = 0; i < t.indices.size(); i += 3) {
        const Vector3 a = t.vertices[size_t(t.indices[i])], b = t.vertices[size_t(t.indices[i + 1])],
                      c = t.vertices[size_t(t.indices[i + 2])];
        // The cross product points up only when the corners are wound the expected way round; its
        // length is twice the triangle's area.
        const Vector3 n = Vector3::Cross(b - a, c - a);
        EXPECT_GT(n.y, 0);
        area += n.magnitude() * 0.5f;
    }
    // 10 x 10 less at least the agent radius all round (a floor's outer edge is a ledge: one
    // more voxel goes), and not much more.
    EXPECT_LT(area, 9.2f * 9.2f);
    // The bounds stand for a border of 0.4 m on each side (9.2 x 9.2 = 84.64 of the 100 square
    // metres) and one of 1 m (8 x 8 = 64).
    EXPECT_GT(area, 8.0f * 8.0f);
}

// ---------------------------------------------------------------------------------------
// The disk cache
// ---------------------------------------------------------------------------------------

TEST_F(NavTest, SecondBuildLoadsTheCache) {
    City(120);
    // Held by value, so that the second build cannot change the figures it is compared with.
    const NavMeshBuildInfo cold = nav->Build();
    ASSERT_GT(cold.polygons, 0);
    EXPECT_FALSE(cold.fromCache);
    ASSERT_FALSE(cold.cacheFile.empty());
    EXPECT_TRUE(std::filesystem::exists(cold.cacheFile));
    EXPECT_EQ(std::filesystem::path(cold.cacheFile).parent_path(), cache.path());
    const NavMeshTriangulation fresh = NavMesh::CalculateTriangulation();

    // Without this the mesh of the first build would still be in place, and the comparison at the
    // end could pass though nothing had been loaded.
    nav->Clear();
    EXPECT_FALSE(NavMesh::hasData());
    const NavMeshBuildInfo warm = nav->Build();
    EXPECT_TRUE(warm.fromCache);
    EXPECT_EQ(warm.key, cold.key);
    EXPECT_EQ(warm.polygons, cold.polygons);
    // This compares real times, so the city has to be large enough for a build to take clearly
    // longer than reading the file.
    EXPECT_LT(warm.milliseconds, cold.milliseconds);
    EXPECT_TRUE(SameMesh(NavMesh::CalculateTriangulation(), fresh));
}

// Three changes follow one another, and each key is compared with the one just before it: a
// building moved, a wider agent, and a source flag that leaves every shape as it was.
TEST_F(NavTest, ChangedGeometryOrSettingsRebuild) {
    City(80);
    const NavMeshBuildInfo first = nav->Build();
    const NavMeshTriangulation before = NavMesh::CalculateTriangulation();

    GameObject::Find("Building0")->transform().Translate({1, 0, 0}, Space::World);
    const NavMeshBuildInfo moved = nav->Build();
    EXPECT_FALSE(moved.fromCache);
    EXPECT_NE(moved.key, first.key);
    EXPECT_FALSE(SameMesh(NavMesh::CalculateTriangulation(), before));

    GameObject::Create("Settings")->AddComponent<NavMeshSettings>()->agentRadius = 0.6f;
    const NavMeshBuildInfo wider = nav->Build();
    EXPECT_FALSE(wider.fromCache);
    EXPECT_NE(wider.key, moved.key);

    GameObject::Find("Building1")->GetComponent<NavMeshSource>()->walkable = true;
    EXPECT_NE(nav->Build().key, wider.key);
}

// The ways a cache file can be spoilt. The test applies them to a copy of the bytes in memory and
// then writes that copy over the file.
enum class Damage { FlipByte, Truncate, Empty, OtherKey };

class DamagedCacheTest : public NavTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCacheTest, FallsBackToARebuild) {
    City(80);
    const NavMeshBuildInfo first = nav->Build();
    const NavMeshTriangulation fresh = NavMesh::CalculateTriangulation();
    const std::string file = first.cacheFile;
    std::vector<char> bytes;
    {
        // Binary mode keeps the bytes as they are, and the enclosing block closes the file before
        // it is written again.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The cases below rely on this size: taking 77 from a smaller unsigned size would wrap round
    // to a huge one.
    ASSERT_GT(bytes.size(), 1000u);
    switch (GetParam()) {
    // Xor with a non-zero value changes the byte whatever it held. The length stays the same, so
    // the size of the file cannot give the damage away.
    case Damage::FlipByte: bytes[bytes.size() / 2] ^= 0x5a; break;
    case Damage::Truncate: bytes.resize(bytes.size() - 77); break;
    case Damage::Empty: bytes.clear(); break;
    case Damage::OtherKey: {
        // Another geometry's (intact) file under this geometry's name.
        GameObject::Find("Building0")->transform().Translate({1, 0, 0}, Space::World);
        // The moved building gives another key and so another file. Its content is well formed,
        // and only a check of which geometry it belongs to can reject it.
        const std::string other = nav->Build().cacheFile;
        // The building has to be back exactly where it was, or the next build would look for a
        // different file and never open the swapped one.
        GameObject::Find("Building0")->transform().Translate({-1, 0, 0}, Space::World);
        std::ifstream in(other, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        break;
    }
    }
    // The temporary stream closes at the end of the statement, so the damaged bytes are on disk
    // before the next build reads them.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    // Capturing starts here so that the count covers the one rebuild that meets the damaged file.
    LogCapture log;
    const NavMeshBuildInfo again = nav->Build();
    EXPECT_FALSE(again.fromCache);
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1u);
    EXPECT_TRUE(SameMesh(NavMesh::CalculateTriangulation(), fresh));
    EXPECT_TRUE(nav->Build().fromCache);  // the rebuild rewrote the file
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedCacheTest,
                         ::testing::Values(Damage::FlipByte, Damage::Truncate, Damage::Empty, Damage::OtherKey));

TEST_F(NavTest, UnwritableCacheStillBuilds) {
    const std::string blocker = cache.path() + "/file";
    std::ofstream(blocker) << "not a folder";
    // The cache folder now names an ordinary file, so nothing can be created beneath it. The last
    // argument replaces a value that is already set.
    setenv("BULWARK_NAV_CACHE", blocker.c_str(), 1);
    Floor({0, 0, 0}, {10, 10});
    LogCapture log;
    const NavMeshBuildInfo info = nav->Build();
    EXPECT_GT(info.polygons, 0);
    // An empty name is how a build reports that it stored nothing; the mesh itself is still
    // usable.
    EXPECT_TRUE(info.cacheFile.empty());
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1u);
}

TEST_F(NavTest, NoGeometryMeansNoMeshAndQuietQueries) {
    GameObject::Create("Bare")->AddComponent<NavMeshSource>();  // no MeshFilter: warned, left out
    LogCapture log;
    EXPECT_EQ(nav->Build().polygons, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "NavMeshSource on 'Bare' has no MeshFilter; it is left out of the navigation mesh"));
    EXPECT_FALSE(NavMesh::hasData());
    NavMeshPath path;
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    auto* agent = GameObject::Create("Walker")->AddComponent<NavMeshAgent>();
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({1, 0, 1}));
    // There is no check after this. The point is that an agent without any mesh gets through its
    // updates.
    engine.Run(3, 1.0f / 60);
}

TEST_F(NavTest, SceneLoadBuildsFromSceneData) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(cache.path()) / "data";
    fs::create_directories(data / "scenes");
    // The stream is a temporary, so the scene is flushed and closed before the loader opens it.
    std::ofstream(data / "scenes" / "nav.json") << R"({
      "name": "Nav",
      "objects": [
        {"name": "Ground", "components": [{"type": "MeshFilter", "shape": "plane", "size": [20, 1, 20]},
                                          {"type": "NavMeshSource"}]},
        {"name": "Hut", "position": [0, 1, 0],
         "components": [{"type": "MeshFilter", "shape": "box", "size": [4, 2, 4]},
                        {"type": "NavMeshSource", "walkable": false}]},
        {"name": "Bake", "components": [{"type": "NavMeshSettings", "agentRadius": 0.5}]},
        {"name": "Crate", "position": [6, 0.5, 6],
         "components": [{"type": "NavMeshObstacle", "shape": 1, "carving": true, "carveOnlyStationary": false}]},
        {"name": "Walker", "position": [-6, 0, -6], "components": [{"type": "NavMeshAgent", "speed": 5}]}
      ]
    })";
    const std::string previous = DataDirectory();
    SetDataDirectory(data.string());
    std::string error;
    const bool loaded = SceneManager::LoadSceneFile("scenes/nav.json", &error);
    // Restored before the assertion, which leaves the test when it fails and would otherwise leave
    // later tests with this folder.
    SetDataDirectory(previous);
    ASSERT_TRUE(loaded) << error;
    // Ground and Hut. No build is asked for here, so the load itself must have made the mesh.
    EXPECT_EQ(nav->lastBuild().sources, 2);
    EXPECT_TRUE(OnMesh({-5, 0, 5}));
    // The hut reaches 2 m from its centre, so a search of 1.5 m stays inside its walls.
    EXPECT_FALSE(OnMesh({0, 0, 0}, 1.5f));
    EXPECT_FALSE(OnMesh({6, 0, 6}, 0.8f));  // carved by the crate at once
    auto* agent = GameObject::Find("Walker")->GetComponent<NavMeshAgent>();
    ASSERT_TRUE(agent->isOnNavMesh());
    EXPECT_FLOAT_EQ(agent->speed, 5);
}

}  // namespace
}  // namespace bw::navtest
