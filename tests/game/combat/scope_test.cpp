// The sniper scope on the real rig and HUD, driven through the screen's buttons: zooming the
// scoped rifle hides the gun, swaps the crosshair for the scope overlay and narrows the view;
// a reload, zooming out or changing guns puts everything back.
#include "battle_fixture.h"

#include "game/combat/sniper_script.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace bw::test {
namespace {

/// The rig's unzoomed field of view (degrees).
constexpr float kUnzoomed = 52;

class Scope : public BattleTest {
protected:
    void Click(const char* path) {
        ASSERT_TRUE(InputInjector::ClickUi(path)) << path;
        Settle();
    }
    struct View {
        SniperScript* scope = nullptr;
        fps::FirstPersonWeapon* gun = nullptr;
        fps::Crosshair* cross = nullptr;
        Image* overlay = nullptr;
        GameObject* frame = nullptr;
        fps::FirstPersonCamera* camera = nullptr;
        Camera* engineCamera = nullptr;
    };
    View Parts(const PlayerSide& p) {
        View v;
        v.gun = p.weapons->CurrentWeapon();
        v.scope = v.gun ? v.gun->GetComponent<SniperScript>() : nullptr;
        v.cross = GameObject::FindObjectOfType<fps::Crosshair>();
        v.overlay = v.cross ? v.cross->GetComponent<Image>() : nullptr;
        Transform* frame = v.cross ? v.cross->transform().Find("ScopeFrame") : nullptr;
        v.frame = frame ? &frame->gameObject() : nullptr;
        v.camera = p.events->firstPersonCamera();
        v.engineCamera = v.camera ? v.camera->camera() : nullptr;
        return v;
    }
    void ExpectNormal(const View& v, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(v.gun->transform().localScale(), Vector3::one()) << "the gun shows";
        EXPECT_EQ(v.overlay->sprite, "blank") << "no scope overlay";
        EXPECT_FALSE(v.frame->activeSelf());
        EXPECT_FLOAT_EQ(v.camera->fieldOfView, kUnzoomed);
        EXPECT_NEAR(v.engineCamera->fieldOfView, kUnzoomed, 0.5f);
        EXPECT_FLOAT_EQ(v.camera->shakeSpeed, 0) << "the view is steady again";
    }
};

TEST_F(Scope, ZoomShowsTheScopeAndEveryWayOutRestoresTheNormalView) {
    PlayerSide p = Build();
    View v = Parts(p);
    ASSERT_TRUE(v.scope && v.cross && v.overlay && v.frame && v.camera && v.engineCamera);
    const float xFOV = v.scope->xFOV;
    ASSERT_LT(xFOV, kUnzoomed);
    Frames(2);
    ExpectNormal(v, "before zooming");

    Click("BattleHud/InventoryNormalGun/Zoom");
    Frames(30);
    EXPECT_EQ(v.gun->transform().localScale(), Vector3::zero()) << "the gun is hidden";
    EXPECT_EQ(v.overlay->sprite, "scope");
    EXPECT_TRUE(v.overlay->enabled()) << "the crosshair no longer hides itself while zoomed";
    EXPECT_TRUE(v.frame->activeInHierarchy());
    EXPECT_FLOAT_EQ(v.camera->fieldOfView, xFOV);
    EXPECT_FLOAT_EQ(v.engineCamera->fieldOfView, xFOV);
    EXPECT_FLOAT_EQ(v.camera->shakeSpeed, v.scope->shake);
    EXPECT_EQ(v.camera->shakeAmplitude, v.scope->shakeAmp);

    // A reload interrupts the scope until it ends, then the scope comes back.
    p.Shooter(1)->SetAmmoCount(3);
    Click("BattleHud/InventoryNormalGun/Reload");
    Frames(30);
    ASSERT_TRUE(p.Shooter(1)->isReloading());
    ExpectNormal(v, "reloading");
    Frames(120);
    EXPECT_FALSE(p.Shooter(1)->isReloading());
    EXPECT_EQ(v.overlay->sprite, "scope") << "scoped again once the reload ended";

    Click("BattleHud/InventoryNormalGun/Zoom");
    Frames(60);
    ExpectNormal(v, "zoomed out");

    // Changing guns while scoped: the rifle is put away, and nothing of the scope stays.
    Click("BattleHud/InventoryNormalGun/Zoom");
    Frames(30);
    ASSERT_EQ(v.overlay->sprite, "scope");
    Click("BattleHud/ChangeGun");
    Frames(60);
    EXPECT_NE(p.WieldedNumber(), 1);
    ExpectNormal(v, "after changing guns");
}

}  // namespace
}  // namespace bw::test
