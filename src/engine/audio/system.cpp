// The audio system: each frame it works out every sound's gain at the listener, gives the
// loudest kMaxVoices of them a mixer voice, and mirrors those into OpenAL Soft sources.
#include "engine/audio/registry.h"
#include "platform/system.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <tuple>

namespace bw {

namespace {

bool g_openalUsed = false;  // OpenAL Soft reads its configuration once per process

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card the ALSA library and OpenAL Soft each print their failed
// attempts on stderr; the one warning of Open says it instead. A log level the user set for
// OpenAL Soft is kept. The ALSA library is loaded here so that the handler is in place when
// OpenAL Soft loads the same library; without the library there is nothing to quieten.
void QuietenDeviceProbing() {
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(SilentAlsaError);
}

// Listener-space position of a point: x right, y up, z forward.
struct ListenerPose {
    Vector3 position{0, 0, 0};
    Quaternion inverse{0, 0, 0, 1};
};

ListenerPose CurrentListener() {
    ListenerPose p;
    if (AudioListener* l = AudioListener::current()) {
        p.position = l->transform().position();
        p.inverse = Quaternion::Inverse(l->transform().rotation());
    }
    return p;
}

float Attenuation(const AudioSource& s, float distance) {
    const float minD = std::max(0.01f, s.minDistance);
    const float maxD = std::max(minD, s.maxDistance);
    if (distance <= minD) return 1;
    return minD / std::min(distance, maxD);
}

// One sound that wants to be heard this frame: a source's clip (shot 0) or one of its one-shots.
struct Sound {
    Handle source;
    uint32_t shot = 0;       // 0: the clip; else the one-shot's id
    uint32_t serial = 0;     // restarts of the clip
    AudioClipPtr clip;
    float position = 0;
    bool fresh = false;      // started in this frame or the last: the mixer starts it from the top
    float gain = 0;          // without the master volume
    float pitch = 1;
    bool loop = false;
    Vector3 pan{0, 0, 0};    // listener space, length <= 1
};

using SoundKey = std::tuple<uint32_t, uint32_t, uint32_t>;
SoundKey Key(Handle h, uint32_t shot) { return {h.index, h.generation, shot}; }

}  // namespace

struct AudioSystem::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ALuint> voices;          // OpenAL sources
    std::vector<ALuint> freeVoices;
    struct Bound {
        ALuint voice;
        uint32_t serial;
        Handle source;
    };
    std::map<SoundKey, Bound> bound;  // sound key -> voice
    std::map<const AudioClip*, std::pair<AudioClipPtr, ALuint>> buffers;
    bool appPaused = false;

    bool Open(AudioBackend backend, const std::string& waveFile) {
        if (backend == AudioBackend::Wave) {
            if (g_openalUsed) {
                Log::Error("Audio: the wave writer must be the first use of OpenAL in this process");
                return false;
            }
            std::string conf = waveFile + ".alsoftrc";
            std::ofstream out(conf);
            out << "[general]\ndrivers = wave\n[wave]\nfile = " << waveFile << "\n";
            out.close();
            setenv("ALSOFT_CONF", conf.c_str(), 1);
            setenv("ALSOFT_DRIVERS", "wave", 1);
        }
        g_openalUsed = true;
        QuietenDeviceProbing();
        device = alcOpenDevice(nullptr);
        if (!device) {
            Log::Warning("Audio: no output device could be opened; playing silently");
            return false;
        }
        context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            Log::Warning("Audio: no audio context could be created; playing silently");
            Close();
            return false;
        }
        alDistanceModel(AL_NONE);  // the system computes attenuation itself
        voices.resize(kMaxVoices);
        alGenSources(kMaxVoices, voices.data());
        if (alGetError() != AL_NO_ERROR) {
            Log::Warning("Audio: mixer voices could not be made; playing silently");
            voices.clear();
            Close();
            return false;
        }
        for (ALuint v : voices) alSourcei(v, AL_SOURCE_RELATIVE, AL_TRUE);
        freeVoices = voices;
        return true;
    }

    void Close() {
        if (context) {
            for (auto& [k, b] : bound) alSourceStop(b.voice);
            if (!voices.empty()) {
                for (ALuint v : voices) alSourcei(v, AL_BUFFER, 0);
                alDeleteSources(ALsizei(voices.size()), voices.data());
            }
            for (auto& [k, b] : buffers) alDeleteBuffers(1, &b.second);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
        bound.clear();
        buffers.clear();
        voices.clear();
        freeVoices.clear();
        context = nullptr;
        device = nullptr;
    }

    ALuint Buffer(const AudioClipPtr& clip) {
        auto it = buffers.find(clip.get());
        if (it != buffers.end()) return it->second.second;
        std::vector<int16_t> pcm(clip->data().size());
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(std::lround(std::clamp(clip->data()[i], -1.0f, 1.0f) * 32767.0f));
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     ALsizei(pcm.size() * sizeof(int16_t)), clip->frequency());
        buffers.emplace(clip.get(), std::make_pair(clip, b));
        return b;
    }

    void Release(const SoundKey& key) {
        auto it = bound.find(key);
        if (it == bound.end()) return;
        alSourceStop(it->second.voice);
        alSourcei(it->second.voice, AL_BUFFER, 0);
        freeVoices.push_back(it->second.voice);
        bound.erase(it);
    }

    void Start(const SoundKey& key, const Sound& s) {
        ALuint v = freeVoices.back();
        freeVoices.pop_back();
        alSourcei(v, AL_BUFFER, ALint(Buffer(s.clip)));
        // A sound that has just started is heard from its first sample (the frame that started it
        // already counted on the clock, but no voice was playing it yet); one that comes back to
        // a voice resumes where its clock is.
        const float offset = s.fresh ? 0.0f : std::min(s.position, std::max(0.0f, s.clip->length() - 0.001f));
        alSourcef(v, AL_SEC_OFFSET, offset);
        Apply(v, s);
        alSourcePlay(v);
        bound[key] = {v, s.serial, s.source};
    }

    void Apply(ALuint v, const Sound& s) {
        alSourcef(v, AL_GAIN, s.gain);
        alSourcef(v, AL_PITCH, std::clamp(s.pitch, 0.01f, 8.0f));
        alSourcei(v, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
        alSource3f(v, AL_POSITION, s.pan.x, s.pan.y, -s.pan.z);  // OpenAL faces -Z
    }

    void Mirror(const std::vector<Sound>& heard) {
        std::map<SoundKey, const Sound*> wanted;
        for (const Sound& s : heard) wanted[Key(s.source, s.shot)] = &s;
        std::vector<SoundKey> drop;
        for (auto& [key, b] : bound) {
            auto w = wanted.find(key);
            if (w == wanted.end() || w->second->serial != b.serial) drop.push_back(key);
        }
        for (const SoundKey& k : drop) Release(k);
        for (const Sound& s : heard) {
            SoundKey key = Key(s.source, s.shot);
            auto it = bound.find(key);
            if (it == bound.end()) Start(key, s);
            else Apply(it->second.voice, s);
        }
        alListenerf(AL_GAIN, appPaused ? 0.0f : AudioListener::volume());
    }
};

