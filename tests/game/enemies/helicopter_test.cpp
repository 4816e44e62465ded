// Gunships built from data/templates/helicopter.json: the approach, hovering through bursts of
// five bullets, the flight's cycle over the attack plane, bullets that take 2 health from the
// player, and the wave accounting when a gunship is shot down.
#include "engine/core/template.h"
#include "game/combat/health_bar.h"
#include "game/enemies/helicopter.h"
#include "game/progression/enemy_spawn.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/loop.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace bw::test {
namespace {

constexpr float kDt = 1.0f / 60;

/// Bullets seen so far, in the order they appeared, with the time each was first seen.
struct BulletLog {
    struct Entry {
        ObjectRef bullet;
        float time;
    };
    std::vector<Entry> entries;

    /// Records bullets that appeared since the last call; returns how many.
    int Scan() {
        int added = 0;
        for (BulletHelicopter* b : GameObject::FindObjectsOfType<BulletHelicopter>()) {
            ObjectRef ref(&b->gameObject());
            bool known = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.bullet == ref; });
            if (!known) {
                entries.push_back({ref, Time::time()});
                added++;
            }
        }
        return added;
    }
    int count() const { return int(entries.size()); }
};

class Gunship : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        SeedGlobalRandom(20240611);
        InstallPhysics(engine);
    }

    /// The player: a root tagged "Player" with the game's player health and its collider on a
    /// child, as in the rig (the bullet looks at the root of what it hits).
    PlayerHealth* MakePlayer(const Vector3& at, float health = 100) {
        GameObject* root = GameObject::Create("Player");
        root->SetTag("Player");
        root->transform().SetPosition(at);
        auto* h = root->AddComponent<PlayerHealth>();
        h->maxHealth = health;
        h->currentHealth = health;
        GameObject* body = GameObject::Create("Body", &root->transform());
        auto* capsule = body->AddComponent<CapsuleCollider>();
        capsule->radius = 0.5f;
        capsule->height = 2;
        return h;
    }

    /// The city map's own attack plane, as the map data builds it (the player stands below
    /// its post, near the origin, in these tests).
    GameObject* CityPlane() {
        std::ifstream in(DataDirectory() + "/templates/maps/city_world.json");
        nlohmann::json map = nlohmann::json::parse(in, nullptr, false);
        EXPECT_FALSE(map.is_discarded());
        for (const nlohmann::json& child : map["children"])
            if (child["name"] == "AttackPlane") {
                std::string err;
                auto t = CompileTemplate(child.dump(), "city_world.json/AttackPlane", false, &err);
                EXPECT_TRUE(t) << err;
                if (t) return TemplateRef(t).Instantiate();
            }
        ADD_FAILURE() << "the city map has no AttackPlane";
        return nullptr;
    }

    /// An attack plane of a chosen shape: a flat renderer whose bounds span `size` around
    /// `center`.
    GameObject* MakePlane(const Vector3& center, const Vector2& size) {
        GameObject* plane = GameObject::Create("AttackPlane");
        plane->transform().SetPosition(center);
        auto* filter = plane->AddComponent<MeshFilter>();
        filter->shape = "plane";
        filter->size = {size.x, 1, size.y};
        plane->AddComponent<MeshRenderer>();
        return plane;
    }

    /// A gunship from the template, set up as the spawner sets it up.
    AI_Helicopter_Movement* Spawn(const Vector3& at, GameObject* player, GameObject* plane) {
        TemplateRef t = TemplateRef::Load("templates/helicopter.json");
        EXPECT_TRUE(t);
        GameObject* heli = t.Instantiate(at, Quaternion::identity());
        auto* move = heli->GetComponent<AI_Helicopter_Movement>();
        move->m_target = player;
        move->m_Plane_AttackPoint = plane;
        return move;
    }

    /// Gunships in the battle, dying ones included.
    static std::vector<AI_Helicopter_Movement*> Gunships() {
        std::vector<AI_Helicopter_Movement*> out;
        for (GameObject* o : GameObject::FindGameObjectsWithTag("Helicopter"))
            if (auto* m = o->GetComponent<AI_Helicopter_Movement>()) out.push_back(m);
        return out;
    }

    static AI_Helicopter_Attack* AttackOf(AI_Helicopter_Movement* m) {
        return m->gameObject().GetComponent<AI_Helicopter_Attack>();
    }

    /// Runs frames until the gunship has made its approach (or gives up after `maxSeconds`).
    bool Approach(AI_Helicopter_Movement* m, float maxSeconds = 60) {
        return engine.RunUntil([&] { return m->isStart(); }, maxSeconds, kDt);
    }

    Engine engine;
};

