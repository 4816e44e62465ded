#pragma once
// The settings screen: look sensitivity, inverted look, the left-handed HUD, the frame-rate
// cap, music and effects volume and the one-hand mode. Every press stores the settings and
// they apply at once; the texts show the stored values. Built from the pause panel (and the
// start menu) as a copy of the screens' settings template; Close destroys the copy.
#include "platform/scene.h"

namespace bw {

class Text;

class SettingsPanel : public Behaviour {
public:
    static constexpr int kSensitivityStep = 10;  ///< percent per press
    static constexpr int kVolumeStep = 10;       ///< percent per press

    Ref<Text> m_Text_Sensitivity;
    Ref<Text> m_Text_InvertY;
    Ref<Text> m_Text_LeftHanded;
    Ref<Text> m_Text_FrameRate;
    Ref<Text> m_Text_Music;
    Ref<Text> m_Text_Effects;
    Ref<Text> m_Text_OneHand;

    void Click_SensitivityDown();
    void Click_SensitivityUp();
    void Click_InvertY();
    void Click_LeftHanded();
    void Click_FrameRate();   ///< 30 and 60 frames a second in turn
    void Click_MusicDown();
    void Click_MusicUp();
    void Click_EffectsDown();
    void Click_EffectsUp();
    void Click_OneHand();
    void Click_Close();
    /// Shows the stored values.
    void Refresh();

    void Start() override;
};

}  // namespace bw
