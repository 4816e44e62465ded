// Source playback state on the null backend: it follows the frame clock as a device would.
#include "platform/audio.h"
#include "platform/loop.h"
#include "platform/system.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Sources run on the null backend in fixed 0.05 s frames, so an expected position is just frames
// times 0.05, times pitch. A test gets a source from Source(), starts it, steps the engine and
// then reads time, playing state, voice or gain. Voices and gains are settled during a frame, so a
// change needs one more frame before it shows. The clip library and listener volume are static,
// which is why SetUp and TearDown reset both.
constexpr float kFrame = 0.05f;

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        AudioClips::Clear();
        // One second of a constant tone at 1 kHz: lengths are exact.
        AudioClips::Register(std::make_shared<AudioClip>("second", 1000, 1, std::vector<float>(1000, 0.5f)));
        // 200 samples at 1 kHz last 0.2 s, exactly four frames.
        AudioClips::Register(std::make_shared<AudioClip>("tick", 1000, 1, std::vector<float>(200, 0.5f)));
        AudioListener::SetVolume(1);
        InstallAudio(engine, AudioBackend::Null);
    }
    void TearDown() override { AudioClips::Clear(); AudioListener::SetVolume(1); }

    AudioSource* Source(const char* clip, Vector3 at = {0, 0, 0}) {
        GameObject* o = GameObject::Create("S");
        o->transform().SetPosition(at);
        auto* s = o->AddComponent<AudioSource>();
        // The clip is set after the component was added, when the play-on-awake moment has passed,
        // so the source stays silent until a test starts it.
        s->clip = clip;
        return s;
    }
    Engine engine;
};

TEST_F(Playback, ClipPlaysForItsLengthScaledByPitchNotByTimeScale) {
    AudioSource* s = Source("second");
    EXPECT_FALSE(s->isPlaying()) << "playOnAwake needs a clip when enabled";
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    engine.Run(10, kFrame);
    EXPECT_NEAR(s->time(), 0.5f, 1e-4f);
    Time::SetTimeScale(0);  // a paused battle: sounds go on
    engine.Run(4, kFrame);
    EXPECT_NEAR(s->time(), 0.7f, 1e-4f);
    Time::SetTimeScale(1);
    s->pitch = 2;
    // At pitch 2 a frame covers 0.1 s of the clip: 0.7 becomes 0.9 after two frames, and the next
    // one reaches the end at 1.0.
    engine.Run(2, kFrame);
    EXPECT_NEAR(s->time(), 0.9f, 1e-4f);
    EXPECT_TRUE(s->isPlaying());
    engine.Frame(kFrame);
    EXPECT_FALSE(s->isPlaying()) << "the end of the clip ends it";
    EXPECT_EQ(s->time(), 0);
}

TEST_F(Playback, LoopingWrapsAndPauseHoldsThePosition) {
    AudioSource* s = Source("second");
    s->loop = true;
    s->Play();
    // 26 frames are 1.3 s, so the 1 s clip has wrapped once and stands at 0.3.
    engine.Run(26, kFrame);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.3f, 1e-4f);
    s->Pause();
    // A paused source reports that it is not playing but keeps its position, unlike Stop, which
    // goes back to 0.
    EXPECT_FALSE(s->isPlaying());
    engine.Run(5, kFrame);
    EXPECT_NEAR(s->time(), 0.3f, 1e-4f);
    s->UnPause();
    engine.Run(2, kFrame);
    EXPECT_NEAR(s->time(), 0.4f, 1e-4f);
    s->SetTime(5);
    EXPECT_FLOAT_EQ(s->time(), 1.0f) << "clamped to the clip";
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0);
}

