#pragma once
// A battle's player side built from the real data: the player rig and the battle HUD
// templates, with input, UI and physics running, an in-memory settings store and,
// optionally, the stored profile.
#include "game/combat/use_input.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <string>

namespace bw {
class CharacterMovement;
class ItemData;
}

namespace bw::test {

constexpr float kDt = 1.0f / 60;

struct PlayerSide {
    GameObject* rig = nullptr;
    GameObject* hud = nullptr;
    fps::PlayerEventHandler* events = nullptr;
    fps::PlayerInput* input = nullptr;
    fps::WeaponHandler* weapons = nullptr;
    fps::PlayerDamageHandler* health = nullptr;
    CharacterMovement* movement = nullptr;
    UseInput* controls = nullptr;

    /// The number of the wielded weapon (-1 when none).
    int WieldedNumber() const;
    Transform& weaponParent() const;
    fps::WeaponShooter* Shooter(int number) const;
};

class BattleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Builds the rig at the origin facing +Z and the HUD (named "BattleHud"), and runs one frame.
    PlayerSide Build();
    /// The stored profile, loaded from the store as the menu would have it.
    ItemData* MakeProfile();
    void Frames(int n, float dt = kDt) { engine.Run(n, dt); }
    /// Runs until the injected input has all been applied, plus one frame.
    void Settle();

    Engine engine;
};

}  // namespace bw::test
