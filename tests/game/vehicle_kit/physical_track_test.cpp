// The generated medium tank on physical tracks: both belts stay closed and joined while the
// wheels drive them at full throttle and through turns.
#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/sound_control.h"
#include "game/vehicle_kit/body/static_track.h"
#include "game/vehicle_kit/body/static_track_setting.h"
#include "game/vehicle_kit/body/static_wheel.h"
#include "game/vehicle_kit/body/track_scroll.h"
#include "platform/render.h"
#include "kit_fixture.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

// Adds to the kit fixture a way to measure how far the belt hinges have come apart, and a quick
// start for tanks that should load without errors.
class PhysicalTrack : public KitTest {
protected:
    /// Largest distance between the two ends of any hinge of the belts (m), and how many hinges remain.
    static float MaxGap(GameObject* tank, int* joints) {
        float worst = 0;
        *joints = 0;
        for (HingeJoint* j : tank->GetComponentsInChildren<HingeJoint>()) {
            // A hinge that is gone or has lost its connected body drops out of the count, which is
            // how a caller notices a break.
            if (j->gameObject().layer() != 12 || !j->connectedBody) continue;
            ++*joints;
            const Transform& a = j->transform();
            const Transform& b = j->connectedBody->transform();
            const Vector3 here = a.TransformPoint(j->anchor);
            // The neighbour is joined at its opposite end, so the same anchor is used with z
            // mirrored: an anchor at z = 0.1 here has to meet z = -0.1 there. A closed hinge gives
            // a distance of 0.
            const Vector3 there = b.TransformPoint({j->anchor.x, j->anchor.y, -j->anchor.z});
            worst = std::max(worst, (here - there).magnitude());
        }
        return worst;
    }
    /// A generated tank on the ground, settled for half a second with no error logged.
    GameObject* Settled(const char* file, Order_Giver** ai) {
        Ground(600);
        // Capturing begins before the tank is loaded, so errors logged while it is built and
        // started are counted along with those of the first 25 frames.
        LogCapture log;
        GameObject* tank = Tank(file, {0, 0.95f, 0});
        *ai = GiveAI(tank);
        Run(0.5f);
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 0u);
        return tank;
    }
};

/// The belt's pieces (a static track's hit boxes sit beside them).
std::vector<Transform*> Pieces(GameObject* tank) {
    // Pieces come back in the belt's child order, and the tests below rely on that order to match
    // pieces by index and to split the list into two halves, one per side. A tank without this
    // belt gives an empty list.
    Transform* belt = tank->transform().Find("MainBody/Track_Belt");
    std::vector<Transform*> out;
    if (belt)
        for (Transform* t : belt->children())
            if (t->gameObject().name().starts_with("Track_Piece_")) out.push_back(t);
    return out;
}

// Steps the tank through 3000 frames and measures the belts after each one, so a gap that opens
// briefly and closes again still counts.
TEST_F(PhysicalTrack, BeltsStayJoinedForAMinuteAtFullDrive) {
    Ground(2000);
    GameObject* tank = Tank("medium_tank_physical_track.json", {0, 0.95f, 0});
    Order_Giver* ai = GiveAI(tank);
    int joints = 0;
    MaxGap(tank, &joints);
    // The baseline is taken before any frame has run. As many hinges as pieces means each belt is
    // a closed loop; an open chain would have one fewer.
    const int links = joints;
    ASSERT_EQ(links, int(Pieces(tank).size())) << "every piece hinged to the next";
    Run(1);  // settle on the belts
    float worst = 0, travelled = 0;
    Vector3 last = Hull(tank)->position();
    for (int i = 0; i < int(60 / kDt); ++i) {
        // Full ahead, with a hard turn each way along the minute.
        const float t = i * kDt;
        ai->Speed_Order = 1;
        // Turns to one side from 20 s to 26 s and to the other from 40 s to 46 s, and drives
        // straight for the rest, so both belts take the inner and the outer side of a turn.
        ai->Turn_Order = (t > 20 && t < 26) ? 1.0f : (t > 40 && t < 46) ? -1.0f : 0.0f;
        Frames(1);
        // Adds up the path frame by frame instead of taking the distance from start to end,
        // because the turns bend the route. The 340 m asked for below is a mean of about 5.7 m/s
        // over the minute.
        travelled += (Hull(tank)->position() - last).magnitude();
        last = Hull(tank)->position();
        worst = std::max(worst, MaxGap(tank, &joints));
        ASSERT_EQ(joints, links) << "a joint broke at " << t << " s";
    }
    EXPECT_LT(worst, 0.005f) << "widest hinge gap, m";
    EXPECT_GT(travelled, 340) << "the wheels drove the belts, and the belts carried the drive round them";
    std::printf("belts over 60 s: worst gap %.4f m, %.0f m travelled\n", worst, travelled);
}