TEST_F(Playback, DelayedPlayWaitsInUnscaledTimeThenPlaysFromTheTop) {
    AudioSource* s = Source("second");
    s->PlayDelayed(0.25f);
    EXPECT_TRUE(s->isPlaying()) << "a pending start counts as playing";
    // Were the delay counted in scaled time, 0.25 s would take ten frames instead of five.
    Time::SetTimeScale(0.5f);
    engine.Run(4, kFrame);  // 0.2 s
    EXPECT_EQ(s->time(), 0);
    engine.Frame(kFrame);   // 0.25 s: starts now, advances from the next frame
    EXPECT_EQ(s->time(), 0);
    engine.Run(3, kFrame);
    EXPECT_NEAR(s->time(), 0.15f, 1e-4f);
    // The position drops from 0.15 to 0 at once and stays there while the new delay runs.
    s->PlayDelayed(1);  // replaces the pending or running start
    engine.Run(3, kFrame);
    EXPECT_EQ(s->time(), 0);
    s->Stop();
    // After the 0.15 s already waited, a start left pending would come 17 frames from now and
    // still be sounding at frame 30, so a Stop that missed it would be caught here.
    engine.Run(30, kFrame);
    EXPECT_FALSE(s->isPlaying()) << "Stop cancels the pending start";
}

TEST_F(Playback, OneShotsOverlapAndKeepTheSourcePlaying) {
    AudioSource* s = Source("");
    s->PlayOneShot("tick");
    // The first tick is at 0.1 s when the second begins. Two frames later the first ends and the
    // second is halfway; two more frames end that one as well.
    engine.Run(2, kFrame);
    s->PlayOneShot(AudioClips::Get("tick"), 0.5f);
    EXPECT_EQ(s->oneShots().size(), 2u);
    EXPECT_TRUE(s->isPlaying());
    engine.Run(2, kFrame);  // first at 0.2 s: done
    EXPECT_EQ(s->oneShots().size(), 1u);
    engine.Run(2, kFrame);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0) << "one-shots leave the clip position alone";
}

