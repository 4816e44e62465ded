// The procedural humanoid: bones, poses, foot and hand IK, look-at and the animation-driven move.
#include "platform/animation.h"
#include "platform/loop.h"

#include <gtest/gtest.h>

namespace bw::test {
namespace {

// Frames are stepped by hand at a fixed length, then bone positions are read back and compared
// with numbers worked out from the pose. Guard() builds an object from the controller parsed in
// SetUp, with a rig and, if asked, a FootPlanter. Within a frame the animator poses the bones,
// then calls the planter, which passes on the goals a test left in its public fields, and the
// solved bones show the result. Mover stands in the same way for root motion.
constexpr float kFrame = 0.05f;
using B = HumanBodyBones;

// Walk stride comes from Speed, but root motion does not: the state moves 1 unit along z per
// second even at Speed 0, which the move test relies on. Both states last 1 second, so 0.05 s of
// frame time is 0.05 of phase. Death does not loop and is reached from Any State.
const char* kGuardJson = R"({
  "parameters": [{"name": "Speed", "type": "float"}, {"name": "Direction", "type": "float"},
                 {"name": "Death", "type": "trigger"}],
  "layers": [{"states": [
      {"name": "Locomotion", "length": 1, "loop": true, "pose": "walk", "blendX": "Direction", "blendY": "Speed",
       "rootMotion": [0, 0, 1]},
      {"name": "Death", "length": 1, "pose": "death"}],
    "transitions": [{"from": "Any State", "to": "Death", "conditions": [{"parameter": "Death", "mode": "If"}]}]}]
})";

/// Sets IK goals from the IK pass, as the guard's foot placement does.
class FootPlanter : public Behaviour, public IAnimatorIK {
public:
    // The goal is compared with the foot's world position. Guards stand at the origin, so world
    // and object coordinates agree here.
    Vector3 goal{0, 0, 0};
    Quaternion goalRotation = Quaternion::identity();
    // Rotation starts at weight 0, so a test that sets only a goal checks the position solve
    // alone.
    float weight = 1, rotationWeight = 0;
    Vector3 lookAt{0, 0, 0};
    float lookWeight = 0, clamp = 0;
    // The -1 tells "never called" apart from a call for layer 0.
    int calls = 0, lastLayer = -1;
    // The goals are set again in each pass because the animator drops their weights once the pass
    // is over; setting them once from a test would not last to the next frame.
    void OnAnimatorIK(int layer) override {
        calls++;
        lastLayer = layer;
        auto* a = GetComponent<Animator>();
        a->SetIKPosition(AvatarIKGoal::LeftFoot, goal);
        a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, weight);
        a->SetIKRotation(AvatarIKGoal::LeftFoot, goalRotation);
        a->SetIKRotationWeight(AvatarIKGoal::LeftFoot, rotationWeight);
        a->SetLookAtPosition(lookAt);
        // Tests vary only the first weight and the clamp; the three numbers between them stay
        // fixed.
        a->SetLookAtWeight(lookWeight, 0, 1, 0, clamp);
    }
};
REGISTER_COMPONENT(FootPlanter);

/// Takes the animation-driven move, as the guard follows its agent.
class Mover : public Behaviour, public IAnimatorMove {
public:
    int calls = 0;
    Vector3 lastDelta{0, 0, 0};
    void OnAnimatorMove() override {
        calls++;
        lastDelta = GetComponent<Animator>()->deltaPosition();
    }
};
REGISTER_COMPONENT(Mover);

class Rig : public ::testing::Test {
protected:
    // A failed parse is fatal here, so gtest skips the test body and no test runs with a null
    // controller.
    void SetUp() override {
        InstallAnimation(engine);
        std::string error;
        controller = AnimatorController::Parse(kGuardJson, "guard", &error);
        ASSERT_TRUE(controller) << error;
    }
    // Without a planter the planter field stays null, so tests that pass false must not touch it.
    // The game object owns the components; the pointers here are only borrowed.
    Animator* Guard(bool withPlanter = true) {
        GameObject* o = GameObject::Create("Guard");
        o->AddComponent<HumanoidRig>();
        if (withPlanter) planter = o->AddComponent<FootPlanter>();
        auto* a = o->AddComponent<Animator>();
        a->SetController(controller);
        return a;
    }
    static float Length(Transform* a, Transform* b) { return (a->position() - b->position()).magnitude(); }

    Engine engine;
    std::shared_ptr<const AnimatorController> controller;
    FootPlanter* planter = nullptr;
};

