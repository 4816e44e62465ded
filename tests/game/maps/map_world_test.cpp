// The two battle maps as the battle scenes use them: each template loads through the engine's
// loader, builds, bakes a navigation mesh, and puts its marker points where the wave spawner,
// the soldiers, the tanks and the gunships need them.
#include "map_world.h"

#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace bw::maptest {
namespace {

// Typed tests are selected by type, so each map gets a small type whose static reference leads to
// its MapFile.
struct CityMap {
    static constexpr const MapFile& file = kCity;
};
struct DesertMap {
    static constexpr const MapFile& file = kDesert;
};

// Names each instantiation after its screenshot name, so results read MapTest/city and not
// MapTest/0.
struct MapNames {
    template <class M> static std::string GetName(int) { return M::file.shot; }
};

/// One map, built once for all its tests.
template <class M> class MapTest : public ::testing::Test {
protected:
    // Runs once per map type, because loading and baking are the slow part. The tests share the
    // result, so none of them may move, add or destroy objects in it.
    static void SetUpTestSuite() { map_ = new LoadedMap(M::file); }
    static void TearDownTestSuite() {
        delete map_;
        map_ = nullptr;
    }
    // A fatal failure here keeps the test body from running, which is why the bodies use root
    // without checking it.
    void SetUp() override { ASSERT_TRUE(map().root) << map().error; }
    static LoadedMap& map() { return *map_; }

private:
    // A static of a class template exists once per M, so the city and the desert each have their
    // own pointer.
    static inline LoadedMap* map_ = nullptr;
};

using Maps = ::testing::Types<CityMap, DesertMap>;
TYPED_TEST_SUITE(MapTest, Maps, MapNames);

std::string Str(const Vector3& v) {
    char b[64];
    std::snprintf(b, sizeof b, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
    return b;
}

std::string Describe(const Transform* t) { return t->gameObject().name() + " at " + Str(t->position()); }

// Counts the object itself as well as everything below it: a root with two leaf children gives 3.
int CountObjects(const Transform& t) {
    int n = 1;
    for (const Transform* c : t.children()) n += CountObjects(*c);
    return n;
}

/// Height of the first thing below `p` (the ground under a marker), or -infinity.
float GroundBelow(const Vector3& p) {
    // With no hit the result is -infinity, so a height computed from it becomes +infinity and
    // fails the upper bound in the callers.
    RaycastHit hit;
    return Physics::Raycast(p, Vector3::down(), hit, 500) ? hit.point.y : -Mathf::Infinity;
}

// Compares what is drawn, what is walked on and what collides, object by object, because the three
// come from separate components that a map edit can change independently.
TYPED_TEST(MapTest, BuildsAsOneStaticWorldOfColliders) {
    LoadedMap& m = this->map();
    EXPECT_LE(CountObjects(m.root->transform()), 1500);
    EXPECT_GT(m.nav.polygons, 100);

    // Everything drawn is static geometry with a named material, so it batches per material.
    std::set<std::string> materials;
    for (MeshRenderer* r : m.root->GetComponentsInChildren<MeshRenderer>(true)) {
        if (!r->enabled()) continue;  // bounds only (the gunships' attack plane)
        EXPECT_TRUE(r->isStatic) << r->gameObject().name();
        // Fatal on purpose: the next line reads materials[0], which does not exist in an empty
        // list.
        ASSERT_FALSE(r->materials.empty()) << r->gameObject().name();
        EXPECT_FALSE(r->materials[0].name.empty()) << r->gameObject().name();
        materials.insert(r->materials[0].name);
    }
    // The set holds each name once, so this limits distinct materials and not renderers.
    EXPECT_LE(materials.size(), 24u);
    for (MeshFilter* f : m.root->GetComponentsInChildren<MeshFilter>(true))
        EXPECT_TRUE(f->mesh()) << f->gameObject().name() << " has no mesh (shape \"" << f->shape << "\")";

    // What soldiers walk on or are blocked by is also what rays, bullets and tanks hit.
    int sources = 0;
    for (NavMeshSource* s : m.root->GetComponentsInChildren<NavMeshSource>(true)) {
        ++sources;
        EXPECT_TRUE(s->GetComponent<Collider>()) << s->gameObject().name() << " is navigation geometry without a collider";
    }
    // The bake must have taken in exactly the sources found under the root, so one it passed over
    // shows up as a difference in count.
    EXPECT_EQ(m.nav.sources, sources);

    // What is drawn is what collides: a drawn solid's collider spans the same box. (World boxes
    // are exact for unturned objects only: the ground, buildings, dunes, heaps, the rise.)
    int solids = 0;
    for (Collider* c : m.root->GetComponentsInChildren<Collider>(true)) {
        auto* drawn = c->GetComponent<MeshRenderer>();
        // For a unit quaternion w is the cosine of half the turn, and q and -q are the same turn,
        // hence the abs. The limit lets through about half a degree; a quarter turn has w near
        // 0.707 and is skipped.
        if (!drawn || std::abs(c->transform().rotation().w) < 0.99999f) continue;
        ++solids;
        Bounds a = c->bounds(), b = drawn->bounds();
        // Adds the gaps at the two opposite corners. The allowance grows with size: a box with a
        // 10 m diagonal may be off by 0.25 + 0.2 = 0.45 m in total.
        float off = Vector3::Distance(a.min(), b.min()) + Vector3::Distance(a.max(), b.max());
        EXPECT_LT(off, 0.25f + 0.02f * b.size().magnitude())
            << c->gameObject().name() << ": collider " << Str(a.min()) << ".." << Str(a.max()) << ", drawn "
            << Str(b.min()) << ".." << Str(b.max());
    }
    // The loop skips turned and undrawn colliders, so without this a map where it skipped them all
    // would pass.
    EXPECT_GT(solids, 40) << "the comparison above checked next to nothing";
}

// How a group's children must be named and how many there may be. digits is the least width of the
// zero-padded index, and min and max are both allowed values.
struct MarkerGroup {
    const char* group;
    const char* prefix;
    int digits;
    int min, max;
};

TYPED_TEST(MapTest, NamesEveryMarkerTheBattleLooksUp) {
    LoadedMap& m = this->map();
    const MarkerGroup groups[] = {
        {"SoldierSpawns", "Spawn_", 2, 14, 64}, {"MovePoints", "Move_", 2, 10, 64},
        {"HelicopterSpawns", "Heli_", 1, 4, 4}, {"TankWaypoints", "Waypoint_", 1, 6, 8},
        {"TankSpawns", "TankSpawn_", 1, 2, 2},
    };
    for (const MarkerGroup& g : groups) {
        std::vector<Transform*> points = m.Group(g.group);
        EXPECT_GE(int(points.size()), g.min) << g.group;
        EXPECT_LE(int(points.size()), g.max) << g.group;
        for (size_t i = 0; i < points.size(); ++i) {
            std::string index = std::to_string(i);
            // With two digits, child 3 becomes Spawn_03 and child 12 becomes Spawn_12. The max
            // with 0 matters because a negative count cast to size_t would ask for an enormous
            // string.
            std::string name = g.prefix + std::string(size_t(std::max(0, g.digits - int(index.size()))), '0') + index;
            EXPECT_EQ(points[i]->gameObject().name(), name) << g.group << " child " << i;
        }
    }
    ASSERT_TRUE(m.Marker("PlayerPost"));
    ASSERT_TRUE(m.Marker("AttackPlane"));
    Transform* sun = m.Marker("Sun");
    ASSERT_TRUE(sun);
    Light* light = sun->gameObject().GetComponent<Light>();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->lightType, LightType::Directional);
    // A directional light shines along its forward, so this asks for a sun at least about 17
    // degrees above the horizon.
    EXPECT_LT(sun->forward().y, -0.3f) << "the sun shines down";
    auto* environment = m.root->GetComponentInChildren<SceneEnvironment>();
    ASSERT_TRUE(environment);
    EXPECT_TRUE(environment->settings.fog);
    // Compares the global settings with the component's own, which shows that the environment was
    // applied and not just loaded.
    EXPECT_EQ(RenderSettings::Current().fogEnd, environment->settings.fogEnd) << "the map's sky and fog are in effect";
    EXPECT_NE(RenderSettings::Current().fogColor, Environment{}.fogColor) << "the map sets its own fog colour";
}

// A ring sector around the post in which every marker of the group must lie, limits included. The
// angle counts to either side, so 60 allows a fan of 120 degrees.
struct Placement {
    const char* group;
    float minFlat, maxFlat;  ///< metres from the post, horizontally
    float maxAngle;          ///< degrees off the post's forward
};

// Ranges are measured on the ground plane, so the height of the post or of a gunship does not
// count. Heights are checked separately, against the ground under each point.
TYPED_TEST(MapTest, PutsEveryPointAtItsRangeInFrontOfThePost) {
    LoadedMap& m = this->map();
    const Placement rules[] = {
        {"SoldierSpawns", 30, 45, 60}, {"MovePoints", 15, 30, 60}, {"TankWaypoints", 30, 90, 60},
        {"HelicopterSpawns", 120, 200, 90},
    };
    for (const Placement& r : rules)
        for (Transform* t : m.Group(r.group)) {
            Vector3 p = t->position();
            EXPECT_GE(Flat(p, m.post()), r.minFlat) << Describe(t);
            EXPECT_LE(Flat(p, m.post()), r.maxFlat) << Describe(t);
            EXPECT_LE(AngleFromForward(m, p), r.maxAngle) << Describe(t) << " is out of the player's view";
        }
    for (Transform* t : m.Group("HelicopterSpawns")) {
        // Height above the ground right below, not above the post, so a spawn over a dune or a
        // roof is measured from its top.
        float height = t->position().y - GroundBelow(t->position());
        EXPECT_GE(height, 25) << Describe(t);
        EXPECT_LE(height, 40) << Describe(t);
    }
    Vector3 attack = m.Marker("AttackPlane")->position();
    EXPECT_GE(Flat(attack, m.post()), 35);
    EXPECT_LE(Flat(attack, m.post()), 50);
    EXPECT_LE(AngleFromForward(m, attack), 30) << "the gunships attack from in front";
    float attackHeight = attack.y - GroundBelow(attack);
    EXPECT_GE(attackHeight, 12);
    EXPECT_LE(attackHeight, 20);
    // The tanks enter at the far end of their route.
    float farthestWaypoint = 0;
    // Found first, since the spawns are judged against the whole route: with the farthest waypoint
    // at 80 m, a tank has to start more than 100 m out.
    for (Transform* t : m.Group("TankWaypoints")) farthestWaypoint = std::max(farthestWaypoint, Flat(t->position(), m.post()));
    for (Transform* t : m.Group("TankSpawns")) EXPECT_GT(Flat(t->position(), m.post()), farthestWaypoint + 20) << Describe(t);
}

/// The mesh point under a marker, within 1 m.
bool OnMesh(const Transform* t, Vector3& onMesh) {
    // When nothing is in reach it returns false and leaves onMesh as it was.
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(t->position(), hit, 1.0f)) return false;
    onMesh = hit.position;
    return true;
}

