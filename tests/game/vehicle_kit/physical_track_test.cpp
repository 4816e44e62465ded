// The generated medium tank on physical tracks: both belts stay closed and joined while the
// wheels drive them at full throttle and through turns.
#include "kit_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bw::test {
namespace {

class PhysicalTrack : public KitTest {
protected:
    /// Largest distance between the two ends of any hinge of the belts (m), and how many hinges remain.
    static float MaxGap(GameObject* tank, int* joints) {
        float worst = 0;
        *joints = 0;
        for (HingeJoint* j : tank->GetComponentsInChildren<HingeJoint>()) {
            if (j->gameObject().layer() != 12 || !j->connectedBody) continue;
            ++*joints;
            const Transform& a = j->transform();
            const Transform& b = j->connectedBody->transform();
            const Vector3 here = a.TransformPoint(j->anchor);
            const Vector3 there = b.TransformPoint({j->anchor.x, j->anchor.y, -j->anchor.z});
            worst = std::max(worst, (here - there).magnitude());
        }
        return worst;
    }
};

TEST_F(PhysicalTrack, BeltsStayJoinedForAMinuteAtFullDrive) {
    Ground(2000);
    GameObject* tank = Tank("medium_tank_physical_track.json", {0, 0.95f, 0});
    Order_Giver* ai = GiveAI(tank);
    int joints = 0;
    MaxGap(tank, &joints);
    ASSERT_EQ(joints, 128);
    Run(1);  // settle on the belts
    float worst = 0, travelled = 0;
    Vector3 last = Hull(tank)->position();
    for (int i = 0; i < int(60 / kDt); ++i) {
        // Full ahead, with a hard turn each way along the minute.
        const float t = i * kDt;
        ai->Speed_Order = 1;
        ai->Turn_Order = (t > 20 && t < 26) ? 1.0f : (t > 40 && t < 46) ? -1.0f : 0.0f;
        Frames(1);
        travelled += (Hull(tank)->position() - last).magnitude();
        last = Hull(tank)->position();
        worst = std::max(worst, MaxGap(tank, &joints));
        ASSERT_EQ(joints, 128) << "a joint broke at " << t << " s";
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_GT(travelled, 300) << "the wheels drove the belts";
    std::printf("belts over 60 s: worst gap %.4f m, %.0f m travelled\n", worst, travelled);
}

}  // namespace
}  // namespace bw::test
