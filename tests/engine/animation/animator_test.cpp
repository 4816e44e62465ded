// The Animator's state machine: transitions, triggers, exit times, events, curves and tracks.
#include "animator_fixture.h"
#include "platform/system.h"

#include <gtest/gtest.h>

namespace bw::test {
namespace {

// The names listed here are the ones the "function" fields of the JSON events use to reach
// EventLog.
REGISTER_COMPONENT(EventLog, Operations(Step, Half, Done, Hide, SetActive));

// Twenty frames make one second, which is one loop of Idle, Walk or Reload; a 0.2 s blend takes
// four.
constexpr float kFrame = 0.05f;

// Gives each test a fresh engine and one object carrying an EventLog and an Animator, already in
// the Soldier controller's default state, Idle.
class AnimatorTest : public ::testing::Test {
protected:
    // The animation system is installed before any component is created. A parse failure stops
    // here with the parser's message, so no test body runs with a null controller. Log and
    // animator share one object because the events are received there.
    void SetUp() override {
        InstallAnimation(engine);
        std::string error;
        controller = AnimatorController::Parse(kSoldierJson, "soldier", &error);
        ASSERT_TRUE(controller) << error;
        object = GameObject::Create("Soldier");
        log = object->AddComponent<EventLog>();
        animator = object->AddComponent<Animator>();
        animator->SetController(controller);
    }
    // Gives the current state of the base layer, which during a blend is still the source and not
    // the destination.
    std::string State() const { return animator->GetCurrentAnimatorStateInfo().name; }

    // Declared first, so it is destroyed last, after the controller reference is released. The raw
    // pointers below are only borrowed and are never deleted by the fixture.
    Engine engine;
    std::shared_ptr<const AnimatorController> controller;
    GameObject* object = nullptr;
    EventLog* log = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StateInfoNamesTheStateAndCountsLoops) {
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Idle"));
    EXPECT_TRUE(info.IsName("Base Layer.Idle"));
    EXPECT_FALSE(info.IsName("Walk"));
    EXPECT_EQ(info.shortNameHash, Animator::StringToHash("Idle"));
    EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base Layer.Idle"));
    EXPECT_TRUE(info.loop);
    // 30 frames of 0.05 s are 1.5 s, which is one and a half loops of the 1 s Idle.
    engine.Run(30, kFrame);
    info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_NEAR(info.normalizedTime, 1.5f, 1e-4f) << "the whole part counts loops";
    EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(3).IsName("Idle")) << "no such layer";
    // Speed scales the time added per frame: 5 * 0.05 s * 2 adds 0.5 to the 1.5 already played,
    // giving 2.0.
    animator->speed = 2;
    engine.Run(5, kFrame);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 2.0f, 1e-4f);
}

TEST_F(AnimatorTest, BoolTransitionsBlendForTheirDuration) {
    animator->SetBool("move", true);
    // The frame that sees the condition only starts the blend and adds no time to it. The next
    // four frames supply the 0.2 s, so the blend is over on the fifth frame, not the fourth.
    engine.Frame(kFrame);
    EXPECT_TRUE(animator->IsInTransition());
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo().IsName("Walk"));
    EXPECT_EQ(State(), "Idle") << "the source stays current while blending";
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo().IsTag("Moving"));
    engine.Run(3, kFrame);
    EXPECT_TRUE(animator->IsInTransition());
    engine.Frame(kFrame);  // 0.2 s of blend
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_EQ(State(), "Walk");
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.2f, 1e-4f) << "the blend played the destination";
    animator->SetBool("move", false);
    // One frame starts the way back, four play the blend, and one is spare.
    engine.Run(6, kFrame);
    EXPECT_EQ(State(), "Idle");
}