// Checks each spawn against each move point, at least 14 x 10 = 140 paths with the smallest groups
// allowed, because any soldier may be sent to any point. The ends are the sampled mesh points, not
// the raw markers.
TYPED_TEST(MapTest, SoldiersWalkFromEverySpawnToEveryMovePoint) {
    LoadedMap& m = this->map();
    std::vector<Vector3> spawns, moves;
    for (Transform* t : m.Group("SoldierSpawns")) {
        Vector3 p;
        EXPECT_TRUE(OnMesh(t, p)) << Describe(t) << " is off the navigation mesh";
        spawns.push_back(p);
    }
    for (Transform* t : m.Group("MovePoints")) {
        Vector3 p;
        EXPECT_TRUE(OnMesh(t, p)) << Describe(t) << " is off the navigation mesh";
        moves.push_back(p);
    }
    // Empty lists would let the nested loops below pass without testing a single path.
    ASSERT_FALSE(spawns.empty());
    ASSERT_FALSE(moves.empty());
    for (const Vector3& s : spawns)
        for (const Vector3& g : moves) {
            NavMeshPath path;
            ASSERT_TRUE(NavMesh::CalculatePath(s, g, path)) << Str(s) << " -> " << Str(g);
            // A path can be returned without reaching its goal, so the status is checked besides
            // the return value.
            EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete) << Str(s) << " -> " << Str(g);
        }
}

