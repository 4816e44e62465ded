// Static tracks and static wheels on a small hand-built hull: a ring of pieces per side on a
// track parent, sprockets as reference wheels, one anchored piece on a road wheel.
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/static_track.h"
#include "game/vehicle_kit/body/static_wheel.h"
#include "kit_fixture.h"
#include "platform/mesh.h"
#include "platform/system.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

constexpr int kPieces = 12;          // per side
constexpr float kLength = 0.3f;      // piece length
// Twelve pieces on this radius stand 2 * 0.6 * sin(15 degrees) = 0.31 m apart, close to the piece
// length, so neighbours nearly touch end to end.
constexpr float kRing = 0.6f;        // ring radius of the pieces

// Builds the whole track by hand, so that every position, link and radius is known and the results
// can be worked out. Build() comes first in each test; Spin() then stands in for the drive by
// turning a sprocket.
class StaticTrack : public KitTest {
protected:
    GameObject* body = nullptr;
    MainBody_Setting_CS* mainScript = nullptr;
    Static_Track_CS* parent = nullptr;
    Transform* sprocket[2] = {};
    Transform* roadWheel = nullptr;
    // Held as Ref because a break on the left destroys that side's component, and the test asks
    // afterwards whether it is gone.
    Ref<Static_Wheel_CS> idler[2];
    std::vector<Static_Track_CS*> pieces[2];  // [0] left, [1] right

    GameObject* Wheel(const char* name, Transform* group, float y, float radius) {
        GameObject* w = GameObject::Create(name, group);
        w->transform().SetLocalPosition({0, y, 0});
        MeshFilter* mesh = w->AddComponent<MeshFilter>();
        mesh->shape = "cylinder";
        // The radius of a wheel is carried by its mesh. The collider below has 0.1 on every wheel,
        // and the rates the tests expect come out only with the mesh radius.
        mesh->size = {radius * 2, 0.3f, radius * 2};
        w->AddComponent<SphereCollider>()->radius = 0.1f;
        if (!std::string_view(name).starts_with("Idler")) {
            // A physical wheel, held in place: the test turns and moves it by hand.
            w->AddComponent<Rigidbody>()->isKinematic = true;
            w->AddComponent<HingeJoint>()->connectedBody = body->GetComponent<Rigidbody>();
        }
        return w;
    }

