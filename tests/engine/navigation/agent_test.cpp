// Agents: walking paths, stopping, following their object, leaving and joining the crowd.
#include "nav_fixture.h"

#include <cmath>
#include <cstring>

namespace bw::navtest {
namespace {

class AgentTest : public NavTest {
protected:
    /// A 30 x 30 floor with a 20 m wall across z = 0.
    void WallCourse() {
        Floor({0, 0, 0}, {30, 30});
        Block({0, 1.5f, 0}, {20, 3, 1}, false, "Wall");
        nav->Build();
    }
    NavMeshAgent* Agent(const Vector3& at, const std::string& name = "Walker") {
        GameObject* g = GameObject::Create(name);
        g->transform().SetPosition(at);
        return g->AddComponent<NavMeshAgent>();
    }
};

TEST_F(AgentTest, WalksAroundAWallToItsDestination) {
    WallCourse();
    NavMeshAgent* agent = Agent({0, 0, -8});
    const Vector3 goal{0, 0, 8};
    ASSERT_TRUE(agent->SetDestination(goal));
    EXPECT_TRUE(agent->pathPending());
    EXPECT_TRUE(std::isinf(agent->remainingDistance()));
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(agent->pathPending());
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    std::vector<Vector3> corners = agent->path();
    ASSERT_GE(corners.size(), 3u);  // around an end of the wall
    EXPECT_EQ(corners.front(), agent->nextPosition());
    EXPECT_LT(Flat(corners.back(), goal), 0.01f);
    EXPECT_EQ(agent->steeringTarget(), corners[1]);
    EXPECT_GT(agent->remainingDistance(), 2 * 10.0f);  // at least out to an end and back

    bool crossedTheWall = false;
    float topSpeed = 0, worstHeading = 1;
    int frame = 0;
    const bool arrived = RunFor(20, [&] {
        const Vector3 p = agent->transform().position();
        if (Mathf::Abs(p.z) < 0.5f && Mathf::Abs(p.x) < 10) crossedTheWall = true;
        const Vector3 v = agent->velocity();
        topSpeed = std::max(topSpeed, v.magnitude());
        // Once under way it faces where it goes (turning at 120 degrees per second).
        if (++frame > 90 && v.magnitude() > 1)
            worstHeading = std::min(worstHeading, Vector3::Dot(agent->transform().forward(), v.normalized()));
        return Flat(p, goal) < 0.2f && agent->velocity().magnitude() < 0.05f;
    });
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(crossedTheWall);
    EXPECT_NEAR(topSpeed, agent->speed, 0.2f);
    EXPECT_TRUE(agent->path().empty() || agent->path().front() == agent->nextPosition());
    EXPECT_LT(agent->remainingDistance(), 0.2f);
    EXPECT_EQ(agent->transform().position(), agent->nextPosition());
    EXPECT_GT(worstHeading, 0.7f);
}

/// A walker that starts turned `startDegrees` (Euler) and walks to `goal` from the origin.
struct TurnCase {
    const char* name;
    Vector3 startDegrees;
    Vector3 goal;
    float angularSpeed;
};

// Each frame the object turns toward its horizontal motion by at most angularSpeed * dt, the
// short way round, and one that starts upright stays upright; one that starts tilted is
// righted on the way.
TEST_F(AgentTest, TurnsTowardItsMotionAtItsAngularSpeed) {
    Floor({0, 0, 0}, {40, 40});
    nav->Build();
    const TurnCase cases[] = {
        {"about-face to -Z", {0, 0, 0}, {0.3f, 0, -12}, 120},
        {"back and to the left", {0, 10, 0}, {-9, 0, -9}, 90},
        {"a quarter turn right, fast", {0, 0, 0}, {12, 0, 0.5f}, 720},
        {"from facing -Z to +Z", {0, 180, 0}, {-0.2f, 0, 12}, 60},
        {"tilted at the start", {25, 40, -10}, {-8, 0, 8}, 120},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshAgent* agent = Agent({0, 0, 0}, c.name);
        agent->angularSpeed = c.angularSpeed;
        Transform& t = agent->transform();
        t.SetRotation(Quaternion::Euler(c.startDegrees));
        ASSERT_TRUE(agent->SetDestination(c.goal));
        const bool upright = c.startDegrees.x == 0 && c.startDegrees.z == 0;
        int partial = 0, frames = 0;
        float worst = 0;
        while (frames++ < 600 && Flat(t.position(), c.goal) > 0.3f) {
            const Quaternion before = t.rotation();
            engine.Frame(1.0f / 60);
            Vector3 v = agent->velocity();
            v.y = 0;
            if (v.sqrMagnitude() <= 1e-4f) {
                EXPECT_EQ(t.rotation(), before);
                continue;
            }
            const float step = c.angularSpeed / 60;
            const Quaternion expected = Quaternion::RotateTowards(before, Quaternion::LookRotation(v), step);
            worst = std::max(worst, Quaternion::Angle(t.rotation(), expected));
            partial += Quaternion::Angle(before, Quaternion::LookRotation(v)) > step + 0.01f;
            if (upright) {
                EXPECT_EQ(t.rotation().x, 0);
                EXPECT_EQ(t.rotation().z, 0);
            }
        }
        EXPECT_LT(worst, 0.01f);   // degrees
        EXPECT_GT(partial, 0);      // it had to turn over several frames
        EXPECT_LT(Flat(t.position(), c.goal), 0.3f);
        EXPECT_GT(Vector3::Dot(t.forward(), (c.goal - Vector3{0, 0, 0}).normalized()), 0.9f);
        EXPECT_LT(Mathf::Abs(t.forward().y), 1e-3f);  // upright at the end
        Destroy(&agent->gameObject());
        engine.Frame(1.0f / 60);
    }
}

TEST_F(AgentTest, StopsAtTheStoppingDistanceAndResumesWhenPushedAway) {
    Floor({0, 0, 0}, {40, 10});
    nav->Build();
    NavMeshAgent* agent = Agent({-15, 0, 0});
    agent->stoppingDistance = 3;
    agent->SetDestination({15, 0, 0});
    RunFor(15, [&] { return agent->remainingDistance() < 6 && agent->velocity().magnitude() < 0.01f; });
    const float left = Flat(agent->transform().position(), {15, 0, 0});
    EXPECT_GT(left, 2.5f);
    EXPECT_LT(left, 3.5f);
    EXPECT_TRUE(agent->hasPath());

    agent->Warp({0, 0, 0});  // drops the path
    EXPECT_FALSE(agent->hasPath());
    EXPECT_LT(Vector3::Distance(agent->transform().position(), {0, 0, 0}), 0.01f);
    agent->SetDestination({15, 0, 0});
    RunFor(3);
    agent->transform().SetPosition({5, 0, 0});  // pushed back, well outside the stopping distance
    RunFor(10, [&] { return agent->velocity().magnitude() > 1; });
    RunFor(10, [&] { return agent->velocity().magnitude() < 0.01f; });
    EXPECT_NEAR(Flat(agent->transform().position(), {15, 0, 0}), 3, 0.5f);
}

TEST_F(AgentTest, StopFlagHaltsAndKeepsThePath) {
    Floor({0, 0, 0}, {40, 10});
    nav->Build();
    NavMeshAgent* agent = Agent({-15, 0, 0});
    agent->SetDestination({15, 0, 0});
    RunFor(1);
    agent->SetStopped(true);
    RunFor(1.5f);
    const Vector3 held = agent->transform().position();
    EXPECT_LT(agent->velocity().magnitude(), 0.01f);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_TRUE(agent->hasPath());
    RunFor(1);
    EXPECT_LT(Flat(agent->transform().position(), held), 0.01f);
    agent->SetStopped(false);
    EXPECT_TRUE(RunFor(15, [&] { return Flat(agent->transform().position(), {15, 0, 0}) < 0.2f; }));

    agent->SetDestination({-15, 0, 0});
    RunFor(1);
    agent->ResetPath();
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), 0);
    EXPECT_TRUE(agent->path().empty());
    RunFor(2);
    EXPECT_LT(agent->velocity().magnitude(), 0.01f);
}

