/*
 * Moves the settings between the key store and the engine. Load and Store both clamp, so a caller
 * of Load does not see a value out of range. Store ends in Apply, which reads everything back
 * through Load instead of using a struct in hand, so Apply can also be called alone. It reaches
 * just the tagged music objects it finds at that moment; music that appears later needs another
 * call.
 */
#include "game/frontend/game_settings.h"

#include "game/frontend/music_level.h"

#include "platform/audio.h"
#include "platform/loop.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace bw {

namespace {
constexpr const char* kSensitivity = "SettingLookSensitivity";
constexpr const char* kInvertY = "SettingInvertY";
constexpr const char* kLeftHanded = "SettingLeftHanded";
constexpr const char* kFrameRate = "SettingFrameRate";
constexpr const char* kMusic = "SettingMusicVolume";
constexpr const char* kEffects = "SettingEffectsVolume";
constexpr const char* kOneHand = "SettingOneHand";

int Percent(int v) { return Mathf::Clamp(v, 0, 100); }
}  // namespace

GameSettings GameSettings::Load() {
    // A default-built copy supplies the numeric fallbacks, so those stay in the struct's
    // initialisers alone.
    GameSettings d;
    GameSettings s;
    s.lookSensitivity = Mathf::Clamp(Settings::GetInt(kSensitivity, d.lookSensitivity), kMinSensitivity, kMaxSensitivity);
    s.invertY = Settings::GetInt(kInvertY, 0) != 0;
    s.leftHanded = Settings::GetInt(kLeftHanded, 0) != 0;
    // Anything up to 30 becomes 30 and anything above becomes 60: a stored 45 loads as 60.
    s.frameRateCap = Settings::GetInt(kFrameRate, d.frameRateCap) <= 30 ? 30 : 60;
    s.musicVolume = Percent(Settings::GetInt(kMusic, d.musicVolume));
    s.effectsVolume = Percent(Settings::GetInt(kEffects, d.effectsVolume));
    s.oneHand = Settings::GetInt(kOneHand, 0) != 0;
    return s;
}

void GameSettings::Store(const GameSettings& s) {
    Settings::Transaction together;
    Settings::SetInt(kSensitivity, Mathf::Clamp(s.lookSensitivity, kMinSensitivity, kMaxSensitivity));
    Settings::SetInt(kInvertY, s.invertY ? 1 : 0);
    Settings::SetInt(kLeftHanded, s.leftHanded ? 1 : 0);
    Settings::SetInt(kFrameRate, s.frameRateCap <= 30 ? 30 : 60);
    Settings::SetInt(kMusic, Percent(s.musicVolume));
    Settings::SetInt(kEffects, Percent(s.effectsVolume));
    Settings::SetInt(kOneHand, s.oneHand ? 1 : 0);
    // Commit comes before Apply, which takes its values from the store and not from s.
    together.Commit();
    Apply();
}

void GameSettings::Apply() {
    GameSettings s = Load();
    Time::SetTargetFrameRate(s.frameRateCap);
    // Every sound the game makes is an effect, heard through the listener; the screens' music
    // toggle stored off keeps it silent.
    bool silenced = Settings::HasKey("Music") && Settings::GetInt("Music", 1) == 0;
    AudioListener::SetVolume(silenced ? 0.0f : float(s.effectsVolume) / 100.0f);
    for (GameObject* music : GameObject::FindGameObjectsWithTag(kMusicTag)) {
        const MusicLevel* level = music->GetComponent<MusicLevel>();
        // A tagged object without a MusicLevel counts as full level; with a level of 0.5 and music
        // at 40 %, its sources get 0.2.
        const float full = level ? Mathf::Clamp01(level->volume) : 1.0f;
        for (AudioSource* source : music->GetComponents<AudioSource>()) source->volume = full * float(s.musicVolume) / 100.0f;
    }
}

}  // namespace bw
