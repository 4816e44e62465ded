#pragma once
// Shared set-up for the kit's tests: an engine, the player rig from data, small code rigs.
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw::fps::test {

/// The player rig of data/templates/fps/test_player.json, with its parts.
struct Rig {
    GameObject* root = nullptr;
    PlayerEventHandler* events = nullptr;
    PlayerInput* input = nullptr;
    WeaponHandler* weapons = nullptr;
    PlayerDamageHandler* health = nullptr;
    FirstPersonCamera* camera = nullptr;
    WeaponShooter* shooter(int slot) const;
};

/// A small player in code: handler, input, weapon handler, health, a camera child and one
/// weapon per entry (numbers as given) under "Weapons"; instant-ray shooters.
struct CodeRig : Rig {
    std::vector<WeaponShooter*> shooters;
};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Builds the data rig at `position`, facing +Z, and runs its Start.
    Rig LoadRig(const Vector3& position = {0, 0, 0});
    /// Builds a code rig with weapons of these numbers.
    CodeRig MakeRig(const std::vector<int>& numbers, const TypeInfo* inputType = nullptr);
    /// A static box target with a health component.
    DamageHandler* MakeTarget(const Vector3& center, float health, const Vector3& size = {2, 2, 0.5f});
    /// Frames of 1/60 s.
    void Frames(int n, float dt = 1.0f / 60) { engine.Run(n, dt); }

    Engine engine;
};

}  // namespace bw::fps::test
