#pragma once
// The player's settings: look sensitivity, inverted look, the left-handed HUD, the frame-rate
// cap, music and effects volume and the one-hand mode. They live in the settings store under
// keys of their own ("Setting..."), beside the profile's, and apply at once when stored.
namespace bw {

struct GameSettings {
    int lookSensitivity = 100;  ///< percent of the standard look speed, 10..300
    bool invertY = false;       ///< up on the mouse, stick or finger aims down
    bool leftHanded = false;    ///< the battle HUD mirrored left to right
    int frameRateCap = 60;      ///< frames per second, 30 or 60
    int musicVolume = 100;      ///< percent
    int effectsVolume = 100;    ///< percent
    bool oneHand = false;       ///< fire by itself while the crosshair is on an enemy

    static constexpr int kMinSensitivity = 10, kMaxSensitivity = 300;

    /// The stored settings (defaults for keys never stored; values out of range are clamped).
    static GameSettings Load();
    /// Stores every setting and applies them at once.
    static void Store(const GameSettings& settings);
    /// Applies the stored settings that act outside the battle HUD: the frame-rate cap, the
    /// effects volume as the listener's (silent while the screens' music toggle is stored off)
    /// and the music volume on the sources of objects tagged kMusicTag, times their MusicLevel
    /// (the look, the HUD and
    /// the one-hand fire read theirs as they go).
    static void Apply();
    static constexpr const char* kMusicTag = "Music";

    /// The look's scale factor from sensitivity and inversion: x and y multipliers.
    float lookScaleX() const { return float(lookSensitivity) / 100.0f; }
    float lookScaleY() const { return lookScaleX() * (invertY ? -1.0f : 1.0f); }
};

}  // namespace bw
