// Obstacles: carving holes, stationary-only carving and move thresholds, agents replanning.
#include "nav_fixture.h"

namespace bw::navtest {
namespace {

// True when there is mesh within `within` of p. Inside a carved hole the nearest mesh is its rim,
// so the radius has to be smaller than the distance to that rim for the hole to show.
bool OnMesh(const Vector3& p, float within = 0.3f) {
    NavMeshHit hit;
    return NavMesh::SamplePosition(p, hit, within);
}

class ObstacleTest : public NavTest {
protected:
    // Makes a box that carves without waiting, unless `stationaryOnly` is set. Holes are cut as
    // frames run, so tests run at least one before they look. The yaw is in degrees.
    NavMeshObstacle* Crate(const Vector3& at, const Vector3& size, float yaw = 0, bool stationaryOnly = false) {
        GameObject* g = GameObject::Create("Crate");
        g->transform().SetPosition(at);
        g->transform().SetEulerAngles({0, yaw, 0});
        auto* o = g->AddComponent<NavMeshObstacle>();
        o->size = size;
        o->carving = true;
        o->carveOnlyStationary = stationaryOnly;
        return o;
    }
    NavMeshAgent* Agent(const Vector3& at) {
        GameObject* g = GameObject::Create("Walker");
        g->transform().SetPosition(at);
        return g->AddComponent<NavMeshAgent>();
    }
};

TEST_F(ObstacleTest, ACarvingCrateDroppedOnThePathIsWalkedAround) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    NavMeshAgent* agent = Agent({0, 0, -10});
    ASSERT_TRUE(agent->SetDestination({0, 0, 10}));
    RunFor(1);
    // Start and goal only, which shows that the bends needed later come from the crate.
    EXPECT_EQ(agent->path().size(), 2u);  // straight ahead so far
    Crate({0, 1, 0}, {6, 2, 1});
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(OnMesh({0, 0, 0}));
    bool enteredTheHole = false;
    const bool arrived = RunFor(15, [&] {
        const Vector3 p = agent->transform().position();
        // This is the crate's own footprint, 6 x 1. The hole is wider by the agent radius, so
        // walking along its rim does not count as entering.
        if (Mathf::Abs(p.x) < 3 && Mathf::Abs(p.z) < 0.5f) enteredTheHole = true;
        return Flat(p, {0, 0, 10}) < 0.2f;
    });
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(enteredTheHole);
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
}

TEST_F(ObstacleTest, ABlockedCorridorGivesAPartialPathUntilCleared) {
    Floor({0, 0, 0}, {4, 30});
    nav->Build();
    NavMeshAgent* agent = Agent({0, 0, -10});
    agent->SetDestination({0, 0, 10});
    RunFor(0.5f);
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    // The gate is 6 m wide in a corridor of 4 m, so no way round is left.
    NavMeshObstacle* gate = Crate({0, 1, 0}, {6, 2, 1});
    // SetDestination is not called again: the agent has to notice the changed mesh and replan by
    // itself.
    EXPECT_TRUE(RunFor(2, [&] { return agent->pathStatus() == NavMeshPathStatus::PathPartial; }));
    RunFor(5);
    EXPECT_LT(agent->transform().position().z, -0.5f);  // waits at the near edge of the hole
    // Having reached the end of its partial path it must stand still, not keep pushing toward the
    // goal.
    EXPECT_LT(agent->velocity().magnitude(), 0.05f);
    NavMeshPath path;
    EXPECT_TRUE(NavMesh::CalculatePath({0, 0, -10}, {0, 0, 10}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);

    // The hole goes with its object, and the agent must still know its first goal to finish the
    // walk.
    Destroy(&gate->gameObject());
    EXPECT_TRUE(RunFor(2, [&] { return agent->pathStatus() == NavMeshPathStatus::PathComplete; }));
    EXPECT_TRUE(RunFor(10, [&] { return Flat(agent->transform().position(), {0, 0, 10}) < 0.2f; }));
}

struct YawCase {
    float yaw;
    Vector3 inside, outside;
};

class OrientedCarveTest : public ObstacleTest, public ::testing::WithParamInterface<YawCase> {};

// A 10 x 1 plank turned by `yaw` (positive turns +Z toward +X, so its +X end toward -Z).
TEST_P(OrientedCarveTest, TheHoleTurnsWithTheObject) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    Crate({0, 1, 0}, {10, 2, 1}, GetParam().yaw);
    engine.Frame(1.0f / 60);
    // `inside` and `outside` are equally far from the plank's centre, so the direction of the hole
    // decides, not its size.
    EXPECT_FALSE(OnMesh(GetParam().inside));
    EXPECT_TRUE(OnMesh(GetParam().outside));
}

// At 45 degrees the +X end points toward (1, 0, -1). The point (3, 0, -3) is 4.24 m along the
// plank, within its half length of 5, while (3, 0, 3) is as far off to the side. Only the two 45
// degree cases can reveal a reversed turn, as 90 and -90 give the same hole.
INSTANTIATE_TEST_SUITE_P(Yaws, OrientedCarveTest,
                         ::testing::Values(YawCase{0, {4, 0, 0}, {0, 0, 4}}, YawCase{90, {0, 0, -4}, {4, 0, 0}},
                                           YawCase{45, {3, 0, -3}, {3, 0, 3}}, YawCase{-45, {3, 0, 3}, {3, 0, -3}}));

TEST_F(ObstacleTest, CapsulesCarveTheirRadiusPlusTheAgents) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    NavMeshObstacle* post = Crate({5, 1, 5}, {1, 1, 1});
    // The shape is changed before the first frame runs, so the first hole is already a capsule's.
    post->shape = NavMeshObstacleShape::Capsule;
    post->radius = 1;
    post->height = 2;
    engine.Frame(1.0f / 60);
    NavMeshHit hit;
    // Searching from the middle of the hole gives the distance to its rim: the radius of 1 plus
    // about 0.4 for the agent.
    ASSERT_TRUE(NavMesh::SamplePosition({5, 0, 5}, hit, 3));
    EXPECT_NEAR(hit.distance, 1.4f, 0.3f);
    EXPECT_TRUE(OnMesh({5, 0, 7}));
}

