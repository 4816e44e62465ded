// The combat controls on the real player rig and battle HUD, driven through the screen: the
// fire button's press and release, the weapon cycle, zoom, the bazooka round trip and the
// health box.
#include "battle_fixture.h"

#include "game/combat/character_movement.h"
#include "game/combat/check_ray_camera.h"
#include "game/progression/endless_scene.h"
#include "game/progression/item_data.h"
#include "game/progression/wave_panels.h"
#include "game/progression/wave_script.h"
#include "platform/animation.h"
#include "platform/scenes.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace bw::test {

/// Beside the bazooka: counts the Fire requests it is sent.
class CountingLauncher : public Behaviour {
public:
    // Public so that a test can reset it to count one stretch of frames on its own.
    int fires = 0;
    void Fire() { fires++; }
};
REGISTER_COMPONENT(CountingLauncher, Operations(Fire));

namespace {

class Controls : public BattleTest {};

// Checks what the controls take for granted about the templates: the order of the weapon children,
// flash names that match the guns, the camera under the pitch pivot and a ray mask without the
// player's layer. A template edit that breaks one of these fails here first.
TEST_F(Controls, RigAndHudKeepTheLayoutTheControlsRelyOn) {
    PlayerSide p = Build();
    ASSERT_TRUE(p.rig && p.controls && p.movement);
    ASSERT_EQ(p.weapons->weaponCount(), 3);
    std::vector<int> numbers;
    Transform& parent = p.weaponParent();
    EXPECT_EQ(parent.GetChild(0)->gameObject().GetComponent<fps::FirstPersonWeapon>(), nullptr)
        << "child 0 is skipped when the bazooka is selected, so it must not be a gun";
    // Weapon slots count from 1, not from 0.
    for (int slot = 1; slot <= 3; slot++) {
        fps::FirstPersonWeapon* w = p.weapons->GetWeapon(slot);
        numbers.push_back(w->number);
        std::string name = w->gameObject().name();
        ASSERT_NE(name.find("Transform"), std::string::npos) << name;
        std::string flash = name;
        // Swaps the 9 letters of "Transform" for "MuzzleFlash", so a gun called "ATransform" needs
        // a sibling called "AMuzzleFlash".
        flash.replace(flash.find("Transform"), 9, "MuzzleFlash");
        Transform* sibling = nullptr;
        for (Transform* c : parent.children())
            if (c->gameObject().name() == flash) sibling = c;
        ASSERT_NE(sibling, nullptr) << flash;
        EXPECT_EQ(w->shooter()->muzzleFlash.get(), &sibling->gameObject()) << "the flash restored is the gun's own";
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 10, 8})) << "the free guns of the three shop rows";
    Camera* main = Camera::main();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->transform().IsChildOf(*p.movement->handOfGun.transform())) << "the pitch pivot carries the view";
    auto* ray = p.rig->GetComponent<CheckRayCamera>();
    ASSERT_NE(ray, nullptr);
    // The mask has one bit per layer, so the result is 0 only if the bit for the rig's own layer
    // is clear.
    EXPECT_EQ(ray->m_layermask & (1 << p.rig->layer()), 0) << "the camera ray must not stop on the player";
    EXPECT_EQ(p.WieldedNumber(), 1) << "an empty store wields MainGun's default";
}

TEST_F(Controls, FireButtonPressStartsAndReleaseStopsTheAttack) {
    PlayerSide p = Build();
    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    // Twenty frames are a third of a second, long enough for the rifle to fire more than once.
    Frames(20);
    EXPECT_TRUE(p.events->IsActive(fps::Activity::Attack));
    EXPECT_TRUE(p.controls->isFire);
    fps::WeaponShooter* rifle = p.Shooter(1);
    int shots = rifle->shotsFired();
    EXPECT_GT(shots, 1) << "the attack fires the wielded gun repeatedly";

    ASSERT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Attack));
    EXPECT_FALSE(p.controls->isFire);
    // Read again after the release, because shots may still have been fired between the first
    // reading and the moment the button came up.
    shots = rifle->shotsFired();
    Frames(30);
    EXPECT_EQ(rifle->shotsFired(), shots) << "no fire stays latched after the release";
}

TEST_F(Controls, ThreeChangeGunPressesWieldSecondThirdAndFirstOfTheLoadout) {
    struct Case {
        bool stored;
        std::vector<int> expected;  // at start, then after each press
    };
    // With an empty store the order is 1, 10, 8 and the third press comes back to 1. The stored
    // loadout begins with 8 as the main gun, then gives 1, 10 and 8 again.
    for (const Case& c : {Case{false, {1, 10, 8, 1}}, Case{true, {8, 1, 10, 8}}}) {
        SCOPED_TRACE(c.stored ? "stored loadout" : "empty store");
        // A fresh store for each case, so no loadout carries over. The guns have to be written
        // before Build, since the rig picks its first weapon during that call.
        Settings::OpenInMemory();
        if (c.stored) {
            Settings::SetInt("MainGun", 8);
            Settings::SetInt("SecondGun", 1);
            Settings::SetInt("ThirdGun", 10);
        }
        PlayerSide p = Build();
        std::vector<int> seen{p.WieldedNumber()};
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));
            Settle();
            seen.push_back(p.WieldedNumber());
        }
        EXPECT_EQ(seen, c.expected);
        // The clicks find their buttons by the name "BattleHud", so the old HUD has to go before
        // the next case builds another.
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
    }
}

