// Particle systems and trails, simulated without GL: emission by rate and burst, lifetime,
// the play / pause / stop / clear states, children, limits; trail points and their expiry.
#include "platform/loop.h"
#include "platform/render.h"

#include <gtest/gtest.h>

namespace bw::test {
namespace {

// A power-of-two step keeps emission counts exact.
constexpr float kDt = 1.0f / 64.0f;

class Particles : public ::testing::Test {
protected:
    // AddComponent starts the system at once, so it is stopped before the known values are set. A
    // start speed of 0 keeps particles in place, and a test calls Play or Emit when it is ready.
    ParticleSystem* Make(const char* name = "Fx") {
        GameObject* o = GameObject::Create(name);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->Stop(false, true);
        ps->startLifetime = 1;
        ps->startSpeed = 0;
        ps->rateOverTime = 10;
        ps->duration = 2;
        return ps;
    }
    Engine engine;
};

TEST_F(Particles, AwakeAddsItsRendererAndPlayOnAwakeStarts) {
    GameObject* o = GameObject::Create("Fx");
    auto* ps = o->AddComponent<ParticleSystem>();
    EXPECT_NE(o->GetComponent<ParticleSystemRenderer>(), nullptr);
    EXPECT_TRUE(ps->isPlaying());
    // 32 steps of 1/64 s are exactly 0.5 s. The system isn't made by Make, so this checks the
    // default rate.
    engine.Run(32, kDt);
    EXPECT_EQ(ps->particleCount(), 5) << "10 per second for half a second";
}

TEST_F(Particles, RateAndBurstsEmitAtTheirTimesAndParticlesDieOfAge) {
    ParticleSystem* ps = Make();
    ps->bursts = {{0.5f, 7}, {0.0f, 3}};  // unsorted on purpose
    ps->Play();
    // One frame earns just 10/64 of a particle from the rate, so the three seen here all come from
    // the burst.
    engine.Frame(kDt);
    EXPECT_EQ(ps->particleCount(), 3) << "the burst at 0 fires in the first frame";
    // With the first frame this makes 32 steps: 3 and 7 from the bursts and 10 * 0.5 = 5 from the
    // rate.
    engine.Run(31, kDt);  // t = 0.5
    EXPECT_EQ(ps->particleCount(), 3 + 7 + 5);
    // After 96 steps the rate has produced 15, and the 5 born by 0.5 s have outlived their one
    // second, which leaves 10.
    engine.Run(64, kDt);  // t = 1.5: everything born up to 0.5 s has died
    EXPECT_EQ(ps->particleCount(), 10) << "one second of rate, the bursts are gone";
}

TEST_F(Particles, LoopingRestartsBurstsEachCycle) {
    ParticleSystem* ps = Make();
    // No rate and a long lifetime, so the count is the sum of the bursts alone: 4 at 0.25 s and 4
    // at 0.75 s. The next would come at 1.25 s, after the run ends.
    ps->rateOverTime = 0;
    ps->duration = 0.5f;
    ps->startLifetime = 10;
    ps->bursts = {{0.25f, 4}};
    ps->Play();
    engine.Run(65, kDt);  // a little over one second: two cycles
    EXPECT_EQ(ps->particleCount(), 8);
    EXPECT_TRUE(ps->isPlaying());
}

TEST_F(Particles, OneShotStopsOnceDurationAndLastParticleAreOver) {
    ParticleSystem* ps = Make();
    ps->loop = false;
    ps->duration = 0.5f;
    ps->Play();
    // 33 steps are 0.516 s, just past the duration, while particles born shortly before still have
    // most of their second to live.
    engine.Run(33, kDt);
    EXPECT_FALSE(ps->isEmitting()) << "past its duration";
    EXPECT_TRUE(ps->isPlaying()) << "still playing while particles live";
    EXPECT_TRUE(ps->IsAlive());
    // 98 steps in all, or 1.53 s. The last particle was born by 0.5 s and is gone by 1.5 s.
    engine.Run(65, kDt);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(Particles, PauseFreezesStopLetsParticlesRunOutClearEmpties) {
    ParticleSystem* ps = Make();
    ps->Play();
    engine.Run(32, kDt);
    ps->Pause();
    int frozen = ps->particleCount();
    float t = ps->time();
    // 120 steps are almost 1.9 s, well over the lifetime of 1 s, so any ageing during the pause
    // would have emptied the system.
    engine.Run(120, kDt);
    EXPECT_TRUE(ps->isPaused());
    EXPECT_EQ(ps->particleCount(), frozen);
    EXPECT_FLOAT_EQ(ps->time(), t);
    ps->Play();  // resumes where it was
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FLOAT_EQ(ps->time(), t);
    ps->Stop();
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->particleCount(), frozen) << "Stop keeps what is alive";
    // 70 steps are 1.09 s, longer than any particle alive at the stop can last.
    engine.Run(70, kDt);
    EXPECT_EQ(ps->particleCount(), 0) << "and lets it die";
    ps->Emit(4);
    EXPECT_EQ(ps->particleCount(), 4) << "Emit works while stopped";
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, PlayPauseAndStopReachChildren) {
    ParticleSystem* parent = Make("Parent");
    GameObject* child = GameObject::Create("Child", &parent->transform());
    auto* sub = child->AddComponent<ParticleSystem>();
    // The child was started by AddComponent too. Stopping it first makes sure that the parent's
    // Play is what starts it again.
    sub->Stop(false, true);
    parent->Play();
    EXPECT_TRUE(sub->isPlaying());
    parent->Pause();
    EXPECT_TRUE(sub->isPaused());
    parent->Pause(true);
    parent->Stop(true, true);
    EXPECT_TRUE(sub->isStopped());
    parent->Play(false);
    EXPECT_FALSE(sub->isPlaying()) << "without children only the parent plays";
}

TEST_F(Particles, LimitsDelayGravityAndWorldSpace) {
    ParticleSystem* ps = Make();
    ps->maxParticles = 5;
    // The request is cut to the limit and the surplus is dropped.
    ps->Emit(20);
    EXPECT_EQ(ps->particleCount(), 5);
    ps->Clear();

    ps->startDelay = 0.5f;
    ps->Play();
    // 20 steps are 0.31 s, still inside the delay of 0.5 s.
    engine.Run(20, kDt);
    EXPECT_EQ(ps->particleCount(), 0) << "nothing before the start delay";
    ps->Stop(false, true);
    ps->startDelay = 0;

    // World space: particles stay where they were born when the emitter moves; gravity pulls.
    ps->simulationSpace = ParticleSpace::World;
    ps->gravityModifier = 1;
    // With no radius and no start speed the particle is born exactly at the emitter, so its x of 5
    // can be checked closely.
    ps->shapeRadius = 0;
    ps->transform().SetPosition({5, 10, 0});
    ps->Emit(1);
    ps->transform().SetPosition({100, 0, 0});
    // Half a second of gravity gives a speed of about 4.9 and a fall of about 1.2, enough for the
    // check of more than 1 below.
    engine.Run(32, kDt);
    const auto& p = ps->particles().at(0);
    EXPECT_NEAR(p.position.x, 5, 1e-3);
    EXPECT_NEAR(p.velocity.y, -9.81f * 0.5f, 0.05f);
    EXPECT_LT(p.position.y, 10 - 1.0f);
}

TEST_F(Particles, ColourAndSizeFollowTheParticlesAge) {
    ParticleSystem* ps = Make();
    ps->startColor = {1, 0, 0, 1};
    ps->endColor = {0, 0, 1, 0};
    ps->startSize = 2;
    ps->endSize = 0.5f;
    ps->startLifetime = 1;
    ps->Emit(1);
    // Half of the lifetime, so each colour channel is midway between start and end. endSize is a
    // factor on startSize: midway from 1 to 0.5 is 0.75, giving 2 * 0.75 = 1.5.
    engine.Run(32, kDt);
    const auto& p = ps->particles().at(0);
    Color c = ps->ColorOf(p);
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    EXPECT_FLOAT_EQ(ps->SizeOf(p), 2 * 0.75f);
}

TEST_F(Particles, ReactivationReplaysFromTheStart) {
    ParticleSystem* ps = Make();
    ps->loop = false;
    ps->playOnAwake = true;
    ps->Play();
    // 200 steps are 3.1 s, more than the duration of 2 s plus the lifetime of 1 s, so the effect
    // has ended by itself.
    engine.Run(200, kDt);
    ASSERT_TRUE(ps->isStopped());
    ps->gameObject().SetActive(false);
    ps->gameObject().SetActive(true);
    EXPECT_TRUE(ps->isPlaying()) << "a pooled effect plays again when taken out";
    EXPECT_FLOAT_EQ(ps->time(), 0);
}

TEST_F(Particles, SameSeedSameParticles) {
    // Returns the particle list by value, so the three results can be compared after further
    // systems have been made. The seed is read in Awake, so setting the field alone would leave
    // the old random sequence in use.
    auto run = [&](int seed) {
        ParticleSystem* ps = Make();
        ps->randomSeed = seed;
        ps->Awake();  // reseed with the new seed
        ps->startSpeed = 3;
        ps->shape = ParticleShape::Sphere;
        ps->Emit(3);
        return ps->particles();
    };
    auto a = run(42), b = run(42), c = run(43);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].velocity, b[i].velocity);
    EXPECT_FALSE(a[0].velocity == c[0].velocity);
}

