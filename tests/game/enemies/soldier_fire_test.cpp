// A standing soldier's fire: one damage ray per cooldown, on the player only, and a burst of
// visible pooled bullets whose length depends on the weapon.
#include "soldier_fixture.h"

#include "platform/fps_kit.h"
#include "platform/physics.h"

#include <algorithm>
#include <set>

namespace bw::test {
namespace {

class SoldierFire : public SoldierTest {};

TEST_F(SoldierFire, StandingSoldierHitsThePlayerOncePerCooldownOnlyInRangeAndInTheOpen) {
    struct Case {
        const char* name;
        float playerZ;   // the soldier stands at the origin; its template fires within 120 m
        bool wall;       // a wall on the line of fire
        bool crate;      // a loose crate on the line of fire
        int hits;        // in 10.5 s with a 2 s cooldown
    };
    const Case cases[] = {
        {"in range, in the open", 20, false, false, 5},
        {"beyond half the shooting distance", 125, false, false, 0},
        {"behind a wall", 20, true, false, 0},
        {"behind a loose crate", 20, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBattle();
        PlayerHealth* player = MakePlayer({0, 0, c.playerZ});
        auto* hud = GameObject::Create("Hud")->AddComponent<fps::Hud>();
        hud->player = player->GetComponent<fps::PlayerEventHandler>();
        Rigidbody* crate = nullptr;
        if (c.wall) MakeWall({0, 0, 10}, {6, 4, 0.5f});
        if (c.crate) {
            GameObject* g = GameObject::Create("Crate");
            g->transform().SetPosition({0, 1.2f, 10});
            g->AddComponent<BoxCollider>()->size = {2, 2.4f, 0.5f};
            crate = g->AddComponent<Rigidbody>();
            crate->mass = 500;  // heavy enough to stay in the way
            crate->useGravity = false;
        }
        AIController* soldier = MakeSoldier({0, 0, 0}, {}, 2, 7);
        ASSERT_TRUE(soldier);
        const float start = Time::time();
        std::vector<float> hits;
        float last = player->currentHealth, crateSpeed = 0;
        RunFor(10.5f, [&] {
            if (player->currentHealth < last) {
                EXPECT_FLOAT_EQ(last - player->currentHealth, 7) << "dame per hit, at t=" << Time::time() - start;
                EXPECT_EQ(hud->flashType(), fps::DamageType::Bullet);
                EXPECT_GT(hud->flashStrength(), 0) << "the pain overlay flashes";
                hits.push_back(Time::time() - start);
                last = player->currentHealth;
            }
            if (crate) crateSpeed = std::max(crateSpeed, crate->velocity().magnitude());
            return false;
        });
        ASSERT_EQ(int(hits.size()), c.hits);
        for (size_t i = 0; i < hits.size(); ++i) {
            // The cooldown runs only while the soldier stands facing the player: the frame in
            // which a burst's relocation ends may hold it back by a frame.
            EXPECT_NEAR(hits[i], 2.0f * float(i + 1), 3 * kDt) << "hit " << i;
        }
        if (crate) {
            EXPECT_NEAR(crateSpeed, 150 * 0.02f / 500 * 5, 0.01f) << "each ray pushes what it hits (150 N for a step)";
        }
        EXPECT_TRUE(soldier->m_isLook);
        // Facing the player: the player is straight ahead.
        const Vector3 ahead = soldier->transform().forward();
        EXPECT_GT(Vector3::Dot(ahead, Vector3{0, 0, 1}), 0.99f);

        for (GameObject* g : {&player->gameObject(), &hud->gameObject(), &pool->gameObject(), &spawn->gameObject()})
            DestroyImmediate(g);
        for (GameObject* w : walls) DestroyImmediate(w);
        walls.clear();
        if (crate) DestroyImmediate(&crate->gameObject());
    }
}

TEST_F(SoldierFire, BurstLengthFollowsTheWeaponAndBulletsLeaveTheMuzzleAtSpeed) {
    struct Case {
        WeaponType weapon;
        int fewest, most;
    };
    for (const Case& c : {Case{WeaponType::Rifle, 2, 5}, Case{WeaponType::Pistol, 1, 3}}) {
        SCOPED_TRACE(c.weapon == WeaponType::Rifle ? "rifle" : "pistol");
        MakeBattle();
        PlayerHealth* player = MakePlayer({0, 0, 20});
        AIController* soldier = MakeSoldier({0, 0, 0}, {}, 0.5f);
        ASSERT_TRUE(soldier);
        soldier->m_WeaponType = c.weapon;

        // A burst starts in the frame of each damage ray (every 0.5 s); its bullets, 0.08 s
        // apart, all leave before the next one. A bullet fired in a frame stands at the muzzle
        // until the next physics step throws it.
        std::vector<int> bursts;
        std::set<uint32_t> atMuzzle;
        float last = player->currentHealth;
        ObjectRef launched;
        bool checkedSpeed = false;
        RunFor(25, [&] {
            if (player->currentHealth < last) {
                last = player->currentHealth;
                bursts.push_back(0);
            }
            if (GameObject* b = launched.get(); b && !checkedSpeed) {
                checkedSpeed = true;
                EXPECT_NEAR(b->GetComponent<Rigidbody>()->velocity().magnitude(), 100, 1)
                    << "5000 N s on a 50 kg bullet";
                EXPECT_GT(Vector3::Dot(b->GetComponent<Rigidbody>()->velocity().normalized(),
                                       soldier->attack.m_pointAttack.transform()->forward()),
                          0.999f)
                    << "along the muzzle";
            }
            const Vector3 muzzle = soldier->attack.m_pointAttack.transform()->position();
            std::set<uint32_t> now;
            for (const ObjectRef& o : pool->pooledObjects)
                if (o && o->tag() == "BulletAI" && o->activeSelf() &&
                    Vector3::Distance(o->transform().position(), muzzle) < 0.01f) {
                    now.insert(o.handle().index);
                    if (atMuzzle.count(o.handle().index)) continue;
                    if (!bursts.empty()) bursts.back()++;
                    launched = o;
                }
            atMuzzle = now;
            return false;
        });
        ASSERT_GE(bursts.size(), 45u);
        bursts.pop_back();  // may have been cut short by the end of the run
        std::set<int> sizes(bursts.begin(), bursts.end());
        EXPECT_EQ(*sizes.begin(), c.fewest);
        EXPECT_EQ(*sizes.rbegin(), c.most);
        EXPECT_EQ(int(sizes.size()), c.most - c.fewest + 1) << "every length in between occurs";
        EXPECT_TRUE(checkedSpeed);

        DestroyImmediate(&player->gameObject());
        DestroyImmediate(&pool->gameObject());
        DestroyImmediate(&spawn->gameObject());
    }
}

}  // namespace
}  // namespace bw::test