// Turns a settled physical belt into static track pieces and compares them, index by index, with
// the pieces of the static track template.
TEST_F(PhysicalTrack, RecordingTheSettledBeltGivesTheGeneratedStaticTrack) {
    Ground(200);
    GameObject* tank = Tank("medium_tank_physical_track.json", {0, 0.95f, 0});
    Run(2);  // the belt settles under the standing tank
    std::vector<Transform*> pieces = Pieces(tank);
    ASSERT_GE(pieces.size(), 80u);
    // The recording component goes onto every piece first and gets 25 frames to run before the
    // first piece is recorded.
    for (Transform* p : pieces) p->gameObject().AddComponent<Static_Track_Setting_CS>();
    Run(0.5f);
    for (Transform* p : pieces) p->gameObject().GetComponent<Static_Track_Setting_CS>()->Set_Static_Track_Value();
    // One more frame lets the removal of bodies and hinges take effect before the checks look for
    // them.
    Frames(1);
    // The generated static track, as its pieces stand in the template (loaded after the run:
    // the settling belt is chaotic, and what was built before it would shift its bodies' order).
    GameObject* generated = Tank("medium_tank_static_track.json", {40, 0.95f, 0});
    // Neighbours and anchors are kept by name, since the two tanks hold different objects and
    // their pointers could never match.
    struct Piece { int type; std::string anchor, anchorParent, front, rear; };
    std::vector<Piece> expected;
    for (Transform* p : Pieces(generated)) {
        const auto* st = p->gameObject().GetComponent<Static_Track_CS>();
        expected.push_back({st->Type, st->Anchor_Name, st->Anchor_Parent_Name, st->Front_Transform->name(),
                            st->Rear_Transform->name()});
    }
    ASSERT_EQ(expected.size(), pieces.size());
    // The generator anchors the one piece under each road wheel's lowest point; the settled
    // belt touches with that piece and may touch with a neighbour too (and where the top run
    // sags onto a road wheel). Every generated anchor is recorded, every recorded anchor on the
    // bottom run sits beside a generated one on the same wheel, and the links are the same.
    const int n = int(pieces.size());
    // One digit per piece, its type, printed at the end so that the two patterns can be read one
    // above the other. The strings are not compared.
    std::string want, have;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(pieces[size_t(i)]->gameObject().name());
        const auto* got = pieces[size_t(i)]->gameObject().GetComponent<Static_Track_CS>();
        ASSERT_TRUE(got);
        want += char('0' + expected[size_t(i)].type);
        have += char('0' + got->Type);
        EXPECT_EQ(got->Front_Transform->name(), expected[size_t(i)].front) << "each side is its own loop";
        EXPECT_EQ(got->Rear_Transform->name(), expected[size_t(i)].rear);
        // A recorded piece has left the simulation: its script is off, its body and hinge are gone
        // and its box no longer collides.
        EXPECT_FALSE(got->enabled());
        EXPECT_FALSE(pieces[size_t(i)]->gameObject().GetComponent<Rigidbody>());
        EXPECT_FALSE(pieces[size_t(i)]->gameObject().GetComponent<HingeJoint>());
        EXPECT_FALSE(pieces[size_t(i)]->gameObject().GetComponent<BoxCollider>()->enabled());
        // This check runs one way only. Each generated anchor must have been recorded, while an
        // additional recorded anchor is judged by the neighbour test further down.
        if (expected[size_t(i)].type == Anchored_Piece) {
            EXPECT_EQ(got->Type, Anchored_Piece);
            EXPECT_EQ(got->Anchor_Name, expected[size_t(i)].anchor);
            EXPECT_EQ(got->Anchor_Parent_Name, "Road_Wheels");
        }
        const bool bottom = pieces[size_t(i)]->localPosition().x < -0.5f;  // group x is the hull's up
        if (got->Type == Anchored_Piece && bottom) {
            // Integer division finds the first index of the piece's own side: with n = 160, piece
            // 95 gives 95 / 80 * 80 = 80.
            const int side = i / (n / 2) * (n / 2);
            bool beside = false;
            for (int d = -1; d <= 1; ++d) {
                // Adding n / 2 before the modulo keeps the index from going negative and wraps
                // within the side. With n = 160, the piece before 80 is 80 + (0 - 1 + 80) % 80 =
                // 159, the last of the same loop, and not 79 from the other side.
                const Piece& e = expected[size_t(side + ((i - side + d + n / 2) % (n / 2)))];
                beside = beside || (e.type == Anchored_Piece && e.anchor == got->Anchor_Name);
            }
            EXPECT_TRUE(beside) << got->Anchor_Name;
        }
    }
    std::printf("generated %s\nrecorded  %s\n", want.c_str(), have.c_str());
}