TEST_F(Gunship, ApproachesThenHangsStillThroughABurstOfFiveHalfASecondApart) {
    PlayerHealth* player = MakePlayer({0, 1, 0});
    GameObject* plane = CityPlane();
    // Starts far off, facing away from the player.
    AI_Helicopter_Movement* move = Spawn({30, 30, 260}, &player->gameObject(), plane);
    AI_Helicopter_Attack* attack = AttackOf(move);
    Transform& t = move->transform();

    float lastDistance = Vector3::Distance(t.position(), {0, 1, 0});
    while (!move->isStart()) {
        ASSERT_TRUE(attack->m_shoot_Complete) << "no burst during the approach";
        engine.Frame(kDt);
        EXPECT_FLOAT_EQ(t.position().y, 30) << "the flight keeps its altitude";
        ASSERT_LT(Time::time(), 60) << "the approach never ended";
        lastDistance = Vector3::Distance(t.position(), {0, 1, 0});
    }
    EXPECT_LE(lastDistance, 100);
    EXPECT_GT(lastDistance, 99) << "the approach ends as the gunship comes within 100, not later";
    EXPECT_FALSE(attack->m_shoot_Complete) << "the approach's end orders the first burst";

    // The pause after the previous burst (none yet) ran out long ago: the first bullet leaves
    // 0.5 s after the order, the rest 0.5 s apart; the gunship does not move meanwhile.
    const float ordered = Time::time();
    const Vector3 hoverAt = t.position();
    const Quaternion hoverRot = t.rotation();
    BulletLog bullets;
    while (!attack->m_shoot_Complete) {
        engine.Frame(kDt);
        bullets.Scan();
        if (!attack->m_shoot_Complete) {
            ASSERT_EQ(t.position(), hoverAt) << "moved during the burst at t=" << Time::time();
            ASSERT_EQ(t.rotation(), hoverRot) << "turned during the burst at t=" << Time::time();
        }
        ASSERT_LT(Time::time(), ordered + 10) << "the burst never ended";
    }
    ASSERT_EQ(bullets.count(), 5);
    EXPECT_GE(bullets.entries[0].time - ordered, 0.5f - 1e-4f);
    EXPECT_LE(bullets.entries[0].time - ordered, 0.5f + 3 * kDt);
    for (int i = 1; i < 5; ++i) {
        float gap = bullets.entries[size_t(i)].time - bullets.entries[size_t(i) - 1].time;
        EXPECT_GE(gap, 0.5f - 1e-4f) << "bullet " << i;
        EXPECT_LE(gap, 0.5f + 2 * kDt) << "bullet " << i;
    }
    EXPECT_TRUE(move->m_ContinueMove) << "the end of the burst lets the gunship fly on";
    engine.Run(2, kDt);
    EXPECT_NE(t.position(), hoverAt) << "flies on once the burst is over";

    // Every bullet of the burst reaches the player standing still and takes exactly 2.
    engine.Run(int(3.5f / kDt), kDt);
    EXPECT_FLOAT_EQ(player->currentHealth, 100 - 5 * 2);
    EXPECT_EQ(GameObject::FindObjectsOfType<BulletHelicopter>().size(), 0u);
}

