// The real mix: OpenAL Soft's wave writer records what the audio system plays.
#include "platform/audio.h"
#include "platform/loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>
#include <vector>

namespace bw {
namespace {

// Sound is recorded in real time through the wave backend, read back from the file and measured by
// loudness within time windows. Each test keeps its engine in an inner block, because the file is
// complete only after the engine is destroyed and the device closed; ReadWav then turns the
// samples into interleaved floats, held here with the rate and channel count needed to find a
// moment in them. Playback timing is not exact, so the windows keep clear of the moments when
// sounds start.
struct Wav {
    int channels = 0, rate = 0;
    std::vector<float> samples;  // interleaved
};

// memcpy avoids an unaligned read from the byte buffer. The bytes are taken in host order, which
// fits the file's little-endian fields on a little-endian machine.
uint32_t U32(const char* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
uint16_t U16(const char* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }

// Several checkouts may run this suite at once: each process records into its own file.
std::string WaveFile(const char* name) {
    return ::testing::TempDir() + "bulwark_" + std::to_string(::getpid()) + "_" + name + ".wav";
}

// Walks the chunks until the sample data and returns there. The format chunk has to come first,
// since it says how to decode the samples; with data before it, or in a format not handled below,
// the result is false.
bool ReadWav(const std::string& path, Wav& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return false;
    int format = 0, bits = 0;
    // The bound ensures that the 8-byte chunk header can be read before its size is used.
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t size = U32(&b[at + 4]);
        const char* body = &b[at + 8];
        size_t avail = b.size() - at - 8;
        if (!std::memcmp(&b[at], "fmt ", 4) && avail >= 16) {
            format = U16(body);
            out.channels = U16(body + 2);
            out.rate = int(U32(body + 4));
            bits = U16(body + 14);
            if (format == 0xFFFE && avail >= 26) format = U16(body + 24);  // extensible: sub-format
        } else if (!std::memcmp(&b[at], "data", 4)) {
            size_t n = (size == 0 || size > avail) ? avail : size;  // an unfinished header reads to the end
            // Only whole samples are taken: 5 bytes of 16-bit data give two samples and the odd
            // byte is left.
            for (size_t i = 0; i + size_t(bits / 8) <= n; i += size_t(bits / 8)) {
                const char* s = body + i;
                // Integer samples are scaled to -1..1, so -32768 becomes -1. 8-bit samples are
                // unsigned with silence at 128, hence the shift.
                if (format == 3 && bits == 32) { float f; std::memcpy(&f, s, 4); out.samples.push_back(f); }
                else if (format == 1 && bits == 16) out.samples.push_back(int16_t(U16(s)) / 32768.0f);
                else if (format == 1 && bits == 32) out.samples.push_back(int32_t(U32(s)) / 2147483648.0f);
                else if (format == 1 && bits == 8) out.samples.push_back((uint8_t(*s) - 128) / 128.0f);
                else return false;
            }
            return out.channels > 0 && out.rate > 0;
        }
        // Chunks are padded to an even length that their size field leaves out: a size of 5 moves
        // on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Times become whole frames first and are then multiplied by the channels, so a window starts on
// the first channel: 0.5 s at 48000 Hz in stereo is value 48000. The end is cut to what was
// recorded, and a window past it gives 0, which fails the loudness checks instead of reading out
// of bounds.
double Rms(const Wav& w, double fromSec, double toSec) {
    size_t a = size_t(fromSec * w.rate) * size_t(w.channels), z = size_t(toSec * w.rate) * size_t(w.channels);
    z = std::min(z, w.samples.size());
    double sum = 0;
    for (size_t i = a; i < z; ++i) sum += double(w.samples[i]) * w.samples[i];
    return z > a ? std::sqrt(sum / double(z - a)) : 0;
}

// The recording runs on real time, so each frame is given the time that really passed, not the
// nominal 10 ms. Sleeps can run long, and a fixed step would let the sources' clocks fall behind
// the recording.
void RunRealTime(Engine& engine, double seconds) {
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::duration<double>(seconds);
    auto last = clock::now();
    while (clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto now = clock::now();
        engine.Frame(std::chrono::duration<float>(now - last).count());
        last = now;
    }
}

TEST(AudioWave, ASynthesisedGunshotIsAudibleInTheMix) {
    const std::string file = WaveFile("audio_wave");
    // An old recording under this name must not be what gets measured if nothing new is written.
    std::remove(file.c_str());
    {
        Engine engine;
        InstallAudio(engine, AudioBackend::Wave, file);
        auto* sys = engine.GetSystem<AudioSystem>();
        ASSERT_TRUE(sys->deviceOpen()) << "the wave writer opens";
        GameObject* ear = GameObject::Create("Ear");
        ear->AddComponent<AudioListener>();
        GameObject* gun = GameObject::Create("Gun");
        // The gun is about 3.2 units from the listener, inside the minDistance of 5 set below, so
        // distance does not weaken the shot.
        gun->transform().SetPosition({1, 0, 3});
        auto* src = gun->AddComponent<AudioSource>();
        src->spatialBlend = 1;
        src->minDistance = 5;
        RunRealTime(engine, 0.3);  // silence first
        src->PlayOneShot("pistol");
        // The one-shot gets its voice in a frame, so one is run before voices are counted.
        engine.Frame(0.01f);
        EXPECT_EQ(sys->activeVoices(), 1);
        RunRealTime(engine, 0.7);
    }  // closing the device finishes the file
    Wav wav;
    ASSERT_TRUE(ReadWav(file, wav)) << file;
    ASSERT_GT(wav.samples.size(), size_t(wav.rate * wav.channels) * 8 / 10) << "about a second was written";
    // The shot comes at about 0.3 s; ending at 0.2 leaves room for timing drift.
    EXPECT_LT(Rms(wav, 0.02, 0.2), 1e-4) << "nothing plays before the shot";
    double loudest = 0;  // the loudest 50 ms after the shot was fired
    // The exact moment of the shot in the file is not known, so a 50 ms window slides over the
    // rest in 10 ms steps and the best value counts.
    for (double t = 0.25; t < 1.0; t += 0.01) loudest = std::max(loudest, Rms(wav, t, t + 0.05));
    EXPECT_GT(loudest, 0.05) << "the shot is audible";
    std::remove(file.c_str());
    std::remove((file + ".alsoftrc").c_str());
}

TEST(AudioWave, TheTankClipsAreAudible) {
    // The engine loop at full revs, a hull impact and the turret motor, one after another.
    const std::string file = WaveFile("audio_wave_tank");
    std::remove(file.c_str());
    {
        Engine engine;
        InstallAudio(engine, AudioBackend::Wave, file);
        ASSERT_TRUE(engine.GetSystem<AudioSystem>()->deviceOpen());
        GameObject::Create("Ear")->AddComponent<AudioListener>();
        auto* engineSound = GameObject::Create("Engine")->AddComponent<AudioSource>();
        engineSound->clip = "tank_engine";
        engineSound->loop = true;
        engineSound->pitch = 2;
        engineSound->volume = 0.3f;
        auto* impact = GameObject::Create("Impact")->AddComponent<AudioSource>();
        impact->clip = "impact_metal";
        auto* motor = GameObject::Create("Motor")->AddComponent<AudioSource>();
        motor->clip = "turret_motor";
        motor->loop = true;
        motor->volume = 0.5f;
        // Nothing may sound during the first 0.2 s, since that stretch is measured as silence.
        for (AudioSource* s : {engineSound, impact, motor}) s->Stop();
        RunRealTime(engine, 0.2);
        engineSound->Play();
        RunRealTime(engine, 0.5);
        // The engine loop would otherwise run on and pass for the impact in its window.
        engineSound->Stop();
        impact->Play();
        RunRealTime(engine, 0.5);
        motor->Play();
        RunRealTime(engine, 0.5);
    }
    Wav wav;
    ASSERT_TRUE(ReadWav(file, wav)) << file;
    EXPECT_LT(Rms(wav, 0.02, 0.15), 1e-4) << "silent before";
    // By the schedule the engine sounds from 0.2 to 0.7 s, the impact starts at 0.7 and the motor
    // at 1.2. This window and the motor's sit inside their stretches, while the short impact is
    // searched for with a sliding window as in the gunshot test.
    EXPECT_GT(Rms(wav, 0.3, 0.65), 0.01) << "the engine";
    double impactPeak = 0;
    for (double t = 0.7; t < 1.1; t += 0.01) impactPeak = std::max(impactPeak, Rms(wav, t, t + 0.05));
    EXPECT_GT(impactPeak, 0.02) << "the impact";
    EXPECT_GT(Rms(wav, 1.3, 1.6), 0.005) << "the motor";
    std::remove(file.c_str());
    std::remove((file + ".alsoftrc").c_str());
}

}  // namespace
}  // namespace bw
