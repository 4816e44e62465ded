// Pooled bullets and particle culling: a bullet's 2.5 s life from each time it is taken out,
// its impact effect along the contact normal; an effect paused and hidden while the main
// camera cannot see it.
#include "battle_fixture.h"

#include "game/combat/bullet.h"
#include "game/combat/custom_particle_culling.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace bw::test {
namespace {

class PooledBullet : public BattleTest {
protected:
    /// A bullet as the pool keeps it: built inactive.
    Bullet* MakeBullet() {
        GameObject* o = GameObject::Create("BulletAI");
        // Switched off before the components are added, so the first activation by a test finds
        // audioSource and the other fields already set.
        o->SetActive(false);
        auto* body = o->AddComponent<Rigidbody>();
        // Without gravity the bullet keeps to a straight line, so the contact point can be
        // predicted.
        body->useGravity = false;
        body->mass = 0.02f;
        o->AddComponent<SphereCollider>()->radius = 0.05f;
        auto* source = o->AddComponent<AudioSource>();
        source->playOnAwake = false;
        source->clip = "impact_metal";
        auto* b = o->AddComponent<Bullet>();
        b->audioSource = source;
        return b;
    }
};

TEST_F(PooledBullet, LivesTwoAndAHalfSecondsFromEachTimeItIsTakenOut) {
    Bullet* b = MakeBullet();
    GameObject& o = b->gameObject();
    o.SetActive(true);
    // The two checks bracket the limit: still active at about 2.4 s, gone by about 2.6 s.
    Frames(int(2.4f / kDt));
    EXPECT_TRUE(o.activeSelf());
    Frames(int(0.2f / kDt));
    EXPECT_FALSE(o.activeSelf()) << "back in the pool after 2.5 s";

    // Taken out, put back early by its owner, taken out again: the second use gets its full
    // 2.5 s, not what was left of the first timer.
    o.SetActive(true);
    Frames(int(1.0f / kDt));
    o.SetActive(false);
    o.SetActive(true);
    // A timer left over from the first use would fire 1.5 s into the second. Being active at 2 s
    // shows that it was dropped, and 2.6 s lies past the new one.
    Frames(int(2.0f / kDt));
    EXPECT_TRUE(o.activeSelf());
    Frames(int(0.6f / kDt));
    EXPECT_FALSE(o.activeSelf());
}

TEST_F(PooledBullet, ContactPlaysTheImpactAndLeavesTheEffectAlongTheNormal) {
    GameObject* wall = GameObject::Create("Wall");
    wall->transform().SetPosition({0, 0, 5});
    wall->AddComponent<BoxCollider>()->size = {10, 10, 1};
    Bullet* b = MakeBullet();
    b->m_effectDestroy = TemplateRef::Load("templates/fps/death_mark.json");
    ASSERT_TRUE(b->m_effectDestroy);
    GameObject& o = b->gameObject();
    o.SetActive(true);
    o.GetComponent<Rigidbody>()->SetVelocity({0, 0, 10});
    // The wall is 1 m thick and centred at z 5, so its near face is at 4.5. From the origin at 10
    // m/s that takes about 0.45 s, well within the bullet's life.
    ASSERT_TRUE(engine.RunUntil([] { return GameObject::Find("DeathMark(Clone)") != nullptr; }, 2));
    GameObject* effect = GameObject::Find("DeathMark(Clone)");
    EXPECT_NEAR(effect->transform().position().z, 4.5f, 0.15f) << "on the wall's face";
    Vector3 up = effect->transform().up();
    EXPECT_NEAR(up.z, -1, 1e-3f) << "the effect's up is the surface normal, toward the bullet";
    EXPECT_TRUE(b->audioSource->isPlaying());
    EXPECT_TRUE(o.activeSelf()) << "a contact does not return the bullet";
}

// Supplies a main camera at the origin looking along +Z, because these tests do not build the
// player rig that would bring one.
class ParticleCulling : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        InstallRenderer(engine, RenderMode::Headless);
        GameObject* cam = GameObject::Create("Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        camera = &cam->transform();
    }
    Transform* camera = nullptr;
};

TEST_F(ParticleCulling, EffectOutOfViewIsPausedAndHidden) {
    GameObject* fx = GameObject::Create("Smoke");
    fx->transform().SetPosition({0, 0, 30});
    // Kept inactive until target and cullingRadius are set, since the culling sphere is placed
    // when the effect is first enabled.
    fx->SetActive(false);
    auto* particles = fx->AddComponent<ParticleSystem>();
    auto* culling = fx->AddComponent<CustomParticleCulling>();
    culling->target = particles;
    culling->cullingRadius = 2;
    fx->SetActive(true);
    Frames(2);
    Renderer* r = fx->GetComponent<Renderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(particles->isPlaying());
    EXPECT_TRUE(r->enabled());

    // Half a turn puts the effect at z 30 behind the camera.
    camera->SetEulerAngles({0, 180, 0});
    Frames(2);
    EXPECT_TRUE(particles->isPaused());
    EXPECT_FALSE(r->enabled());

    // The effect itself is now in front of the turned camera, while its sphere is still behind it
    // at z 30.
    fx->transform().SetPosition({0, 0, -30});
    Frames(2);
    EXPECT_TRUE(particles->isPaused()) << "the sphere stays where the effect was first enabled";

    // No frame runs before the checks, so disabling the component must restore playback and the
    // renderer at once.
    culling->SetEnabled(false);
    EXPECT_TRUE(particles->isPlaying()) << "switched off, the effect plays and shows";
    EXPECT_TRUE(r->enabled());
    camera->SetEulerAngles({0, 0, 0});
    // The camera faces +Z again and the effect sits behind it at z -30. It plays because the
    // sphere is still at z 30; a sphere placed anew on enabling would keep it paused.
    culling->SetEnabled(true);
    Frames(2);
    EXPECT_TRUE(particles->isPlaying());
}

}  // namespace
}  // namespace bw::test