TEST_F(Gunship, CyclesOverThePlaneAndNeverFiresTwiceInARowWithoutCircling) {
    struct Case {
        const char* name;
        Vector3 spawnAt, planeCenter;
        Vector2 planeSize;     // 0 by 0: the city map's own plane
        float speed;           // < 0: the template's speeds
        size_t minBursts;
    };
    const Case cases[] = {
        {"cruising over the city's plane", {-40, 25, 200}, {0, 0, 0}, {0, 0}, -1, 4},
        // Hanging over so small a plane that it never needs to circle: after its burst at a
        // point it must keep flying on and never fire again.
        {"parked over a small plane", {0, 25, 40}, {0, 0, 40}, {8, 8}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (AI_Helicopter_Movement* m : Gunships()) DestroyImmediate(&m->gameObject());
        PlayerHealth* player = MakePlayer({0, 1, 0}, 100000);
        const bool city = c.planeSize.x == 0;
        GameObject* plane = city ? CityPlane() : MakePlane(c.planeCenter, c.planeSize);
        ASSERT_TRUE(plane);
        const Vector3 center = plane->transform().position();
        const Vector3 bounds = plane->GetComponent<MeshRenderer>()->bounds().size();
        const Vector2 size{bounds.x, bounds.z};
        if (city) {
            EXPECT_GE(size.x * size.y, 100) << "the map's plane spreads its attack points";
        }
        AI_Helicopter_Movement* move = Spawn(c.spawnAt, &player->gameObject(), plane);
        if (c.speed >= 0) move->m_SpeedMove = move->m_maxSpeedMove = move->m_minSpeedMove = c.speed;
        AI_Helicopter_Attack* attack = AttackOf(move);
        Transform& t = move->transform();
        ASSERT_TRUE(Approach(move));

        struct Burst {
            float start;
            int bullets = 0;
            bool circledBefore = false;  // a circling turn since the previous burst
        };
        std::vector<Burst> bursts{{Time::time()}};
        BulletLog bullets;
        bool circled = false;
        bool firing = true;
        Vector3 hoverAt = t.position();
        Vector3 lastPoint = move->pointAttack();
        auto checkPoint = [&](const Vector3& p) {
            EXPECT_GE(p.x, center.x - size.x / 2);
            EXPECT_LE(p.x, center.x + size.x / 2);
            EXPECT_GE(p.z, center.z - size.y / 2);
            EXPECT_LE(p.z, center.z + size.y / 2);
            EXPECT_FLOAT_EQ(p.y, center.y);
            EXPECT_GE(Mathf::Abs(move->m_SpeedRotate), 0.5f) << "the turn rate is moved away from zero";
            EXPECT_LT(Mathf::Abs(move->m_SpeedRotate), 1.0f);
        };
        checkPoint(lastPoint);

        const float end = Time::time() + 240;
        while (Time::time() < end) {
            engine.Frame(kDt);
            bursts.back().bullets += bullets.Scan();
            if (move->pointAttack() != lastPoint) {
                lastPoint = move->pointAttack();
                checkPoint(lastPoint);
            }
            if (move->randomPosCount() == 0 && bursts.size() > 1) circled = true;
            bool nowFiring = !attack->m_shoot_Complete;
            if (nowFiring && !firing) {
                bursts.push_back({Time::time(), 0, circled});
                circled = false;
                hoverAt = t.position();
            } else if (nowFiring) {
                ASSERT_EQ(t.position(), hoverAt) << "moved during burst " << bursts.size();
            }
            firing = nowFiring;
            EXPECT_FLOAT_EQ(t.position().y, c.spawnAt.y);
            ASSERT_LT(Vector3::Distance(Vector3{t.position().x, 0, t.position().z}, center), 300)
                << "the gunship wandered off the battle at t=" << Time::time();
        }
        if (firing) bursts.pop_back();  // still under way
        EXPECT_GE(bursts.size(), c.minBursts) << "the flight should come back to fire again and again";
        // The first burst comes with the end of the approach; from the one fired at an attack
        // point on, each next burst needs a circling turn in between.
        for (size_t i = 2; i < bursts.size(); ++i)
            EXPECT_TRUE(bursts[i].circledBefore) << "burst " << i << " at t=" << bursts[i].start;
        for (size_t i = 0; i < bursts.size(); ++i) EXPECT_EQ(bursts[i].bullets, 5) << "burst " << i;
    }
}

// A plane that lost its renderer still gives a point (its centre), and says why once.
TEST_F(Gunship, APlaneWithoutARendererIsWarnedAboutOnce) {
    PlayerHealth* player = MakePlayer({0, 1, 0}, 100000);
    GameObject* plane = GameObject::Create("BarePlane");
    plane->transform().SetPosition({5, 0, 40});
    LogCapture log;
    AI_Helicopter_Movement* move = Spawn({0, 25, 60}, &player->gameObject(), plane);
    ASSERT_TRUE(Approach(move));
    engine.Run(int(60 / kDt), kDt);
    EXPECT_EQ(log.Count(LogLevel::Warning, "The attack plane BarePlane has no mesh renderer; the gunship attacks its centre only"), 1u);
    EXPECT_FLOAT_EQ(move->pointAttack().x, 5);
    EXPECT_FLOAT_EQ(move->pointAttack().z, 40);
}

TEST_F(Gunship, BulletsEachTakeTwoFromThePlayerAndOnlyFromThePlayer) {
    struct Case {
        const char* name;
        const char* rootTag;
        const char* childTag;
        int colliders;      // colliders of the target under its root
        float healthTaken;
        bool bulletGone;
    };
    const Case cases[] = {
        {"player body", "Player", "Untagged", 1, 2, true},
        {"player with two colliders touched at once", "Player", "Untagged", 2, 2, true},
        {"other object", "Untagged", "Untagged", 1, 0, false},
        {"player-tagged part of another object", "Untagged", "Player", 1, 0, false},
    };
    TemplateRef bulletTemplate = TemplateRef::Load("templates/bullet_helicopter.json");
    ASSERT_TRUE(bulletTemplate);
    float x = 0;
    for (const Case& c : cases) {
        x += 20;
        GameObject* root = GameObject::Create(std::string("Target ") + c.name);
        root->SetTag(c.rootTag);
        root->transform().SetPosition({x, 1, 0});
        auto* health = root->AddComponent<PlayerHealth>();
        for (int i = 0; i < c.colliders; ++i) {
            GameObject* part = GameObject::Create("Part", &root->transform());
            part->SetTag(c.childTag);
            part->AddComponent<BoxCollider>()->size = {1, 2, 1};
        }
        GameObject* bullet = bulletTemplate.Instantiate(Vector3{x, 1, -6}, Quaternion::identity());
        bullet->GetComponent<Rigidbody>()->SetVelocity({0, 0, 40});
        ObjectRef ref(bullet);
        engine.Run(int(0.5f / kDt), kDt);
        EXPECT_FLOAT_EQ(health->currentHealth, 100 - c.healthTaken) << c.name;
        EXPECT_EQ(!ref, c.bulletGone) << c.name;
    }
    // A bullet that hit nothing of the player's is gone 3 s after it was fired.
    engine.Run(int(3.0f / kDt), kDt);
    EXPECT_EQ(GameObject::FindObjectsOfType<BulletHelicopter>().size(), 0u);
}

TEST_F(Gunship, HoldsStillWhileTheGameIsPaused) {
    PlayerHealth* player = MakePlayer({0, 1, 0});
    GameObject* plane = CityPlane();
    AI_Helicopter_Movement* move = Spawn({0, 30, 300}, &player->gameObject(), plane);
    engine.Run(30, kDt);
    const Vector3 before = move->transform().position();
    Time::SetTimeScale(0);
    engine.Run(120, kDt);
    EXPECT_EQ(move->transform().position(), before) << "speeds are per frame, but a paused game has no frames to fly";
    Time::SetTimeScale(1);
    engine.Run(2, kDt);
    EXPECT_NE(move->transform().position(), before);
}

TEST_F(Gunship, TemplateSpinsItsRotorsAndLoopsItsRotorSound) {
    InstallAnimation(engine);
    PlayerHealth* player = MakePlayer({0, 1, 0});
    GameObject* plane = CityPlane();
    AI_Helicopter_Movement* move = Spawn({0, 30, 300}, &player->gameObject(), plane);
    Transform* mainRotor = move->transform().Find("Model/MainRotor");
    Transform* tailRotor = move->transform().Find("Model/TailRotor");
    ASSERT_TRUE(mainRotor && tailRotor);
    EXPECT_TRUE(move->gameObject().CompareTag("Helicopter"));
    auto* health = move->gameObject().GetComponent<HealthComponent>();
    ASSERT_TRUE(health);
    EXPECT_TRUE(health->m_isHelicopter);
    EXPECT_TRUE(health->m_healthBar);

    std::vector<Quaternion> main, tail;
    for (int i = 0; i < 4; ++i) {
        engine.Frame(kDt);
        main.push_back(mainRotor->localRotation());
        tail.push_back(tailRotor->localRotation());
    }
    for (int i = 1; i < 4; ++i) {
        EXPECT_GT(Quaternion::Angle(main[size_t(i)], main[size_t(i) - 1]), 5) << "main rotor, frame " << i;
        EXPECT_GT(Quaternion::Angle(tail[size_t(i)], tail[size_t(i) - 1]), 5) << "tail rotor, frame " << i;
    }
    auto* audio = move->gameObject().GetComponent<AudioSource>();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->clip, "rotor");
    EXPECT_TRUE(audio->loop);
    EXPECT_TRUE(audio->clipPlaying());
}