// Checks that a static track tank works as a whole: references are resolved at start, the track
// scrolls, the idler turns and the hull moves forward.
TEST_F(PhysicalTrack, TheStaticTrackTankScrollsItsTrackAndTurnsItsIdlersAsItDrives) {
    Order_Giver* ai = nullptr;
    GameObject* tank = Settled("medium_tank_static_track.json", &ai);
    auto* mainScript = Body(tank)->GetComponent<MainBody_Setting_CS>();
    auto* parent = tank->transform().Find("MainBody/Track_Belt")->gameObject().GetComponent<Static_Track_CS>();
    ASSERT_TRUE(parent && parent->enabled());
    auto* idler = tank->transform().Find("MainBody/Idler_Wheels/IdlerWheel_L")->gameObject().GetComponent<Static_Wheel_CS>();
    ASSERT_TRUE(idler && idler->With_Static_Track());
    EXPECT_TRUE(tank->transform().Find("MainBody/Engine_Sound")->gameObject().GetComponent<Sound_Control_CS>()->Has_References())
        << "engine wheels from the track";
    ai->Speed_Order = 1;
    mainScript->Visible_Flag = true;
    const float idlerStart = idler->transform().localEulerAngles().y;
    float spun = 0, last = idlerStart;
    bool moved = false;
    for (int i = 0; i < 200; ++i) {
        mainScript->Visible_Flag = true;  // as a camera sees it
        Frames(1);
        const float now = idler->transform().localEulerAngles().y;
        // DeltaAngle takes the shortest signed way round, so the sum runs on past the wrap at 360:
        // from 350 to 10 adds 20, not -340. This holds while the wheel turns less than half a turn
        // per frame.
        spun += Mathf::DeltaAngle(last, now);
        last = now;
        // Latched over all frames, because a single reading of the rate could happen to be 0 while
        // the track is scrolling.
        moved = moved || parent->Rate_L() != 0;
    }
    EXPECT_TRUE(moved) << "the pieces scroll";
    EXPECT_GT(std::fabs(spun), 360) << "the idler turns with the sprocket";
    EXPECT_GT(Vector3::Dot(Hull(tank)->position(), Vector3::forward()), 10) << "the road wheels carry it along";
    for (Transform* p : Pieces(tank)) EXPECT_FALSE(std::isnan(p->localPosition().y));
}

