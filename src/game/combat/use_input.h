#pragma once
// The battle screen's combat controls (fire, reload, change gun, bazooka, zoom, health box,
// next wave, home) and the weapon cycle the game adds to the kit's input component.
//
// The controls live on the battle HUD while the player's parts live in the player's rig, and
// the two come from separate templates, so every reference into the rig that the scene leaves
// empty is found when it is first needed: the input component of the battle's player (the
// object tagged "Player", else the first one found), its health, the weapon handler's holder
// as the weapon parent, the holder's "6Launcher" child as the bazooka, the rig's camera that
// is not the main camera as the weapon camera, and the wave banner as the object of the
// scene's WaveScript. They are looked for at Start, and again on use while still missing.
#include "platform/fps_kit.h"
#include "platform/input.h"

#include <span>
#include <string>
#include <string_view>

namespace bw {

class Camera;
class Image;
class Text;

/// The battle's player: the event handler on the object tagged "Player", else the first one
/// found (nullptr when there is none).
fps::PlayerEventHandler* FindBattlePlayer();

/// What a key, a mouse control or a game-pad control does in a battle. Each calls the
/// operation its on-screen button calls: Fire and Zoom act while held (press and release),
/// the others once per press (each wheel step is one press).
enum class ControlAction { Fire, Zoom, Reload, ChangeGun, Bazooka, Health, Pause };

/// One control of the keyboard, the mouse or a game pad and the action it triggers.
struct ControlBinding {
    enum class Source { Key, MouseButton, Wheel, PadButton, PadTrigger };
    Source source;
    std::string_view key;   ///< Key: the key name
    int code;               ///< MouseButton: 0 left, 1 right; PadButton: a PadButton; PadTrigger: a PadAxis
    ControlAction action;
};

/// The battle's keyboard, mouse and game-pad bindings (while paused the pad's B steps back too). Mouse buttons and the wheel count only
/// while the pointer is captured (a free pointer presses the on-screen buttons instead). The
/// player's settings add to them: one-hand play holds the fire while the camera ray through the
/// crosshair meets a soldier, a tank or a gunship, and left-handed play mirrors the HUD's
/// controls (its children holding a button or a press area, and the contents of its inventory
/// panels) left to right; texts and full-screen panels stay where they are.
std::span<const ControlBinding> ControlBindings();

class UseInput : public Behaviour {
public:
    static inline Ref<UseInput> m_input;

    Ref<fps::PlayerInput> m_playerInput;
    Ref<Camera> m_weaponCamera;             ///< field of view back to 35 when leaving a zoomed bazooka
    Ref<Image> imageTarget;                 ///< the crosshair image; swells while firing
    ObjectRef m_transformDirection;         ///< the crosshair object (animator bool "cross")
    bool isFire = false;                    ///< the fire button is held
    ObjectRef m_weaponParent;               ///< guns ("…Transform…", "…MuzzleFlash…") and "6Launcher"
    ObjectRef m_BazookaObject;              ///< active exactly while the bazooka is selected
    ObjectRef m_uiInvetoryBazooka;
    ObjectRef m_uiInvetoryNormalGun;
    Ref<fps::PlayerDamageHandler> m_playerDamageHandler;
    Ref<Text> m_Text_Health;                ///< health boxes owned
    ObjectRef m_Object_Way;                 ///< the wave banner

    /// Fire pressed: starts the attack unless the bazooka is selected; isFire on.
    void OnClick_Button_Fire();
    /// Fire released (also the wave end and the game over): stops the attack, isFire off.
    void Stop_Attack();
    /// Reloads the gun (the bazooka reloads by itself).
    void OnClick_Button_ReloadBullet();
    /// Next weapon of the cycle, or back from the bazooka to the gun held before it.
    void OnClick_Button_ChangeGun();
    /// Puts the guns away and selects the bazooka.
    void OnClick_Button_Bazooka();
    /// Zoom in or out.
    void OnClick_Button_Zoom();
    /// Uses one stored health box: current health becomes 100.
    void OnClick_Button_Health();
    /// Next wave from the wave-end panel.
    void OnClick_Button_Next();
    /// Hides the continue panel and replays the wave banner, which starts the next wave.
    void EventWhenNext();
    /// Leaves the battle for the scene named `sceneName` ("" replays the active scene).
    void OnClick_Button_Home(const std::string& sceneName);

    /// True while the battle runs: time moves and no pause, wave-end or game-over panel is up.
    bool Playing();
    /// True while the HUD's controls are mirrored for left-handed play.
    bool mirroredForLeftHand() const { return mirrored_; }

    /// True while the bazooka is selected.
    bool BazookaSelected();
    /// The gun child index remembered when the bazooka was selected (-1: none).
    int nowGunIndex() const { return nowGun; }
    bool isZoomed() const { return m_isZoom; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ReadControls();
    void CapturePointer();
    /// Left-handed play mirrors the HUD's controls left to right.
    void MirrorForHand(bool leftHanded);
    bool mirrored_ = false;
    bool firingByControls_ = false;    // a key, button or trigger holds the fire
    bool zoomingByControls_ = false;   // a button or trigger holds the zoom

    fps::PlayerInput* FindPlayerInput();
    fps::PlayerDamageHandler* FindPlayerHealth();
    Transform* FindWeaponParent();
    GameObject* FindBazooka();
    Camera* FindWeaponCamera();
    GameObject* FindWaveBanner();
    void ShowCrosshair(bool on);
    void SetCross(bool on);
    void LeaveBazooka();

    int nowGun = 0;
    bool m_isZoom = false;
};

/// The kit's input component with the game's weapon cycle: the stored loadout "MainGun",
/// "SecondGun", "ThirdGun" (1, 10 and 8 when absent), stepped through by the change-gun button.
class WeaponCycleInput : public fps::PlayerInput {
public:
    void SetupWeaponCycle() override;
    void NextWeapon() override;
};

}  // namespace bw