// ---------------------------------------------------------------------------------------
// Shot down
// ---------------------------------------------------------------------------------------

class GunshipDown : public Gunship {
protected:
    void SetUp() override {
        Gunship::SetUp();
        player = MakePlayer({0, 1, 0});
        plane = CityPlane();
        GameObject* point = GameObject::Create("HeliSpawn");
        point->transform().SetPosition({0, 30, 90});
        spawn = GameObject::Create("EnemySpawn")->AddComponent<EnemySpawn>();
        spawn->m_HelicopterPrefab = TemplateRef::Load("templates/helicopter.json");
        spawn->m_list_PointCreate_Helicopter = {ObjectRef(point)};
        spawn->m_Target_Player = &player->gameObject();
        spawn->m_Plane_AttackPoint = plane;
    }


    PlayerHealth* player = nullptr;
    GameObject* plane = nullptr;
    EnemySpawn* spawn = nullptr;
};

TEST_F(GunshipDown, CountsTheKillBringsTheNextOneAndEndsTheWaveAtOnceWhenLast) {
    struct Case {
        const char* name;
        int helicopters, alive;  // the spawner's counters before the kill
        float timeScale;
        bool nextComes, waveEnds;
    };
    const Case cases[] = {
        {"more gunships to come", 2, 3, 1, true, false},
        {"last gunship, soldiers still alive", 1, 2, 1, false, false},
        {"last gunship and last enemy", 1, 1, 1, false, true},
        {"last enemy in slow motion: no time-scale test", 1, 1, 0.05f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (AI_Helicopter_Movement* m : Gunships()) DestroyImmediate(&m->gameObject());
        Time::SetTimeScale(1);
        spawn->endWay = false;
        spawn->numberHelicopter = c.helicopters;
        spawn->m_int_number_AI = c.alive;
        spawn->CreateHelicopter();
        ASSERT_EQ(Gunships().size(), 1u);
        AI_Helicopter_Movement* heli = Gunships()[0];
        ObjectRef wreck(&heli->gameObject());
        engine.Run(10, kDt);
        Time::SetTimeScale(c.timeScale);

        heli->gameObject().GetComponent<HealthComponent>()->Damage(1000);
        EXPECT_EQ(spawn->numberHelicopter, c.helicopters - 1);
        EXPECT_EQ(spawn->m_int_number_AI, c.alive - 1);
        EXPECT_EQ(Gunships().size(), c.nextComes ? 2u : 1u);
        EXPECT_EQ(spawn->endWay, c.waveEnds) << "the wave's end comes with the kill, not 2 s later";
        ASSERT_TRUE(wreck);
        EXPECT_FALSE(wreck->transform().GetChild(0)->gameObject().activeSelf()) << "the model goes";

        // The wreck goes 2 s after the kill, whatever the time scale.
        engine.RunUntil([&] { return !wreck; }, 2.5f / c.timeScale, kDt);
        EXPECT_FALSE(wreck);
        EXPECT_EQ(Gunships().size(), c.nextComes ? 1u : 0u);
        EXPECT_EQ(spawn->numberHelicopter, c.helicopters - 1) << "counted once";
        EXPECT_EQ(spawn->m_int_number_AI, c.alive - 1) << "counted once";
    }
}

TEST_F(GunshipDown, DiesWithItsSoundAndEffectAndFiresNoMore) {
    spawn->numberHelicopter = 1;
    spawn->m_int_number_AI = 5;
    spawn->CreateHelicopter();
    AI_Helicopter_Movement* heli = Gunships()[0];
    AI_Helicopter_Attack* attack = AttackOf(heli);
    ObjectRef wreck(&heli->gameObject());
    // It comes in within 100 of the player: the approach ends at once, and the first burst
    // waits for the pause after creation before its first bullet. Shoot it down mid-burst.
    ASSERT_TRUE(engine.RunUntil([&] { return !attack->m_shoot_Complete; }, 1, kDt));
    BulletLog bullets;
    ASSERT_TRUE(engine.RunUntil([&] { return bullets.Scan() > 0; }, attack->m_Time_CoutFireRate + 1, kDt));
    EXPECT_GE(Time::time(), attack->m_Time_CoutFireRate + attack->m_Float_TimeBetweenFire);
    const Vector3 diedAt = heli->transform().position();
    heli->gameObject().GetComponent<HealthComponent>()->Damage(1000);

    auto* audio = heli->gameObject().GetComponent<AudioSource>();
    EXPECT_FALSE(audio->loop);
    EXPECT_FALSE(audio->clipPlaying()) << "the rotor stops";
    EXPECT_TRUE(audio->isPlaying()) << "the death sound plays once over it";
    engine.Frame(kDt);
    std::vector<GameObject*> effects;
    for (ParticleSystem* p : GameObject::FindObjectsOfType<ParticleSystem>())
        if (p->gameObject().transform().parent() == nullptr) effects.push_back(&p->gameObject());
    ASSERT_EQ(effects.size(), 1u);
    ObjectRef effect(effects[0]);
    EXPECT_EQ(effect->transform().position(), diedAt);
    EXPECT_EQ(effect->transform().rotation(), Quaternion::identity());

    // In the 2 s before it goes, the invisible wreck neither fires nor flies.
    const int before = bullets.count();
    const float killed = Time::time();
    while (wreck) {
        EXPECT_EQ(wreck->transform().position(), diedAt);
        engine.Frame(kDt);
        bullets.Scan();
    }
    EXPECT_EQ(bullets.count(), before);
    EXPECT_NEAR(Time::time() - killed, 2, 2 * kDt);
    EXPECT_TRUE(effect) << "the effect outlasts the wreck";
    engine.RunUntil([&] { return !effect; }, 2, kDt);
    EXPECT_FALSE(effect);
    EXPECT_NEAR(Time::time() - killed, 3, 2 * kDt);
}

}  // namespace
}  // namespace bw::test
