/*
 * Resets the settings, ammo types, random seed and injected input that battle tests share,
 * installs input, UI and physics on the engine, and assembles a player from the rig and HUD
 * templates. SetUp has to come before Build and MakeProfile: both run a frame, so start-up code
 * executes against the in-memory store.
 */
#include "battle_fixture.h"

#include "game/combat/character_movement.h"
#include "game/progression/item_data.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace bw::test {

int PlayerSide::WieldedNumber() const {
    fps::FirstPersonWeapon* w = weapons ? weapons->CurrentWeapon() : nullptr;
    return w ? w->number : -1;
}

// Needs a PlayerSide whose weapons pointer was filled by Build; unlike WieldedNumber, it does not
// check for null.
Transform& PlayerSide::weaponParent() const { return *weapons->holder.transform(); }

fps::WeaponShooter* PlayerSide::Shooter(int number) const {
    fps::FirstPersonWeapon* w = weapons->GetWeapon(weapons->FindSlot(number));
    return w ? w->shooter() : nullptr;
}

void BattleTest::SetUp() {
    Settings::OpenInMemory();
    fps::AmmoType::ClearAll();
    SeedGlobalRandom(11);
    InputInjector::Clear();
    InstallInput(engine);
    InstallUi(engine);
    InstallPhysics(engine);
}

void BattleTest::TearDown() {
    InputInjector::Clear();
    fps::AmmoType::ClearAll();
}

PlayerSide BattleTest::Build() {
    PlayerSide p;
    std::string err;
    TemplateRef rig = TemplateRef::Load("templates/player_rig.json", &err);
    EXPECT_TRUE(rig) << err;
    TemplateRef hud = TemplateRef::Load("templates/battle_hud.json", &err);
    EXPECT_TRUE(hud) << err;
    // If either template fails to load, the result has null pointers throughout, so a test that
    // goes on must check them first.
    if (!rig || !hud) return p;
    p.rig = rig.Instantiate(Vector3::zero(), Quaternion::identity());
    p.hud = hud.Instantiate();
    p.hud->SetName("BattleHud");
    p.events = p.rig->GetComponent<fps::PlayerEventHandler>();
    p.input = p.rig->GetComponent<fps::PlayerInput>();
    p.weapons = p.rig->GetComponent<fps::WeaponHandler>();
    p.health = p.rig->GetComponent<fps::PlayerDamageHandler>();
    p.movement = p.rig->GetComponent<CharacterMovement>();
    p.controls = p.hud->GetComponent<UseInput>();
    engine.Frame(kDt);
    return p;
}

ItemData* BattleTest::MakeProfile() {
    GameObject* o = GameObject::Create("Profile");
    auto* profile = o->AddComponent<ItemData>();
    engine.Frame(kDt);  // Start loads the store
    return profile;
}

void BattleTest::Settle() {
    while (InputInjector::pendingFrames() > 0) engine.Frame(kDt);
    // The queue is already empty here; this frame lets components react to the last injected
    // state.
    engine.Frame(kDt);
}

}  // namespace bw::test