TYPED_TEST(MapTest, KeepsSoldiersOffThePost) {
    LoadedMap& m = this->map();
    NavMeshHit hit;
    // Nothing walkable may lie within 3 m of the post itself.
    EXPECT_FALSE(NavMesh::SamplePosition(m.post(), hit, 3.0f)) << "walkable mesh at " << Str(hit.position);
    // Asked to walk to the post, a soldier gets no further than the ground below it.
    Vector3 spawn = m.Group("SoldierSpawns").at(0)->position();
    NavMeshPath path;
    // Finding no path at all is a good result too, so only a path that has corners is examined.
    if (NavMesh::CalculatePath(spawn, m.post(), path) && !path.corners.empty()) {
        Vector3 end = path.corners.back();
        // A complete path is accepted only if it ends more than 2 m from the post, since the goal
        // may have been moved to the nearest mesh.
        EXPECT_TRUE(path.status != NavMeshPathStatus::PathComplete || Vector3::Distance(end, m.post()) > 2.0f)
            << "a path reaches the post at " << Str(end);
        // Holds whatever the status: with the post at height 4, the path has to end below 2.5.
        EXPECT_LT(end.y, m.post().y - 1.5f) << "a path climbs onto the post at " << Str(end);
    }
}

// Sight is tested from the eye, 1.6 m above the post, and only against colliders.
TYPED_TEST(MapTest, LetsThePlayerSeeEveryMovePoint) {
    LoadedMap& m = this->map();
    EXPECT_FALSE(Physics::CheckSphere(m.eye(), 0.25f)) << "the player's eye is inside the world at " << Str(m.eye());
    for (Transform* t : m.Group("MovePoints")) {
        RaycastHit hit;
        // Aims 0.3 m above the marker, so the ground it stands on does not count as an obstacle.
        Vector3 target = t->position() + Vector3{0, 0.3f, 0};
        EXPECT_FALSE(Physics::Linecast(m.eye(), target, hit))
            << Describe(t) << " is hidden by " << (hit.object ? hit.object->name() : "?") << " at " << Str(hit.point);
    }
}