TEST_F(AnimatorTest, TriggersAreConsumedOnceAndWaitUntilATransitionUsesThem) {
    animator->SetTrigger("Fire");
    EXPECT_TRUE(animator->GetBool("Fire"));
    // Idle to Shoot has no duration, so a single frame both takes the transition and makes Shoot
    // current.
    engine.Frame(kFrame);
    EXPECT_EQ(State(), "Shoot");
    EXPECT_FALSE(animator->GetBool("Fire")) << "consumed by the transition";
    engine.Run(10, kFrame);  // 0.5 s: Shoot reaches its exit time
    EXPECT_EQ(State(), "Idle");
    engine.Run(20, kFrame);
    EXPECT_EQ(State(), "Idle") << "no second shot from one trigger";

    animator->SetBool("move", true);
    engine.Run(8, kFrame);
    ASSERT_EQ(State(), "Walk");
    animator->SetTrigger("Fire");  // nothing leaves Walk on Fire
    engine.Run(10, kFrame);
    EXPECT_TRUE(animator->GetBool("Fire")) << "kept until used";
    animator->SetBool("move", false);
    // The blend back starts on the first frame and ends on the fifth. Idle then uses the waiting
    // trigger on the sixth, which leaves Shoot 0.1 s in when the eight frames are over.
    engine.Run(8, kFrame);
    EXPECT_EQ(State(), "Shoot") << "used once Idle is reached";
    animator->SetTrigger("Fire");
    // Resetting withdraws a trigger that no transition has used. Shoot needs eight more frames to
    // end, so four of the twelve remain in Idle, where a trigger still set would have started
    // another shot.
    animator->ResetTrigger("Fire");
    engine.Run(12, kFrame);
    EXPECT_EQ(State(), "Idle");
}

TEST_F(AnimatorTest, EventsFireOnceWhenTheirTimePassesEveryLoop) {
    // Idle (1 s loop) calls Step at 0.5; frames of 0.05 s reach it on frame 10, then 30, 50.
    engine.Run(55, kFrame);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"Step 1 @10", "Step 1 @30", "Step 1 @50"}));
    log->calls.clear();
    animator->SetTrigger("Fire");
    engine.Frame(kFrame);  // frame 56: enters Shoot (0.5 s)
    // Shoot starts at zero on frame 56, so five frames reach Half and ten reach Done. The run
    // stops on frame 68, two frames after Shoot exits, well before Idle could call Step again and
    // add an entry.
    engine.Run(12, kFrame);
    // Half at 0.25 s (frame 61), Done at the end (frame 66), not again while it holds its end.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"Half @61", "Done shot @66"}));
}

TEST_F(AnimatorTest, AnEventThatDeactivatesTheObjectStopsTheAnimator) {
    std::string error;
    auto c = AnimatorController::Parse(R"({"layers": [{"states": [
        {"name": "Show", "length": 1, "loop": true,
         "events": [{"time": 0.2, "function": "Hide"}, {"time": 0.4, "function": "Step", "argument": 2}]}]}]})",
        "banner", &error);
    ASSERT_TRUE(c) << error;
    // Replaces the fixture's controller. Hide is due at 0.2 s (frame 4) and Step at 0.4 s (frame
    // 8), so the 20 frames would reach Step if the animator kept running. Hide is not logged,
    // which is why the log must be empty.
    animator->SetController(c);
    engine.Run(20, kFrame);
    EXPECT_FALSE(object->activeSelf());
    EXPECT_TRUE(log->calls.empty()) << "nothing after the event that switched it off";
}

// An exit time is a point that has to be passed while the conditions hold, not a threshold that
// stays open afterwards. With exitTime 0.5 the chances come at 0.5, 1.5 and so on.
TEST_F(AnimatorTest, ExitTimesBelowOneFireEveryLoopWhenConditionsHold) {
    animator->SetInteger("Reload", 1);
    engine.Frame(kFrame);
    ASSERT_EQ(State(), "Reload");
    engine.Run(8, kFrame);  // 0.4: Reload still 1, condition fails at the 0.5 point
    animator->SetInteger("Reload", 5);
    // Moves from 0.4 to 0.6, past the exit point. The condition asks for a value below 0 and
    // Reload is 5, so this chance is lost.
    engine.Run(4, kFrame);
    EXPECT_EQ(State(), "Reload");
    animator->SetInteger("Reload", -1);
    engine.Run(8, kFrame);  // to 1.0: the next 0.5 point (1.5) is not reached yet
    EXPECT_EQ(State(), "Reload");
    // Moves from 1.0 to 1.6 and passes 1.5 with Reload at -1. Idle then stays put, because its own
    // way into Reload needs the value 1.
    engine.Run(12, kFrame);
    EXPECT_EQ(State(), "Idle") << "left at the next 0.5 point of the loop";
}

