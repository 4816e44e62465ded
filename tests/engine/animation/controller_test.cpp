// Loading controllers and clip sets: the game's files load, and bad data says where it is wrong.
#include "platform/animation.h"
#include "platform/scenes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bw {
namespace {

// Failures are only expectations inside the loop, so one run reports every file that does not
// load, whatever order the directory is listed in.
TEST(Controllers, EveryDataFileLoads) {
    namespace fs = std::filesystem;
    int controllers = 0, clipSets = 0;
    for (const auto& e : fs::directory_iterator(DataDirectory() + "/animation")) {
        if (e.path().extension() != ".json") continue;
        std::string rel = "animation/" + e.path().filename().string();
        std::string error;
        // The file name decides which loader is used: a name containing "_clips" is read as a clip
        // set, and any other JSON file as a controller.
        if (rel.find("_clips") != std::string::npos) {
            EXPECT_TRUE(AnimationClipSet::Load(rel, &error)) << error;
            clipSets++;
        } else {
            EXPECT_TRUE(AnimatorController::Load(rel, &error)) << error;
            controllers++;
        }
    }
    // Lower bounds let new files be added freely, yet still fail if the folder is empty or files
    // go missing.
    EXPECT_GE(controllers, 5);
    EXPECT_GE(clipSets, 1);
    auto bazooka = AnimatorController::Load("animation/bazooka.json");
    ASSERT_TRUE(bazooka);
    EXPECT_EQ(bazooka->parameters[size_t(bazooka->FindParameter("Fire"))].type, AnimatorParameterType::Int);
}

TEST(Controllers, BadDataNamesTheEntryAndTheFault) {
    // Builds a controller with one layer, a bool "go" and an int "n". The extra text lands after
    // the closing bracket of the states list but inside the layer, so it has to start with a
    // comma.
    auto wrap = [](const std::string& states, const std::string& extra = "") {
        return R"({"parameters": [{"name": "go", "type": "bool"}, {"name": "n", "type": "int"}], "layers": [{"states": [)" +
               states + "]" + extra + "}]}";
    };
    const std::string idle = R"({"name": "Idle"})";
    struct Case { std::string json; std::string error; };
    // Expected messages begin with the source name given to Parse, here "c", followed by the place
    // as zero-based indexes. Text is compared exactly, so rewording an error means changing its
    // row here.
    const Case cases[] = {
        {"[", "c: not valid JSON"},
        {R"({"layers": []})", "c: 'layers' must be a non-empty list"},
        {wrap(R"({"name": "Idle", "lenght": 2})"), "c: layer 0 state 0: unknown field 'lenght'"},
        {wrap(R"({"name": "Idle", "length": 0})"), "c: layer 0 state 0 'Idle': 'length' must be above 0"},
        {wrap(R"({"name": "Idle", "pose": "dance"})"), "c: layer 0 state 0 'Idle': unknown pose 'dance'"},
        {wrap(idle + "," + idle), "c: layer 0: state 'Idle' is declared twice"},
        {wrap(idle, R"(, "transitions": [{"from": "Idle", "to": "Run", "conditions": [{"parameter": "go"}]}])"),
         "c: layer 0 transition 0: 'to' names no state: 'Run'"},
        {wrap(idle, R"(, "transitions": [{"from": "Idle", "to": "Idle", "conditions": [{"parameter": "gone"}]}])"),
         "c: layer 0 transition 0 condition 0: 'parameter' names no parameter: 'gone'"},
        {wrap(idle, R"(, "transitions": [{"from": "Idle", "to": "Idle", "conditions": [{"parameter": "n", "mode": "If"}]}])"),
         "c: layer 0 transition 0 condition 0: mode 'If' does not suit parameter 'n'"},
        {wrap(idle, R"(, "transitions": [{"from": "Idle", "to": "Idle"}])"),
         "c: layer 0 transition 0: a transition needs conditions or an exit time"},
        {wrap(R"({"name": "Idle", "events": [{"time": 0.5}]})"), "c: layer 0 state 0 'Idle' event 0: 'function' is required"},
        {wrap(R"({"name": "Idle", "tracks": [{"property": "colour", "keys": [[0, 1]]}]})"),
         "c: layer 0 state 0 'Idle' track 0: unknown property 'colour'"},
        {wrap(R"({"name": "Idle", "tracks": [{"property": "localScale", "keys": [[1, 0, 0, 0], [0, 1, 1, 1]]}]})"),
         "c: layer 0 state 0 'Idle' track 0: key times must not decrease"},
        {wrap(R"({"name": "Idle", "blendY": "go"})"), "c: layer 0 state 'Idle': 'go' is not a float parameter"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the comparison.
        std::string error;
        EXPECT_FALSE(AnimatorController::Parse(c.json, "c", &error)) << c.json;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // Load uses the path itself as the source name in its message, where Parse uses the name it is
    // given.
    EXPECT_FALSE(AnimatorController::Load("animation/missing.json", &error));
    EXPECT_EQ(error, "animation/missing.json: cannot be read");
    EXPECT_FALSE(AnimationClipSet::Parse(R"({"clips": [{"name": "a"}, {"name": "a"}]})", "s", &error));
    EXPECT_EQ(error, "s: clip 'a' is declared twice");
}

TEST(Controllers, StateTimesAreNormalisedAndCurvesInterpolate) {
    std::string error;
    // The length is 2 so that fractions and seconds differ, and the curve keys are deliberately
    // out of order. Unlike track keys, which are refused when their times decrease, curve keys are
    // sorted.
    auto c = AnimatorController::Parse(R"({"layers": [{"states": [{"name": "Reload", "length": 2,
        "events": [{"time": 0.75, "function": "AnimatorEvent", "argument": 2.5}],
        "curves": {"w": [[0.5, 1], [0, 0]]}}]}]})", "c", &error);
    ASSERT_TRUE(c) << error;
    const AnimationClipData& clip = c->layers[0].states[0].clip;
    ASSERT_EQ(clip.events.size(), 1u);
    // 0.75 of a 2 s state is stored as 1.5.
    EXPECT_FLOAT_EQ(clip.events[0].time, 1.5f) << "seconds in the clip";
    EXPECT_EQ(std::get<float>(clip.events[0].argument), 2.5f);
    const AnimationCurve& w = clip.curves[0].second;
    EXPECT_FLOAT_EQ(w.Evaluate(-1), 0);   // held before the first key (keys sorted)
    // Curve times become seconds as well: the key at 0.5 moves to 1 s with value 1, so 0.5 s lies
    // midway between 0 and 1. Past the last key its value is held.
    EXPECT_FLOAT_EQ(w.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(w.Evaluate(9), 1);
    // The layer has no name in the data, yet the "Base Layer." prefix is accepted. The result is
    // the state's index.
    EXPECT_EQ(c->layers[0].FindState("Base Layer.Reload"), 0);
}

}  // namespace
}  // namespace bw