TEST_F(AgentTest, WithoutUpdatePositionItSimulatesAndFollowsItsObject) {
    Floor({0, 0, 0}, {40, 10});
    nav->Build();
    NavMeshAgent* agent = Agent({-15, 0, 0});
    agent->updatePosition = false;
    agent->updateRotation = false;
    agent->SetDestination({15, 0, 0});
    RunFor(1);
    Transform& t = agent->transform();
    EXPECT_LT(Vector3::Distance(t.position(), {-15, 0, 0}), 0.01f);  // the object stays where it is
    EXPECT_GT(agent->nextPosition().x, -13);         // the agent walks on

    // Something else moves the object (an animation step, a script): the agent follows it.
    t.SetPosition({4, 0, 2});
    engine.Frame(1.0f / 60);
    EXPECT_LT(Flat(agent->nextPosition(), {4, 0, 2}), 0.2f);
    EXPECT_EQ(t.position(), (Vector3{4, 0, 2}));

    // The guard's way of walking: the object takes the agent's next position each frame.
    EXPECT_TRUE(RunFor(10, [&] {
        t.SetPosition(agent->nextPosition());
        return Flat(t.position(), {15, 0, 0}) < 0.2f;
    }));
}

TEST_F(AgentTest, FollowsAnObjectMovedByItsParentAndAcrossWalls) {
    WallCourse();
    GameObject* hull = GameObject::Create("Hull");
    hull->transform().SetPosition({-5, 0, -8});
    GameObject* ai = GameObject::Create("AI", &hull->transform());
    ai->transform().SetLocalPosition({0, 1, 0});
    auto* agent = ai->AddComponent<NavMeshAgent>();
    agent->updateRotation = false;
    ASSERT_TRUE(agent->isOnNavMesh());
    EXPECT_NEAR(ai->transform().position().y, 0, 0.05f);  // placed on the mesh
    agent->SetDestination({5, 0, 8});
    engine.Frame(1.0f / 60);
    const size_t aroundTheWall = agent->path().size();
    EXPECT_GE(aroundTheWall, 3u);

    // The parent drives off, the child is put back on it each frame (the tank's AI object).
    for (int i = 0; i < 30; ++i) {
        hull->transform().Translate({0.05f, 0, 0}, Space::World);
        ai->transform().SetLocalPosition({0, 1, 0});
        engine.Frame(1.0f / 60);
        EXPECT_LT(Flat(agent->path().front(), hull->transform().position()), 0.1f + agent->speed / 60);
    }
    // Carried over the wall: the agent is re-placed there and plans from the far side.
    hull->transform().SetPosition({-5, 0, 6});
    ai->transform().SetLocalPosition({0, 1, 0});
    engine.Frame(1.0f / 60);
    RunFor(0.1f, [&] { return !agent->pathPending(); });
    EXPECT_LT(Flat(agent->nextPosition(), {-5, 0, 6}), 0.5f);
    EXPECT_EQ(agent->path().size(), 2u);  // straight to the goal now
}