TEST_F(AnimatorTest, AnyStateWinsFromEveryStateButWaitsForABlendAndDoesNotRestartItself) {
    animator->SetBool("move", true);
    engine.Frame(kFrame);
    ASSERT_TRUE(animator->IsInTransition());
    animator->SetTrigger("Death");
    engine.Frame(kFrame);
    EXPECT_TRUE(animator->GetBool("Death")) << "no transition starts during a blend";
    // Three frames finish the 0.2 s blend, and the fourth enters Death at time zero. The time
    // expected below counts from that frame.
    engine.Run(4, kFrame);
    EXPECT_EQ(State(), "Death");
    EXPECT_FALSE(animator->GetBool("Death"));
    engine.Run(10, kFrame);
    animator->SetTrigger("Death");
    engine.Frame(kFrame);
    // Eleven frames after entry are 0.55 s of a 2 s state, or 0.275. A restart would have put this
    // back to zero. Since canTransitionToSelf is false, the transition is not taken and the
    // trigger stays set.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.275f, 1e-4f) << "not restarted";
    EXPECT_TRUE(animator->GetBool("Death"));
    // 2.55 s in total is 1.275 lengths. Death does not loop, yet its normalized time runs on past
    // 1.
    engine.Run(40, kFrame);
    EXPECT_GT(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1.0f) << "a held end keeps counting";
}

TEST_F(AnimatorTest, PlayCrossFadeAndReenablingStartOver) {
    // Play changes the state at once, with no frame in between. The last argument is a normalized
    // start time, and an unknown state name returns false.
    EXPECT_TRUE(animator->Play("Reload", -1, 0.25f));
    EXPECT_EQ(State(), "Reload");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f);
    EXPECT_FALSE(animator->Play("Nope"));
    // The fade begins at the call and not inside a frame, so both following frames count toward
    // its 0.1 s: the first is halfway, the second ends it.
    EXPECT_TRUE(animator->CrossFade("Walk", 0.1f));
    engine.Frame(kFrame);
    EXPECT_TRUE(animator->IsInTransition());
    engine.Frame(kFrame);
    EXPECT_EQ(State(), "Walk");
    animator->SetFloat("Speed", 3);
    animator->SetBool("move", true);
    animator->SetEnabled(false);
    engine.Run(5, kFrame);
    EXPECT_EQ(State(), "Walk") << "a disabled animator holds";
    // Enabling resets state and parameters immediately, so the checks need no frame. The values
    // set above differ from the defaults, which makes the reset visible.
    animator->SetEnabled(true);
    EXPECT_EQ(State(), "Idle");
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.5f) << "defaults again";
    EXPECT_FALSE(animator->GetBool("move"));
    // With this set, switching the object off and on keeps Walk instead of going back to Idle.
    animator->keepStateOnDisable = true;
    animator->Play("Walk");
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_EQ(State(), "Walk");
}

TEST_F(AnimatorTest, WrongParametersWarnOnceAndChangeNothing) {
    // Hides the fixture's EventLog of the same name; here log holds captured log messages.
    LogCapture log;
    // Parameter names are case sensitive, so "speed" is unknown beside "Speed". Three identical
    // mistakes give one warning, and the two type mismatches below give one each, hence three in
    // total.
    for (int i = 0; i < 3; ++i) animator->SetFloat("speed", 1);
    animator->SetBool("Speed", true);
    animator->SetTrigger("move");
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Animator on 'Soldier': parameter 'speed' does not exist"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Animator on 'Soldier': parameter 'Speed' is not a bool"));
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.5f);
    EXPECT_FALSE(animator->GetBool("move"));
}

TEST_F(AnimatorTest, CurvesFollowTheStateAndFeedTheirFloatParameter) {
    engine.Run(5, kFrame);  // Idle at 0.25: halfway down from 1 to 0
    EXPECT_NEAR(animator->GetCurveValue("IK Left Foot"), 0.5f, 1e-4f);
    // The curve has the same name as a float parameter, so its value is also written to that
    // parameter.
    EXPECT_NEAR(animator->GetFloat("IK Left Foot"), 0.5f, 1e-4f);
    engine.Run(10, kFrame);  // 0.75
    EXPECT_NEAR(animator->GetCurveValue("IK Left Foot"), 0.5f, 1e-4f);
    engine.Run(5, kFrame);  // 1.0 = loop start
    EXPECT_NEAR(animator->GetCurveValue("IK Left Foot"), 1.0f, 1e-4f);
    // Walk has no such curve: during the blend the value fades toward 0.
    animator->SetBool("move", true);
    engine.Run(2, kFrame);
    EXPECT_GT(animator->GetCurveValue("IK Left Foot"), 0.0f);
    EXPECT_LT(animator->GetCurveValue("IK Left Foot"), 0.85f);
    // The blend is over after five of the seven frames in total. With only Walk playing, the value
    // is exactly 0, as it is for a name no state has a curve for.
    engine.Run(5, kFrame);
    EXPECT_EQ(animator->GetCurveValue("IK Left Foot"), 0.0f);
    EXPECT_EQ(animator->GetCurveValue("Nothing"), 0.0f);
}