TEST_F(Controls, ZoomTogglesAndChangingGunsEndsIt) {
    PlayerSide p = Build();
    GameObject* crosshair = p.controls->m_transformDirection.get();
    ASSERT_NE(crosshair, nullptr);
    // The same button zooms in and out, so each call flips the state.
    auto zoom = [&] {
        ASSERT_TRUE(InputInjector::ClickUi("BattleHud/InventoryNormalGun/Zoom"));
        Settle();
    };
    zoom();
    EXPECT_TRUE(p.events->IsActive(fps::Activity::Zoom));
    EXPECT_FALSE(crosshair->activeSelf());
    zoom();
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Zoom));
    EXPECT_TRUE(crosshair->activeSelf()) << "two presses return to the unzoomed view";

    // A third press zooms in again, which gives the gun change a zoom to end.
    zoom();
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));
    Settle();
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Zoom));
    EXPECT_FALSE(p.controls->isZoomed());
    EXPECT_TRUE(crosshair->activeSelf());
    EXPECT_EQ(p.WieldedNumber(), 10);
}

// Follows one gun through two trips to the bazooka, first with fire held on the way in and out,
// then with it released. The gun, its flash, the HUD panel and the place in the weapon cycle must
// all come back as they were.
TEST_F(Controls, BazookaNeverStartsTheAttackAndLeavingItRestoresTheGunHeld) {
    PlayerSide p = Build();
    Transform& parent = p.weaponParent();
    Transform* launcherTransform = parent.Find("6Launcher");
    ASSERT_NE(launcherTransform, nullptr) << "the rig holds the bazooka";
    GameObject* launcher = &launcherTransform->gameObject();
    ASSERT_FALSE(launcher->activeSelf());
    // Sits on the launcher object itself, so it receives the Fire requests sent to the bazooka.
    auto* counter = launcher->AddComponent<CountingLauncher>();

    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));  // the second gun of the cycle
    Settle();
    ASSERT_EQ(p.WieldedNumber(), 10);
    // Both references are taken while the shotgun is wielded, so the later checks look at these
    // very objects whatever the handler reports by then.
    GameObject& shotgun = p.weapons->CurrentWeapon()->gameObject();
    GameObject& shotgunFlash = *p.weapons->CurrentShooter()->muzzleFlash;
    // Remembered to show that a trip to the bazooka does not use up a step of the weapon cycle.
    int cycleIndex = p.input->cycleIndex;

    // Fire already held when the bazooka is chosen: the hidden gun stops, the bazooka fires.
    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    Settle();
    ASSERT_TRUE(p.events->IsActive(fps::Activity::Attack));
    // Called directly and not clicked, so the checks below see what the handler does by itself,
    // before another frame runs.
    p.controls->OnClick_Button_Bazooka();
    EXPECT_TRUE(launcher->activeSelf());
    EXPECT_FALSE(shotgun.activeSelf());
    EXPECT_FALSE(shotgunFlash.activeSelf());
    EXPECT_FALSE(p.controls->m_uiInvetoryNormalGun->activeSelf());
    EXPECT_TRUE(p.controls->m_uiInvetoryBazooka->activeSelf());
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Attack));
    ASSERT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();

    // Held fire with the bazooka selected: Fire every frame, never the attack.
    counter->fires = 0;
    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    Settle();
    // Read once the press has settled, so the difference covers just the ten held frames, with one
    // request in each.
    int before = counter->fires;
    Frames(10);
    EXPECT_EQ(counter->fires - before, 10);
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Attack));

    // Fire still held when the gun comes back: the gun takes the fire over.
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));
    Settle();
    EXPECT_FALSE(launcher->activeSelf());
    EXPECT_TRUE(p.events->IsActive(fps::Activity::Attack)) << "the gun shoots while fire is held";
    ASSERT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Attack));

    // Back to the bazooka and out again, fire released this time.
    p.controls->OnClick_Button_Bazooka();
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));
    Settle();
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Attack));
    EXPECT_FALSE(launcher->activeSelf());
    EXPECT_TRUE(shotgun.activeSelf()) << "the gun held before the bazooka comes back";
    EXPECT_TRUE(shotgunFlash.activeSelf()) << "with its own muzzle flash";
    EXPECT_TRUE(p.controls->m_uiInvetoryNormalGun->activeSelf());
    EXPECT_FALSE(p.controls->m_uiInvetoryBazooka->activeSelf());
    EXPECT_EQ(p.input->cycleIndex, cycleIndex);

    // The gun held is 10, the second of 1, 10, 8, so one step gives 8. Had the bazooka taken up a
    // step, this press would give 1.
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));
    Settle();
    EXPECT_EQ(p.WieldedNumber(), 8) << "the cycle moves on from the gun held before the bazooka";
}

