/*
 * Every update first fills in missing references, then applies either the normal or the scoped
 * view in full, depending on the zoom activity and the reload state. The camera's own values are
 * recorded once, before the first scope view can overwrite them, and scoped_ remembers which view
 * was applied last so that disabling the component can undo it.
 */
#include "game/combat/sniper_script.h"

#include "game/combat/use_input.h"
#include "platform/render.h"

namespace bw {

bool SniperScript::FindParts() {
    if (!Player) Player = FindBattlePlayer();
    fps::PlayerEventHandler* player = Player.get();
    if (!Gun) Gun = GetComponent<fps::FirstPersonWeapon>();
    if (!Gun && player) Gun = player->CurrentWeapon();
    if (!cross) cross = GameObject::FindObjectOfType<fps::Crosshair>(true);
    if (!m_scopeFrame && cross)
        if (Transform* frame = cross->transform().Find("ScopeFrame")) m_scopeFrame = &frame->gameObject();
    if (!camera && player) camera = player->firstPersonCamera();
    if (!myCam && camera) myCam = camera->camera();
    // Recording again while scoped would take xFOV and the scope's sway for the normal values. The
    // camera's values replace whatever BaseFOV and BaseShake held.
    if (camera && !recorded_) {
        recorded_ = true;
        BaseFOV = camera->fieldOfView;
        BaseShake = camera->shakeSpeed;
        baseShakeAmp_ = camera->shakeAmplitude;
    }
    // Only the player is required; the other parts may stay missing, and the code that uses them
    // checks for null.
    return player != nullptr;
}

void SniperScript::Awake() { FindParts(); }

void SniperScript::Update() {
    if (!FindParts()) return;
    fps::FirstPersonWeapon* gun = Gun.get();
    bool zoomed = Player->IsActive(fps::Activity::Zoom);
    // The reload motion, or the reload itself on a rifle whose model has no such motion.
    fps::WeaponShooter* shooter = gun ? gun->shooter() : nullptr;
    bool reloading = (gun && gun->InReloadState()) || (shooter && shooter->isReloading());
    if (!zoomed || reloading) ShowNormal();
    else ShowScope();
}

// Put away while scoped: nothing of the scope may stay on the next gun.
void SniperScript::OnDisable() {
    if (scoped_) ShowNormal();
}

void SniperScript::ShowNormal() {
    // A zero scale hides the model while its object stays active, so this component's updates keep
    // running when it sits on the gun.
    if (fps::FirstPersonWeapon* gun = Gun.get()) gun->transform().SetLocalScale(Vector3::one());
    if (fps::Crosshair* c = cross.get()) {
        c->hideWhileZoomed = true;
        c->texture = BaseCross;
    }
    if (fps::FirstPersonCamera* cam = camera.get()) {
        cam->fieldOfView = BaseFOV;
        // This method runs on every unscoped frame, so the sway is written back only on the change
        // out of the scope; other changes to it then survive.
        if (scoped_) {
            cam->shakeSpeed = BaseShake;
            cam->shakeAmplitude = baseShakeAmp_;
        }
    }
    if (GameObject* frame = m_scopeFrame.get()) frame->SetActive(false);
    scoped_ = false;
}

void SniperScript::ShowScope() {
    if (fps::FirstPersonWeapon* gun = Gun.get()) gun->transform().SetLocalScale(Vector3::zero());
    if (fps::Crosshair* c = cross.get()) {
        c->hideWhileZoomed = false;
        c->texture = SnipeCross;
    }
    if (fps::FirstPersonCamera* cam = camera.get()) {
        cam->fieldOfView = xFOV;
        // Player needs no check here, because Update calls this only after FindParts has found
        // one.
        if (!Player->IsActive(fps::Activity::Crouch)) {
            cam->shakeSpeed = shake;
            cam->shakeAmplitude = shakeAmp;
        }
    }
    if (Camera* c = myCam.get()) c->fieldOfView = xFOV;
    if (GameObject* frame = m_scopeFrame.get()) frame->SetActive(true);
    scoped_ = true;
}

REGISTER_COMPONENT(SniperScript, Fields(BaseCross, SnipeCross, Player, Gun, cross, camera, myCam, BaseFOV, BaseShake,
                                        xFOV, shake, shakeAmp, m_scopeFrame));

}  // namespace bw