TEST_F(Playback, PausedApplicationStopsTheClockAndMutes) {
    AudioSource* s = Source("second");
    s->Play();
    engine.Run(2, kFrame);
    engine.SetApplicationPaused(true);
    engine.Run(10, kFrame);
    // The ten paused frames add nothing. The voice is given up but the source still counts as
    // playing, and after resuming the clock goes on from 0.1 without catching up.
    EXPECT_NEAR(s->time(), 0.1f, 1e-4f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FALSE(s->hasVoice());
    EXPECT_EQ(engine.GetSystem<AudioSystem>()->activeVoices(), 0);
    engine.SetApplicationPaused(false);
    engine.Frame(kFrame);
    EXPECT_NEAR(s->time(), 0.15f, 1e-4f);
    EXPECT_TRUE(s->hasVoice());
}

TEST_F(Playback, EnablingPlaysOnAwakeDisablingStopsAndDisabledSourcesRefuse) {
    GameObject* o = GameObject::Create("Effect");
    // Starting inactive leaves time to set the clip before the source is enabled, which play on
    // awake needs.
    o->SetActive(false);
    auto* s = o->AddComponent<AudioSource>();
    s->clip = "second";
    LogCapture log;
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Can not play a disabled audio source (Effect)"));
    o->SetActive(true);
    EXPECT_TRUE(s->isPlaying()) << "playOnAwake";
    engine.Run(4, kFrame);
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    // This shows that enabling alone does not restart a source that played before.
    s->playOnAwake = false;
    s->SetEnabled(true);
    EXPECT_FALSE(s->isPlaying());
    // A scene binding plays a clip by name.
    EXPECT_TRUE(CallOperation(*s, "PlaySound", std::string("tick")));
    EXPECT_TRUE(s->isPlaying());
    // The operation replaced the source's own clip, which was "second" until now.
    EXPECT_EQ(s->GetClip()->name(), "tick");
}

TEST_F(Playback, DistanceFlatnessAndMasterVolumeSetTheGain) {
    GameObject* ear = GameObject::Create("Ear");
    ear->AddComponent<AudioListener>();
    ear->transform().SetPosition({0, 0, 0});
    struct Case { float blend; float distance; float minD; float maxD; float volume; float expected; };
    // Blend mixes the flat gain 1 with the distance gain. In the last row the distance gain is 1 /
    // 10 = 0.1, halfway to 1 is 0.55, and volume 0.8 makes it 0.44. In the fourth row distance
    // stops counting at 100, giving 1 / 100.
    const Case cases[] = {
        {0, 100, 1, 500, 1, 1},        // flat: distance does not matter
        {1, 0.5f, 1, 500, 1, 1},       // inside minDistance
        {1, 10, 2, 500, 1, 0.2f},      // minDistance / distance
        {1, 1000, 1, 100, 1, 0.01f},   // held beyond maxDistance
        {0.5f, 10, 1, 500, 0.8f, 0.8f * 0.55f},
    };
    std::vector<AudioSource*> sources;
    for (const Case& c : cases) {
        AudioSource* s = Source("second", {c.distance, 0, 0});
        // Looping keeps all the sources alive over both measured frames.
        s->loop = true;
        s->spatialBlend = c.blend;
        s->minDistance = c.minD;
        s->maxDistance = c.maxD;
        s->volume = c.volume;
        s->Play();
        sources.push_back(s);
    }
    engine.Frame(kFrame);
    for (size_t i = 0; i < sources.size(); ++i) EXPECT_NEAR(sources[i]->effectiveGain(), cases[i].expected, 1e-4f) << i;
    AudioListener::SetVolume(0.5f);
    sources[0]->mute = true;
    engine.Frame(kFrame);
    EXPECT_EQ(sources[0]->effectiveGain(), 0);
    EXPECT_FALSE(sources[0]->hasVoice());
    EXPECT_TRUE(sources[0]->isPlaying()) << "muted sources keep time";
    // Master volume multiplies the source's own gain: 0.2 * 0.5 = 0.1.
    EXPECT_NEAR(sources[2]->effectiveGain(), 0.1f, 1e-4f);
    AudioListener::SetVolume(7);
    EXPECT_EQ(AudioListener::volume(), 1);
}

// Twenty near sources stand at 2 to 5.8 units and twenty far ones at 201 to 239, competing for a
// limited number of voices. The checks hold only while kMaxVoices lies within 20..39: enough for
// all the near ones, yet too few for the 39 audible sources left after one stops.
TEST_F(Playback, TheLoudestSoundsGetTheVoices) {
    GameObject::Create("Ear")->AddComponent<AudioListener>();
    std::vector<AudioSource*> near, far;
    for (int i = 0; i < 40; ++i) {
        // Interleave far and near so that enable order does not decide.
        AudioSource* s = Source("second", {i % 2 ? 200.0f + i : 2.0f + i * 0.1f, 0, 0});
        s->spatialBlend = 1;
        s->loop = true;
        s->Play();
        (i % 2 ? far : near).push_back(s);
    }
    AudioSource* silent = Source("second");
    silent->volume = 0;
    silent->Play();
    engine.Frame(kFrame);
    auto* sys = engine.GetSystem<AudioSystem>();
    // The silent source counts as playing, which makes 41, but it must not use up a voice.
    EXPECT_EQ(sys->playingSounds(), 41);
    EXPECT_EQ(sys->activeVoices(), AudioSystem::kMaxVoices);
    for (AudioSource* s : near) EXPECT_TRUE(s->hasVoice());
    int farVoices = 0;
    for (AudioSource* s : far) farVoices += s->hasVoice();
    EXPECT_EQ(farVoices, AudioSystem::kMaxVoices - int(near.size()));
    EXPECT_FALSE(silent->hasVoice());
    // The farthest lose first; a near one stopping hands its voice on.
    EXPECT_FALSE(far.back()->hasVoice());
    near[0]->Stop();
    // Voices are dealt out again during the frame, so the freed one reaches a far source only now.
    engine.Frame(kFrame);
    EXPECT_EQ(sys->activeVoices(), AudioSystem::kMaxVoices);
    EXPECT_FALSE(near[0]->hasVoice());
    farVoices = 0;
    for (AudioSource* s : far) farVoices += s->hasVoice();
    EXPECT_EQ(farVoices, AudioSystem::kMaxVoices - int(near.size()) + 1);
    for (AudioSource* s : far) EXPECT_TRUE(s->isPlaying()) << "voiceless sounds keep playing";
}

}  // namespace
}  // namespace bw
