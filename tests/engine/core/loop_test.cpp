// Fixed steps, time scale, routines and named timers.
#include "probe.h"
#include "platform/system.h"

#include <gtest/gtest.h>

namespace bw::test {
namespace {

class Stepper : public Behaviour {
public:
    int fixed = 0, frames = 0;
    void FixedUpdate() override { fixed++; }
    void Update() override { frames++; }
};
REGISTER_COMPONENT(Stepper);

// Holds one routine for each way of waiting. The test reads stage to see how far a routine has
// got.
class Waiter : public Behaviour {
public:
    bool done = false;
    int stage = 0;
    // WaitOnce reads seconds and realtime on its way to its first wait, so set them before
    // starting it.
    float seconds = 1;
    bool realtime = false;
    Routine WaitOnce() {
        stage = 1;
        if (realtime) co_await WaitForSecondsRealtime{seconds};
        else co_await WaitForSeconds{seconds};
        done = true;
    }
    Routine Inner() {
        stage = 2;
        co_await NextFrame{};
        stage = 3;
    }
    // Stage runs 2, 3, 4, 5 across Inner and Outer. Stage 3 is overwritten by 4 in the same frame,
    // because Outer resumes as soon as Inner ends.
    Routine Outer() {
        co_await Inner();
        stage = 4;
        co_await WaitUntil{[this] { return done; }};
        stage = 5;
    }
    int ticks = 0;
    void Tick() { ticks++; }
};
// Invoke and its relatives find Tick by this registered name.
REGISTER_COMPONENT(Waiter, Operations(Tick));

class Loop : public ::testing::Test {
protected:
    Engine engine;
};

TEST_F(Loop, FixedStepsFollowScaledTimeAndAreCapped) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    // A frame of no length adds no fixed step but does count as an update, hence 61 frames below
    // and not 60.
    engine.Frame(0);  // Start
    engine.Run(60, 1.0f / 60);
    EXPECT_EQ(s->fixed, 50) << "1 s of frames at the 0.02 s default step";
    EXPECT_EQ(s->frames, 61) << "the starting frame updates too";
    Time::SetTimeScale(0);
    engine.Run(30, 1.0f / 60);
    EXPECT_EQ(s->fixed, 50) << "no fixed steps while paused";
    EXPECT_EQ(Time::deltaTime(), 0);
    Time::SetTimeScale(1);
    // One third of a second holds 16.67 steps of 0.02 s, so 16 whole steps run and the rest is
    // left over.
    engine.Frame(1.0f);  // a hitch: capped at 1/3 s, all of it simulated
    EXPECT_EQ(engine.stats().fixedSteps, 16) << "1/3 s of 0.02 s steps";
    EXPECT_NEAR(Time::deltaTime(), 1.0f / 3, 1e-6);
}

/// Starts a delayed destroy and a wait from inside a fixed step, and notes the simulated
/// time at which each comes due.
class FixedStarter : public Behaviour {
public:
    ObjectRef victim;
    bool started = false, waited = false;
    double startedAt = 0, waitedAt = 0;
    void FixedUpdate() override {
        // FixedUpdate runs many times, but the destroy and the wait must begin once, in the same
        // step.
        if (started) return;
        started = true;
        startedAt = Time::fixedTime();
        Destroy(victim, 1.0f);
        StartCoroutine(Wait());
    }
    Routine Wait() {
        co_await WaitForSeconds{1.0f};
        waited = true;
        waitedAt = Time::fixedTime();
    }
};
REGISTER_COMPONENT(FixedStarter);

TEST_F(Loop, GameTimeStaysInStepWithFixedTimeAfterLongFrames) {
    struct Case {
        float timeScale;
        int maxSteps;
    };
    // A 1 s frame (a scene load in a window): at time scale 1 every capped second is
    // simulated; faster or with fewer steps allowed, the dropped part leaves game time too.
    for (Case c : {Case{1, 17}, Case{4, 17}, Case{1, 3}}) {
        SCOPED_TRACE(::testing::Message() << "time scale " << c.timeScale << ", " << c.maxSteps << " steps");
        // At time scale 4 a capped frame is 4/3 s, about 66 steps, of which 17 may run (0.34 s).
        // With 3 steps allowed at scale 1, a long frame simulates 0.06 s.
        engine.maxFixedStepsPerFrame = c.maxSteps;
        Time::SetTimeScale(c.timeScale);
        GameObject* victim = GameObject::Create("Victim");
        ObjectRef victimRef(victim);
        auto* s = GameObject::Create("S")->AddComponent<FixedStarter>();
        s->victim = victim;
        double goneAt = -1;
        // Runs until both events have come, with a limit so that a missing one fails the test.
        // Frames 2, 7, 12 and so on are the long ones.
        for (int frame = 0; frame < 400 && (goneAt < 0 || !s->waited); ++frame) {
            engine.Frame(frame % 5 == 2 ? 1.0f : 1.0f / 60);
            // The two clocks may differ by a part of a step that is not yet full, so one step is
            // the tolerance.
            EXPECT_NEAR(Time::time() - Time::fixedTime(), 0.0, Time::fixedDeltaTime() + 1e-4)
                << "game time runs ahead of simulated time after frame " << frame;
            // Noted after the whole frame, so it can be later than the destroy itself; the check
            // below is therefore a lower bound.
            if (goneAt < 0 && !victimRef) goneAt = Time::fixedTime();
        }
        ASSERT_TRUE(s->started);
        ASSERT_TRUE(s->waited);
        EXPECT_GE(goneAt - s->startedAt, 1.0 - 1e-4) << "a delayed destroy fired early";
        EXPECT_GE(s->waitedAt - s->startedAt, 1.0 - 1e-4) << "a wait fired early";
        DestroyImmediate(&s->gameObject());
    }
}

TEST_F(Loop, WaitsFollowScaledTime) {
    struct Case {
        float scale;
        float realSecondsToDone;  // < 0: never
        bool realtime;
    };
    // A wait of 1 s takes 50 frames of 0.01 s at scale 2. At scale 0 a scaled wait never ends,
    // while a realtime one still takes 100 frames.
    for (Case c : {Case{1, 1.0f, false}, Case{2, 0.5f, false}, Case{0, -1, false}, Case{0, 1.0f, true}}) {
        auto* w = GameObject::Create("W")->AddComponent<Waiter>();
        w->realtime = c.realtime;
        Time::SetTimeScale(c.scale);
        w->StartCoroutine(w->WaitOnce());
        EXPECT_EQ(w->stage, 1) << "a routine runs at once up to its first wait";
        float dt = 0.01f;
        int frames = 0;
        // 300 frames are 3 s, three times the longest wait expected to end.
        while (!w->done && frames < 300) {
            engine.Frame(dt);
            frames++;
        }
        if (c.realSecondsToDone < 0) {
            EXPECT_FALSE(w->done) << "scale " << c.scale;
        } else {
            EXPECT_TRUE(w->done) << "scale " << c.scale;
            // The tolerance is one and a half frames, so finishing one frame off still passes.
            EXPECT_NEAR(frames * dt, c.realSecondsToDone, 0.015f) << "scale " << c.scale << " realtime " << c.realtime;
        }
        // The scale is set through a static call; a 0 left here would stall scaled waits started
        // later.
        Time::SetTimeScale(1);
        Destroy(&w->gameObject());
    }
}

TEST_F(Loop, NestedRoutinesAndConditions) {
    auto* w = GameObject::Create("W")->AddComponent<Waiter>();
    w->StartCoroutine(w->Outer());
    EXPECT_EQ(w->stage, 2) << "the awaited inner routine starts at once";
    engine.Frame(0.016f);
    EXPECT_EQ(w->stage, 4) << "inner finished next frame, outer resumed and waits for the condition";
    engine.Run(3, 0.016f);
    EXPECT_EQ(w->stage, 4);
    w->done = true;
    engine.Frame(0.016f);
    EXPECT_EQ(w->stage, 5);
}

TEST_F(Loop, RoutinesStopWithTheirObjectOrComponent) {
    auto* w = GameObject::Create("W")->AddComponent<Waiter>();
    w->StartCoroutine(w->WaitOnce());
    w->gameObject().SetActive(false);
    // 2.4 s of frames, well past the 1 s the routine was waiting for.
    engine.Run(120, 0.02f);
    EXPECT_FALSE(w->done) << "deactivating the object stops its routines";
    w->gameObject().SetActive(true);
    w->StartCoroutine(w->WaitOnce());
    Destroy(w);
    engine.Run(120, 0.02f);  // must not touch the freed routine
    // Destroying the component leaves its object in place, so Find still returns it.
    EXPECT_EQ(GameObject::Find("W")->GetComponent<Waiter>(), nullptr);
}

TEST_F(Loop, NamedTimersInvokeCancelAndRepeat) {
    auto* w = GameObject::Create("W")->AddComponent<Waiter>();
    w->Invoke("Tick", 0.5f);
    EXPECT_TRUE(w->IsInvoking("Tick"));
    // 24 frames make 0.48 s, just short of the 0.5 s delay; two more make 0.52 s.
    engine.Run(24, 0.02f);
    EXPECT_EQ(w->ticks, 0);
    engine.Run(2, 0.02f);
    EXPECT_EQ(w->ticks, 1);
    EXPECT_FALSE(w->IsInvoking("Tick"));
    w->InvokeRepeating("Tick", 0.1f, 0.1f);
    // Ten repeats on top of the one earlier tick give 11. The extra 0.05 s keeps the end away from
    // the moment a call is due.
    engine.Run(105, 0.01f);  // 1.05 s: calls at 0.1, 0.2, ... 1.0
    EXPECT_EQ(w->ticks, 11);
    w->CancelInvoke("Tick");
    engine.Run(50, 0.02f);
    EXPECT_EQ(w->ticks, 11);
    w->SetEnabled(false);
    w->Invoke("Tick", 0.1f);
    engine.Run(10, 0.02f);
    EXPECT_EQ(w->ticks, 12) << "timers run while the component is disabled";
    LogCapture log;
    // The name is looked up in the Invoke call itself: the error is there before another frame
    // runs.
    w->Invoke("NoSuchOperation", 0.1f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Trying to Invoke method: Waiter.NoSuchOperation couldn't be called."));
    w->Invoke("Tick", 0.1f);
    Destroy(&w->gameObject());
    engine.Run(10, 0.02f);  // the timer of a destroyed component never fires
}

}  // namespace
}  // namespace bw::test
