// Agent types: wider agents walk a mesh of their own with their clearance, loaded warm from
// the cache like the default one, and carved by the same obstacles.
#include "nav_fixture.h"

#include <algorithm>
#include <cmath>

namespace bw::navtest {
namespace {

class AgentTypeTest : public NavTest {
protected:
    /// An 80 x 60 floor and a wall across z = 0 from x = -30 to 30 with a 3 m gap at x = 0;
    /// the scene declares a 2 m wide agent type.
    void GapCourse() {
        Floor({0, 0, 0}, {80, 60});
        Block({-15.75f, 1.5f, 0}, {28.5f, 3, 1}, false, "WallL");
        Block({15.75f, 1.5f, 0}, {28.5f, 3, 1}, false, "WallR");
        auto* settings = GameObject::Create("Settings")->AddComponent<NavMeshSettings>();
        settings->agentTypes.push_back({2, 2.5f});
    }
    NavMeshAgent* Agent(const Vector3& at, float radius) {
        GameObject* g = GameObject::Create("Walker");
        g->transform().SetPosition(at);
        auto* a = g->AddComponent<NavMeshAgent>();
        a->radius = radius;
        return a;
    }
    /// Whether a path crosses z = 0 within the gap (|x| < 2).
    static bool ThroughTheGap(const std::vector<Vector3>& corners) {
        for (size_t i = 1; i < corners.size(); ++i) {
            const Vector3 a = corners[i - 1], b = corners[i];
            if ((a.z < 0) == (b.z < 0)) continue;
            const float t = a.z / (a.z - b.z);
            if (Mathf::Abs(a.x + (b.x - a.x) * t) < 2) return true;
        }
        return false;
    }
};

TEST_F(AgentTypeTest, AWideAgentGoesAroundAGapASoldierWalksThrough) {
    GapCourse();
    const NavMeshBuildInfo info = nav->Build();
    EXPECT_EQ(info.meshes, 2);
    NavMeshAgent* soldier = Agent({0, 0, -10}, 0.4f);
    NavMeshAgent* tank = Agent({1, 0, -10}, 2);
    NavMeshAgent* wideish = Agent({-1, 0, -10}, 1.9f);  // narrower than the type: the default mesh
    for (NavMeshAgent* a : {soldier, tank, wideish}) ASSERT_TRUE(a->SetDestination({0, 0, 10}));
    RunFor(0.1f);
    EXPECT_TRUE(ThroughTheGap(soldier->path()));
    EXPECT_TRUE(ThroughTheGap(wideish->path()));
    const std::vector<Vector3> around = tank->path();
    ASSERT_GE(around.size(), 3u);
    EXPECT_FALSE(ThroughTheGap(around));
    EXPECT_EQ(tank->pathStatus(), NavMeshPathStatus::PathComplete);
    // The tank keeps its clearance from the wall ends it rounds.
    for (const Vector3& c : around) {
        const float dx = std::max(0.0f, Mathf::Abs(c.x) - 30), dz = std::max(0.0f, Mathf::Abs(c.z) - 0.5f);
        if (Mathf::Abs(c.x) > 1.5f) {
            EXPECT_GT(std::sqrt(dx * dx + dz * dz), 1.9f) << c.x << ", " << c.z;
        }
    }

    // The static queries answer for the default mesh unless asked for a radius.
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 0.9f}, hit, 0.5f));
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0.9f}, hit, 0.5f, NavMesh::AllAreas, 2));
}

// Fields set on a walking agent reach the crowd at the next step: a wider radius moves it to
// the wide type's mesh (and round the gap), a lower speed slows it.
TEST_F(AgentTypeTest, FieldsChangedUnderWayTakeEffectAtTheNextStep) {
    GapCourse();
    nav->Build();
    NavMeshAgent* walker = Agent({0, 0, -20}, 0.4f);
    ASSERT_TRUE(walker->SetDestination({0, 0, 10}));
    RunFor(0.5f);
    EXPECT_TRUE(ThroughTheGap(walker->path()));
    EXPECT_GT(walker->velocity().magnitude(), 3);
    walker->radius = 2;
    RunFor(0.1f);
    EXPECT_TRUE(walker->hasPath());
    EXPECT_FALSE(ThroughTheGap(walker->path()));
    walker->speed = 1;
    RunFor(1.5f);
    EXPECT_NEAR(walker->velocity().magnitude(), 1, 0.1f);
}

TEST_F(AgentTypeTest, EveryMeshComesBackFromTheCacheAndCarvingCutsThemAll) {
    GapCourse();
    const NavMeshBuildInfo cold = nav->Build();
    EXPECT_FALSE(cold.allFromCache);
    nav->Clear();
    const NavMeshBuildInfo warm = nav->Build();
    EXPECT_TRUE(warm.fromCache);
    EXPECT_TRUE(warm.allFromCache);
    EXPECT_EQ(warm.meshes, 2);

    // A carving box beyond the east wall end: both meshes route round it, each with its own clearance.
    GameObject* box = GameObject::Create("Crate");
    box->transform().SetPosition({30 + 2.5f, 0.5f, 0});
    auto* o = box->AddComponent<NavMeshObstacle>();
    o->size = {5.2f, 1, 1};
    o->carving = true;
    o->carveOnlyStationary = false;
    NavMeshAgent* tank = Agent({20, 0, -10}, 2);
    NavMeshAgent* soldier = Agent({21, 0, -10}, 0.4f);
    RunFor(0.1f);
    for (NavMeshAgent* a : {tank, soldier}) ASSERT_TRUE(a->SetDestination({20, 0, 10}));
    RunFor(0.1f);
    for (NavMeshAgent* a : {tank, soldier}) {
        float east = 0;
        for (const Vector3& c : a->path()) {
            if (Mathf::Abs(c.z) < 3) east = std::max(east, c.x);
        }
        EXPECT_GT(east, 35.1f + a->radius - 0.1f) << "radius " << a->radius;
    }
}

}  // namespace
}  // namespace bw::navtest