TEST_F(Particles, ConeDirectionsStayInsideTheAngle) {
    ParticleSystem* ps = Make();
    ps->shapeAngle = 20;
    ps->shapeRadius = 0;
    ps->startSpeed = 1;
    ps->transform().SetEulerAngles({-90, 0, 0});  // cone axis +Z turned to +Y
    // In world space the velocities are already turned by the emitter, so they can be compared
    // with the world's up direction.
    ps->simulationSpace = ParticleSpace::World;
    ps->Emit(200);
    for (const auto& p : ps->particles())
        EXPECT_LE(Vector3::Angle(p.velocity, Vector3::up()), 20.01f);
}

// ---------------------------------------------------------------------------------------

TEST_F(Particles, TrailRecordsSpacedPointsAndForgetsOldOnes) {
    GameObject* o = GameObject::Create("Runner");
    auto* trail = o->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->minVertexDistance = 0.5f;
    // The runner covers 2.9 m in 0.47 s and leaves points at 0, 0.5, 1, 1.5, 2 and 2.5 m, before
    // the first is old enough to expire.
    for (int i = 0; i < 30; ++i) {
        o->transform().SetPosition({i * 0.1f, 0, 0});
        engine.Frame(kDt);
    }
    // Moving 0.1 m per frame with 0.5 m spacing: a point every 5 frames; all younger than 0.5 s.
    EXPECT_EQ(trail->positionCount(), 6);
    for (int i = 1; i < trail->positionCount(); ++i)
        EXPECT_GE((trail->GetPosition(i) - trail->GetPosition(i - 1)).magnitude(), 0.5f - 1e-4f);
    // 40 steps are 0.625 s, longer than the trail's 0.5 s, and without movement no new points
    // replace the old ones.
    engine.Run(40, kDt);  // standing still
    EXPECT_EQ(trail->positionCount(), 0) << "every point expired";
}

TEST_F(Particles, TrailStartsFreshWhenReactivatedAndCanDestroyItself) {
    GameObject* o = GameObject::Create("Bullet");
    auto* trail = o->AddComponent<TrailRenderer>();
    trail->time = 0.2f;
    o->transform().SetPosition({0, 0, 0});
    engine.Frame(kDt);
    o->transform().SetPosition({0, 0, 5});
    engine.Frame(kDt);
    ASSERT_EQ(trail->positionCount(), 2);
    o->SetActive(false);
    // Moved while inactive, as a pool would do. Points kept from before would join the old place
    // to the new one across 50 m.
    o->transform().SetPosition({50, 0, 0});
    o->SetActive(true);
    EXPECT_EQ(trail->positionCount(), 0) << "no streak back to where the pooled object was";

    // The reference can be tested after the object is destroyed, when the pointers o and trail
    // must no longer be used.
    ObjectRef ref(o);
    trail->autodestruct = true;
    // 30 steps are 0.47 s, more than twice the trail's 0.2 s, so it runs empty and removes the
    // object within this run.
    engine.Run(30, kDt);
    EXPECT_FALSE(ref) << "an empty, still autodestruct trail removes its object";
}

}  // namespace
}  // namespace bw::test