TYPED_TEST(MapTest, GivesTanksFlatOpenGroundAlongTheirRoute) {
    LoadedMap& m = this->map();
    std::vector<Vector3> waypoints, starts;
    for (Transform* t : m.Group("TankWaypoints")) {
        Vector3 p;
        EXPECT_TRUE(OnMesh(t, p)) << Describe(t) << " is off the navigation mesh";
        waypoints.push_back(p);
        // Flat and free within 3.5 m: every ray down lands on the ground at the waypoint's height.
        for (float radius : {0.0f, 1.75f, 3.5f})
            for (int k = 0; k < 8; ++k) {
                // Steps of 45 degrees: k = 2 with radius 3.5 probes 3.5 m along x and 0 along z.
                // With three radii that makes 24 rays per waypoint.
                float a = float(k) * Mathf::PI / 4;
                // Starts 10 m up and reaches 10 m below the marker. Anything overhanging in
                // between is hit first and fails the height check, so the test covers clearance as
                // well as flatness.
                Vector3 probe = t->position() + Vector3{Mathf::Sin(a) * radius, 10, Mathf::Cos(a) * radius};
                RaycastHit hit;
                ASSERT_TRUE(Physics::Raycast(probe, Vector3::down(), hit, 20)) << "no ground at " << Str(probe);
                EXPECT_NEAR(hit.point.y, t->position().y, 0.2f)
                    << Describe(t) << ": " << (hit.object ? hit.object->name() : "?") << " at " << Str(hit.point);
            }
    }
    for (Transform* t : m.Group("TankSpawns")) {
        Vector3 p;
        EXPECT_TRUE(OnMesh(t, p)) << Describe(t) << " is off the navigation mesh";
        starts.push_back(p);
    }
    // Each spawn must reach each waypoint, so a tank can join the route anywhere.
    for (const Vector3& s : starts)
        for (const Vector3& w : waypoints) {
            NavMeshPath path;
            ASSERT_TRUE(NavMesh::CalculatePath(s, w, path)) << Str(s) << " -> " << Str(w);
            EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete) << Str(s) << " -> " << Str(w);
        }
}

// Checks the approach in two straight legs: from each spawn to the attack plane, and from there to
// the player's eye.
TYPED_TEST(MapTest, GivesGunshipsAClearRunAtThePlayer) {
    LoadedMap& m = this->map();
    Vector3 attack = m.Marker("AttackPlane")->position();
    for (Transform* t : m.Group("HelicopterSpawns")) {
        RaycastHit hit;
        EXPECT_FALSE(Physics::Linecast(t->position(), attack, hit))
            << Describe(t) << ": the way in is blocked by " << (hit.object ? hit.object->name() : "?");
    }
    RaycastHit hit;
    EXPECT_FALSE(Physics::Linecast(attack, m.eye(), hit))
        << "the gunship cannot see the player past " << (hit.object ? hit.object->name() : "?");
}

TYPED_TEST(MapTest, HasGroundUnderTheWholeBattlefield) {
    LoadedMap& m = this->map();
    // Up cross forward points right: a forward of (0, 0, 1) gives (1, 0, 0). Both are level unit
    // vectors, so the loop values are metres.
    Vector3 right = Vector3::Cross(Vector3::up(), m.forward());
    for (float across = -60; across <= 60; across += 10)
        for (float ahead = 0; ahead <= 130; ahead += 10) {
            Vector3 p = m.post() + right * across + m.forward() * ahead;
            // Replaces the post's height with a fixed one, so every ray covers heights 100 down to
            // -100. The grid is 13 x 14 = 182 rays.
            p.y = 100;
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(p, Vector3::down(), hit, 200)) << "a hole in the world at " << Str(p);
            // Together with the next line this keeps the surface between -0.5 and 60, which
            // catches stray geometry that a plain hit test would accept.
            EXPECT_LT(hit.point.y, 60) << Str(p);
            EXPECT_GT(hit.point.y, -0.5f) << Str(p);
        }
}

}  // namespace
}  // namespace bw::maptest
