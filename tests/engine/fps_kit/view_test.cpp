// The first-person camera, the crosshair and the HUD texts and pain flash.
#include "rig.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace bw::fps::test {
namespace {

using View = KitTest;

TEST_F(View, CrosshairHidesWhileZoomedWhenAskedAndSwapsTexture) {
    CodeRig rig = MakeRig({1});
    GameObject* ui = GameObject::Create("Cross");
    auto* image = ui->AddComponent<Image>();
    image->sprite = "crosshair";
    // The crosshair is given no player; it has to find one by itself.
    auto* cross = ui->AddComponent<Crosshair>();
    Frames(1);
    EXPECT_TRUE(image->enabled());
    EXPECT_EQ(image->sprite, "crosshair") << "no texture set keeps the image's own";

    rig.events->StartActivity(Activity::Zoom);
    Frames(1);
    EXPECT_FALSE(image->enabled()) << "found the player by its tag and hid while zoomed";
    cross->hideWhileZoomed = false;
    cross->texture = "scope";
    Frames(1);
    EXPECT_TRUE(image->enabled());
    EXPECT_EQ(image->sprite, "scope");

    // Hiding while zoomed is already off and the zoom has ended, so only Dead can hide the image
    // now.
    rig.events->StopActivity(Activity::Zoom);
    rig.events->StartActivity(Activity::Dead);
    Frames(1);
    EXPECT_FALSE(image->enabled()) << "hidden while dead";
}

TEST_F(View, CameraZoomsToTheWeaponsOrItsOwnFieldOfView) {
    CodeRig rig = MakeRig({1, 2});
    // Weapon 2 is left without a zoom of its own, which the switch further down depends on.
    rig.weapons->GetWeapon(1)->zoomFieldOfView = 40;
    Camera* cam = rig.camera->camera();
    ASSERT_TRUE(cam);
    Frames(60);
    // The comparisons in this test are exact, so the easing must land on its target within a
    // second instead of only coming close to it.
    EXPECT_EQ(cam->fieldOfView, 60);
    rig.events->StartActivity(Activity::Zoom);
    Frames(60);
    EXPECT_EQ(cam->fieldOfView, 40) << "settles on the weapon's zoom";
    rig.input->Wield(2);
    Frames(60);
    EXPECT_EQ(cam->fieldOfView, 60) << "a weapon without its own zoom keeps the camera's";
    // The zoom is still held here with weapon 2 in hand, so the camera's own value is the one in
    // force.
    rig.camera->fieldOfView = 15;  // a scope narrows the camera's own field of view
    Frames(60);
    EXPECT_EQ(cam->fieldOfView, 15);
    rig.camera->zoomSpeed = 0;
    rig.camera->fieldOfView = 70;
    Frames(1);
    EXPECT_EQ(cam->fieldOfView, 70) << "zoom speed 0 snaps";
}

TEST_F(View, RecoilKicksUpAndRecoversCrouchLowers) {
    CodeRig rig = MakeRig({1});
    Transform& cam = rig.camera->transform();
    Vector3 rest = cam.localPosition();
    rig.camera->AddRecoil({3, 0, 0});
    // One frame applies the kick and may already begin the recovery. A pitch of 3 degrees would
    // give a forward.y of about 0.052, so the bound of 0.02 leaves room for that.
    Frames(1);
    Vector3 up = cam.forward();
    EXPECT_GT(up.y, 0.02f) << "a kick turns the view up";
    Frames(120);
    EXPECT_NEAR(cam.forward().y, 0, 1e-3f) << "and recovers";

    rig.events->StartActivity(Activity::Crouch);
    Frames(120);
    // The drop is measured from the rest height, not added up frame by frame; after two seconds
    // the camera must have settled there, and standing up must bring back the same height.
    EXPECT_NEAR(cam.localPosition().y, rest.y - rig.camera->crouchDrop, 1e-3f);
    rig.events->StopActivity(Activity::Crouch);
    Frames(120);
    EXPECT_NEAR(cam.localPosition().y, rest.y, 1e-3f);
}

TEST_F(View, ShakeSwaysWithinItsAmplitudeOnlyWhenOn) {
    CodeRig rig = MakeRig({1});
    Transform& cam = rig.camera->transform();
    Frames(30);
    EXPECT_NEAR(Vector3::Angle(cam.forward(), Vector3::forward()), 0, 1e-3f) << "no sway by default";
    rig.camera->shakeSpeed = 0.2f;
    rig.camera->shakeAmplitude = {10, 2, 0};
    float most = 0;
    // Ten seconds of frames give the slow sway time to reach a clear angle; the largest one is
    // kept.
    for (int i = 0; i < 600; i++) {
        Frames(1);
        most = std::max(most, Vector3::Angle(cam.forward(), Vector3::forward()));
    }
    EXPECT_GT(most, 0.5f) << "the view sways";
    // Pitch stays within 10 x 0.2 = 2 degrees and yaw within 2 x 0.2 = 0.4. Together they give at
    // most about 2.04, just under the bound.
    EXPECT_LT(most, 2.1f) << "by at most amplitude x speed per axis";
}

TEST_F(View, HudShowsHealthAmmoAndFlashesTowardTheSource) {
    CodeRig rig = MakeRig({1});
    GameObject* ui = GameObject::Create("Hud");
    auto* hud = ui->AddComponent<Hud>();
    hud->healthText = GameObject::Create("Health", &ui->transform())->AddComponent<Text>();
    hud->ammoText = GameObject::Create("Ammo", &ui->transform())->AddComponent<Text>();
    hud->painImage = GameObject::Create("Pain", &ui->transform())->AddComponent<Image>();
    Frames(1);
    EXPECT_EQ(hud->healthText->text, "100");
    EXPECT_EQ(hud->ammoText->text, "30");
    EXPECT_FALSE(hud->painImage->enabled());

    rig.shooters[0]->spareRounds = 60;
    GameObject* shooterOnRight = GameObject::Create("Enemy");
    // The player stands at the origin facing +Z, so a source on +X lies 90 degrees to the right.
    shooterOnRight->transform().SetPosition({10, 1.6f, 0});
    rig.health->Damage(25.5f);  // the float damage call flashes the overlay as well
    // Sent after the damage, so that the HUD ends up with this flash's source and type.
    rig.events->PainFlash(1, shooterOnRight, DamageType::Bullet);
    Frames(1);
    // 100 - 25.5 leaves 74.5, which the text shows as 75.
    EXPECT_EQ(hud->healthText->text, "75");
    // With a spare count set, the text gains it after a slash; before that it showed only the
    // magazine.
    EXPECT_EQ(hud->ammoText->text, "30/60");
    EXPECT_TRUE(hud->painImage->enabled());
    EXPECT_GT(hud->painImage->color.a, 0);
    EXPECT_NEAR(hud->flashDirection(), 90, 1e-3f) << "the source is to the right";
    EXPECT_EQ(hud->flashType(), DamageType::Bullet);
    float strong = hud->flashStrength();
    Frames(30);
    EXPECT_LT(hud->flashStrength(), strong) << "the flash fades";
    // After another 200 frames, over three seconds, the fade must have reached exactly 0, since
    // that also switches the image off.
    Frames(200);
    EXPECT_EQ(hud->flashStrength(), 0);
    EXPECT_FALSE(hud->painImage->enabled());

    // Far more than the 74.5 left, so the health would go below zero if nothing stopped it.
    rig.health->DamageInt(200);
    Frames(1);
    EXPECT_EQ(hud->healthText->text, "0") << "never below 0";
}

}  // namespace
}  // namespace bw::fps::test