TEST_F(AgentTest, OffTheMeshUntilItsObjectComesBack) {
    Floor({0, 0, 0}, {20, 20});
    nav->Build();
    NavMeshAgent* agent = Agent({50, 0, 0});
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathInvalid);
    EXPECT_EQ(agent->velocity(), Vector3::zero());
    agent->transform().SetPosition({3, 0, 3});
    engine.Frame(1.0f / 60);
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(agent->SetDestination({-3, 0, -3}));

    // Disabled agents leave the crowd; enabling them again places them where their object is.
    agent->SetEnabled(false);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
    agent->transform().SetPosition({-6, 0, 6});
    agent->SetEnabled(true);
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_LT(Vector3::Distance(agent->nextPosition(), {-6, 0, 6}), 0.01f);
    EXPECT_FALSE(agent->hasPath());
}

TEST_F(AgentTest, AgentsJoinAMeshBuiltAfterThemAndSurviveRebuilds) {
    NavMeshAgent* early = Agent({2, 0, 2}, "Early");
    EXPECT_FALSE(early->isOnNavMesh());
    Floor({0, 0, 0}, {20, 20});
    nav->Build();
    ASSERT_TRUE(early->isOnNavMesh());
    early->SetDestination({-8, 0, -8});
    RunFor(0.5f);
    nav->Build();  // a rebuild (same geometry, from the cache) keeps the walk going
    EXPECT_TRUE(early->isOnNavMesh());
    EXPECT_TRUE(RunFor(10, [&] { return Flat(early->transform().position(), {-8, 0, -8}) < 0.2f; }));
}