TEST_F(AnimatorTest, RootMotionMovesTheObjectUnlessAMoveHandlerTakesIt) {
    // Must be set before playing Walk, because Walk leaves for Idle as soon as move is false.
    animator->SetBool("move", true);
    animator->Play("Walk");
    animator->applyRootMotion = true;
    object->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // facing +X
    engine.Run(10, kFrame);
    EXPECT_NEAR(object->transform().position().x, 1.0f, 1e-3f) << "2 m/s for 0.5 s along its forward";
    // Holds the last frame's step only, 2 * 0.05, and in world space: the motion is along local Z
    // but appears on X after the turn.
    EXPECT_NEAR(animator->deltaPosition().x, 0.1f, 1e-4f);
}

TEST_F(AnimatorTest, PropertyTracksDriveTheObjectAndItsChildren) {
    std::string error;
    // Each key is a time followed by its values. A track without a path drives the animator's own
    // object, while "Panel" selects the child of that name.
    auto c = AnimatorController::Parse(R"({
      "parameters": [{"name": "hide", "type": "trigger"}],
      "layers": [{"states": [
        {"name": "Shown", "length": 1, "tracks": [{"path": "Panel", "property": "active", "keys": [[0, 1]]}]},
        {"name": "Hide", "length": 1,
         "tracks": [{"property": "localPosition", "keys": [[0, 0, 0, 0], [1, 0, 100, 0]]},
                    {"path": "Panel", "property": "localScale", "keys": [[0, 1, 1, 1], [0.5, 0, 0, 0]]},
                    {"path": "Panel", "property": "active", "keys": [[0, 1], [1, 0]]}],
         "events": [{"time": 1, "function": "Step", "argument": 7}]}],
       "transitions": [{"from": "Shown", "to": "Hide", "conditions": [{"parameter": "hide", "mode": "If"}]}]}]})",
        "banner", &error);
    ASSERT_TRUE(c) << error;
    GameObject* panel = GameObject::Create("Panel", &object->transform());
    animator->SetController(c);
    engine.Frame(kFrame);
    animator->SetTrigger("hide");
    engine.Frame(kFrame);  // enters Hide
    // A quarter of the way, y is 25 of 100. The scale reaches 0 at 0.5, so it is half gone. The
    // active track does not interpolate and keeps its first value until the key at 1.
    engine.Run(5, kFrame);  // 0.25 s in
    EXPECT_NEAR(object->transform().localPosition().y, 25.0f, 1e-3f);
    EXPECT_NEAR(panel->transform().localScale().x, 0.5f, 1e-4f);
    EXPECT_TRUE(panel->activeSelf());
    // Brings Hide to 1.5 s, past its 1 s length. It neither loops nor has a way out, so its last
    // values stay and the end event must not repeat.
    engine.Run(25, kFrame);
    EXPECT_EQ(log->calls.size(), 1u) << "the end event, once";
    EXPECT_FALSE(panel->activeSelf()) << "the step key at the end";
    EXPECT_NEAR(object->transform().localPosition().y, 100.0f, 1e-3f) << "held at the end";
}

TEST_F(AnimatorTest, TheClipPlayerRunsNamedClipsWithTracksAndEvents) {
    std::string error;
    ASSERT_TRUE(AnimationClipSet::Load("animation/text_effect_clips.json", &error)) << error;
    GameObject* text = GameObject::Create("Text");
    text->AddComponent<EventLog>();
    // Switched off before the player is added, so that clips and clip are filled in before
    // activation starts the playback.
    text->SetActive(false);
    auto* player = text->AddComponent<Animation>();
    player->clips = "animation/text_effect_clips.json";
    player->clip = "rise";
    text->SetActive(true);
    EXPECT_TRUE(player->isPlaying());
    engine.Run(10, kFrame);
    EXPECT_TRUE(player->IsPlaying("rise"));
    EXPECT_GT(text->transform().localPosition().y, 0.0f);
    // 2.5 s in total, enough for the clip's last event to switch the object off through its
    // EventLog, which also ends the playback.
    engine.Run(40, kFrame);
    EXPECT_FALSE(text->activeSelf()) << "its last event hides it";
    EXPECT_FALSE(player->isPlaying());
    LogCapture log;
    EXPECT_FALSE(player->Play("nope"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Animation on 'Text': no clip 'nope' in animation/text_effect_clips.json"));
}

}  // namespace
}  // namespace bw::test
