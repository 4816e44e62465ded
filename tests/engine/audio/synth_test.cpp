// The clip synthesiser and the clip library.
#include "platform/audio.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace bw {
namespace {

// Clips are built from settings text or from the game's own clip files, then judged by their
// samples: loudness, peak, decay and the join of a loop. Rms is the shared measure over the
// samples from "from" up to but not including "to"; a negative "to" means the end of the clip, and
// an empty range gives 0 without dividing by zero. The Clips fixture empties the static library
// before and after each test, so no cached clip or remembered failure passes between them.
float Rms(const AudioClip& c, int from = 0, int to = -1) {
    if (to < 0) to = c.samples();
    double sum = 0;
    for (int i = from; i < to; ++i) sum += double(c.data()[size_t(i)]) * c.data()[size_t(i)];
    return float(std::sqrt(sum / std::max(1, to - from)));
}

class Clips : public ::testing::Test {
protected:
    void SetUp() override { AudioClips::Clear(); }
    void TearDown() override { AudioClips::Clear(); }
};

TEST_F(Clips, EveryGameClipBuildsAudibleWithinRangeAndRepeatable) {
    // LoadAll's result must equal the length of this list, so a clip added to the game has to be
    // added here as well.
    const char* names[] = {"pistol", "rifle", "shotgun", "rocket_launch", "explosion", "cannon", "tank_engine",
                           "rotor", "turret_motor", "impact_metal", "impact_ground", "footstep", "ui_click",
                           "empty_click", "music_battle", "ambience_city", "ambience_desert"};
    LogCapture log;
    EXPECT_EQ(AudioClips::LoadAll(), int(std::size(names)));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0u);
    for (const char* n : names) {
        SCOPED_TRACE(n);
        AudioClipPtr c = AudioClips::Get(n);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name(), n);
        EXPECT_EQ(c->channels(), 1);
        EXPECT_GT(Rms(*c), 0.02f) << "audible";
        float peak = 0;
        for (float s : c->data()) peak = std::max(peak, std::abs(s));
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.4f) << "normalised";
        // Comparing the pointers shows that the second request returned the same clip and did not
        // build an equal one.
        EXPECT_EQ(AudioClips::Get(n), c) << "cached";
    }
    // Same settings, same samples: rebuilt from scratch after the cache is dropped.
    std::vector<float> first = AudioClips::Get("explosion")->data();
    AudioClips::Clear();
    EXPECT_EQ(AudioClips::Get("explosion")->data(), first);
}

TEST_F(Clips, ShotsFadeOutAndLoopsRunOnAcrossTheirEnd) {
    AudioClipPtr shot = AudioClips::Get("pistol");
    ASSERT_TRUE(shot);
    EXPECT_NEAR(shot->length(), 0.35f, 1e-3f);
    // The pistol lasts 0.35 s, so the first and last 35 ms are compared.
    const int n = shot->samples(), tenth = n / 10;
    EXPECT_GT(Rms(*shot, 0, tenth), 20 * Rms(*shot, n - tenth, n)) << "a burst that decays";

    AudioClipPtr engine = AudioClips::Get("tank_engine");
    ASSERT_TRUE(engine);
    const auto& d = engine->data();
    // The step across the loop point is no larger than the steps inside the clip.
    float maxStep = 0;
    // When a loop repeats, the last sample is followed by the first. The largest step between
    // neighbours inside the clip sets how big that jump may be before it would stand out as a
    // click.
    for (size_t i = 1; i < d.size(); ++i) maxStep = std::max(maxStep, std::abs(d[i] - d[i - 1]));
    EXPECT_LE(std::abs(d.front() - d.back()), maxStep);
    // A fade-in would make the first eighth much quieter than the whole and give a dip at every
    // repeat.
    EXPECT_GT(Rms(*engine, 0, engine->samples() / 8), 0.3f * Rms(*engine)) << "no fade-in at the loop head";
}

TEST_F(Clips, BadSettingsAreRefusedWithTheReason) {
    struct Case { const char* json; const char* reason; };
    // Each row breaks one rule and keeps the rest valid, so the reason cannot come from another
    // field. Layers count from 0: in the "comb" row the empty first layer passes and the error
    // names layer 1.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {R"({"length": 0.5})", "'layers' must be a non-empty array"},
        {R"({"length": 0, "layers": [{}]})", "'length' must be within (0, 30] seconds"},
        {R"({"length": 0.5, "rate": 100, "layers": [{}]})", "'rate' must be within 8000..96000"},
        {R"({"length": 0.5, "layers": [{"wave": "buzz"}]})", "layer 0: unknown wave 'buzz'"},
        {R"({"length": 0.5, "layers": [{}, {"filter": {"type": "comb"}}]})", "layer 1: unknown filter 'comb'"},
        {R"({"length": 0.5, "layers": [{"gain": "loud"}]})", "layer 0: 'gain' must be a number"},
        {R"({"length": 0.5, "layers": [{"frequency": -3}]})", "layer 0: 'frequency' must be above 0"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AudioClips::Synthesize("x", c.json, &error, "audio/x.json")) << c.json;
        // The prefix is the file name passed to Synthesize, so the table holds only the reason.
        EXPECT_EQ(error, std::string("audio/x.json: ") + c.reason);
    }
    std::string error;
    // An empty layer is enough for a clip, as its fields have defaults. 0.25 s at 8000 Hz gives
    // 2000 samples.
    AudioClipPtr ok = AudioClips::Synthesize("beep", R"({"length": 0.25, "rate": 8000, "layers": [{}]})", &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->samples(), 2000);
    EXPECT_FLOAT_EQ(ok->length(), 0.25f);
}

TEST_F(Clips, MissingClipsLogOnceAndRegisteredClipsWin) {
    LogCapture log;
    EXPECT_FALSE(AudioClips::Get("no_such_clip"));
    EXPECT_FALSE(AudioClips::Get("no_such_clip"));
    EXPECT_FALSE(AudioClips::Get("../scenes/index"));
    // Three requests give two errors: one for the name asked for twice and one for the name that
    // leads out of the audio folder.
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Audio clip 'no_such_clip' cannot be made: audio/no_such_clip.json: cannot be read"));
    EXPECT_FALSE(AudioClips::Get(""));
    auto mine = std::make_shared<AudioClip>("no_such_clip", 1000, 1, std::vector<float>(500, 0.5f));
    // Registering must also override the failure remembered for this name, or Get would go on
    // returning null.
    AudioClips::Register(mine);
    EXPECT_EQ(AudioClips::Get("no_such_clip"), mine);
    EXPECT_FLOAT_EQ(mine->length(), 0.5f);
}

}  // namespace
}  // namespace bw
