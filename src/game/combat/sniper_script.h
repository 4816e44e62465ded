#pragma once
// The sniper scope: while the player zooms with the rifle that carries it, the gun model is
// hidden, the kit's crosshair shows the scope overlay instead of its normal texture, the
// field of view narrows to xFOV and, standing, the view sways. A reload (the weapon's
// "Reload" or "Reload2" motion) interrupts the scope until it ends.
//
// Leaving the scope restores everything it changed: the gun's scale, the crosshair's texture
// and hiding, the field of view and the sway recorded when the scope was first set up. The
// rifle being put away (changing guns, selecting the bazooka) leaves the scope too.
//
// The player, the kit's crosshair and the first-person camera come from separate templates
// (rig and HUD): references the scene leaves empty are looked for on use while missing; the
// scope frame (the dark sides beside the round lens) is then the crosshair's child named
// "ScopeFrame".
#include "platform/fps_kit.h"

#include <string>

namespace bw {

class Camera;

class SniperScript : public Behaviour {
public:
    std::string BaseCross = "blank";            ///< the crosshair's normal texture
    std::string SnipeCross = "scope";           ///< the scope overlay
    Ref<fps::PlayerEventHandler> Player;
    Ref<fps::FirstPersonWeapon> Gun;             ///< the rifle (this object's, else the one wielded)
    Ref<fps::Crosshair> cross;
    Ref<fps::FirstPersonCamera> camera;
    Ref<Camera> myCam;
    float BaseFOV = 60;
    float BaseShake = 0;
    float xFOV = 20;                             ///< the scope's field of view
    float shake = 0.2f;                          ///< sway speed while scoped
    Vector3 shakeAmp{10, 2, 0};                  ///< sway amplitude while scoped
    ObjectRef m_scopeFrame;                      ///< optional: shown exactly while scoped (the dark sides)

    /// True while the scope view is shown.
    bool scoped() const { return scoped_; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    bool FindParts();
    void ShowScope();
    void ShowNormal();
    bool recorded_ = false;
    bool scoped_ = false;
    Vector3 baseShakeAmp_{0, 0, 0};
};

}  // namespace bw