TEST_F(ObstacleTest, StationaryOnlyCarvesOnceItStandsStill) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    NavMeshObstacle* cart = Crate({0, 1, 0}, {2, 2, 2}, 0, true);
    // 0.4 s is short of the half second needed, and the 0.2 s that follow take it past.
    RunFor(0.4f);
    EXPECT_TRUE(OnMesh({0, 0, 0})) << "carved before it stood still for half a second";
    RunFor(0.2f);
    EXPECT_FALSE(OnMesh({0, 0, 0}));

    // Rolling away (0.05 m a frame): the hole closes and stays closed while it moves.
    Transform& t = cart->transform();
    for (int i = 0; i < 60; ++i) {
        t.Translate({0.05f, 0, 0}, Space::World);
        engine.Frame(1.0f / 60);
        // The first three frames are left for the hole to close. After that both the starting
        // point and the floor below the cart must stay whole.
        if (i > 2) {
            ASSERT_TRUE(OnMesh({0, 0, 0}) && OnMesh(t.position() - Vector3{0, 1, 0})) << i;
        }
    }
    // The cart has stopped at 60 x 0.05 = 3 m. The wait starts afresh there, so the new hole needs
    // another half second.
    RunFor(0.6f);
    EXPECT_FALSE(OnMesh({3, 0, 0}));
    EXPECT_TRUE(OnMesh({0, 0, 0}));
}

TEST_F(ObstacleTest, AMovingHoleFollowsOnlyPastTheThreshold) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    NavMeshObstacle* cart = Crate({0, 1, 0}, {2, 2, 2});
    cart->moveThreshold = 1;
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(OnMesh({0, 0, 0}));
    cart->transform().SetPosition({0.8f, 1, 0});
    engine.Frame(1.0f / 60);
    // The hole around x = 0 ends near 1.4. Had it followed to 0.8 it would end near 2.2 and cover
    // this point.
    EXPECT_TRUE(OnMesh({1.8f, 0, 0}, 0.1f)) << "the hole moved before the threshold";
    // This is 0.7 from the last position but 1.5 from where the hole was cut. The threshold counts
    // from the cut, so slow movement adds up and the hole follows.
    cart->transform().SetPosition({1.5f, 1, 0});
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(OnMesh({1.8f, 0, 0}, 0.1f));
    EXPECT_TRUE(OnMesh({-1, 0, 0}, 0.1f));

    // Turning counts as moving: a quarter turn of a 6 m plank shifts its ends by metres.
    cart->size = {6, 2, 0.5f};
    // A new size recuts the hole without any move: around x = 1.5 it now reaches from -1.5 to 4.5
    // before the agent radius is added.
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(OnMesh({4, 0, 0}));
    cart->transform().SetEulerAngles({0, 90, 0});
    engine.Frame(1.0f / 60);
    EXPECT_TRUE(OnMesh({4, 0, 0}));
    // After the turn the plank lies along Z, from -3 to 3 at x = 1.5, though its position never
    // changed.
    EXPECT_FALSE(OnMesh({1.5f, 0, 2.5f}));
}

TEST_F(ObstacleTest, HolesCloseWhenCarvingStopsAndReopenAfterARebuild) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    NavMeshObstacle* a = Crate({-5, 1, 0}, {2, 2, 2});
    NavMeshObstacle* b = Crate({5, 1, 0}, {2, 2, 2});
    engine.Frame(1.0f / 60);
    ASSERT_FALSE(OnMesh({-5, 0, 0}));
    ASSERT_FALSE(OnMesh({5, 0, 0}));

    // No frame runs between this build and the checks, so Build itself has to cut the holes again.
    nav->Build();  // from the cache: holes are carved again at once
    EXPECT_FALSE(OnMesh({-5, 0, 0}));
    EXPECT_FALSE(OnMesh({5, 0, 0}));

    // Two ways to end a hole, switching off the carving and deactivating the object, and both must
    // give the floor back.
    a->carving = false;
    b->gameObject().SetActive(false);
    engine.Frame(1.0f / 60);
    EXPECT_TRUE(OnMesh({-5, 0, 0}));
    EXPECT_TRUE(OnMesh({5, 0, 0}));
    b->gameObject().SetActive(true);
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(OnMesh({5, 0, 0}));
}

TEST_F(ObstacleTest, NonCarvingObstaclesLeaveTheMeshAlone) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    Crate({0, 1, 0}, {4, 2, 4})->carving = false;
    // A full second, longer than the wait of a stationary obstacle, so a late carve would show as
    // well.
    RunFor(1);
    EXPECT_TRUE(OnMesh({0, 0, 0}));
}

}  // namespace
}  // namespace bw::navtest
