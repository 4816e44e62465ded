// The player's activities, input, weapon handler and weapon cycle.
#include "rig.h"

#include <vector>

namespace bw::fps::test {
namespace {

/// A game-style weapon cycle: its own list, filled when the cycle is set up.
class LoadoutInput : public PlayerInput {
public:
    std::vector<int> stored{20, 30, 10};
    int setups = 0;
    // Replaces the default set-up: the list is copied from stored, and index 0 is kept in step
    // with the weapon that is wielded.
    void SetupWeaponCycle() override {
        setups++;
        weaponCycle = stored;
        cycleIndex = 0;
        // Wield takes a weapon's number, not its slot. In a rig built with 10, 20, 30 the number
        // 20 sits in slot 2.
        Wield(weaponCycle[0]);
    }
};
REGISTER_COMPONENT_DERIVED(LoadoutInput, PlayerInput);

using Player = KitTest;

TEST_F(Player, ActivitiesStartStopAndYieldToDeath) {
    CodeRig rig = MakeRig({1});
    PlayerEventHandler& e = *rig.events;
    EXPECT_FALSE(e.StartActivity(Activity::Reload)) << "a full magazine does not reload";
    for (Activity a : {Activity::Attack, Activity::Zoom, Activity::Crouch}) {
        EXPECT_TRUE(e.StartActivity(a)) << ActivityName(a);
        EXPECT_TRUE(e.IsActive(a));
    }
    e.StopActivity(Activity::Zoom);
    EXPECT_FALSE(e.IsActive(Activity::Zoom));
    // Attack and Zoom are stopped here, but Crouch is left running so that there is an activity
    // besides the reload for death to end.
    e.StopActivity(Activity::Attack);

    // With 3 rounds in the magazine there is room again, so the reload that was refused above can
    // start.
    rig.shooters[0]->SetAmmoCount(3);
    EXPECT_TRUE(e.StartActivity(Activity::Reload));
    EXPECT_TRUE(rig.shooters[0]->isReloading());
    e.StopActivity(Activity::Reload);
    EXPECT_FALSE(rig.shooters[0]->isReloading()) << "stopping the reload cancels it";
    // The count is checked only after a long wait, because a reload that was merely hidden and not
    // cancelled would load its rounds later.
    Frames(120);
    EXPECT_EQ(rig.shooters[0]->ammoCount(), 3) << "a cancelled reload loads nothing";

    // A second reload is started so that death has one to break off, both as an activity and in
    // the shooter's own state.
    EXPECT_TRUE(e.StartActivity(Activity::Reload));
    EXPECT_TRUE(e.StartActivity(Activity::Dead));
    for (Activity a : {Activity::Attack, Activity::Zoom, Activity::Reload, Activity::Crouch}) {
        EXPECT_FALSE(e.IsActive(a)) << "death ends " << ActivityName(a);
        EXPECT_FALSE(e.StartActivity(a)) << "nothing starts while dead: " << ActivityName(a);
    }
    EXPECT_FALSE(rig.shooters[0]->isReloading());
}

TEST_F(Player, InputRefusesWhileGameplayInputIsOff) {
    CodeRig rig = MakeRig({1});
    // The switch belongs to the input component and holds back only requests made through it.
    rig.input->allowGameplayInput = false;
    EXPECT_FALSE(rig.input->StartActivity(Activity::Attack));
    EXPECT_FALSE(rig.events->IsActive(Activity::Attack));
    EXPECT_TRUE(rig.events->StartActivity(Activity::Attack)) << "the event handler itself still takes requests";
    rig.input->StopActivity(Activity::Attack);
    EXPECT_FALSE(rig.input->IsActive(Activity::Attack)) << "stopping is always allowed";
}

TEST_F(Player, RefreshClampsTheStartWeaponAndShowsOnlyTheWielded) {
    struct Case { int start; int wielded; };
    // Slots count from 1, and 0 means that no weapon is wielded. With three weapons, 5 is brought
    // down to 3, -2 up to 0, and 2 stays as it is.
    for (Case c : {Case{5, 3}, Case{-2, 0}, Case{2, 2}}) {
        CodeRig rig = MakeRig({7, 8, 9});
        rig.weapons->startWeapon = c.start;
        rig.weapons->Refresh();
        EXPECT_EQ(rig.weapons->startWeapon, c.wielded) << c.start;
        EXPECT_EQ(rig.weapons->currentSlot(), c.wielded) << c.start;
        for (int slot = 1; slot <= 3; slot++) {
            FirstPersonWeapon* w = rig.weapons->GetWeapon(slot);
            bool on = slot == c.wielded;
            EXPECT_EQ(w->gameObject().activeSelf(), on) << c.start << " slot " << slot;
            EXPECT_EQ(w->wielded(), on);
            EXPECT_EQ(w->shooter()->muzzleFlash->activeSelf(), on) << "the flash object follows its weapon";
        }
        Destroy(rig.root);
    }
}

TEST_F(Player, WieldByNumberWaitsForTheWeaponToBeBuilt) {
    CodeRig rig = MakeRig({});
    // The call fails but the wanted number is kept: once the weapons exist, Refresh wields 12
    // although 11 comes first in the holder.
    EXPECT_FALSE(rig.input->Wield(12)) << "nothing held yet";
    // Weapons built into the holder afterwards, as the loadout does at battle start.
    Transform* holder = rig.weapons->holder.transform();
    for (int n : {11, 12}) {
        GameObject* w = GameObject::Create("Gun" + std::to_string(n), holder);
        w->AddComponent<FirstPersonWeapon>()->number = n;
        w->AddComponent<WeaponShooter>();
    }
    rig.weapons->Refresh();
    EXPECT_EQ(rig.weapons->weaponCount(), 2);
    ASSERT_TRUE(rig.events->CurrentWeapon());
    EXPECT_EQ(rig.events->CurrentWeapon()->number, 12);
    EXPECT_FALSE(holder->Find("Gun11")->gameObject().activeSelf());
}

TEST_F(Player, WeaponCycleHookSetsUpOnceAndTheDefaultStepWraps) {
    // The second argument makes the rig use LoadoutInput as its input component, and the cast on
    // the next line relies on that.
    CodeRig rig = MakeRig({10, 20, 30}, &TypeRegistry::Of<LoadoutInput>());
    auto* input = static_cast<LoadoutInput*>(rig.input);
    Frames(1);
    EXPECT_EQ(input->setups, 1);
    EXPECT_EQ(rig.events->CurrentWeapon()->number, 20) << "the hook's first weapon";
    std::vector<int> seen;
    for (int i = 0; i < 3; i++) {
        // From index 0, which is 20, the steps go to index 1 and 2 and wrap to 0, so 30, 10 and 20
        // are seen and the index ends where it began.
        input->NextWeapon();
        seen.push_back(rig.events->CurrentWeapon()->number);
    }
    EXPECT_EQ(seen, (std::vector<int>{30, 10, 20}));
    EXPECT_EQ(input->cycleIndex, 0);
    Frames(3);
    EXPECT_EQ(input->setups, 1);
}

TEST_F(Player, WithoutACycleNextWeaponStepsThroughTheSlots) {
    CodeRig rig = MakeRig({4, 5});
    Frames(1);
    std::vector<int> seen;
    for (int i = 0; i < 3; i++) {
        rig.input->NextWeapon();
        seen.push_back(rig.events->CurrentWeapon()->number);
    }
    // The rig starts with the weapon numbered 4. Stepping past the last slot goes straight to the
    // first and does not stop at the empty slot 0.
    EXPECT_EQ(seen, (std::vector<int>{5, 4, 5}));
}

TEST_F(Player, SwitchingWeaponsCancelsTheReload) {
    CodeRig rig = MakeRig({1, 2});
    Frames(1);
    rig.shooters[0]->SetAmmoCount(0);
    ASSERT_TRUE(rig.events->StartActivity(Activity::Reload));
    rig.input->Wield(2);
    EXPECT_FALSE(rig.events->IsActive(Activity::Reload));
    // Going back to the first weapon and waiting shows that its reload neither ran on while it was
    // put away nor resumes when it is drawn.
    rig.input->Wield(1);
    Frames(200);
    EXPECT_EQ(rig.shooters[0]->ammoCount(), 0);
}

}  // namespace
}  // namespace bw::fps::test
