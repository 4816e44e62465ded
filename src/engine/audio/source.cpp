// AudioSource playback state and AudioListener. The state lives in the component so that it is
// the same with or without a device; the audio system only mirrors it into mixer voices.
#include "engine/audio/registry.h"
#include "platform/loop.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace audio {
// Holds the playback clock of each sound source and the lists of enabled sources and listeners.
// Play, PlayDelayed and PlayOneShot only set state; Update moves it on through Advance, and the
// audio system reads the result at the end of the frame. A clip has one position per source, while
// one-shots each carry their own. Two marks link the clock to the mixer: the start frame tells
// whether a sound is new, and the serial tells whether its voice must be started again.
std::vector<Ref<AudioSource>>& Sources() {
    static std::vector<Ref<AudioSource>> list;
    return list;
}
std::vector<Ref<AudioListener>>& Listeners() {
    static std::vector<Ref<AudioListener>> list;
    return list;
}
}  // namespace audio

namespace {
float g_masterVolume = 1;
// Frame times summed in floats land a hair short of a clip's end; a sound this close is over.
constexpr float kEpsilon = 1e-5f;

// Also removes references whose object is gone, so the lists are tidied whenever something is
// enabled or disabled through here.
template <class T> void Unlist(std::vector<Ref<T>>& list, const T* item) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<T>& r) { return !r || r.get() == item; }),
               list.end());
}
}  // namespace

// ---- AudioSource ----

AudioClipPtr AudioSource::GetClip() const {
    // The name is the key of this cache, so assigning the `clip` field directly is noticed here. A
    // null result is kept too, until the name changes.
    if (clip != resolvedName_) {
        resolvedName_ = clip;
        resolved_ = AudioClips::Get(clip);
    }
    return resolved_;
}

void AudioSource::SetClip(AudioClipPtr c) {
    clip = c ? c->name() : std::string();
    // Marking the name as resolved makes GetClip return this very object without asking the
    // library, so the clip need not be registered.
    resolvedName_ = clip;
    resolved_ = std::move(c);
}

void AudioSource::SetClip(std::string_view clipName) { clip = std::string(clipName); }

bool AudioSource::CanPlay(const char* what) const {
    if (isActiveAndEnabled()) return true;
    Log::Warning(std::string("Can not ") + what + " a disabled audio source (" + gameObject().name() + ")");
    return false;
}

void AudioSource::Begin() {
    position_ = 0;
    paused_ = false;
    startFrame_ = Time::frameCount();
    // The mixer compares this number with the one its voice was started with; a difference frees
    // the voice and starts the sound afresh, even for the same clip.
    serial_++;
}

void AudioSource::Play() {
    if (!CanPlay("play")) return;
    playing_ = GetClip() != nullptr;
    delay_ = 0;
    Begin();
}

void AudioSource::PlayDelayed(float seconds) {
    if (!CanPlay("play")) return;
    playing_ = GetClip() != nullptr;
    // Negative, infinite or NaN delays become 0, which plays at once.
    delay_ = std::max(0.0f, std::isfinite(seconds) ? seconds : 0.0f);
    Begin();
}

void AudioSource::PlayOneShot(const AudioClipPtr& c, float volumeScale) {
    if (!c || !CanPlay("play")) return;
    // The pause flag covers the whole source, so a one-shot also resumes a paused clip.
    paused_ = false;
    OneShot shot;
    shot.clip = c;
    shot.volumeScale = std::clamp(volumeScale, 0.0f, 1.0f);
    shot.startFrame = Time::frameCount();
    // The id tells apart one-shots of the same source, so the same clip can overlap itself on
    // several voices.
    shot.id = ++nextShotId_;
    oneShots_.push_back(std::move(shot));
}

void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
    PlayOneShot(AudioClips::Get(clipName), volumeScale);
}

void AudioSource::PlaySound(const std::string& clipName) {
    SetClip(clipName);
    Play();
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    delay_ = 0;
    position_ = 0;
    oneShots_.clear();
}