TEST_F(Rig, BonesAreFoundByNameOrBuilt) {
    GameObject* o = GameObject::Create("Soldier");
    GameObject* hips = GameObject::Create("Hips", &o->transform());
    // The hips are put at a height of their own, so the checks can tell a kept bone from one the
    // rig built itself.
    hips->transform().SetLocalPosition({0, 1.1f, 0});
    auto* rig = o->AddComponent<HumanoidRig>();
    auto* a = o->AddComponent<Animator>();
    EXPECT_TRUE(rig->complete());
    EXPECT_TRUE(a->isHuman());
    EXPECT_EQ(rig->bone(B::Hips), &hips->transform()) << "an existing bone is used";
    EXPECT_EQ(rig->restPosition(B::Hips).y, 1.1f);
    Transform* head = a->GetBoneTransform(B::Head);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->gameObject().name(), "Head");
    EXPECT_TRUE(head->IsChildOf(hips->transform()));
    EXPECT_EQ(std::string(BoneName(B::LeftFoot)), "LeftFoot");
    // A foot hangs 0.98 - 0.06 = 0.92 below the hips, so hips at 1.1 put it at 0.18. The built
    // bones thus follow the existing hips instead of a fixed height.
    EXPECT_NEAR(rig->bone(B::LeftFoot)->position().y, 1.1f - 0.98f + 0.06f, 1e-4f) << "feet near the ground";

    // An animator without a rig must answer bone queries with null, not fail.
    GameObject* bare = GameObject::Create("Crate");
    auto* noRig = bare->AddComponent<Animator>();
    EXPECT_FALSE(noRig->isHuman());
    EXPECT_EQ(noRig->GetBoneTransform(B::Head), nullptr);
}

TEST_F(Rig, WalkStridesWithSpeedAndDeathLowersTheBody) {
    Animator* a = Guard(false);
    Transform* left = a->GetBoneTransform(B::LeftFoot);
    Transform* right = a->GetBoneTransform(B::RightFoot);
    engine.Run(5, kFrame);  // phase 0.25 at speed 0: standing
    EXPECT_NEAR(left->position().z, 0.0f, 0.02f);
    a->SetFloat("Speed", 1.5f);
    // Five frames have already brought the phase to 0.25. Restarting at 0.2 makes the next frame
    // land on 0.25 again, where the stride is widest; without it the check would read phase 0.3.
    a->Play("Locomotion", 0, 0.2f);
    engine.Frame(kFrame);  // phase 0.25: left leg forward, right back
    EXPECT_GT(left->position().z, 0.2f);
    EXPECT_LT(right->position().z, -0.2f);
    const float hipsHeight = a->GetBoneTransform(B::Hips)->position().y;
    a->SetTrigger("Death");
    // 25 frames are 1.25 s, longer than the 1 s death state, so the body has reached the end of
    // the pose and holds it.
    engine.Run(25, kFrame);
    EXPECT_LT(a->GetBoneTransform(B::Hips)->position().y, hipsHeight - 0.6f);
    EXPECT_LT(a->GetBoneTransform(B::Head)->position().y, 0.5f) << "lying down";
}

