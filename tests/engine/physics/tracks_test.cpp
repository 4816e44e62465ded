// Tank readiness, rig (b): the wheeled rig with two closed chains of 64 hinged pieces each.
// Driven at full torque for a minute, no two linked pieces ever part by more than 5 mm.
#include "physics_fixture.h"
#include "tank_rig.h"

#include <algorithm>

namespace bw::test {
namespace {

using TrackedRig = PhysicsTest;

TEST_F(TrackedRig, ChainsHoldTogetherAtFullTorqueForAMinute) {
    Ground(0, 2000);
    TankRigOptions options;
    options.tracks = true;
    TankRig rig = BuildTank(options);
    ASSERT_EQ(rig.trackJoints.size(), 128u);
    Step(100);
    Vector3 start = rig.hull->position();
    rig.Drive(1, 1);
    float worst = 0;
    for (int step = 0; step < 3000; ++step) {
        Step(1);
        worst = std::max(worst, rig.MaxTrackGap());
    }
    EXPECT_LE(worst, 0.005f) << "largest gap between linked pieces, m";
    EXPECT_EQ(physics.stats().projectedJoints, 128) << "every link of both chains, and only they, get the passes";
    EXPECT_TRUE(rig.TracksIntact());
    EXPECT_GT((rig.hull->position() - start).magnitude(), 150) << "it drove all the while";
}

}  // namespace
}  // namespace bw::test
