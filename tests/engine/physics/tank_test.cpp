// Tank readiness, rig (a): a hull on 16 sprung, torque-driven wheels drives straight at the
// speed its spin cap allows and pivots on the spot with the sides driven against each other.
#include "physics_fixture.h"
#include "tank_rig.h"

#include <cmath>

namespace bw::test {
namespace {

using WheeledRig = PhysicsTest;

TEST_F(WheeledRig, DrivesStraightAtTopSpeedAndPivotsOnTheSpot) {
    Ground(0, 2000);
    TankRig rig = BuildTank({});
    Step(100);  // settle on the springs
    Vector3 start = rig.hull->position();
    Vector3 heading = rig.hull->transform().forward();
    rig.Drive(1, 1);
    Step(400);
    EXPECT_NEAR(rig.ForwardSpeed(), 10, 0.5f) << "the wheels' spin cap sets 10 m/s";
    EXPECT_EQ(physics.stats().projectedJoints, 0) << "wheels on axles are no chain: no position passes";
    Vector3 travelled = rig.hull->position() - start;
    EXPECT_GT(Vector3::Dot(travelled, heading), 50);
    EXPECT_LT(Vector3::Angle(heading, rig.hull->transform().forward()), 3) << "and keeps its heading";

    // Stop (inputs 0 lock the wheels), then pivot.
    rig.Drive(0, 0);
    Step(250);
    EXPECT_LT(rig.hull->velocity().magnitude(), 0.5f) << "locked wheels brake it from 10 m/s";
    Vector3 pivotStart = rig.hull->worldCenterOfMass();
    Quaternion before = rig.hull->rotation();
    rig.Drive(1, -1);
    Step(200);
    EXPECT_GT(rig.YawRate(), 30) << "left forward, right back: a turn to the right (positive yaw)";
    EXPECT_GT(Quaternion::Angle(before, rig.hull->rotation()), 90);
    Vector3 moved = rig.hull->worldCenterOfMass() - pivotStart;
    moved.y = 0;
    EXPECT_LT(moved.magnitude(), 1) << "on the spot";
}

}  // namespace
}  // namespace bw::test
