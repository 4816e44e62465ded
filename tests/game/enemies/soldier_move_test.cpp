// Soldiers on a real navigation mesh: walking to a path point, stopping on the way when the
// player comes into sight, and the roster's crowding stop.
#include "soldier_fixture.h"

#include "platform/animation.h"
#include "platform/navigation.h"

#include <cmath>

namespace bw::test {
namespace {

class SoldierMove : public SoldierTest {};

// Distance on the ground plane; a height difference between the soldier and a path point does not
// count.
float Flat(const Vector3& a, const Vector3& b) { return Vector2::Distance({a.x, a.z}, {b.x, b.z}); }

TEST_F(SoldierMove, WalksAroundAWallToItsPathPointAndStandsThere) {
    // The wall covers x from -8 to 8 across the straight line from z = -10 to z = 10, so the
    // soldier can arrive only by a detour.
    MakeWall({0, 0, 0}, {16, 3, 1});
    BuildNavigation();
    MakeBattle();
    const Vector3 goal{0, 0, 10};
    AIController* soldier = MakeSoldier({0, 0, -10}, {goal});
    ASSERT_TRUE(soldier);
    auto* animator = soldier->gameObject().GetComponent<Animator>();
    // No frame has run since MakeSoldier: activation alone must have set the destination and
    // started the walk.
    EXPECT_FALSE(soldier->m_isLook);
    EXPECT_EQ(soldier->destinationOfAI, goal);
    EXPECT_TRUE(animator->GetBool("move"));

    bool crossedTheWall = false;
    const bool stood = RunFor(30, [&] {
        const Vector3 p = soldier->transform().position();
        // The bounds are the wall's footprint, half of 16 m and half of 1 m.
        if (Mathf::Abs(p.z) < 0.5f && Mathf::Abs(p.x) < 8) crossedTheWall = true;
        if (!soldier->m_isLook) {
            EXPECT_TRUE(animator->GetBool("move"));
        }
        return soldier->m_isLook;
    });
    ASSERT_TRUE(stood) << "never arrived; at " << soldier->transform().position().z;
    EXPECT_FALSE(crossedTheWall);
    EXPECT_LE(Vector3::Distance(soldier->transform().position(), soldier->navMeshAgent->destination()), 0.1f);
    EXPECT_LT(Flat(soldier->transform().position(), goal), 0.15f);
    EXPECT_FALSE(animator->GetBool("move"));
    // The animator needs a moment to get from the walking state to Idle after "move" turns false.
    RunFor(0.3f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Idle")) << "stands aiming";
    EXPECT_TRUE(soldier->m_CanRandomShooter) << "no player: no random stop";
}

TEST_F(SoldierMove, StopsOnTheWayToFireOnlyWhenItSeesThePlayerAndReArmsFiveToTenSecondsLater) {
    // The soldier walks along z = 0; the player stands 20 m off the path, behind a wall or not.
    struct Case {
        const char* name;
        bool wall;
    };
    for (const Case& c : {Case{"in sight", false}, Case{"behind a wall", true}}) {
        SCOPED_TRACE(c.name);
        // Spans x from -20 to 20 at z = 10. The line of sight to the player crosses there at x =
        // -5 from the start of the path and at x = 5 from its end, so it is blocked all the way.
        if (c.wall) MakeWall({0, 0, 10}, {40, 4, 1});
        BuildNavigation();
        MakeBattle();
        PlayerHealth* player = MakePlayer({0, 0, 20});
        const Vector3 goal{10, 0, 0};
        AIController* soldier = MakeSoldier({-10, 0, 0}, {goal});
        ASSERT_TRUE(soldier);
        const float activatedAt = Time::time();
        // m_isLook turns true both on arrival and on a stop along the way; the distance left tells
        // the two apart.
        ASSERT_TRUE(RunFor(20, [&] { return soldier->m_isLook; }));
        const float stoppedAt = Time::time();
        const float left = Flat(soldier->transform().position(), goal);
        if (c.wall) {
            EXPECT_LT(left, 0.15f) << "walked all the way";
            EXPECT_TRUE(soldier->m_CanRandomShooter);
        } else {
            // A 50% chance at once, then one chance every 2 s.
            EXPECT_GT(left, 1) << "stopped on the way";
            // The remainder is the time since the last 2 s chance and may be up to 6 frames, 0.1
            // s. A stop at 4.05 s leaves 0.05 and passes; one at 5 s leaves 1 and fails.
            EXPECT_LT(std::fmod(stoppedAt - activatedAt, 2.0f), 6 * kDt) << "stopped at " << stoppedAt - activatedAt;
            EXPECT_FALSE(soldier->m_CanRandomShooter);
            RunFor(4.9f);
            EXPECT_FALSE(soldier->m_CanRandomShooter) << "re-armed too soon";
            // Counts from the stop, not from now: about 5.3 s remain after the 4.9 s already run.
            RunFor(stoppedAt + 10.2f - Time::time());
            EXPECT_TRUE(soldier->m_CanRandomShooter) << "re-armed 5 to 10 s after the stop";
        }
        DestroyImmediate(&player->gameObject());
        DestroyImmediate(&pool->gameObject());
        DestroyImmediate(&spawn->gameObject());
        for (GameObject* w : walls) DestroyImmediate(w);
        // The pointers are dead after the loop above; left in the list, they would be destroyed
        // again in the next case.
        walls.clear();
    }
}

TEST_F(SoldierMove, TwoSoldiersHeadingForTheSamePointStopWithinThreeMetresOfEachOther) {
    // Built once for all cases, since none of them adds a wall and the floor stays.
    BuildNavigation();
    struct Case {
        const char* name;
        bool check;
        float firstStart;  // x of the first soldier; the second starts at x = 10
    };
    const Case cases[] = {
        {"both walking", true, -10},
        {"the first already standing at the point", true, -0.05f},
        {"crowding check off", false, -10},
    };
    const Vector3 point{0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBattle();
        AIController* a = MakeSoldier({c.firstStart, 0, 0}, {point});
        ASSERT_TRUE(a);
        // Starting 5 cm from the point, the first soldier must be standing before the second one
        // sets out.
        if (c.firstStart > -1) {
            ASSERT_TRUE(RunFor(2, [&] { return a->m_isLook; }));
        }
        AIController* b = MakeSoldier({10, 0, 0.5f}, {point});
        ASSERT_TRUE(b);
        manager->m_isCheck = c.check;
        // Fills the roster from the spawner's children, so it has to follow both MakeSoldier
        // calls, which parent the soldiers there.
        manager->SetListAI(&spawn->gameObject());
        ASSERT_EQ(manager->m_listAI.size(), 2u);

        // Larger than any distance on the 60 m floor, whose diagonal is about 85 m, so the first
        // frame replaces it.
        float closest = 100;
        RunFor(10, [&] {
            closest = std::min(closest, Vector3::Distance(a->transform().position(), b->transform().position()));
            return false;
        });
        const float walkerLeft = Flat(b->transform().position(), point);
        if (c.check) {
            EXPECT_TRUE(a->m_isLook && b->m_isLook) << "both stand";
            EXPECT_LT(closest, 3);
            EXPECT_GT(closest, 1.5f) << "stopped as they came within 3 m, not later";
            // Two soldiers walking at the same pace and stopping 3 m apart are each about 1.5 m
            // from the point; with the first already there, the second stops about 3 m away. Both
            // lie well above 0.75.
            EXPECT_GT(walkerLeft, 0.75f) << "the second never reached the point";
        } else {
            // Without the check either soldier may get there first and stand in the other's way,
            // so only the nearer one is measured.
            EXPECT_LT(std::min(walkerLeft, Flat(a->transform().position(), point)), 0.6f)
                << "one of them reaches the point";
        }
        DestroyImmediate(&pool->gameObject());
        DestroyImmediate(&spawn->gameObject());
    }
}

}  // namespace
}  // namespace bw::test