TEST_F(Controls, HealthBoxSetsHealthToExactly100AndSpendsOneStoredBox) {
    struct Case {
        int boxes;
        float maxHealth;
        float health;
        float expectedHealth;
        int expectedBoxes;
    };
    const Case cases[] = {
        {2, 100, 37, 100, 1},
        {1, 150, 20, 100, 0},   // exactly 100 even below a higher maximum
        {3, 80, 10, 100, 2},    // and above a lower one
        {0, 100, 37, 37, 0},    // no box: nothing happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxes);
        Settings::OpenInMemory();
        Settings::SetInt("HealthBox", c.boxes);
        // The order matters: the store is filled, the profile loads from it, and then the HUD
        // starts up and shows the profile's count.
        ItemData* profile = MakeProfile();
        PlayerSide p = Build();
        EXPECT_EQ(p.controls->m_Text_Health->text, std::to_string(c.boxes));
        // Set after Build has run its frame, so start-up code cannot replace these values before
        // the click.
        p.health->maxHealth = c.maxHealth;
        p.health->currentHealth = c.health;
        ASSERT_TRUE(InputInjector::ClickUi("BattleHud/Health"));
        Settle();
        EXPECT_EQ(p.health->currentHealth, c.expectedHealth);
        EXPECT_EQ(profile->m_healthBox, c.expectedBoxes);
        // The default of -1 tells a stored 0 from a missing entry, which matters in the case that
        // spends its last box.
        EXPECT_EQ(Settings::GetInt("HealthBox", -1), c.expectedBoxes);
        EXPECT_EQ(p.controls->m_Text_Health->text, std::to_string(c.expectedBoxes));
        // The profile goes too, so that the next case is left with just the one loaded from its
        // own store.
        DestroyImmediate(&profile->gameObject());
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
    }
}

TEST_F(Controls, HealthBoxWithoutAProfileDoesNothing) {
    Settings::SetInt("HealthBox", 4);
    // MakeProfile is left out on purpose: the store has four boxes, but no profile holds them, so
    // neither the health nor the stored count may change.
    PlayerSide p = Build();
    p.health->currentHealth = 40;
    p.controls->OnClick_Button_Health();
    EXPECT_EQ(p.health->currentHealth, 40);
    EXPECT_EQ(Settings::GetInt("HealthBox"), 4);
}

TEST_F(Controls, NextHidesTheContinuePanelAndReplaysTheWaveBanner) {
    PlayerSide p = Build();
    GameObject* hudObject = GameObject::Create("EndlessScene");
    auto* endless = hudObject->AddComponent<EndlessScene>();
    Transform* panelTransform = p.hud->transform().Find("ContinuePanel");
    ASSERT_NE(panelTransform, nullptr);
    GameObject* panel = &panelTransform->gameObject();
    // The panel belongs to the HUD and the EndlessScene object is made by the test, so the two
    // have to be linked by hand.
    endless->m_ContinuePanel = panel;
    GameObject* banner = GameObject::Create("WaveBanner");
    banner->AddComponent<WaveScript>();
    auto* animator = banner->AddComponent<Animator>();
    animator->controller = "animation/wave_banner.json";
    panel->SetActive(true);
    // Stopped game time stands for the pause behind the panel. Settle counts frames and not game
    // time, so it still finishes, and Next has to set the scale back to 1.
    Time::SetTimeScale(0);

    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ContinuePanel/Content/Next"));
    Settle();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(animator->GetBool("hide")) << "the banner's animation starts the next wave";
    EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(Controls, HomeWithAnEmptySceneNameReloadsTheActiveScene) {
    // Gives the active scene a known name to compare with after the reload.
    ASSERT_TRUE(SceneManager::LoadScene("Sandbox"));
    PlayerSide p = Build();
    GameObject* canvas = GameObject::Create("MainCanvas");
    // Inactive while the script is added, so that it wakes with its loading screen template
    // already assigned.
    canvas->SetActive(false);
    canvas->AddComponent<MainCanvasScript>()->m_Object_ImageLoading = TemplateRef::Load("ui/loading_screen.json");
    canvas->SetActive(true);
    // Turns false once the rig is destroyed, which a plain pointer could not show.
    ObjectRef before(p.rig);
    p.hud->transform().Find("ContinuePanel")->gameObject().SetActive(true);
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ContinuePanel/Content/Replay"));
    float pressed = Time::time();
    // When the old scene goes, the pointers in p go stale and must not be used below this line.
    EXPECT_TRUE(engine.RunUntil([&] { return !before; }, 10)) << "the scene was loaded again";
    // The time since the press must cover the whole run of the loading bar, so a reload that
    // skipped the bar would fail here.
    EXPECT_GE(Time::time() - pressed, UIBase::kBarRunSeconds) << "behind the loading bar";
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Sandbox");
}

}  // namespace
}  // namespace bw::test
