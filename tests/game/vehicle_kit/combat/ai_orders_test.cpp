// The vehicle AI's steering law: heading error and the orders it gives.
#include "game/vehicle_kit/combat/ai.h"

#include <gtest/gtest.h>

namespace {

using Ferrowin::AVK::AI_CS;
using Ferrowin::AVK::AI_Orders;

struct OrderCase {
    float error, distance;
    bool holding;
    float turn, speed;
    bool slow;
};

TEST(AIOrders, TableOfHeadingErrors) {
    const AI_CS ai;  // the construction defaults are the tuning under test
    const OrderCase cases[] = {
        {10, 20, false, 0.25f, 0.75f, false},    // far enough that the distance factor is 1
        {-10, 20, false, -0.25f, 0.75f, false},  // left
        {30, 20, false, 0.22f, 0.135f, true},    // slow turn: turn x 0.4, speed x 0.3
        {60, 20, false, 0.4f, 0, true},          // pivot on the spot
        {120, 20, false, 0.4f, 0, true},
        {1, 60, false, 0, 1, false},             // exactly Min_Turn_Angle: no turn, full speed at 50 m+
        {0.5f, 25, false, 0, 0.65f, false},      // on course: speed Lerp(0.3, 1, 25 / 50)
        {10, 5, false, 0.25f, 0.75f * 0.65f, false},  // last 10 m: speed x Lerp(0.3, 1, 0.5)
        {10, 20, true, 0.25f, 0, false},         // holding: turns without driving
        {0, 60, true, 0, 0, false},
    };
    for (const OrderCase& c : cases) {
        const AI_Orders o = ai.Steering_Orders(c.error, c.distance, c.holding);
        SCOPED_TRACE(testing::Message() << "error " << c.error << " distance " << c.distance << " holding " << c.holding);
        EXPECT_NEAR(o.turn, c.turn, 1e-5f);
        EXPECT_NEAR(o.speed, c.speed, 1e-5f);
        EXPECT_EQ(o.slowTurn, c.slow);
    }
}

TEST(AIOrders, HeadingErrorSignAndFacingOffset) {
    EXPECT_NEAR(AI_CS::Heading_Error({1, 0, 1}), 45, 1e-4f);
    EXPECT_NEAR(AI_CS::Heading_Error({-1, 0, 1}), -45, 1e-4f);
    EXPECT_NEAR(AI_CS::Heading_Error({-1, 5, -1}), -135, 1e-4f);  // height does not count
    // Straight ahead counts as right: facing the enemy with a 10 degree offset turns left.
    EXPECT_NEAR(AI_CS::Heading_Error({0, 0, 30}, true, 10), -10, 1e-4f);
    EXPECT_NEAR(AI_CS::Heading_Error({-10, 0, 10}, true, 10), -35, 1e-4f);
    EXPECT_NEAR(AI_CS::Heading_Error({10, 0, 10}, false, 10), 45, 1e-4f);  // offset only when facing
}

}  // namespace
