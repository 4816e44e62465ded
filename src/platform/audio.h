#pragma once
// Audio: clips, sources, the listener and the audio system (OpenAL Soft behind it).
//
// Contract
// - Clips are PCM data shared by every source that plays them (AudioClipPtr). The game's clips
//   are synthesised from settings in data/audio/<name>.json (noise bursts, oscillators,
//   envelopes, filters), deterministically: the same settings give the same samples on every
//   run and platform. AudioClips::Get(name) builds a clip on first use and caches it; code may
//   also register clips it makes itself.
// - Sources keep their own playing state: isPlaying, time and delays are the same whichever
//   backend runs (a device, the wave writer, or none). Playback advances with the unscaled frame
//   time multiplied by the pitch, as a sound card would play it: the time scale does not slow
//   sounds, a paused application (Engine::SetApplicationPaused) stops the clock and mutes the
//   mix. A source started during a frame begins advancing with the next frame.
// - A source plays when Play() is called while it is enabled on an active object (otherwise it
//   warns and stays silent), or on enable when playOnAwake is set; it stops when disabled.
//   isPlaying() is true while its clip or any of its one-shots is sounding (a PlayDelayed
//   source counts as playing while it waits, like the engines it replaces do).
// - Units: volume and the listener volume 0..1 (clamped); pitch is a speed factor (1 = normal,
//   clamped to 0..8); times and delays in seconds; distances in metres. spatialBlend 0 plays flat
//   (no panning, no attenuation), 1 fully 3-D: the listener's pose pans it and the gain falls as
//   minDistance / distance beyond minDistance, held constant beyond maxDistance.
// - Voices: at most AudioSystem::kMaxVoices sounds reach the mixer at once; the loudest (by
//   effective gain at the listener) win. The rest keep playing silently and take a voice back
//   when they become loud enough. The voice decision is made on every backend, so tests see it.
// - The listener is the most recently enabled AudioListener on an active object; with none, the
//   world origin facing +Z. AudioListener::volume() is the master volume, kept across scenes.
// - Backends: Null plays nothing and opens no device (headless runs and most tests). Device
//   opens OpenAL Soft's default device (honouring ALSOFT_DRIVERS); if no device opens it logs a
//   warning and runs as Null. Wave writes the mix to a .wav file through OpenAL Soft's wave
//   driver, in real time; it must be the first use of OpenAL in the process (the library reads
//   its configuration once) and the file is complete once the system is destroyed.
#include "platform/loop.h"
#include "platform/scene.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Engine;

/// Immutable PCM data: interleaved float samples in -1..1.
class AudioClip {
public:
    AudioClip(std::string name, int frequency, int channels, std::vector<float> samples);

    const std::string& name() const { return name_; }
    int frequency() const { return frequency_; }                    ///< sample frames per second
    int channels() const { return channels_; }                      ///< 1 mono, 2 stereo
    int samples() const { return int(data_.size()) / channels_; }   ///< sample frames
    float length() const { return float(samples()) / float(frequency_); }  ///< seconds
    const std::vector<float>& data() const { return data_; }        ///< interleaved samples

private:
    std::string name_;
    int frequency_;
    int channels_;
    std::vector<float> data_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

namespace AudioClips {
/// The clip of that name: registered, cached, or synthesised from data/audio/<name>.json.
/// Null (and an error naming the file) when it cannot be made; an empty name gives null quietly.
AudioClipPtr Get(std::string_view name);
/// Synthesises a clip from settings text (the data/audio format); `source` names it in errors.
AudioClipPtr Synthesize(std::string_view name, std::string_view settingsJson, std::string* error = nullptr,
                        std::string_view source = "settings");
/// Makes every clip under data/audio/ now (start-up); returns how many were made.
int LoadAll();
/// Makes a clip known under its name (replaces one of the same name).
void Register(AudioClipPtr clip);
/// Forgets every cached and registered clip (tests).
void Clear();
}  // namespace AudioClips

/// Plays a clip from its object's position.
class AudioSource : public Behaviour {
public:
    std::string clip;           ///< clip name (AudioClips); SetClip also takes a clip itself
    bool loop = false;
    float volume = 1;           ///< 0..1
    float pitch = 1;            ///< playback speed factor
    float spatialBlend = 0;     ///< 0 flat .. 1 fully 3-D
    float minDistance = 1;      ///< metres of full volume (3-D)
    float maxDistance = 500;    ///< metres beyond which the gain stops falling (3-D)
    bool playOnAwake = true;    ///< play when enabled
    bool mute = false;          ///< keeps playing, silently