TEST_F(Rig, FootIKReachesItsGoalAndKeepsTheLegWhole) {
    Animator* a = Guard();
    Transform* hip = a->GetBoneTransform(B::LeftUpperLeg);
    Transform* knee = a->GetBoneTransform(B::LeftLowerLeg);
    Transform* foot = a->GetBoneTransform(B::LeftFoot);
    // Bone lengths are taken before the first solve. The solver may only turn bones, so these must
    // still hold after each case.
    const float thigh = Length(hip, knee), shin = Length(knee, foot);
    const Vector3 rightFootRest = a->GetBoneTransform(B::RightFoot)->position();

    struct Case { Vector3 goal; float weight; };
    const Case cases[] = {
        {{-0.1f, 0.35f, 0.15f}, 1},   // a raised step ahead
        {{-0.15f, 0.1f, -0.2f}, 1},   // behind, slightly to the side
        {{-0.1f, 0.3f, 0.1f}, 0.5f},  // half weight: halfway from the pose
    };
    for (const Case& c : cases) {
        planter->goal = c.goal;
        planter->weight = c.weight;
        engine.Frame(kFrame);
        Vector3 animated{-0.1f, 0.06f, 0};  // the standing pose at speed 0
        // For the half-weight case this gives (-0.1, 0.18, 0.05), midway between (-0.1, 0.06, 0)
        // and (-0.1, 0.3, 0.1). The start is the animated pose, not the previous goal, because the
        // bones are posed afresh each frame.
        Vector3 expected = Vector3::Lerp(animated, c.goal, c.weight);
        EXPECT_LT((foot->position() - expected).magnitude(), 2e-3f) << c.goal.y;
        EXPECT_NEAR(Length(hip, knee), thigh, 1e-4f);
        EXPECT_NEAR(Length(knee, foot), shin, 1e-4f);
        const Vector3 thighDir = knee->position() - hip->position(), legDir = foot->position() - hip->position();
        // Removing the part of the thigh that runs along the hip-to-foot line leaves the knee's
        // offset from that line, and its z must point forward. A straight leg has no such offset,
        // so the cases need goals within reach.
        EXPECT_GT((thighDir - Vector3::Project(thighDir, legDir)).z, 0.0f) << "the knee bends forward";
        EXPECT_LT((a->GetBoneTransform(B::RightFoot)->position() - rightFootRest).magnitude(), 2e-3f)
            << "the other foot keeps its pose";
    }
    EXPECT_EQ(planter->lastLayer, 0);
    EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::LeftFoot), 0.0f) << "goals reset after the pass";

    // Out of reach: the leg stretches straight toward the goal.
    planter->goal = {-0.1f, -1.0f, 0.5f};
    planter->weight = 1;
    planter->goalRotation = Quaternion::Euler(20, 0, 0);
    planter->rotationWeight = 1;
    engine.Frame(kFrame);
    Vector3 toGoal = (planter->goal - hip->position()).normalized();
    Vector3 toFoot = foot->position() - hip->position();
    EXPECT_NEAR(Vector3::Angle(toGoal, toFoot), 0.0f, 0.5f);
    EXPECT_NEAR(toFoot.magnitude(), thigh + shin, 1e-3f);
    EXPECT_LT(Quaternion::Angle(foot->rotation(), planter->goalRotation), 0.1f);

    // A disabled IK component is not asked, and zero weight keeps the animated foot.
    planter->SetEnabled(false);
    int calls = planter->calls;
    engine.Frame(kFrame);
    EXPECT_EQ(planter->calls, calls);
    EXPECT_LT((foot->position() - Vector3{-0.1f, 0.06f, 0}).magnitude(), 2e-3f);
}

TEST_F(Rig, LookAtTurnsTheHeadWithinTheClamp) {
    Animator* a = Guard();
    // Foot IK is turned off so that the default goal at the origin does not pull on the leg.
    planter->weight = 0;
    Transform* head = a->GetBoneTransform(B::Head);
    struct Case { Vector3 target; float clamp; float expectedAngleToTarget; };
    // The rows fit a turn limit of (1 - clamp) * 180 degrees. A target straight behind is 180
    // degrees away; clamp 0.5 allows 90, which leaves 90. At clamp 1 nothing turns, so a target at
    // 45 degrees stays at 45.
    const Case cases[] = {
        {{5, 1.6f, 0}, 0, 0},          // free: faces the target
        {{0, 1.6f, -5}, 0.5f, 90},     // behind, limited to 90 degrees
        {{3, 1.6f, 3}, 1, 45},         // clamped fully: no turn
    };
    for (const Case& c : cases) {
        planter->lookAt = c.target;
        planter->lookWeight = 1;
        planter->clamp = c.clamp;
        engine.Frame(kFrame);
        EXPECT_NEAR(Vector3::Angle(head->forward(), c.target - head->position()), c.expectedAngleToTarget, 1.5f)
            << c.clamp;
    }
    planter->lookWeight = 0;
    engine.Frame(kFrame);
    EXPECT_NEAR(Vector3::Angle(head->forward(), Vector3::forward()), 0.0f, 1.0f) << "the pose again";
}

TEST_F(Rig, AMoveHandlerTakesTheAnimationDrivenMove) {
    Animator* a = Guard(false);
    auto* mover = a->gameObject().AddComponent<Mover>();
    a->applyRootMotion = true;
    engine.Run(4, kFrame);
    EXPECT_EQ(mover->calls, 4);
    // One unit per second over a 0.05 s frame gives 0.05, the delta of a single frame and not a
    // running total.
    EXPECT_NEAR(mover->lastDelta.z, 0.05f, 1e-5f);
    EXPECT_EQ(a->transform().position().z, 0.0f) << "the handler decides the move";
    mover->SetEnabled(false);
    engine.Run(4, kFrame);
    // Four frames of 0.05 give 0.2. A result of 0.4 would mean that the moves given to the handler
    // had been saved up and applied later.
    EXPECT_NEAR(a->transform().position().z, 0.2f, 1e-4f) << "root motion without a handler";
}

}  // namespace
}  // namespace bw::test