    /// Builds the hull; `length` is the parent's piece length, `anchorName` the anchored
    /// piece's road wheel.
    void Build(float length = kLength, const char* anchorName = "RoadWheel_L") {
        body = GameObject::Create("Hull");
        Rigidbody* rb = body->AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->isKinematic = false;
        Transform* wheels = &GameObject::Create("Wheels", &body->transform())->transform();
        // The quarter turn about z points the group's y to the hull's left and its x upward, so a
        // wheel at y = 1.5 sits on the left. The track parent is turned the same way.
        wheels->SetLocalEulerAngles({0, 0, 90});
        sprocket[0] = &Wheel("SprocketWheel_L", wheels, 1.5f, 0.375f)->transform();
        sprocket[1] = &Wheel("SprocketWheel_R", wheels, -1.5f, 0.375f)->transform();
        roadWheel = &Wheel("RoadWheel_L", wheels, 1.5f, 0.3f)->transform();
        for (int s = 0; s < 2; ++s) {
            GameObject* w = Wheel(s ? "IdlerWheel_R" : "IdlerWheel_L", wheels, s ? -1.5f : 1.5f, 0.25f);
            idler[s] = w->AddComponent<Static_Wheel_CS>();
        }
        GameObject* track = GameObject::Create("Static_Track", &body->transform());
        track->transform().SetLocalEulerAngles({0, 0, 90});
        parent = track->AddComponent<Static_Track_CS>();
        parent->Type = Track_Parent;
        parent->Length = length;
        parent->Reference_Name_L = "SprocketWheel_L";
        parent->Reference_Name_R = "SprocketWheel_R";
        parent->Reference_Parent_Name_L = parent->Reference_Parent_Name_R = "Wheels";
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < kPieces; ++i) {
                // Around a ring in the parent's x-z plane, each piece along its tangent.
                const float a = 360.0f * i / kPieces;
                // Numbering runs on across the sides: 1 to 12 on the left, 13 to 24 on the right.
                GameObject* p = GameObject::Create("Track_Piece_" + std::to_string(s * kPieces + i + 1), &track->transform());
                p->transform().SetLocalPosition({kRing * std::sin(a * Mathf::Deg2Rad), s ? -1.5f : 1.5f,
                                                 kRing * std::cos(a * Mathf::Deg2Rad)});
                // At angle a the piece stands at (sin a, cos a) in x and z, and a yaw of a + 90
                // turns its length along the tangent there.
                p->transform().SetLocalEulerAngles({0, a + 90, 270});
                p->AddComponent<BoxCollider>()->size = {0.6f, 0.08f, kLength};
                p->GetComponent<BoxCollider>()->SetEnabled(false);
                auto* piece = p->AddComponent<Static_Track_CS>();
                // Piece 6 rides the road wheel, 5 and 7 move between it and the static pieces, and
                // the others follow the ring.
                piece->Type = i == 6 ? Anchored_Piece : (i == 5 || i == 7) ? Dynamic_Piece : Static_Piece;
                if (piece->Type == Anchored_Piece) {
                    piece->Anchor_Name = anchorName;
                    piece->Anchor_Parent_Name = "Wheels";
                }
                pieces[s].push_back(piece);
            }
            // Linking needs a second pass, since a piece's front neighbour does not exist yet
            // while the piece is being made. The modulo closes the ring: piece 11 has 0 in front,
            // and piece 0 has 11 behind.
            for (int i = 0; i < kPieces; ++i) {
                pieces[s][size_t(i)]->Front_Transform = &pieces[s][size_t((i + 1) % kPieces)]->gameObject();
                pieces[s][size_t(i)]->Rear_Transform = &pieces[s][size_t((i + kPieces - 1) % kPieces)]->gameObject();
            }
        }
        // Added after the wheels and pieces, so the hull is complete before the first frame runs.
        mainScript = body->AddComponent<MainBody_Setting_CS>();
        Frames(1);
        mainScript->Visible_Flag = true;
        // The dynamic and anchored pieces settle between their neighbours' ends over the
        // first frames (a recorded track starts settled).
        Frames(40);
    }
    /// Spins a side's reference wheel by `degrees` over `frames` frames.
    void Spin(int side, float degrees, int frames) {
        for (int i = 0; i < frames; ++i) {
            Vector3 e = sprocket[side]->localEulerAngles();
            // Positive degrees lower the y angle, which is the direction that raises the track's
            // rate. Spreading the turn over frames lets the track see it in small steps: 30
            // degrees over 5 frames is 6 each.
            e.y -= degrees / frames;
            sprocket[side]->SetLocalEulerAngles(e);
            Frames(1);
        }
    }
    // Positions are local to the track parent, so movement of the hull itself does not show up as
    // scrolling.
    std::vector<Vector3> Poses(int side) const {
        std::vector<Vector3> out;
        for (const Static_Track_CS* p : pieces[side]) out.push_back(p->transform().localPosition());
        return out;
    }
    static float MaxDistance(const std::vector<Vector3>& a, const std::vector<Vector3>& b) {
        float d = 0;
        // Pairs entries by index, so b must be at least as long as a. A NaN distance would go
        // unnoticed, because std::max keeps d when the comparison with NaN is false; the tests
        // look for NaN separately.
        for (size_t i = 0; i < a.size(); ++i) d = std::max(d, (a[i] - b[i]).magnitude());
        return d;
    }
};

