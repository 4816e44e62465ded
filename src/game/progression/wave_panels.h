#pragma once
// The battle's panels: the continue panel, the game-over panel, the main battle screen, the
// earned-coins panel and the pause panel.
#include "game/frontend/ui_base.h"

#include <string>
#include <vector>

namespace bw {

class AudioSource;
class Button;
class Text;

class ContinueCanvas : public UIBase {
public:
    Ref<Button> m_button_X2;
    Ref<Text> m_Text_Reward;
    Ref<Text> m_Text_Kill;
    Ref<Button> m_button_Home;
    Ref<Button> m_button_Next;

    /// Hides the x2 button, then offers the doubled-pay ad.
    void Click_Reward_X2();
    void OnEnable() override;
    void Update() override;

private:
    // The x2 button is on show while its ad is loaded and this wave's offer was not taken:
    // an ad that loads while the panel is open appears then, one that is used up goes.
    void ShowX2Offer();
    bool x2Taken_ = false;
};

class EndCanvas : public UIBase {
public:
    ObjectRef m_button_Revive;
    Ref<Text> m_Text_Kill;
    Ref<Text> m_Text_Reward;

    /// Hides the revive button, then offers the revive ad.
    void Click_Button_Revive();
    /// Restarts the active scene.
    void Click_Replay();
    void OnEnable() override;
    void Update() override;

private:
    // The revive button is on show while its ad is loaded, this death's offer was not taken
    // and no revive was asked for before in this battle.
    void ShowReviveOffer();
    bool reviveTaken_ = false;
};

/// Shows or hides an offer's button (its object and whether it takes presses).
void ShowOffer(GameObject* button, bool on);

class MainCanvasScript : public UIBase {
public:
    static inline Ref<MainCanvasScript> m_mainCanvas;

    /// Restarts the active scene.
    void Click_Button_Replay();
    /// Asks for a revive (later deaths in this battle offer none), then offers the revive ad.
    void Click_Reward_Revive();
    /// Offers the doubled-pay ad.
    void Click_Reward_X2();
    void HideBanner();

    void Awake() override;
    void OnDestroy() override;
};

class EarnCanvas : public Behaviour {
public:
    /// Closes the earned-coins panel.
    void Click_Close();
};

/// The pause panel over a stopped battle: Resume, Settings and Home. Pausing sets the time
/// scale to 0 (no fixed step, no scaled wait, no enemy moves or fires), holds every sound that
/// plays, stops the player's fire and frees the pointer; resuming restores the time scale the
/// game had and the sounds it held, so a pause over a panel that had stopped time leaves it
/// stopped. Losing the window's focus or minimising it pauses too, and the game stays paused
/// until the player resumes. The component sits on an active object; `m_panel` is the panel
/// shown while paused (the child "Panel" when the scene leaves it empty).
class PauseCanvas : public UIBase {
public:
    static inline Ref<PauseCanvas> m_pauseCanvas;

    ObjectRef m_panel;                 ///< shown while paused
    std::string m_sceneHome = "Menu";  ///< the scene the Home button leads to

    /// Opens the panel and stops the game (nothing happens when it is open already).
    void Pause();
    /// Closes the panel (and a settings screen opened from it); time and sounds come back.
    void Click_Resume();
    /// Opens the settings screen over the panel.
    void Click_Settings();
    /// Leaves the battle for `m_sceneHome` through the combat controls' home operation.
    void Click_Home();
    /// Escape, Back and Start: closes the settings screen when open, else pauses or resumes.
    void Back();
    bool isPaused() const { return paused_; }
    /// The settings screen opened from the panel (nullptr when none is open).
    GameObject* settingsScreen() const { return settings_.get(); }

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    GameObject* Panel();
    bool paused_ = false;
    float previousTimeScale_ = 1;
    std::vector<Ref<AudioSource>> heldSounds_;
    ObjectRef settings_;
};

}  // namespace bw