/// Inside one frame: destroys every other walker in Update (before the navigation step) and
/// sends new walkers off in LateUpdate (after it), so their slots are taken again while the
/// destroyed walkers are still being freed.
class WalkerCuller : public Behaviour {
public:
    std::vector<ObjectRef> doomed;
    std::vector<Ref<NavMeshAgent>> late;
    bool armed = false;
    void Update() override {
        if (!armed) return;
        for (ObjectRef& o : doomed) Destroy(o);
    }
    void LateUpdate() override {
        if (!armed) return;
        armed = false;
        for (int i = 0; i < 4; ++i) {
            GameObject* g = GameObject::Create("Late" + std::to_string(i));
            g->transform().SetPosition({float(i) * 2 - 3, 0, 0});
            auto* a = g->AddComponent<NavMeshAgent>();
            a->SetDestination({float(i) * 2 - 3, 0, -10});
            late.emplace_back(a);
        }
    }
};
REGISTER_COMPONENT(WalkerCuller);

TEST_F(AgentTest, DestroyingWalkersMidFrameIsSafeAndSlotsAreReused) {
    Floor({0, 0, 0}, {30, 30});
    nav->Build();
    auto* culler = GameObject::Create("Culler")->AddComponent<WalkerCuller>();
    std::vector<NavMeshAgent*> walkers;
    for (int i = 0; i < 8; ++i) {
        NavMeshAgent* a = Agent({-10 + 2.5f * float(i), 0, -10}, "W" + std::to_string(i));
        a->SetDestination({10 - 2.5f * float(i), 0, 10});
        walkers.push_back(a);
        if (i % 2 == 0) culler->doomed.emplace_back(&a->gameObject());
    }
    RunFor(1);
    culler->armed = true;
    RunFor(10);
    ASSERT_EQ(culler->late.size(), 4u);
    for (auto& r : culler->late) {
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->isOnNavMesh()) << r->gameObject().name();
        EXPECT_LT(Flat(r->transform().position(), r->destination()), 0.5f) << r->gameObject().name() << " walks";
    }
    for (int i = 1; i < 8; i += 2)
        EXPECT_LT(Flat(walkers[size_t(i)]->transform().position(), walkers[size_t(i)]->destination()), 0.5f) << i;
}

/// Positions of six agents crossing each other, hashed after every frame.
uint64_t CrossingRun() {
    ScopedCacheDir cache;
    Engine engine;
    InstallNavigation(engine);
    Floor({0, 0, 0}, {30, 30});
    Block({0, 1, 0}, {4, 2, 4});
    engine.GetSystem<NavigationSystem>()->Build();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 60 * Mathf::Deg2Rad;
        GameObject* g = GameObject::Create("A" + std::to_string(i));
        g->transform().SetPosition({10 * std::cos(a), 0, 10 * std::sin(a)});
        agents.push_back(g->AddComponent<NavMeshAgent>());
        agents.back()->SetDestination({-10 * std::cos(a), 0, -10 * std::sin(a)});
    }
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 600; ++f) {
        engine.Frame(1.0f / 60);
        for (auto* a : agents) {
            const Vector3 p = a->transform().position();
            uint32_t bits[3];
            std::memcpy(bits, &p, sizeof bits);
            for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
        }
    }
    return h;
}

TEST(AgentDeterminism, SameRunSamePositions) { EXPECT_EQ(CrossingRun(), CrossingRun()); }

}  // namespace
}  // namespace bw::navtest