// With nothing playing the flag stays clear, so Pause on a silent source does not hold back
// anything later.
void AudioSource::Pause() { paused_ = playing_ || !oneShots_.empty(); }
void AudioSource::UnPause() { paused_ = false; }

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }

void AudioSource::SetTime(float seconds) {
    AudioClipPtr c = GetClip();
    float len = c ? c->length() : 0;
    position_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0f, 0.0f, len);
    serial_++;
    // A seek is heard from where it points, not as a fresh start from the top.
    startFrame_ = std::min(startFrame_, Time::frameCount() - 2);
}

void AudioSource::Advance(float dt) {
    if (paused_ || dt <= 0) return;
    const int64_t frame = Time::frameCount();
    const float rate = std::clamp(pitch, 0.0f, 8.0f);
    // A sound does not advance in the frame that started it, since none of that frame's time was
    // spent playing it.
    if (playing_ && startFrame_ != frame) {
        AudioClipPtr c = GetClip();
        if (!c) {
            playing_ = false;
        } else if (delay_ > 0) {
            // Time beyond the end of the delay is dropped: with 0.004 s left and a step of 0.016
            // s, the clip starts at 0, not at 0.012. The new serial and start frame make the mixer
            // begin it from the top.
            delay_ -= dt;
            if (delay_ <= kEpsilon) {  // starts sounding now, from the top
                delay_ = 0;
                startFrame_ = frame;
                serial_++;
            }
        } else {
            position_ += dt * rate;
            const float len = c->length();
            if (position_ >= len - kEpsilon) {
                if (loop && len > 0) {
                    // Keeps the overshoot so that loops stay in time: 2.03 s in a 2 s clip becomes
                    // 0.03 s.
                    position_ = std::fmod(position_, len);
                } else {
                    playing_ = false;
                    position_ = 0;
                }
            }
        }
    }
    // One-shots follow the source's pitch and pause but neither its delay nor its loop flag.
    for (auto& s : oneShots_)
        if (s.startFrame != frame) s.position += dt * rate;
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                   [](const OneShot& s) { return s.position >= s.clip->length() - kEpsilon; }),
                    oneShots_.end());
}

void AudioSource::OnEnable() {
    audio::Sources().push_back(Ref<AudioSource>(this));
    if (playOnAwake && !clip.empty()) Play();
}

// Unscaled time keeps sounds running at normal speed when the game's time scale changes.
void AudioSource::Update() { Advance(Time::unscaledDeltaTime()); }

void AudioSource::OnDisable() {
    // Playback is not resumed on enabling again; OnEnable starts the clip from the top if
    // playOnAwake is set.
    Stop();
    Unlist(audio::Sources(), this);
    gain_ = 0;
    voice_ = false;
}

REGISTER_COMPONENT(AudioSource,
                   Fields(clip, loop, volume, pitch, spatialBlend, minDistance, maxDistance, playOnAwake, mute),
                   Operations(Play, Stop, Pause, UnPause, PlaySound, PlayDelayed));

// ---- AudioListener ----

float AudioListener::volume() { return g_masterVolume; }
void AudioListener::SetVolume(float v) { g_masterVolume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

AudioListener* AudioListener::current() {
    auto& list = audio::Listeners();
    // Searches from the newest, so the listener enabled last wins and an earlier one takes over
    // when it goes.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (AudioListener* l = it->get(); l && l->isActiveAndEnabled()) return l;
    return nullptr;
}

void AudioListener::OnEnable() {
    // Removing it first avoids a duplicate and moves the listener to the end, where current()
    // looks first.
    Unlist(audio::Listeners(), this);
    audio::Listeners().push_back(Ref<AudioListener>(this));
}

void AudioListener::OnDisable() { Unlist(audio::Listeners(), this); }

REGISTER_COMPONENT(AudioListener);

}  // namespace bw
