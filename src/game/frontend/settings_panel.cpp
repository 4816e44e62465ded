/*
 * Turns a button press into a load, one change and a store of the whole settings record, then
 * redraws the texts from the store. The panel keeps no settings of its own, so a value altered
 * elsewhere is kept by the next press and shown by it. Change does the round trip and Refresh the
 * drawing; the handlers that edit a setting differ only in the lambda they pass.
 */
#include "game/frontend/settings_panel.h"

#include "game/frontend/game_settings.h"
#include "platform/math.h"
#include "platform/ui.h"

#include <functional>
#include <string>

namespace bw {

namespace {
// Loads afresh on each call, so the change lands on the stored values and not on what the texts
// show. Store has also applied the result by the time Refresh runs.
void Change(const std::function<void(GameSettings&)>& change) {
    GameSettings s = GameSettings::Load();
    change(s);
    GameSettings::Store(s);
}

// An unset text is skipped, so a layout may leave out some of the read-outs.
void Show(const Ref<Text>& t, const std::string& value) {
    if (Text* text = t.get()) text->SetText(value);
}

std::string OnOff(bool on) { return on ? "On" : "Off"; }
std::string Percent(int v) { return std::to_string(v) + "%"; }
}  // namespace

void SettingsPanel::Start() { Refresh(); }

void SettingsPanel::Refresh() {
    GameSettings s = GameSettings::Load();
    Show(m_Text_Sensitivity, Percent(s.lookSensitivity));
    Show(m_Text_InvertY, OnOff(s.invertY));
    Show(m_Text_LeftHanded, OnOff(s.leftHanded));
    Show(m_Text_FrameRate, std::to_string(s.frameRateCap) + " fps");
    Show(m_Text_Music, Percent(s.musicVolume));
    Show(m_Text_Effects, Percent(s.effectsVolume));
    Show(m_Text_OneHand, OnOff(s.oneHand));
}

void SettingsPanel::Click_SensitivityDown() {
    // The limit is applied after the step: from 15 a press gives 10, and at 10 a further press
    // changes nothing.
    Change([](GameSettings& s) { s.lookSensitivity = Mathf::Max(GameSettings::kMinSensitivity, s.lookSensitivity - kSensitivityStep); });
    Refresh();
}
void SettingsPanel::Click_SensitivityUp() {
    Change([](GameSettings& s) { s.lookSensitivity = Mathf::Min(GameSettings::kMaxSensitivity, s.lookSensitivity + kSensitivityStep); });
    Refresh();
}
void SettingsPanel::Click_InvertY() {
    Change([](GameSettings& s) { s.invertY = !s.invertY; });
    Refresh();
}
void SettingsPanel::Click_LeftHanded() {
    Change([](GameSettings& s) { s.leftHanded = !s.leftHanded; });
    Refresh();
}
void SettingsPanel::Click_FrameRate() {
    // Load yields only 30 or 60, so testing for 30 is enough to alternate between them.
    Change([](GameSettings& s) { s.frameRateCap = s.frameRateCap == 30 ? 60 : 30; });
    Refresh();
}
void SettingsPanel::Click_MusicDown() {
    Change([](GameSettings& s) { s.musicVolume = Mathf::Max(0, s.musicVolume - kVolumeStep); });
    Refresh();
}
void SettingsPanel::Click_MusicUp() {
    Change([](GameSettings& s) { s.musicVolume = Mathf::Min(100, s.musicVolume + kVolumeStep); });
    Refresh();
}
void SettingsPanel::Click_EffectsDown() {
    Change([](GameSettings& s) { s.effectsVolume = Mathf::Max(0, s.effectsVolume - kVolumeStep); });
    Refresh();
}
void SettingsPanel::Click_EffectsUp() {
    Change([](GameSettings& s) { s.effectsVolume = Mathf::Min(100, s.effectsVolume + kVolumeStep); });
    Refresh();
}
void SettingsPanel::Click_OneHand() {
    Change([](GameSettings& s) { s.oneHand = !s.oneHand; });
    Refresh();
}
// Nothing is stored on closing, as each press has already written its change.
void SettingsPanel::Click_Close() { Destroy(&gameObject()); }

REGISTER_COMPONENT(SettingsPanel,
                   Fields(m_Text_Sensitivity, m_Text_InvertY, m_Text_LeftHanded, m_Text_FrameRate, m_Text_Music,
                          m_Text_Effects, m_Text_OneHand),
                   Operations(Click_SensitivityDown, Click_SensitivityUp, Click_InvertY, Click_LeftHanded,
                              Click_FrameRate, Click_MusicDown, Click_MusicUp, Click_EffectsDown, Click_EffectsUp,
                              Click_OneHand, Click_Close));

}  // namespace bw