// Turning the sprocket by the angle of one piece must leave the belt looking as it did before,
// since each piece has then travelled exactly one place.
TEST_F(StaticTrack, OneFullPieceOfTravelReturnsEveryPieceOnEachSide) {
    Build();
    // The right side's rate uses 6.28 for the circumference, the left 2 pi.
    EXPECT_NEAR(parent->Left_Ang_Rate(), 360.0f / (0.375f * 2 * Mathf::PI / kLength), 1e-3f);
    // The left rate is about 45.84 degrees per piece and the right about 45.86. The tolerance is
    // far smaller than that difference, so mixing up the two formulas would fail.
    EXPECT_NEAR(parent->Right_Ang_Rate(), 360.0f / (0.375f * 6.28f / kLength), 1e-3f);
    EXPECT_GT(parent->Right_Ang_Rate(), parent->Left_Ang_Rate());
    EXPECT_EQ(parent->Pieces_Count(), kPieces);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side ? "right" : "left");
        // Starting 3 degrees into a piece makes the full turn below cross the point where the rate
        // starts over.
        Spin(side, 3, 1);  // start from a part-way rate
        const std::vector<Vector3> start = Poses(side);
        const float own = side ? parent->Right_Ang_Rate() : parent->Left_Ang_Rate();
        Spin(side, own * 0.5f, 5);
        EXPECT_GT(MaxDistance(start, Poses(side)), 0.05f) << "half a piece moves the pieces";
        // The second half takes 7 frames where the first took 5, so the result must not depend on
        // the size of the steps.
        Spin(side, own * 0.5f, 7);
        EXPECT_LT(MaxDistance(start, Poses(side)), 0.001f) << "a full piece brings them back";
        for (const Vector3& p : Poses(side)) EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.z));
    }
    // Static wheels spin by the reference spin times the radius ratio.
    const float before = idler[0]->transform().localEulerAngles().y;
    Spin(0, 10, 1);
    // Another frame lets the idler catch up in case it is updated before the track. The expected
    // turn is -10 * 0.375 / 0.25 = -15 degrees.
    Frames(1);
    EXPECT_NEAR(Mathf::DeltaAngle(before, idler[0]->transform().localEulerAngles().y), -10 * 0.375f / 0.25f, 1e-2f);
}

TEST_F(StaticTrack, OffScreenSpinIsAppliedOnTheFirstVisibleFrame) {
    Build();
    const std::vector<Vector3> start = Poses(0);
    mainScript->Visible_Flag = false;
    // A quarter of a piece's angle, about 11.5 degrees, is turned while hidden. The rate stays at
    // 0 meanwhile, and the first visible frame has to make up all of it.
    Spin(0, parent->Left_Ang_Rate() * 0.25f, 4);
    EXPECT_LT(MaxDistance(start, Poses(0)), 1e-6f) << "nothing moves off screen";
    EXPECT_FLOAT_EQ(parent->Rate_L(), 0);
    mainScript->Visible_Flag = true;
    Frames(1);
    EXPECT_NEAR(parent->Rate_L(), 0.25f, 1e-3f) << "the whole spin at once";
}

TEST_F(StaticTrack, AnAnchoredPieceRidesItsRoadWheel) {
    Build();
    Static_Track_CS* anchored = pieces[0][6];
    ASSERT_EQ(anchored->Type, Anchored_Piece);
    const Vector3 p = roadWheel->localPosition();
    // The group's x points up on the hull, so this lifts the wheel by 5 cm, and the anchored piece
    // has to rise by the same amount from its place on the ring.
    roadWheel->SetLocalPosition({p.x + 0.05f, p.y, p.z});
    Frames(1);
    EXPECT_NEAR(anchored->Invisible_Pos().x - kRing * std::sin(180 * Mathf::Deg2Rad), 0.05f, 1e-4f);
    EXPECT_EQ(pieces[1][6]->Type, Anchored_Piece) << "the right piece finds the left road wheel by name here";
}

// A name that matches no wheel must not leave the piece without a position: it falls back to
// following the ring like its static neighbours.
TEST_F(StaticTrack, MissingAnchorWheelMakesAStaticPiece) {
    Build(kLength, "RoadWheel_Nowhere");
    EXPECT_EQ(pieces[0][6]->Type, Static_Piece);
    EXPECT_EQ(pieces[1][6]->Type, Static_Piece);
}

