/*
 * Pins the conventions and edge cases of the engine's math types with GoogleTest: which way
 * rotations turn, how angles wrap, how matrices compose, and what degenerate input returns. Tests
 * mostly walk a table of inputs with hand-computed results, and a few loop over random or
 * time-stepped input. Helper predicates compare within a tolerance and report the values that
 * differ, while exact equality is kept for results that must land on a value, such as an end point
 * or a fallback. Random input comes from fixed seeds, so a failure repeats on the next run, and
 * apart from the reseeded global generator the tests share no state.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <set>

namespace bw {
namespace {

// Two rotations are the same when they move every axis the same way.
::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float tolDeg = 1e-3f) {
    // The angle between two quaternions ignores their overall sign, so q and -q, which rotate
    // alike, pass here though their components differ. A NaN angle fails the comparison below and
    // is reported as a mismatch.
    float angle = Quaternion::Angle(a, b);
    if (angle <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

::testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = 1e-5f) {
    // The tolerance is an absolute distance, not a relative one, so callers working with larger
    // coordinates or iterated results pass a wider one.
    if ((a - b).magnitude() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

::testing::AssertionResult SameAngles(Vector3 read, Vector3 expected, float tolDeg) {
    // The range is tested on the raw reading before the difference is taken, because DeltaAngle
    // wraps and would accept 360 or -10 as equal to 0 or 350.
    for (int i = 0; i < 3; ++i) {
        // Written as a negated "in range" test so that NaN, which fails both comparisons, is
        // rejected too.
        if (!(read[i] >= 0.0f && read[i] < 360.0f))
            return ::testing::AssertionFailure() << "component " << i << " = " << read[i] << " not in [0, 360)";
        // Measuring round the circle keeps 359.9999 and 0 close together; a plain subtraction
        // would call them almost 360 apart.
        if (Mathf::Abs(Mathf::DeltaAngle(read[i], expected[i])) > tolDeg)
            return ::testing::AssertionFailure()
                   << "component " << i << " reads " << read[i] << ", expected " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

// ---- Euler convention ----------------------------------------------------------------------

TEST(Rotation, EulerTurnsAxesByTheWorldConvention) {
    // Trace of {90, 90, 0} on up: roll does nothing, pitch carries +Y to +Z, then yaw carries +Z
    // to +X. With yaw first, +Y would stay put and pitch would end at +Z, so a swapped order fails
    // the row.
    struct Case {
        Vector3 euler, in, out;
    } cases[] = {
        {{0, 90, 0}, Vector3::forward(), Vector3::right()},   // yaw turns +Z toward +X
        {{0, -90, 0}, Vector3::forward(), Vector3::left()},
        {{90, 0, 0}, Vector3::forward(), Vector3::down()},    // pitch turns +Z toward -Y
        {{-90, 0, 0}, Vector3::forward(), Vector3::up()},
        {{0, 0, 90}, Vector3::right(), Vector3::up()},        // roll turns +X toward +Y
        // Order Z, then X, then Y: these two tell the order apart.
        {{90, 90, 0}, Vector3::up(), Vector3::right()},
        {{0, 90, 90}, Vector3::right(), Vector3::up()},
        {{90, 0, 90}, Vector3::right(), Vector3::forward()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << " " << c.euler.y << " " << c.euler.z);
        EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.in, c.out));
        // The matrix path must agree with the quaternion path, or objects drawn by matrix and
        // vectors turned by quaternion would point different ways.
        EXPECT_TRUE(Near(Matrix4x4::Rotate(Quaternion::Euler(c.euler)).MultiplyVector(c.in), c.out));
    }
}

TEST(Rotation, EulerAnglesReadBackInRangeAndRoundTrip) {
    // Many triples describe one rotation, so expected holds the single form eulerAngles settles
    // on. For {120, 0, 0}, forward ends up down and backward; pitch 60 with a half turn of yaw
    // gives the same direction, and the half turn of roll puts up right again. For {-90, 300, 200}
    // the merged yaw is 500, which wraps to 140.
    struct Case {
        Vector3 in, expected;
        // Tolerance grows toward vertical, where yaw and roll are nearly the same turn: at pitch
        // 89.99 the cosine is about 1.7e-4, so float noise near 1e-7 becomes hundredths of a
        // degree.
        float tol;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1e-4f},
        {{30, 45, 60}, {30, 45, 60}, 1e-3f},
        {{-30, -45, -60}, {330, 315, 300}, 1e-3f},
        {{10, 370, -10}, {10, 10, 350}, 1e-3f},
        {{0, -1e-3f, 0}, {0, 359.999f, 0}, 1e-4f},
        {{0, 0, 360}, {0, 0, 0}, 1e-4f},
        {{120, 0, 0}, {60, 180, 180}, 1e-3f},        // pitch past vertical reads as the mirror triple
        {{89.5f, 20, 30}, {89.5f, 20, 30}, 1e-2f},
        {{-89.5f, 200, 10}, {270.5f, 200, 10}, 1e-2f},
        {{89.99f, 10, 20}, {89.99f, 10, 20}, 0.1f},
        {{90, 30, 0}, {90, 30, 0}, 1e-3f},
        {{-90, 30, 0}, {270, 30, 0}, 1e-3f},
        {{270, 123, 0}, {270, 123, 0}, 1e-3f},
        {{90, 30, 20}, {90, 10, 0}, 1e-3f},          // at +90 yaw and roll merge as yaw - roll
        {{-90, 30, 20}, {270, 50, 0}, 1e-3f},        // at -90 as yaw + roll
        {{90, 123.4f, 56.7f}, {90, 66.7f, 0}, 1e-3f},
        {{-90, 300, 200}, {270, 140, 0}, 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.in.x << " " << c.in.y << " " << c.in.z);
        Quaternion q = Quaternion::Euler(c.in);
        Vector3 read = q.eulerAngles();
        EXPECT_TRUE(SameAngles(read, c.expected, c.tol)) << read.x << " " << read.y << " " << read.z;
        // Rebuilding from the reading checks the rotation itself, independently of the expected
        // column.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(read), q));
    }
}

TEST(Rotation, EulerRoundTripHoldsForRandomRotations) {
    Random rng(99);
    for (int i = 0; i < 2000; ++i) {
        Quaternion q = rng.rotationUniform();
        Vector3 read = q.eulerAngles();
        // Comparing the reading with itself leaves just the range check of SameAngles in force,
        // since no expected triple is known for a random rotation.
        ASSERT_TRUE(SameAngles(read, read, 0));
        ASSERT_TRUE(SameRotation(Quaternion::Euler(read), q, 0.01f));
    }
    // At pitch +-90 the float noise of composed rotations must not leak into a spurious roll.
    for (int i = 0; i < 2000; ++i) {
        float pitch = i % 2 ? 90.0f : -90.0f;
        Quaternion noise = rng.rotationUniform();
        Quaternion exact = Quaternion::Euler(pitch, rng.Range(-720.0f, 720.0f), rng.Range(-720.0f, 720.0f));
        // Multiplying noise in and then out again gives back exact in theory, but with the
        // rounding error of two products. The parentheses matter: they keep noise and its inverse
        // from cancelling first.
        Quaternion q = Quaternion::Inverse(noise) * (noise * exact);
        Vector3 read = q.eulerAngles();
        // Exact equality demands that a nearly vertical pitch snaps to the pole; -90 reads as 270
        // because readings lie in [0, 360).
        ASSERT_EQ(read.x, pitch > 0 ? 90.0f : 270.0f);
        // At the pole the whole remaining turn goes into yaw, so roll must be exactly zero and not
        // merely small.
        ASSERT_EQ(read.z, 0.0f);
        ASSERT_TRUE(SameRotation(Quaternion::Euler(read), q, 0.01f));
    }
}

TEST(Rotation, CompositionAppliesRightOperandFirst) {
    Quaternion yaw = Quaternion::AngleAxis(90, Vector3::up());
    Quaternion pitch = Quaternion::AngleAxis(90, Vector3::right());
    // Euler applies pitch before yaw, so it equals yaw * pitch, with the first turn written on the
    // right.
    EXPECT_TRUE(SameRotation(yaw * pitch, Quaternion::Euler(90, 90, 0)));
    Vector3 v{0.3f, -0.2f, 0.9f};
    EXPECT_TRUE(Near((yaw * pitch) * v, yaw * (pitch * v)));
    EXPECT_TRUE(Near(Quaternion::Inverse(yaw * pitch) * ((yaw * pitch) * v), v));
    EXPECT_TRUE(SameRotation(yaw, Quaternion::Euler(0, 90, 0)));
}

TEST(Rotation, AngleAxisRoundTrip) {
    // The axis has length 3, so AngleAxis has to normalize it. The round trip compares rotations
    // and not numbers, because -70 about an axis and 70 about its opposite are the same turn.
    Quaternion q = Quaternion::AngleAxis(-70, Vector3{1, 2, 2});
    float angle;
    Vector3 axis;
    q.ToAngleAxis(angle, axis);
    EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(angle, axis), q));
    EXPECT_NEAR(axis.magnitude(), 1.0f, 1e-6f);
    // A zero turn has no particular axis, so just the angle is checked.
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    // A zero axis gives no direction to turn about; the result must be identity with no tolerance
    // at all.
    EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(30, Vector3::zero()), Quaternion::identity(), 0));
}

TEST(Rotation, LookRotationMatchesExpectedEuler) {
    // The cosine and sine of 45 degrees. Pitch 45 gives y = -s and a horizontal length of s, which
    // yaw 45 splits into 0.5 and 0.5, the forward vector of the {45, 45, 0} row.
    const float s = 0.70710678f;
    struct Case {
        Vector3 forward, up, euler;
    } cases[] = {
        {Vector3::forward(), Vector3::up(), {0, 0, 0}},
        {Vector3::right(), Vector3::up(), {0, 90, 0}},
        {Vector3::left(), Vector3::up(), {0, 270, 0}},
        {Vector3::back(), Vector3::up(), {0, 180, 0}},
        {{3, 0, 3}, Vector3::up(), {0, 45, 0}},
        {{0, -1, 1}, Vector3::up(), {45, 0, 0}},
        {{0.5f, -s, 0.5f}, Vector3::up(), {45, 45, 0}},
        {Vector3::down(), Vector3::up(), {90, 0, 0}},   // up parallel to forward
        {Vector3::up(), Vector3::up(), {270, 0, 0}},
        {Vector3::forward(), Vector3::right(), {0, 0, 270}},
        {Vector3::forward(), {0, 5, 0.5f}, {0, 0, 0}},  // up only needs to be roughly up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forward " << c.forward.x << " " << c.forward.y << " " << c.forward.z);
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_TRUE(SameRotation(q, Quaternion::Euler(c.euler)));
        // This check sees the direction alone and would miss a wrong roll about it; the Euler
        // comparison above covers the roll.
        EXPECT_TRUE(Near(q * Vector3::forward(), c.forward.normalized()));
    }
    // A zero forward vector has no direction, so the call falls back to identity instead of
    // dividing by zero length.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Rotation, FromToRotationMapsFromOntoTo) {
    struct Case {
        Vector3 from, to;
    } cases[] = {
        {Vector3::forward(), Vector3::right()},
        {{1, 2, 3}, {-2, 0.5f, 4}},
        {Vector3::forward(), Vector3::back()},   // opposite: any 180 degree turn
        {Vector3::up(), {0, -3, 0}},
        {{2, 0, 0}, {5, 0, 0}},                   // same direction: identity
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        // Both sides are normalized because a rotation cannot change length, while the table pairs
        // vectors of different lengths.
        EXPECT_TRUE(Near(q * c.from.normalized(), c.to.normalized()));
        // Rules out extra twist: a rotation that also spun about the target would still map from
        // onto to, but would turn further than the angle between them.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 1e-3f);
    }
}

TEST(Rotation, AngleSlerpAndLerp) {
    Quaternion a = Quaternion::identity();
    Quaternion b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-4f);
    EXPECT_EQ(Quaternion::Angle(b, Quaternion{-b.x, -b.y, -b.z, -b.w}), 0.0f);
    // An arccosine of the dot product would lose this case: the cosine of half the angle differs
    // from 1 by about 4e-9, below float precision, and would read as 0.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Euler(0, 0.01f, 0)), 0.01f, 1e-5f);  // small angles stay exact

    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
    // Slerp clamps t to 1 and stops at b, whereas the unclamped form on the next line carries on
    // to 180 degrees.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 1.0f), b));
    // Both interpolations take the short way even when b is stored with the opposite sign.
    Quaternion far = Quaternion::Euler(0, 350, 0);
    Quaternion farNeg{-far.x, -far.y, -far.z, -far.w};
    // One of the two signs has a negative dot product with identity and must be flipped before
    // blending. Without the flip the halfway point would be 175 degrees instead of -5.
    for (Quaternion target : {far, farNeg}) {
        EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, target, 0.5f), Quaternion::Euler(0, -5, 0)));
        EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, target, 0.5f), Quaternion::Euler(0, -5, 0)));
    }
}

TEST(Rotation, RotateTowardsStepsAndStopsExactlyAtTarget) {
    Quaternion from = Quaternion::Euler(0, 350, 0);
    Quaternion to = Quaternion::Euler(0, 10, 0);
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 5), Quaternion::Euler(0, 355, 0)));
    // A step larger than the remaining angle returns the target itself, which lets the loop below
    // detect arrival with ==.
    EXPECT_EQ(Quaternion::RotateTowards(from, to, 1000), to);

    Quaternion start = Quaternion::Euler(10, 20, 30);
    Quaternion goal = Quaternion::Euler(-40, 170, 5);
    Quaternion q = start;
    float prev = Quaternion::Angle(q, goal);
    int steps = 0;
    // The step cap turns a rotation that never equals the goal into a failed check below instead
    // of an endless loop.
    while (!(q == goal) && steps < 1000) {
        q = Quaternion::RotateTowards(q, goal, 7);
        float left = Quaternion::Angle(q, goal);
        ASSERT_LE(left, prev + 1e-3f);  // never moves away or past
        // A step uses up the full 7 degrees, or whatever is left on the last one; the tolerance
        // absorbs rounding in the two measured angles.
        ASSERT_NEAR(prev - left, Mathf::Min(7.0f, prev), 0.05f);
        prev = left;
        ++steps;
    }
    EXPECT_EQ(q, goal);
    // A partial last step counts as a whole one: 100 degrees would take 14 steps of 7 and one of
    // 2, so 15.
    EXPECT_EQ(steps, Mathf::CeilToInt(Quaternion::Angle(start, goal) / 7));
}

// ---- Angles --------------------------------------------------------------------------------

TEST(Angles, DeltaAngleIsShortestSignedInHalfOpenRange) {
    // The result is target minus current, wrapped into (-180, 180]. Thus 0 to 540 leaves 180, 0 to
    // 181 becomes -179, and an exact half turn reads +180 from either side.
    struct Case {
        float current, target, expected;
    } cases[] = {
        {10, 350, -20}, {350, 10, 20},  {0, 180, 180},   {0, -180, 180}, {180, 0, 180},
        {90, -90, 180}, {0, 540, 180},  {0, 181, -179},  {0, 179.5f, 179.5f},
        {-720, 30, 30}, {45, 45, 0},    {1e-6f, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.expected, 1e-4f) << c.current << " -> " << c.target;
}

TEST(Angles, LerpAngleAndMoveTowardsAngleGoTheShortWayRound) {
    // The result is a plus a fraction of the shortest difference and is not wrapped: 350 to 10
    // differs by 20, so halfway is 360, not 0. t is clamped, as the last two rows show.
    struct LerpCase {
        float a, b, t, expected;
    } lerps[] = {
        {350, 10, 0.5f, 360}, {10, 350, 0.5f, 0}, {0, 270, 0.5f, -45}, {0, 90, 2, 90}, {0, 90, -1, 0},
    };
    for (const LerpCase& c : lerps) EXPECT_NEAR(Mathf::LerpAngle(c.a, c.b, c.t), c.expected, 1e-4f);

    // Short of the target the result continues from current; on arrival it is the target as given.
    // So 350 to 10 with room to spare returns 10, not 370, and a target of 370 stays 370.
    struct MoveCase {
        float current, target, maxDelta, expected;
    } moves[] = {
        {350, 10, 5, 355}, {350, 10, 30, 10}, {10, 350, 5, 5}, {0, -90, 10, -10}, {0, 370, 20, 370},
    };
    for (const MoveCase& c : moves)
        EXPECT_NEAR(Mathf::MoveTowardsAngle(c.current, c.target, c.maxDelta), c.expected, 1e-4f);
}

TEST(Angles, VectorAnglesAndSignedAngleFollowAxis) {
    // The size is the plain angle and the sign tells on which side of the axis the cross product
    // lies. In the last row (1, 0, 0) x (2, 0, 2) is (0, -2, 0), opposite to up, hence -45.
    struct Case {
        Vector3 from, to, axis;
        float expected;
    } cases[] = {
        {Vector3::forward(), Vector3::right(), Vector3::up(), 90},    // same sense as positive yaw
        {Vector3::forward(), Vector3::right(), Vector3::down(), -90},
        {Vector3::forward(), Vector3::left(), Vector3::up(), -90},
        {Vector3::forward(), Vector3::down(), Vector3::right(), 90},  // same sense as positive pitch
        {Vector3::forward(), Vector3::back(), Vector3::up(), 180},    // zero sign counts as +
        {{1, 0, 0}, {2, 0, 2}, Vector3::up(), -45},
    };
    for (const Case& c : cases) EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, c.axis), c.expected, 1e-4f);

    // For tiny angles the tangent equals the angle in radians, so 1e-4 sideways is about 0.0057
    // degrees. The tight tolerance fails formulas that round such an angle to 0.
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 1e-4f, 0}), 1e-4f * Mathf::Rad2Deg, 1e-7f);
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0.0f);
    EXPECT_NEAR(Vector2::SignedAngle({1, 0}, {0, 1}), 90.0f, 1e-5f);   // counter-clockwise positive
    EXPECT_NEAR(Vector2::SignedAngle({0, 1}, {1, 0}), -90.0f, 1e-5f);
    EXPECT_NEAR(Vector2::Angle({0, 1}, {1, 0}), 90.0f, 1e-5f);
}

// ---- Float helpers -------------------------------------------------------------------------

TEST(Mathf, InterpolationAndWrapping) {
    EXPECT_EQ(Mathf::Lerp(0, 10, 1.5f), 10);
    EXPECT_EQ(Mathf::Lerp(0, 10, -1), 0);
    EXPECT_EQ(Mathf::LerpUnclamped(0, 10, 1.5f), 15);
    // Equal ends would divide by zero; 0 is returned wherever the value lies.
    EXPECT_EQ(Mathf::InverseLerp(5, 5, 7), 0);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 2.5f), 0.25f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 20), 1);
    EXPECT_EQ(Mathf::Sign(0.0f), 1);
    // Negative zero counts as positive, like plain zero.
    EXPECT_EQ(Mathf::Sign(-0.0f), 1);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1);
    EXPECT_EQ(Mathf::MoveTowards(0, 1, 5), 1);
    EXPECT_EQ(Mathf::MoveTowards(3, -1, 1), 2);
    EXPECT_EQ(Mathf::Clamp01(2), 1);
    float speed = 12.5f;
    EXPECT_EQ(Mathf::Clamp(speed, 0, 10), 10.0f);  // mixed float/int arguments resolve to the float form
    EXPECT_EQ(Mathf::Clamp(-3, 0, 10), 0);
    EXPECT_EQ(Mathf::Max(speed, 20), 20.0f);
    EXPECT_EQ(Mathf::Abs(-4), 4);

    // The row with -1e-6 guards the open end: adding 360 to so small a negative rounds to exactly
    // 360 in float, which is outside [0, length), so it must become 0.
    struct RepeatCase {
        float t, length, expected;
    } repeats[] = {{370, 360, 10}, {-1, 360, 359}, {720, 360, 0}, {-1e-6f, 360, 0}, {5.5f, 2, 1.5f}};
    for (const RepeatCase& c : repeats) {
        float r = Mathf::Repeat(c.t, c.length);
        EXPECT_NEAR(r, c.expected, 1e-4f) << c.t;
        EXPECT_TRUE(r >= 0 && r < c.length) << c.t << " wrapped to " << r;
    }
    // The value climbs to the length and comes back with a period of twice the length: 3 is one
    // past the peak of 2, and 5 is one into the next period of 4.
    EXPECT_NEAR(Mathf::PingPong(3, 2), 1, 1e-6f);
    EXPECT_NEAR(Mathf::PingPong(5, 2), 1, 1e-6f);
    // Ties go to the even neighbour, so 2.5 gives 2 while 3.5 below gives 4.
    EXPECT_EQ(Mathf::Round(2.5f), 2);
    EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
    // Rounds toward negative infinity; a cast to int would cut -0.5 to 0.
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    // 1 + 1e-7 rounds to the next float above 1, the smallest difference possible there.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
}

TEST(Mathf, SmoothDampReachesTargetWithoutOvershoot) {
    // vel is passed by reference and carries the motion from call to call, so one velocity belongs
    // to one damped value. 250 frames of 0.02 make 5 seconds, over 16 smoothing times.
    float x = 0, vel = 0;
    for (int i = 0; i < 250; ++i) {
        x = Mathf::SmoothDamp(x, 10, vel, 0.3f, 0.02f);
        // Checked on each frame, because an overshoot that settles back would not show in the
        // final value.
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);

    // The speed limit holds the approach back.
    float y = 0, yVel = 0;
    // With a limit of 2 units per second, 50 frames of 0.02 cover about 2 units; the bound below
    // leaves some slack. The limit goes before the frame time in this longer form.
    for (int i = 0; i < 50; ++i) y = Mathf::SmoothDamp(y, 100, yVel, 0.3f, 2.0f, 0.02f);
    EXPECT_LT(y, 2.5f);

    // A paused frame changes nothing and leaves no NaN behind, even at the target.
    float at = 10, atVel = 0;
    EXPECT_EQ(Mathf::SmoothDamp(at, 10, atVel, 0.3f, 0.0f), 10);
    EXPECT_EQ(atVel, 0);
    float mid = 4, midVel = 3;
    EXPECT_EQ(Mathf::SmoothDamp(mid, 10, midVel, 0.3f, 0.0f), 4);
    // The velocity survives the pause, so motion resumes at the same pace afterwards.
    EXPECT_EQ(midVel, 3);

    // The angle form crosses 0/360 the short way.
    float a = 350, aVel = 0;
    for (int i = 0; i < 250; ++i) {
        a = Mathf::SmoothDampAngle(a, 10, aVel, 0.2f, 0.02f);
        // The angle climbs from 350 toward 370 without being wrapped; going the long way would
        // drop below 350 at once. That is why the final check uses DeltaAngle.
        ASSERT_GE(a, 350.0f);
    }
    EXPECT_NEAR(Mathf::DeltaAngle(a, 10), 0, 1e-3f);

    Vector3 p{0, 0, 0}, pVel{};
    Vector3 goal{3, -4, 12};
    for (int i = 0; i < 250; ++i) {
        p = Vector3::SmoothDamp(p, goal, pVel, 0.3f, 0.02f);
        // The walk starts at the origin, so goal is also its direction, and the dot product turns
        // positive once p crosses the plane through goal at right angles to it.
        ASSERT_LE(Vector3::Dot(p - goal, goal), 1e-4f);  // never past the goal
    }
    EXPECT_TRUE(Near(p, goal, 1e-3f));
}

// ---- Vectors -------------------------------------------------------------------------------

TEST(Vectors, HelpersOnHandComputedValues) {
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    // A vector this short has no dependable direction and normalizes to zero, not to unit length.
    EXPECT_EQ((Vector3{1e-6f, 0, 0}).normalized(), Vector3::zero());
    EXPECT_TRUE(Near(Vector3{3, 0, 4}.normalized(), {0.6f, 0, 0.8f}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({3, 0, 4}, 2.5f), {1.5f, 0, 2}));
    EXPECT_EQ(Vector3::ClampMagnitude({1, 0, 0}, 2), (Vector3{1, 0, 0}));
    // The length 5 of the axis must cancel out: 15 / 25 * 5 = 3.
    EXPECT_TRUE(Near(Vector3::Project({2, 3, 4}, {0, 5, 0}), {0, 3, 0}));
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane({2, 3, 4}, {0, 5, 0}), {2, 0, 4}));
    EXPECT_EQ(Vector3::Project({2, 3, 4}, Vector3::zero()), Vector3::zero());
    EXPECT_TRUE(Near(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0}));
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {0, 0, 1}, 5), (Vector3{0, 0, 1}));
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {0, 3, 4}, 1), {0, 0.6f, 0.8f}));
    EXPECT_TRUE(Near(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 2), {2, 4, 6}));
    // Direction and length are blended separately: halfway between lengths 2 and 4 is 3, where a
    // straight lerp would give about 2.24.
    EXPECT_TRUE(Near(Vector3::Slerp({2, 0, 0}, {0, 0, 4}, 0.5f), Vector3{1, 0, 1}.normalized() * 3));
    // The two limits act independently: the direction turns 30 of the 90 degrees, and the length
    // grows by 0.5 from 1 toward 2.
    EXPECT_TRUE(Near(Vector3::RotateTowards(Vector3::forward(), Vector3::right() * 2, 30 * Mathf::Deg2Rad, 0.5f),
                     Quaternion::Euler(0, 30, 0) * Vector3::forward() * 1.5f));
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5);
    EXPECT_EQ(Vector2::Perpendicular({1, 0}), (Vector2{0, 1}));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 2), Color::white());
    EXPECT_EQ(Color::clear().a, 0);
}

// ---- Matrices ------------------------------------------------------------------------------

::testing::AssertionResult NearIdentity(const Matrix4x4& m, float tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (Mathf::Abs(m(r, c) - (r == c ? 1.0f : 0.0f)) > tol)
                return ::testing::AssertionFailure() << "element (" << r << ", " << c << ") = " << m(r, c);
    return ::testing::AssertionSuccess();
}

TEST(Matrix, InverseTimesItselfIsIdentity) {
    // The second case mirrors x, giving a negative determinant, and the perspective case has a
    // bottom row other than 0 0 0 1, so an inverse that assumes an affine matrix fails.
    Matrix4x4 cases[] = {
        Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 0.5f, 3}),
        Matrix4x4::TRS({-50, 7, 200}, Quaternion::Euler(80, -130, 5), {-1, 1, 1}),
        Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000),
        Matrix4x4::Ortho(-4, 6, -2, 3, 0.1f, 50),
    };
    for (const Matrix4x4& m : cases) {
        EXPECT_TRUE(NearIdentity(m.Inverse() * m, 1e-4f));
        EXPECT_TRUE(NearIdentity(m * Matrix4x4::Inverse(m), 1e-4f));
    }
    // Flattening y makes the determinant 0, so no inverse exists; the zero matrix signals that.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).Inverse(), Matrix4x4::zero());
    EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).determinant(), 24, 1e-5f);
}

TEST(Matrix, TrsTransformsPointsAndDecomposes) {
    Vector3 pos{1, 2, 3}, scale{2, 3, 4};
    Quaternion rot = Quaternion::Euler(0, 90, 0);
    Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    EXPECT_TRUE(Near(m.MultiplyPoint({0, 0, 1}), {5, 2, 3}));      // scale z 4, then +Z -> +X
    // Scale gives (2, 3, 0), yaw turns it into (0, 3, -2), and the position brings it to (1, 5,
    // 1).
    EXPECT_TRUE(Near(m.MultiplyPoint3x4({1, 1, 0}), {1, 5, 1}));   // +X -> -Z
    EXPECT_TRUE(Near(m.MultiplyVector({0, 0, 1}), {4, 0, 0}));
    EXPECT_TRUE(Near(m.Inverse().MultiplyPoint({5, 2, 3}), {0, 0, 1}));
    EXPECT_EQ(m.GetPosition(), pos);
    EXPECT_TRUE(SameRotation(m.GetRotation(), rot));
    EXPECT_TRUE(Near(m.lossyScale(), scale));

    Quaternion odd = Quaternion::Euler(33, 200, -70);
    // A mirrored matrix can be split into rotation and scale in several ways, with the minus sign
    // on different axes. This pins the choice that puts it on x and gives back the original
    // rotation.
    Matrix4x4 mirrored = Matrix4x4::TRS({}, odd, {-2, 1, 1});
    EXPECT_TRUE(SameRotation(mirrored.GetRotation(), odd));
    EXPECT_TRUE(Near(mirrored.lossyScale(), {-2, 1, 1}));

    Matrix4x4 parent = Matrix4x4::TRS({10, 0, 0}, Quaternion::Euler(0, 0, 90), Vector3::one());
    // The right operand acts first: m takes the point to (5, 2, 3), then the parent's roll and
    // offset take it to (8, 5, 3).
    EXPECT_TRUE(Near((parent * m).MultiplyPoint({0, 0, 1}), parent.MultiplyPoint(m.MultiplyPoint({0, 0, 1}))));
    EXPECT_EQ(m.Transpose().Transpose(), m);
    // The translation sits in the last column, so the w of row 1 is the y position.
    EXPECT_EQ(m.GetRow(1).w, 2.0f);
}

// World matrices are composed through the product: it must give the plain row-by-column sum
// (from +0, k = 0..3 in order) to the bit, or positions drift from one build to another.
TEST(Matrix, ProductIsThePlainSumToTheBit) {
    Random rng(7);
    auto trs = [&](bool flat) {  // flat: scaled to nothing along y (zeros of both signs)
        return Matrix4x4::TRS({rng.Range(-300.0f, 300.0f), rng.Range(-5.0f, 50.0f), rng.Range(-300.0f, 300.0f)},
                              Quaternion::Euler(rng.Range(-180.0f, 180.0f), rng.Range(-180.0f, 180.0f), 0),
                              {rng.Range(0.1f, 3.0f), flat ? -0.0f : rng.Range(0.1f, 3.0f), rng.Range(-2.0f, 2.0f)});
    };
    for (int i = 0; i < 200; ++i) {
        // Every tenth left operand is a projection, whose bottom row is not 0 0 0 1, so a product
        // that skips that row is caught. Flat matrices enter on both sides at different intervals.
        Matrix4x4 a = i % 10 == 0 ? Matrix4x4::Perspective(60, 1.5f, 0.3f, 800) : trs(i % 7 == 0), b = trs(i % 5 == 0);
        Matrix4x4 plain;
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) {
                // Starting from +0 decides the sign of zero results: +0 plus -0 is +0, whereas
                // starting from the first product could leave -0.
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
                plain(row, col) = sum;
            }
        Matrix4x4 product = a * b;
        // Bits are compared because == treats +0 and -0 as equal and would hide such a difference.
        for (int e = 0; e < 16; ++e)
            ASSERT_EQ(std::bit_cast<uint32_t>(product.m[e]), std::bit_cast<uint32_t>(plain.m[e])) << "case " << i << ", element " << e;
    }
}

TEST(Matrix, CameraLooksDownPositiveZ) {
    Vector3 eye{5, 1, -3};
    Quaternion rot = Quaternion::Euler(0, 90, 0);  // looking along +X
    Matrix4x4 view = Matrix4x4::View(eye, rot);
    EXPECT_TRUE(Near(view.MultiplyPoint(eye + Vector3::right() * 7), {0, 0, 7}));
    EXPECT_TRUE(Near(view.MultiplyPoint(eye + Vector3::up()), {0, 1, 0}));
    // LookAt yields the camera's placement in the world and View its inverse, so their product
    // cancels out.
    EXPECT_TRUE(NearIdentity(view * Matrix4x4::LookAt(eye, eye + Vector3::right()), 1e-5f));

    float n = 0.5f, f = 100, fov = 60, aspect = 2;
    Matrix4x4 proj = Matrix4x4::Perspective(fov, aspect, n, f);
    // Half the view height at distance 1, since the field of view is vertical. At distance 10 it
    // is about 5.77, and twice that in width, so the corner below lands on (1, 1).
    float halfH = std::tan(fov * 0.5f * Mathf::Deg2Rad);
    EXPECT_TRUE(Near(proj.MultiplyPoint({0, 0, n}), {0, 0, -1}));
    EXPECT_TRUE(Near(proj.MultiplyPoint({0, 0, f}), {0, 0, 1}, 1e-4f));
    Vector3 corner = proj.MultiplyPoint({aspect * halfH * 10, halfH * 10, 10});
    EXPECT_NEAR(corner.x, 1, 1e-5f);
    EXPECT_NEAR(corner.y, 1, 1e-5f);
    // Multiplying by a Vector4 skips the divide by w that MultiplyPoint performs, so w can be
    // inspected.
    EXPECT_GT((proj * Vector4{0, 0, 10, 1}).w, 0);  // in front of the camera has positive clip w

    Matrix4x4 ortho = Matrix4x4::Ortho(-4, 6, -2, 3, 0.1f, 50);
    EXPECT_TRUE(Near(ortho.MultiplyPoint({6, -2, 0.1f}), {1, -1, -1}));
    EXPECT_TRUE(Near(ortho.MultiplyPoint({-4, 3, 50}), {-1, 1, 1}));
}

// ---- Shapes --------------------------------------------------------------------------------

TEST(Shapes, BoundsPlaneRectAndRay) {
    // The second vector holds half sizes: the box spans -1 to 1 on each axis. Taking in (3, -2, 0)
    // moves just the upper x and lower y faces.
    Bounds b{{0, 0, 0}, {1, 1, 1}};
    b.Encapsulate(Vector3{3, -2, 0});
    EXPECT_EQ(b.min(), (Vector3{-1, -2, -1}));
    EXPECT_EQ(b.max(), (Vector3{3, 1, 1}));
    EXPECT_EQ(b.size(), (Vector3{4, 3, 2}));
    EXPECT_TRUE(b.Contains({3, 1, 1}));
    EXPECT_FALSE(b.Contains({3.01f, 0, 0}));
    EXPECT_TRUE(b.Intersects(Bounds{{4, 0, 0}, {1, 1, 1}}));   // touching counts
    EXPECT_FALSE(b.Intersects(Bounds{{5, 0, 0}, {1, 1, 1}}));

    float d = -1;
    EXPECT_TRUE(b.IntersectRay(Ray{{-11, 0, 0}, {1, 0, 0}}, d));
    EXPECT_FLOAT_EQ(d, 10);
    // A ray that starts inside the box hits at distance 0, not at the face where it leaves.
    EXPECT_TRUE(b.IntersectRay(Ray{{0, 0, 0}, {0, 1, 0}}, d));
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(b.IntersectRay(Ray{{-11, 0, 0}, {-1, 0, 0}}));
    EXPECT_FALSE(b.IntersectRay(Ray{{-11, 5, 0}, {1, 0, 0}}));

    // The normal of length 3 must be normalized, otherwise the distance below would read 9 instead
    // of 3.
    Plane ground = Plane::FromNormalAndPoint(Vector3::up() * 3, {0, 2, 0});
    EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({7, 5, 1}), 3);
    float enter = -1;
    EXPECT_TRUE(ground.Raycast(Ray{{1, 10, 1}, Vector3::down()}, enter));
    EXPECT_FLOAT_EQ(enter, 8);
    EXPECT_TRUE(Near(Ray{{1, 10, 1}, Vector3::down()}.GetPoint(enter), {1, 2, 1}));
    EXPECT_FALSE(ground.Raycast(Ray{{1, 10, 1}, Vector3::up()}, enter));
    // On a miss enter is still written: negative when the plane lies behind the ray, 0 when
    // parallel. Callers must go by the return value, not by enter.
    EXPECT_FLOAT_EQ(enter, -8);
    EXPECT_FALSE(ground.Raycast(Ray{{1, 10, 1}, Vector3::right()}, enter));
    EXPECT_EQ(enter, 0);
    Plane tri = Plane::From3Points({0, 0, 0}, {0, 0, 1}, {1, 0, 0});  // Cross(+Z, +X) = +Y
    EXPECT_TRUE(Near(tri.normal, Vector3::up()));

    Rect r{10, 20, 100, 50};
    EXPECT_TRUE(r.Contains({10, 20}));
    // The lower edges belong to the rectangle and the upper ones do not, so rectangles laid side
    // by side do not share a point.
    EXPECT_FALSE(r.Contains({110, 20}));
    EXPECT_FALSE(r.Contains({50, 70}));
    // Negative sizes extend back from the corner: 110 - 100 and 70 - 50 give the same area as r.
    EXPECT_TRUE((Rect{110, 70, -100, -50}).Contains({50, 30}));
    EXPECT_EQ(r.center(), (Vector2{60, 45}));
}

// ---- Random --------------------------------------------------------------------------------

TEST(Random, SequenceIsFixedForASeed) {
    // Reference outputs of splitmix64-seeded xoshiro128**; a change here breaks recorded runs.
    Random one(1);
    for (uint32_t expected : {0x650941bau, 0x54d30301u, 0x25d2f321u, 0x3fabdca9u}) EXPECT_EQ(one.NextUInt(), expected);
    // xoshiro cannot leave an all-zero state, so seed 0 depends on the splitmix64 step to produce
    // a usable one.
    Random zero(0);
    EXPECT_EQ(zero.NextUInt(), 0xdec9045du);

    Random a(12345), b(12345), c(12346);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        float va = a.value();
        EXPECT_EQ(va, b.value());
        // Neighbouring seeds may agree on a single draw by chance, so one difference in a hundred
        // draws is enough.
        differs |= va != c.value();
    }
    EXPECT_TRUE(differs);

    // Reseeding must restart the global generator as if newly built with that seed. It stays
    // reseeded after this test.
    SeedGlobalRandom(77);
    Random ref(77);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(GlobalRandom().Range(0, 1000), ref.Range(0, 1000));
}

TEST(Random, RangesStayInBoundsAndCoverThem) {
    Random rng(2024);
    struct IntCase {
        // The INT_MIN to INT_MAX row has a width of 2^32 - 1, which overflows int, so the width
        // has to be computed unsigned or wider.
        int min, maxExclusive;
    } ints[] = {{0, 10}, {-5, 5}, {7, 8}, {INT_MIN, INT_MAX}, {-3, 0}};
    for (const IntCase& c : ints) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = rng.Range(c.min, c.maxExclusive);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.maxExclusive);
            seen.insert(v);
        }
        // Coverage is required of narrow ranges alone; 2000 draws over 10 values practically
        // cannot miss one, but cannot fill the full int range. Widening to 64 bits keeps this
        // subtraction from overflowing.
        if (static_cast<int64_t>(c.maxExclusive) - c.min <= 10) {
            EXPECT_EQ(static_cast<int64_t>(seen.size()), static_cast<int64_t>(c.maxExclusive) - c.min);
        }
    }
    EXPECT_EQ(rng.Range(3, 3), 3);
    // An empty or reversed integer range returns min, while the float form below accepts its ends
    // in either order.
    EXPECT_EQ(rng.Range(5, 2), 5);

    for (int i = 0; i < 2000; ++i) {
        float v = rng.value();
        ASSERT_TRUE(v >= 0 && v <= 1);
        float f = rng.Range(-2.5f, 4.0f);
        ASSERT_TRUE(f >= -2.5f && f <= 4.0f);
        float g = rng.Range(4.0f, -2.5f);
        ASSERT_TRUE(g >= -2.5f && g <= 4.0f);
        ASSERT_LE(rng.insideUnitSphere().sqrMagnitude(), 1.0f);
        ASSERT_LE(rng.insideUnitCircle().sqrMagnitude(), 1.0f);
        ASSERT_NEAR(rng.onUnitSphere().magnitude(), 1.0f, 1e-5f);
    }
    EXPECT_EQ(rng.Range(1.5f, 1.5f), 1.5f);
}

}  // namespace
}  // namespace bw
