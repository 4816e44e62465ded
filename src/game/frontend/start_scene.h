#pragma once
// The start menu: the coin read-outs, the sound toggle, the rate link, the gift and the way
// into the battle chosen on the map and level screen.
#include "game/frontend/ui_base.h"

#include <string>

namespace bw {

class Animator;
class Image;
class Text;

class StartScene : public UIBase {
public:
    static inline Ref<StartScene> Instance;

    TemplateRef m_AddPlus;        ///< the pop-up of a level upgrade
    ObjectRef m_canvasParent;     ///< its parent
    Ref<Text> m_CoinText;         ///< the balance on the menu
    Ref<Text> m_CoinInShopText;   ///< the balance in the shop
    ObjectRef m_objGift;          ///< the gift offer
    ObjectRef m_ClampButton;      ///< the gift's button
    std::string m_sprite_Music_On = "rounded";
    std::string m_sprite_Music_Off = "none";
    Ref<Image> m_imageSound;      ///< the sound toggle, shown with the stored state at start
    std::string m_storePackageId; ///< the store page the rate button opens

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    /// Opens the map choice pop-up, or closes it when it is open (its animation's triggers
    /// "Change" and "Off").
    void OnClick_Button_Play(Animator* animator);
    /// Enters the battle of the chosen map at the chosen level behind the loading bar.
    void OnClick_Button_StartBattle();
    /// Opens the game's store page.
    void OnClick_Button_Rate();
    /// Shows the gift ad when it is loaded (its reward: 100 coins, for an ad watched to the end).
    void OnClick_Button_Reward200Coin();
    /// The doubled-pay ad over a cleared wave. The menu has no wave to double, so from the menu
    /// nothing is offered and nothing shows.
    void OnClick_Button_RewardX2Coin();
    /// Buys one step of the level named by `keySet` ("DamePistol", "DameRifle", "DameShotgun",
    /// "MaxHealth") when the coins suffice, and floats the pop-up over the control pressed.
    void OnClick_ButtonUpgrade(const std::string& keySet);
    /// Loads the scene with build index `sceneCount` at once (no loading bar).
    void OnClick_ChangeScene(int sceneCount);
    /// At a time scale of exactly 1 shows `obj` and pauses; otherwise hides it and resumes.
    void OnClick_PauseGame(GameObject* obj);
    /// The sound toggle: volume at most 0.1 turns it on ("Sound" = 1), otherwise off.
    void ClickChangeMusic(Image* image);
    void ShowBanner() {}
    void ClickNumberLevel() {}

    /// The scene Play loads: the chosen map ("City" when none was chosen).
    static std::string BattleScene();
};

}  // namespace bw