TEST_F(StaticTrack, APieceLengthOfZeroOrLessIsRefusedAndTheTrackStaysStill) {
    for (float length : {0.0f, -0.3f}) {
        SCOPED_TRACE(length);
        LogCapture log;
        Build(length);
        bool named = false;
        // The error has to contain the object's path, so that a wrong length can be traced to its
        // track in a scene with several tanks.
        for (const auto& [level, text] : log.lines())
            if (level == LogLevel::Error && text.find("Hull/Static_Track") != std::string::npos) named = true;
        EXPECT_TRUE(named) << "the error names the object";
        const std::vector<Vector3> start = Poses(0);
        Spin(0, 20, 3);
        // Needed in addition to the distance check, which would let NaN positions pass.
        for (const Vector3& q : Poses(0)) EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z));
        EXPECT_LT(MaxDistance(start, Poses(0)), 1e-6f);
        Destroy(body);
        Frames(1);
        // Build() appends to these lists, so without clearing them the next round would still find
        // the destroyed pieces at the front.
        pieces[0].clear();
        pieces[1].clear();
    }
}

TEST_F(StaticTrack, BreakingTheLeftSideDropsOnlyTheLeftChainAndTheRightRunsOn) {
    Build();
    // A disabled piece ignores the break.
    pieces[0][3]->SetEnabled(false);
    pieces[0][3]->Start_Breaking();
    EXPECT_FALSE(pieces[0][3]->GetComponent<Rigidbody>());
    pieces[0][3]->SetEnabled(true);

    // No frame runs between the break and the checks on the pieces, so the whole chain must get
    // its bodies and hinges within these calls.
    pieces[0][3]->Start_Breaking();
    Deliver(*body, Msg::TrackBroken_Linkage, Side_Left);  // as the track's damage part sends it
    int joints = 0;
    for (Static_Track_CS* p : pieces[0]) {
        EXPECT_TRUE(p->GetComponent<Rigidbody>());
        EXPECT_TRUE(p->GetComponent<BoxCollider>()->enabled());
        EXPECT_FALSE(p->enabled());
        joints += p->GetComponent<HingeJoint>() ? 1 : 0;
    }
    // A closed ring of 12 pieces has 12 links; with the hit piece's front link open, 11 remain and
    // the ring becomes a chain.
    EXPECT_EQ(joints, kPieces - 1) << "the broken link stays open";
    EXPECT_FALSE(pieces[0][3]->GetComponent<HingeJoint>()) << "the hit piece's link to its front stays open";
    // Each hinge sits on a piece and connects to the one in front of it: 2 holds on to 3, and 4 to
    // 5, while 3 itself holds nothing.
    EXPECT_EQ(pieces[0][2]->GetComponent<HingeJoint>()->connectedBody.get(), pieces[0][3]->GetComponent<Rigidbody>());
    EXPECT_EQ(pieces[0][4]->GetComponent<HingeJoint>()->connectedBody.get(), pieces[0][5]->GetComponent<Rigidbody>());
    for (Static_Track_CS* p : pieces[1]) {
        EXPECT_FALSE(p->GetComponent<Rigidbody>());
        EXPECT_TRUE(p->enabled());
    }
    // The idler's component is destroyed with a frame's delay, unlike the changes to the pieces
    // above.
    Frames(1);
    EXPECT_FALSE(idler[0]) << "the left static wheel stops following";
    EXPECT_TRUE(idler[1]);

    Run(1.1f);
    for (Static_Track_CS* p : pieces[0]) EXPECT_EQ(p->transform().parent(), nullptr) << "detached after 1 s";
    // References are taken while the pieces still exist. Once they are destroyed the raw pointers
    // in the list must not be used, but an ObjectRef can still be asked.
    std::vector<ObjectRef> left;
    for (Static_Track_CS* p : pieces[0]) left.emplace_back(&p->gameObject());
    // The right side still scrolls.
    const std::vector<Vector3> start = Poses(1);
    Spin(1, parent->Right_Ang_Rate() * 0.5f, 5);
    EXPECT_GT(MaxDistance(start, Poses(1)), 0.05f);
    Run(19.5f);  // 20.9 s after the break
    for (const ObjectRef& o : left) EXPECT_TRUE(o);
    Run(0.6f);
    for (const ObjectRef& o : left) EXPECT_FALSE(o) << "gone about 21 s after the break";
    // The right side keeps all its pieces under the track parent, long after the left ones are
    // gone.
    for (Static_Track_CS* p : pieces[1]) EXPECT_EQ(p->transform().parent(), &parent->transform());
}

}  // namespace
}  // namespace bw::test
