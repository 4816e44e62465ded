// The generated medium tank driven by AI orders: top speed on the flat, pivoting on the spot,
// the parking brake on a 10 degree slope and the slope torque limit at 35 degrees.
#include "kit_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

class AIDrive : public KitTest {
protected:
    GameObject* tank = nullptr;
    Order_Giver* ai = nullptr;
    Rigidbody* hull = nullptr;

    /// A medium tank with the stand-in AI, on flat ground or `along` metres up a slope.
    void Spawn(float slopeAngle = 0, float along = 0, const std::string& file = "medium_tank.json") {
        const float a = slopeAngle * Mathf::Deg2Rad;
        const Vector3 up{0, std::cos(a), -std::sin(a)}, forward{0, std::sin(a), std::cos(a)};
        tank = Tank(file, forward * along + up * (file == "medium_tank.json" ? 0.85f : 1.05f));
        tank->transform().SetRotation(Quaternion::Euler(-slopeAngle, 0, 0));
        ai = GiveAI(tank);
        hull = Hull(tank);
    }
    float ForwardSpeed() const { return Vector3::Dot(hull->velocity(), hull->transform().forward()); }
    float Yaw() const { return hull->transform().eulerAngles().y; }
};

TEST_F(AIDrive, AFullSpeedOrderReachesTopSpeedWithinEightSecondsOnTheFlat) {
    Ground();
    Spawn();
    Run(0.5f);  // settle on the springs
    ai->Speed_Order = 1;
    float reached = -1;
    for (int i = 0; i < int(8 / kDt); ++i) {
        Frames(1);
        const float v = ForwardSpeed();
        if (reached < 0 && v >= 9.5f && v <= 10.5f) reached = (i + 1) * kDt;
    }
    EXPECT_GE(reached, 0) << "never reached 9.5..10.5 m/s";
    EXPECT_NEAR(ForwardSpeed(), 10, 0.5f) << "and holds it at 8 s";
    EXPECT_NEAR(hull->position().x, 0, 0.5f) << "straight ahead";
    EXPECT_NEAR(std::fabs(Mathf::DeltaAngle(Yaw(), 0)), 0, 2);
    EXPECT_FALSE(Drive(tank)->Stop_Flag);
}

TEST_F(AIDrive, ATurnOrderWithoutThrottlePivotsOnTheSpot) {
    for (float turn : {1.0f, -1.0f}) {
        SCOPED_TRACE(turn);
        Ground();
        Spawn();
        Run(0.5f);
        const Vector3 centre = hull->worldCenterOfMass();
        ai->Turn_Order = turn;
        Run(1);  // spin up
        float turned = 0, last = Yaw();
        for (int i = 0; i < int(3 / kDt); ++i) {
            Frames(1);
            turned += Mathf::DeltaAngle(last, Yaw());
            last = Yaw();
        }
        // A positive order turns right (positive yaw).
        EXPECT_GE(turned / 3 * turn, 30) << "degrees per second";
        Vector3 drift = hull->worldCenterOfMass() - centre;
        drift.y = 0;
        EXPECT_LT(drift.magnitude(), 1);
        for (GameObject* o : {tank, GameObject::Find("Ground")}) DestroyImmediate(o);
    }
}

TEST_F(AIDrive, AStopOrderParksWithinHalfASecondAndHoldsOnASlope) {
    struct Case {
        const char* file;
        float angle;
    };
    // The 10 degree slope of the kit's figures, and the test drive's 20 degree hill.
    for (Case c : {Case{"medium_tank.json", 10}, Case{"medium_tank.json", 20}, Case{"armoured_car.json", 10},
                   Case{"armoured_car.json", 20}}) {
        SCOPED_TRACE(testing::Message() << c.file << " on " << c.angle << " degrees");
        Ground();
        Slope(c.angle);
        Spawn(c.angle, 15, c.file);
        Drive_Control_CS* drive = Drive(tank);
        float parkedAt = -1;
        for (int i = 0; i < int(1.5f / kDt) && parkedAt < 0; ++i) {
            Frames(1);
            if (drive->Parking_Brake) parkedAt = (i + 1) * kDt;
        }
        ASSERT_GE(parkedAt, 0) << "never parked";
        EXPECT_LE(parkedAt, 0.5f + 2 * kDt) << "engages once it has been slow for ParkingBrake_Lag (0.5 s)";
        const Vector3 parked = hull->position();
        Run(10);
        EXPECT_TRUE(drive->Parking_Brake);
        EXPECT_LT((hull->position() - parked).magnitude(), 0.05f) << "drift over 10 s";
        // Any order releases it at once.
        ai->Speed_Order = 1;
        Frames(2);
        EXPECT_FALSE(drive->Parking_Brake);
        for (GameObject* o : {tank, GameObject::Find("Ground"), GameObject::Find("Slope")}) DestroyImmediate(o);
    }
}

TEST_F(AIDrive, TheTorqueLimiterGivesNoClimbingDriveAt35Degrees) {
    struct Case {
        bool limiter;
        float order;
        bool drives;  // the tracks get torque and input
    };
    // Nose 35 degrees up: forward has no drive with the limiter; without it, or in reverse
    // (down the slope), the full torque stays.
    for (Case c : {Case{true, 1, false}, Case{false, 1, true}, Case{true, -1, true}}) {
        SCOPED_TRACE(testing::Message() << "limiter " << c.limiter << " order " << c.order);
        Ground();
        Slope(35, 120);
        Spawn(35, 40);
        Drive_Control_CS* drive = Drive(tank);
        drive->Torque_Limitter = c.limiter;
        Run(1);
        const Vector3 uphill{0, std::sin(35 * Mathf::Deg2Rad), std::cos(35 * Mathf::Deg2Rad)};
        const Vector3 start = hull->position();
        ai->Speed_Order = c.order;
        float climbed = 0;
        for (int i = 0; i < int(1.5f / kDt); ++i) {
            Frames(1);
            climbed = std::max(climbed, Vector3::Dot(hull->position() - start, uphill));
            if (c.drives) {
                EXPECT_EQ(drive->Torque, drive->Default_Torque());
                EXPECT_NE(drive->R_Input_Rate, 0);
            } else {
                EXPECT_EQ(drive->Torque, 0);
                EXPECT_EQ(drive->L_Input_Rate, 0);
                EXPECT_EQ(drive->R_Input_Rate, 0);
            }
            if (HasFailure()) break;
        }
        if (!c.drives) {
            EXPECT_LT(climbed, 0.05f) << "not a step up the slope";
        }
        for (GameObject* o : {tank, GameObject::Find("Ground"), GameObject::Find("Slope")}) DestroyImmediate(o);
    }
}

}  // namespace
}  // namespace bw::test