// Finds a hit box with a ray, hits it once too weakly and once hard enough, then follows both
// sides until the broken one has disappeared.
TEST_F(PhysicalTrack, AShotThroughAStaticTrackHitBoxBreaksThatSideOnly) {
    Order_Giver* ai = nullptr;
    GameObject* tank = Settled("medium_tank_static_track.json", &ai);
    const size_t perSide = Pieces(tank).size() / 2;
    // Held as Ref because the left boxes are destroyed by the break, and the test asks afterwards
    // whether they still exist; a raw pointer could not answer that. The side value serves as the
    // array index.
    std::vector<Ref<Damage_Control_CS>> boxes[2];
    for (auto* d : tank->GetComponentsInChildren<Damage_Control_CS>())
        if (d->Type == Part_Track_Hit_Box) {
            ASSERT_TRUE(d->Linked_Transform) << d->gameObject().name();
            EXPECT_TRUE(d->GetComponent<Collider>()->isTrigger);
            boxes[d->Direction].push_back(Ref<Damage_Control_CS>(d));
        }
    ASSERT_EQ(boxes[Side_Left].size(), 8u);
    ASSERT_EQ(boxes[Side_Right].size(), 8u);
    for (auto& d : boxes[Side_Left]) EXPECT_EQ(d->gameObject().name().substr(0, 17), "Track_Collider_L_");
    // A shot from the left at the lower run meets a left hit box before anything else.
    Physics::SyncTransforms();
    // The tank was placed without yaw and faces +z, so its left is -x. The ray starts 10 m out on
    // that side, 0.84 m below the hull's origin, and has to report trigger colliders, since the
    // hit boxes are triggers.
    const Vector3 lowerRun = Hull(tank)->transform().TransformPoint({0, -0.84f, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(lowerRun + Vector3{-10, 0, 0}, {1, 0, 0}, hit, 20));
    auto* shot = hit.collider->GetComponent<Damage_Control_CS>();
    ASSERT_TRUE(shot && shot->Type == Part_Track_Hit_Box && shot->Direction == Side_Left) << hit.collider->gameObject().name();
    EXPECT_FALSE(shot->Breaker(shot->Durability * 0.5f)) << "a weak hit leaves the track whole";
    ai->Speed_Order = 1;
    auto* mainScript = Body(tank)->GetComponent<MainBody_Setting_CS>();
    auto* parent = tank->transform().Find("MainBody/Track_Belt")->gameObject().GetComponent<Static_Track_CS>();
    // Taken before the break, because the hit box that holds the link is gone once the break has
    // gone through.
    GameObject* linked = shot->Linked_Transform.get();
    EXPECT_TRUE(shot->Breaker(shot->Durability));
    Frames(1);
    EXPECT_TRUE(linked->GetComponent<Rigidbody>()) << "the linked piece starts the falling chain";
    for (auto& d : boxes[Side_Left]) EXPECT_FALSE(d) << "the left hit boxes go with the break";
    for (auto& d : boxes[Side_Right]) EXPECT_TRUE(d && d->Is_Living());
    // Read after the break, so that only scrolling from here on can satisfy the check on the right
    // side.
    float rateR = parent->Rate_R();
    bool rightRuns = false;
    // 1100 frames, 22 s, which is longer than the broken pieces stay in the scene.
    for (int i = 0; i < int(22 / kDt); ++i) {
        mainScript->Visible_Flag = true;
        Frames(1);
        rightRuns = rightRuns || parent->Rate_R() != rateR;
    }
    EXPECT_TRUE(rightRuns) << "the right side scrolls on";
    int left = 0, right = 0;
    // Only children of the belt are counted, so pieces that have detached drop out. In the belt's
    // space the left side has positive y.
    for (Transform* p : Pieces(tank)) (p->localPosition().y > 0 ? left : right)++;
    EXPECT_EQ(left, 0) << "the broken side is gone";
    EXPECT_EQ(right, int(perSide)) << "the right side whole";
}

// Covers the track that scrolls a texture instead of moving pieces: it stands still while unseen,
// then follows the sprocket, and finally loses one side.
TEST_F(PhysicalTrack, ScrollingTracksFollowTheSprocketOnlyWhileSeenAndGoWithTheirSide) {
    Ground(600);
    LogCapture log;
    GameObject* tank = Tank("medium_tank_scroll_track.json", {0, 0.95f, 0});
    Order_Giver* ai = GiveAI(tank);
    Run(0.5f);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0u);
    auto* mainScript = Body(tank)->GetComponent<MainBody_Setting_CS>();
    Transform* sprocket = tank->transform().Find("MainBody/Sprocket_Wheels/SprocketWheel_L");
    auto* lower = tank->transform().Find("MainBody/Track_Lower_L")->gameObject().GetComponent<Track_Scroll_CS>();
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->Direction(), Side_Left);
    auto* idler = tank->transform().Find("MainBody/Idler_Wheels/IdlerWheel_L")->gameObject().GetComponent<Static_Wheel_CS>();
    ASSERT_TRUE(idler);
    EXPECT_FALSE(idler->With_Static_Track());
    EXPECT_TRUE(tank->transform().Find("MainBody/Engine_Sound")->gameObject().GetComponent<Sound_Control_CS>()->Has_References());
    ai->Speed_Order = 1;
    Run(1);  // unseen: nothing scrolls
    EXPECT_EQ(lower->Offset_X(), 0);
    float spin = 0, last = sprocket->localEulerAngles().y;
    for (int i = 0; i < 100; ++i) {
        mainScript->Visible_Flag = true;
        Frames(1);
        // The arguments run from the new angle to the old one, so the sum is positive while the
        // sprocket's y angle falls, which gives it the sign of the scroll offset. Going from 10 to
        // 350 adds 20.
        spin += Mathf::DeltaAngle(sprocket->localEulerAngles().y, last);
        last = sprocket->localEulerAngles().y;
    }
    EXPECT_GT(std::fabs(spin), 360);
    // The tolerance is 5 percent of the expected scroll: after 400 degrees of spin the offset may
    // be out by 20 degrees' worth.
    EXPECT_NEAR(lower->Offset_X(), spin * lower->Scroll_Rate, std::fabs(spin) * lower->Scroll_Rate * 0.05f);
    // The offset has to reach the material that is drawn, and not only the script's own value.
    EXPECT_FLOAT_EQ(lower->GetComponent<Renderer>()->material()->GetTextureOffset("_MainTex").x, lower->Offset_X());
    // The left side breaks: its runs go, the right side's stay.
    Deliver(*tank, Msg::TrackBroken_Linkage, Side_Left);
    // The runs are looked up by path after a frame, once their destruction has been carried out.
    Frames(1);
    EXPECT_FALSE(tank->transform().Find("MainBody/Track_Lower_L"));
    EXPECT_FALSE(tank->transform().Find("MainBody/Track_Upper_L"));
    EXPECT_TRUE(tank->transform().Find("MainBody/Track_Lower_R"));
}

}  // namespace
}  // namespace bw::test