AudioSystem::AudioSystem(AudioBackend backend, std::string waveFile) : backend_(backend), impl_(new Impl) {
    if (backend != AudioBackend::Null) impl_->Open(backend, waveFile);
    if (!Engine::exists()) return;
    impl_->appPaused = Engine::current().applicationPaused();
    // A paused application is muted at once; the sources' clocks stop with the frame time.
    Impl* impl = impl_.get();
    Engine::current().OnApplicationPause([impl](bool paused) {
        impl->appPaused = paused;
        if (impl->context) alListenerf(AL_GAIN, paused ? 0.0f : AudioListener::volume());
    });
}

AudioSystem::~AudioSystem() { impl_->Close(); }

bool AudioSystem::deviceOpen() const { return impl_->context != nullptr; }

void AudioSystem::OnEndOfFrame() {
    const ListenerPose listener = CurrentListener();
    std::vector<Sound> sounds;
    auto& list = audio::Sources();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<AudioSource>& r) { return !r; }), list.end());
    for (const Ref<AudioSource>& ref : list) {
        AudioSource& src = *ref.get();
        AudioSourceAccess::SetMix(src, 0, false);
        if (!src.isActiveAndEnabled() || src.isPaused()) continue;
        const Vector3 local = listener.inverse * (src.transform().position() - listener.position);
        const float distance = local.magnitude();
        const float blend = Mathf::Clamp01(src.spatialBlend);
        const float base = (src.mute ? 0.0f : Mathf::Clamp01(src.volume)) *
                           Mathf::Lerp(1.0f, Attenuation(src, distance), blend);
        const Vector3 pan = distance > 1e-4f ? local * (blend / distance) : Vector3{0, 0, 0};
        const int64_t frame = Time::frameCount();
        auto add = [&](uint32_t shot, uint32_t serial, const AudioClipPtr& clip, float position, int64_t started,
                       float gain, bool loop) {
            sounds.push_back(Sound{src.handle(), shot, serial, clip, position, started >= frame - 1, gain, src.pitch,
                                   loop, pan});
        };
        if (src.clipPlaying())
            add(0, src.playSerial(), src.GetClip(), src.time(), src.startFrame(), base, src.loop);
        for (const auto& shot : src.oneShots())
            add(shot.id, 0, shot.clip, shot.position, shot.startFrame, base * shot.volumeScale, false);
    }
    playingSounds_ = int(sounds.size());
    // The loudest sounds win the voices; ties keep the order sources were enabled in.
    std::stable_sort(sounds.begin(), sounds.end(), [](const Sound& a, const Sound& b) { return a.gain > b.gain; });
    const float master = impl_->appPaused ? 0.0f : AudioListener::volume();
    size_t heard = 0;
    while (heard < sounds.size() && heard < size_t(kMaxVoices) && sounds[heard].gain * master > 1e-4f) heard++;
    // A source reports its loudest sound, and a voice when any of its sounds has one.
    for (size_t i = 0; i < sounds.size(); ++i) {
        auto* src = static_cast<AudioSource*>(ComponentRef::FromHandle(sounds[i].source).get());
        AudioSourceAccess::SetMix(*src, std::max(src->effectiveGain(), sounds[i].gain * master),
                                  src->hasVoice() || i < heard);
    }
    sounds.resize(heard);
    activeVoices_ = int(heard);
    if (impl_->context) impl_->Mirror(sounds);
}

void AudioSystem::OnComponentDestroyed(Component& c) {
    if (!impl_->context || !dynamic_cast<AudioSource*>(&c)) return;
    std::vector<SoundKey> drop;
    for (auto& [key, b] : impl_->bound)
        if (b.source == c.handle()) drop.push_back(key);
    for (const SoundKey& k : drop) impl_->Release(k);
}

void InstallAudio(Engine& engine, AudioBackend backend, std::string_view waveFile) {
    AudioClips::LoadAll();
    engine.AddSystem<AudioSystem>(backend, std::string(waveFile));
}

}  // namespace bw
