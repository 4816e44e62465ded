#pragma once
// The battle's panels: the continue panel, the game-over panel, the main battle screen, the
// earned-coins panel and the pause panel.
#include "game/frontend/ui_base.h"

namespace bw {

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
    void Start() override;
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
    void Start() override;
};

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

/// Pausing is done by the screens' pause operations; the panel itself does nothing.
class PauseCanvas : public Behaviour {};

}  // namespace bw
