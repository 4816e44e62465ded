// Tank fire in the City: the player's post stands 7 m above the square, and shells fired at
// the elevation the tanks' guns really take from their approach points land on the roof by
// the player, not in the building below.
#include "app/systems.h"
#include "game/combat/character_movement.h"
#include "game/vehicle_kit/combat/bullet_control.h"
#include "game/vehicle_kit/combat/cannon_fire.h"
#include "game/vehicle_kit/combat/turret_horizontal.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace bw::app {
namespace {

using namespace Ferrowin::AVK;

TEST(TankFire, ShellsFromTheSquareLandByThePlayerOnTheRooftopPost) {
    Settings::OpenInMemory();
    {
        Engine engine;
        InstallHeadless(engine);
        SeedGlobalRandom(5);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        engine.Frame(1.0f / 60);
        CharacterMovement* player = CharacterMovement::m_characterMovement.get();
        ASSERT_TRUE(player);
        fps::PlayerDamageHandler* health = player->m_playerDamageHandler.get();
        ASSERT_TRUE(health);
        const Vector3 post = player->transform().position();
        ASSERT_GT(post.y, 6.5f) << "the player stands on the post";
        TemplateRef tank = TemplateRef::Load("templates/tanks/medium_tank.json");
        ASSERT_TRUE(tank);
        // The tank group's spawn line and the nearest waypoints of the route in.
        for (Vector3 at : {Vector3{-3.5f, 1, 66}, Vector3{14, 1, 30}, Vector3{-12, 1, 50}}) {
            SCOPED_TRACE(testing::Message() << "tank at " << at.x << ", " << at.z);
            GameObject* t = tank.Instantiate(at, Quaternion::LookRotation(post - at));
            // Parked: the turret and gun aim as in battle, the test pulls the trigger.
            Destroy(&t->transform().Find("MainBody/AI_Object")->gameObject());
            for (int i = 0; i < 60 * 8; ++i) engine.Frame(1.0f / 60);
            auto* fire = t->GetComponentInChildren<Cannon_Fire_CS>();
            ASSERT_TRUE(fire);
            EXPECT_TRUE(t->GetComponentInChildren<Turret_Horizontal_CS>()->OpenFire_Flag);
            int landed = 0;
            for (int shot = 0; shot < 3; ++shot) {
                const float before = Player_Damage_From_Shells();
                fire->Fire();
                std::map<Bullet_Control_CS*, bool> seen;
                Vector3 where{0, -100, 0};
                for (int i = 0; i < 60 * 2 && where.y < -50; ++i) {
                    for (Bullet_Control_CS* s : GameObject::FindObjectsOfType<Bullet_Control_CS>())
                        if (!s->Is_Living() && !seen[s]) {
                            seen[s] = true;
                            where = s->transform().position();
                        }
                    engine.Frame(1.0f / 60);
                }
                ASSERT_GT(where.y, -50) << "the shell came down";
                // Within the reach of a shell's harm to the player (the post's sandbags stand in front).
                EXPECT_LT(Vector3::Distance(where, post), Bullet_Control_CS::Player_Search_Radius)
                    << where.x << " " << where.y << " " << where.z;
                EXPECT_GT(where.y, post.y - 1) << "not into the building below";
                landed += Player_Damage_From_Shells() > before;
                for (int i = 0; i < 60 * int(fire->Reload_Time + 1); ++i) engine.Frame(1.0f / 60);
            }
            EXPECT_EQ(landed, 3) << "every shell cost the player health";
            DestroyImmediate(t);
            health->currentHealth = health->maxHealth;
        }
    }
    Settings::Close();
}

}  // namespace
}  // namespace bw::app
