// The patrolling guard from its real template on a walkable floor: the sequential patrol
// visits its points in order one step per cycle and stands at each within 0.1 m, cycles come
// T ± 3 s apart, a standing guard within range fires a visible bullet exactly when its
// cooldown reloads, and its death leaves the wave's counters alone.
#include "soldier_fixture.h"

#include "game/enemies/ai_animator_handler.h"
#include "game/enemies/ai_behaviour.h"
#include "platform/navigation.h"
#include "platform/animation.h"
#include "platform/scenes.h"
#include "platform/physics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <vector>

namespace bw::test {
namespace {

// Each test builds the navigation first, then the player, then its guards, and reads the guards
// through the pointers MakeGuard returns.
class Guard : public SoldierTest {
protected:
    AIBehaviour* MakeGuard(const Vector3& at, const std::vector<Vector3>& points, PatrolType type) {
        std::string err;
        TemplateRef t = TemplateRef::Load("templates/guard.json", &err);
        EXPECT_TRUE(t) << err;
        GameObject* g = t.Instantiate(at, Quaternion::identity());
        auto* guard = g->GetComponent<AIBehaviour>();
        guard->patrolSystem.patrolType = type;
        // Points are appended in the caller's order, and the patrol tests identify a point by its
        // index in that same order.
        for (const Vector3& p : points) guard->patrolSystem.points.push_back(Point(p));
        return guard;
    }
    // Counts the bullets existing at this moment, not those fired so far, so a bullet that
    // disappears lowers the result. Bullets are told apart from other rigid bodies only by their
    // clone name.
    int GuardBullets() {
        int n = 0;
        for (Rigidbody* b : GameObject::FindObjectsOfType<Rigidbody>())
            if (b->gameObject().name() == "GuardBullet(Clone)") n++;
        return n;
    }
};

TEST_F(Guard, SequentialPatrolVisitsZeroOneTwoZeroAndStandsAtEachPoint) {
    BuildNavigation();
    MakePlayer({0, 0, -20});
    const std::vector<Vector3> points = {{-6, 0, 8}, {6, 0, 8}, {0, 0, 16}};
    // The guard starts on points[0], so index 0 can be recorded before any walk and the expected
    // visits begin with it.
    AIBehaviour* guard = MakeGuard({-6, 0, 8}, points, PatrolType::Sequential);
    RunFor(0.1f);
    ASSERT_GE(guard->patrolPeriod(), 10);
    ASSERT_LE(guard->patrolPeriod(), 15);
    NavMeshAgent* agent = guard->GetNavMeshAgent();
    ASSERT_NE(agent, nullptr);
    ASSERT_LT(agent->stoppingDistance, 0.1f) << "a guard stopping 0.1 m short never counts as standing";

    std::vector<int> visited;
    std::vector<float> cycleStarts;
    int cycles = guard->patrolCycles();
    // This entry is the moment watching began, not the start of a cycle.
    cycleStarts.push_back(Time::time());
    bool stoodWhereItWasSent = true;
    while (visited.size() < 4 && Time::time() < 150) {
        // Sampling every 0.25 s means a cycle change is noticed up to 0.25 s late, so a measured
        // gap can be off by that much either way. The 0.3 s margins below absorb it.
        RunFor(0.25f);
        if (guard->patrolCycles() != cycles) {
            cycles = guard->patrolCycles();
            cycleStarts.push_back(Time::time());
        }
        // Samples taken while walking are skipped, so passing near a point does not count as
        // visiting it.
        if (!guard->m_isLook) continue;
        // Standing: within 0.1 m of where it was sent, at one of its points.
        const Vector3 at = guard->transform().position();
        if (Vector3::Distance(at, agent->destination()) > 0.1f) stoodWhereItWasSent = false;
        // A point is added only when it differs from the last one recorded. A guard sampled forty
        // times at point 1 adds a single 1, while returning to point 0 after point 2 adds a second
        // 0.
        for (int i = 0; i < 3; i++)
            if (Vector3::Distance(at, points[size_t(i)]) < 0.3f && (visited.empty() || visited.back() != i))
                visited.push_back(i);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_TRUE(stoodWhereItWasSent);
    // Starts at 2 because the gap between entries 0 and 1 runs from when watching began and covers
    // only part of a cycle.
    for (size_t i = 2; i < cycleStarts.size(); i++) {
        const float gap = cycleStarts[i] - cycleStarts[i - 1];
        EXPECT_GE(gap, guard->patrolPeriod() - 3 - 0.3f);
        EXPECT_LE(gap, guard->patrolPeriod() + 3 + 0.3f);
    }
    // Three walks with a wait between each pair make five cycle changes, plus the initial entry:
    // six. A guard that walked in every cycle would finish with fewer.
    EXPECT_GE(cycleStarts.size(), 6u) << "one step per cycle: a wait at each point, then the walk";
}

TEST_F(Guard, RandomPatrolGoesOnlyToItsPointsAndReachesSeveral) {
    BuildNavigation();
    MakePlayer({0, 0, -20});
    const std::vector<Vector3> points = {{-8, 0, 6}, {8, 0, 6}, {0, 0, 18}};
    // It starts away from all three points, so every point marked as reached took a walk.
    AIBehaviour* guard = MakeGuard({0, 0, 0}, points, PatrolType::Random);
    RunFor(0.1f);
    NavMeshAgent* agent = guard->GetNavMeshAgent();
    ASSERT_NE(agent, nullptr);
    std::vector<bool> reached(points.size(), false);
    bool strayed = false;
    while (Time::time() < 120) {
        RunFor(0.25f);
        // The destination is compared only while the agent has a path; without one there is no
        // journey to judge.
        if (agent->hasPath()) {
            bool atAPoint = false;
            for (const Vector3& p : points) atAPoint = atAPoint || Vector3::Distance(agent->destination(), p) < 0.2f;
            strayed = strayed || !atAPoint;
        }
        if (!guard->m_isLook) continue;
        for (size_t i = 0; i < points.size(); i++)
            if (Vector3::Distance(guard->transform().position(), points[i]) < 0.3f) reached[i] = true;
    }
    EXPECT_FALSE(strayed) << "sent only to its own points";
    // Two of the three are enough, since a random choice may leave one out for the whole run.
    EXPECT_GE(std::count(reached.begin(), reached.end(), true), 2) << "two minutes of random patrol";
}

TEST_F(Guard, AStandingGuardInRangeFiresABulletExactlyWhenItsCooldownReloads) {
    BuildNavigation();
    PlayerHealth* player = MakePlayer({0, 0, 25}, 1000);
    // Its single point is where it already stands, so it has nowhere to walk and only the shooting
    // is exercised.
    AIBehaviour* guard = MakeGuard({0, 0, 0}, {{0, 0, 0}}, PatrolType::Sequential);
    RunFor(0.5f);
    ASSERT_TRUE(guard->m_isLook) << "at its only point from the start";
    ASSERT_LE(25, guard->shootDistance * 0.5f);
    int reloads = 0, mismatched = 0, bullets = GuardBullets();
    float before = guard->attack.Delay();
    // Steps one frame at a time, because a longer run could hide a bullet that left a frame before
    // or after the reload.
    for (int frame = 0; frame < 60 * 9; frame++) {
        engine.Frame(kDt);
        // The delay counts down between shots, so a rise from one frame to the next marks a
        // reload.
        const bool reloaded = guard->attack.Delay() > before;
        before = guard->attack.Delay();
        const int now = GuardBullets();
        if (reloaded) reloads++;
        // Only a rise in the count is taken as a shot, so a bullet disappearing on a frame without
        // a reload is no mismatch.
        if ((now > bullets) != reloaded) mismatched++;
        bullets = now;
    }
    EXPECT_GE(reloads, 3);
    EXPECT_EQ(mismatched, 0) << "a bullet on every reload frame and on no other";
    // Health is compared with the reloads seen in the loop alone, so this also needs no shot to
    // have landed during the half second before it.
    EXPECT_FLOAT_EQ(player->currentHealth, 1000 - float(reloads * guard->attack.dame)) << "each ray hits";
    EXPECT_GT(Vector3::Dot(guard->transform().forward(), Vector3::forward()), 0.99f) << "facing the player";
}

TEST_F(Guard, ADeadGuardIsNotAWaveKillAndGoesAfterItsDelay) {
    BuildNavigation();
    MakeBattle();
    MakePlayer({0, 0, 25});
    spawn->m_int_number_AI = 3;
    AIBehaviour* guard = MakeGuard({0, 0, 0}, {{0, 0, 0}}, PatrolType::Random);
    RunFor(0.5f);
    // Becomes empty once the guard is destroyed, when the raw pointer may no longer be read.
    Ref<AIBehaviour> ref(guard);
    auto* health = guard->GetComponent<fps::DamageHandler>();
    ASSERT_NE(health, nullptr);
    health->Damage(health->maxHealth);
    // Long enough for the death to be handled, yet short of the removal delay, so the guard can
    // still be inspected below.
    RunFor(0.1f);
    EXPECT_EQ(spawn->m_int_number_AI, 3) << "the wave still has all its enemies";
    EXPECT_FALSE(guard->enabled());
    EXPECT_TRUE(guard->m_isDie);
    EXPECT_NE(guard->transform().parent(), &pool->transform()) << "not a pooled soldier";
    RunFor(guard->timeBeforeDestory + 0.5f);
    EXPECT_FALSE(ref);
}

// Foot IK on the real template: a foot over a step goes onto it by the share its animation
// curve gives; with the curves at 0 (the same controller otherwise) it keeps its animated pose,
// the same as on flat ground.
TEST_F(Guard, AFootWithZeroCurveWeightKeepsItsAnimatedPose) {
    BuildNavigation();
    MakePlayer({0, 0, -60});  // far beyond its fire range: the guards only stand
    std::ifstream file(DataDirectory() + "/animation/guard.json");
    nlohmann::json data = nlohmann::json::parse(file);
    // Flattens the curves of the first layer's states to 0 and leaves the rest of the controller
    // as loaded, so the foot weight is the only difference between the guards.
    for (auto& state : data["layers"][0]["states"])
        if (state.contains("curves"))
            for (auto& curve : state["curves"]) curve = nlohmann::json::array({nlohmann::json::array({0, 0})});
    std::string error;
    auto zeroWeight = AnimatorController::Parse(data.dump(), "guard with zero foot weights", &error);
    ASSERT_TRUE(zeroWeight) << error;

    struct Case {
        float x;
        bool zero, step;
    };
    // In order: the template's curves over a step, zeroed curves over a step, and the template's
    // curves on flat ground as the reference height.
    const Case cases[] = {{-6, false, true}, {0, true, true}, {6, true, false}};
    std::vector<AIBehaviour*> guards;
    for (const Case& c : cases) {
        AIBehaviour* g = MakeGuard({c.x, 0, 0}, {{c.x, 0, 0}}, PatrolType::Sequential);
        if (c.zero) g->GetComponent<Animator>()->SetController(zeroWeight);
        guards.push_back(g);
    }
    RunFor(0.5f);
    // A 0.25 m step under the left foot's probe of the first two guards.
    const float stepTop = 0.25f;
    for (size_t i = 0; i < guards.size(); i++) {
        if (!cases[i].step) continue;
        const Vector3 pivot = guards[i]->GetComponent<AIAnimatorHandler>()->inverseKinematics.leftFootPivot.transform()->position();
        GameObject* step = GameObject::Create("Step");
        // A box is placed by its centre, so half its height puts the bottom at 0 and the top at
        // 0.25.
        step->transform().SetPosition({pivot.x, stepTop / 2, pivot.z});
        step->AddComponent<BoxCollider>()->size = {0.5f, stepTop, 0.5f};
    }
    RunFor(0.5f);
    auto footY = [](AIBehaviour* g) {
        return g->GetComponent<Animator>()->GetBoneTransform(HumanBodyBones::LeftFoot)->position().y;
    };
    // The weight the last IK pass read from the curve (the animator's goal weights are spent
    // by the pass).
    auto weight = [](AIBehaviour* g) { return g->GetComponent<AIAnimatorHandler>()->inverseKinematics.leftWeight(); };
    const float offsetY = guards[0]->GetComponent<AIAnimatorHandler>()->inverseKinematics.offsetY;
    // With a weight of 0 the next height check would hold even if the foot never moved, so this
    // must be checked first.
    EXPECT_GT(weight(guards[0]), 0) << "the template's curve gives the foot a weight";
    const float flat = footY(guards[2]);
    // With a weight of 0.5, a flat height of 0.1 and an offset of 0.05, the target is 0.3 and the
    // foot belongs at 0.1 + 0.5 * 0.2 = 0.2.
    EXPECT_NEAR(footY(guards[0]), flat + weight(guards[0]) * (stepTop + offsetY - flat), 0.01f)
        << "the foot goes that share of the way onto the step";
    EXPECT_EQ(weight(guards[1]), 0);
    EXPECT_NEAR(footY(guards[1]), flat, 1e-3f) << "weight 0: the animated pose, step or no step";
    EXPECT_LT(footY(guards[1]), stepTop) << "weight 0: not lifted onto the step";
}

}  // namespace
}  // namespace bw::test