    /// Starts the clip from the beginning (restarts it when playing).
    void Play();
    /// Starts the clip after `seconds` of unscaled time (replaces a pending start).
    void PlayDelayed(float seconds);
    /// Plays `clip` once over whatever the source plays, at volume × volumeScale.
    void PlayOneShot(const AudioClipPtr& clip, float volumeScale = 1);
    /// Plays the named clip once (see above); an unknown name logs an error.
    void PlayOneShot(std::string_view clipName, float volumeScale = 1);
    /// Stops the clip, its pending start and its one-shots; time returns to 0.
    void Stop();
    /// Holds playback where it is (one-shots too).
    void Pause();
    /// Resumes after Pause.
    void UnPause();
    /// True while the clip (or a one-shot, or a pending start) is playing and not paused.
    bool isPlaying() const;
    /// True while paused by Pause.
    bool isPaused() const { return paused_; }
    /// Playback position of the clip in seconds.
    float time() const { return position_; }
    /// Moves the playback position (clamped to the clip).
    void SetTime(float seconds);
    /// Sets the clip (by itself; its name goes into `clip`). Stops nothing.
    void SetClip(AudioClipPtr clip);
    /// Sets the clip by name.
    void SetClip(std::string_view clipName);
    /// The clip the source plays (resolved from `clip`), or null.
    AudioClipPtr GetClip() const;
    /// The gain the source reaches the listener with this frame (volume, mute, distance, master).
    float effectiveGain() const { return gain_; }
    /// True when the source has a mixer voice this frame (see Voices above).
    bool hasVoice() const { return voice_; }
    /// The answer "PlaySound" that scene bindings send: sets the clip by name and plays it.
    void PlaySound(const std::string& clipName);

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

    /// A one-shot in flight (read by the audio system).
    struct OneShot {
        AudioClipPtr clip;
        float volumeScale = 1;
        float position = 0;
        int64_t startFrame = 0;
        uint32_t id = 0;
    };
    const std::vector<OneShot>& oneShots() const { return oneShots_; }
    /// Starts counted since the source was created; the system restarts its voice when it changes.
    uint32_t playSerial() const { return serial_; }
    bool clipPlaying() const { return playing_ && delay_ <= 0; }
    /// The frame the clip last started sounding in.
    int64_t startFrame() const { return startFrame_; }

private:
    friend struct AudioSourceAccess;
    void Advance(float dt);
    bool CanPlay(const char* what) const;
    void Begin();

    mutable AudioClipPtr resolved_;
    mutable std::string resolvedName_;
    bool playing_ = false;
    bool paused_ = false;
    float position_ = 0;
    float delay_ = 0;
    int64_t startFrame_ = -1;
    uint32_t serial_ = 0;
    uint32_t nextShotId_ = 0;
    std::vector<OneShot> oneShots_;
    float gain_ = 0;
    bool voice_ = false;
};

/// Hears for the player: the listener's pose is its object's pose.
class AudioListener : public Behaviour {
public:
    /// Master volume 0..1 (all sources).
    static float volume();
    /// Sets the master volume (clamped to 0..1).
    static void SetVolume(float volume);
    /// The listener in use (most recently enabled on an active object), or null.
    static AudioListener* current();

    void OnEnable() override;
    void OnDisable() override;
};

enum class AudioBackend { Null, Device, Wave };

/// The audio backend in the frame: voice allocation and the OpenAL Soft mix.
class AudioSystem : public EngineSystem {
public:
    static constexpr int kMaxVoices = 32;

    AudioSystem(AudioBackend backend, std::string waveFile);
    ~AudioSystem() override;
    const char* name() const override { return "audio"; }
    void OnEndOfFrame() override;
    void OnComponentDestroyed(Component& c) override;

    /// The backend asked for.
    AudioBackend backend() const { return backend_; }
    /// True when an OpenAL device and context are open (false for Null or when none opened).
    bool deviceOpen() const;
    /// Sounds (clips and one-shots) given a mixer voice in the last frame.
    int activeVoices() const { return activeVoices_; }
    /// Sounds playing (with or without a voice) in the last frame.
    int playingSounds() const { return playingSounds_; }

    struct Impl;

private:
    AudioBackend backend_;
    int activeVoices_ = 0;
    int playingSounds_ = 0;
    std::unique_ptr<Impl> impl_;
};

/// Installs the audio system; `waveFile` is the output file of the Wave backend.
/// Every clip under data/audio/ is synthesised at once.
void InstallAudio(Engine& engine, AudioBackend backend = AudioBackend::Device, std::string_view waveFile = {});

}  // namespace bw
