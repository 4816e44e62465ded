#pragma once
// A battle ground for the soldier tests: physics, navigation and animation, a floor, the
// object pool with the real soldier, bullet and blood templates, the wave spawner with its
// roster, and a player that soldiers can hit.
#include "game/combat/health_bar.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_manager.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/object_polling.h"
#include "platform/loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace bw::test {

constexpr float kDt = 1.0f / 60;

class SoldierTest : public ::testing::Test {
protected:
    void SetUp() override;

    /// A 60 x 60 m floor at y = 0 (a collider, and walkable when navigation is installed).
    GameObject* MakeFloor();
    /// A solid wall of `size` standing on the floor at `center` (x, z).
    GameObject* MakeWall(const Vector3& center, const Vector3& size);
    /// Builds the floor and walls into the navigation mesh.
    void BuildNavigation();
    /// The pool (12 soldiers that may expand, 40 bullets, 4 blood effects) and the spawner
    /// with its roster on one object; runs a frame so that both start.
    void MakeBattle();
    /// The player: a root tagged "Player" with the game's player health, the kit's event
    /// handler and a body collider on layer 8.
    PlayerHealth* MakePlayer(const Vector3& at, float health = 1000);
    /// A soldier from the pool, placed and activated as the spawner does it.
    AIController* MakeSoldier(const Vector3& at, const std::vector<Vector3>& pathPoints = {}, float delay = 2,
                              int dame = 5, float health = 10);
    /// An empty marker object (a path point).
    GameObject* Point(const Vector3& at);

    /// Runs frames of 1/60 s until `done` or `seconds` of game time passed.
    bool RunFor(float seconds, const std::function<bool()>& done = [] { return false; }) {
        return engine.RunUntil(done, seconds, kDt);
    }

    Engine engine;
    GameObject* floor = nullptr;
    std::vector<GameObject*> walls;
    ObjectPolling* pool = nullptr;
    EnemySpawn* spawn = nullptr;
    AIManager* manager = nullptr;
};

/// Rigid bodies of a soldier's ragdoll (every body below its root).
std::vector<Rigidbody*> Bones(AIController& soldier);
/// Pooled bullets taken out so far (active ones).
int ActiveBullets(ObjectPolling& pool);

}  // namespace bw::test
