// Health components: the damage call, one death, the death delay, the hooks and the player's
// integer damage, reset and game-over step.
#include "rig.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace bw::fps::test {
namespace {

/// Records the hooks in the order they run, with the health each one sees.
class HookedHealth : public DamageHandler {
public:
    std::vector<std::string> log;
    bool sawDeathObject = false;
    // The entry is written with the health after the hit: 10 damage on 30 gives "damaged 10 ->
    // 20".
    void OnDamaged(float amount) override {
        log.push_back("damaged " + std::to_string(int(amount)) + " -> " + std::to_string(int(currentHealth)));
    }
    // The base hook, which destroys the object, is not called. The target outlives its death, so
    // the tests can keep hitting it and count a second death if one came.
    void OnDeath() override {
        log.push_back("death");
        sawDeathObject = GameObject::Find("DeathMark(Clone)") != nullptr;
    }
    int deaths() const { return int(std::count(log.begin(), log.end(), std::string("death"))); }
};
REGISTER_COMPONENT_DERIVED(HookedHealth, DamageHandler);

// Counts the calls and still runs the base behaviour, because the tests also look at what the real
// HUD does, such as showing the game-over panel.
class CountingHud : public Hud {
public:
    int steps = 0, gameOvers = 0;
    void GameStep() override {
        steps++;
        Hud::GameStep();
    }
    void OnGameOver() override {
        Hud::OnGameOver();
        gameOvers++;
    }
};
REGISTER_COMPONENT_DERIVED(CountingHud, Hud);

using Health = KitTest;

// Current health is set beside the maximum so that the target is full at once, before any frame
// has run.
HookedHealth* MakeHealth(float max) {
    auto* h = GameObject::Create("Target")->AddComponent<HookedHealth>();
    h->maxHealth = max;
    h->currentHealth = max;
    return h;
}

TEST_F(Health, DamageStepsInOrderAndDiesOnce) {
    HookedHealth* h = MakeHealth(30);
    engine.Frame(1.0f / 60);
    // 30 + 50 would be 80 and is held at 30. The hook still runs for it, which is why the log
    // begins with "damaged -50 -> 30".
    h->Damage(-50);
    EXPECT_EQ(h->currentHealth, 30) << "a negative damage heals no higher than the maximum";
    h->Damage(10);
    EXPECT_NEAR(h->lastDamageTime, Time::time(), 1e-6);
    // 20 - 25 gives -5: health is not held at 0, and the damage hook sees that value before the
    // death hook runs.
    h->Damage(25);
    h->Damage(25);  // already at or below 0: ignored
    h->Kill();      // already dead: ignored
    EXPECT_EQ(h->log, (std::vector<std::string>{"damaged -50 -> 30", "damaged 10 -> 20", "damaged 25 -> -5", "death"}));
    EXPECT_TRUE(h->IsDead());
}

TEST_F(Health, DamageIsIgnoredWhenDisabledOrInactive) {
    struct Case { const char* name; bool disable; bool deactivate; };
    for (Case c : {Case{"disabled", true, false}, Case{"inactive", false, true}}) {
        HookedHealth* h = MakeHealth(10);
        if (c.disable) h->SetEnabled(false);
        if (c.deactivate) h->gameObject().SetActive(false);
        h->Damage(50);
        EXPECT_EQ(h->currentHealth, 10) << c.name;
        // The hook must stay silent too, not just the health unchanged.
        EXPECT_TRUE(h->log.empty()) << c.name;
    }
}

TEST_F(Health, DeathDelayHoldsAndStillDiesOnce) {
    struct Case { float min, max; };
    // The three cases are no delay at all, a fixed delay, and one picked from a range.
    for (Case c : {Case{0, 0}, Case{0.5f, 0.5f}, Case{0.2f, 0.6f}}) {
        HookedHealth* h = MakeHealth(10);
        h->minDeathDelay = c.min;
        h->maxDeathDelay = c.max;
        engine.Frame(0.01f);
        float hitAt = Time::time();
        h->Damage(100);
        EXPECT_EQ(h->IsDying(), c.max > 0);
        // Without a delay the death happens inside the Damage call, so its time is that of the
        // hit. Otherwise -1 marks a death that is still to come, and the loop fills in the first
        // frame that sees it.
        float diedAt = h->deaths() > 0 ? hitAt : -1;
        // The loop runs 0.2 seconds past the longest delay, so a second, late death would be
        // counted as well.
        while (Time::time() - hitAt < c.max + 0.2f) {
            engine.Frame(0.01f);
            h->Damage(5);  // hits and kills while dying are ignored
            h->Kill();
            if (h->deaths() > 0 && diedAt < 0) diedAt = Time::time();
        }
        ASSERT_GE(diedAt, 0) << c.min;
        EXPECT_GE(diedAt - hitAt, c.min - 1e-3f) << c.min;
        // A death is seen only after a whole frame of 0.01, so it may show up to that much late,
        // plus a little for rounding: with a delay of 0.5 the bound is 0.511.
        EXPECT_LE(diedAt - hitAt, c.max + 0.011f) << c.max;
        EXPECT_EQ(h->deaths(), 1) << c.min;
    }
}

TEST_F(Health, ReviveDuringTheDelayCancelsTheDeath) {
    HookedHealth* h = MakeHealth(10);
    h->minDeathDelay = h->maxDeathDelay = 0.5f;
    engine.Frame(1.0f / 60);
    h->Damage(20);
    EXPECT_TRUE(h->IsDying());
    // Ten frames are about 0.17 seconds, so the delay of 0.5 is still running when the object is
    // switched off.
    engine.Run(10, 1.0f / 60);
    h->gameObject().SetActive(false);  // recycled into a pool meanwhile
    h->currentHealth = 10;
    h->gameObject().SetActive(true);
    // A full second goes by, twice the delay, so a countdown that had survived the recycling would
    // have ended in a death by now.
    engine.Run(60, 1.0f / 60);
    EXPECT_EQ(h->deaths(), 0);
    h->Damage(20);
    engine.Run(40, 1.0f / 60);
    EXPECT_EQ(h->deaths(), 1) << "the recycled object dies again on its next lethal hit";
}

TEST_F(Health, DeathPlaysEffectsBeforeTheHookAndDefaultDestroys) {
    std::string err;
    TemplateRef mark = TemplateRef::Load("templates/fps/death_mark.json", &err);
    ASSERT_TRUE(mark) << err;
    HookedHealth* h = MakeHealth(10);
    h->deathObjects = {mark};
    h->transform().SetPosition({3, 0, 4});
    // No frame runs between the hit and the checks: the death objects are spawned, and the hook
    // called, inside Damage itself.
    h->Damage(10);
    EXPECT_TRUE(h->sawDeathObject) << "death objects exist when the hook runs";
    GameObject* spawned = GameObject::Find("DeathMark(Clone)");
    ASSERT_TRUE(spawned);
    EXPECT_EQ(spawned->transform().position(), (Vector3{3, 0, 4}));

    ObjectRef plain = GameObject::Create("Plain");
    auto* p = plain->AddComponent<DamageHandler>();
    engine.Frame(1.0f / 60);
    p->Damage(1000);
    // The object is looked at after one more frame, which gives the default destroy time to take
    // effect.
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(plain) << "the default death destroys the object";
}

TEST_F(Health, PlayerIntegerDamageIsNoticedOnTheNextFrame) {
    CodeRig rig = MakeRig({1});
    rig.events->StartActivity(Activity::Attack);
    rig.health->DamageInt(60);
    // Health goes from 100 to 40 and then to -20. The death is found by the per-frame check, so
    // until a frame runs even a lethal call only changes the number.
    rig.health->DamageInt(60);
    EXPECT_EQ(rig.health->currentHealth, -20) << "no clamp";
    EXPECT_FALSE(rig.events->IsActive(Activity::Dead)) << "no death check in the call itself";
    Frames(1);
    EXPECT_TRUE(rig.events->IsActive(Activity::Dead));
    EXPECT_FALSE(rig.events->IsActive(Activity::Attack)) << "death stops the attack";
    EXPECT_FALSE(rig.input->StartActivity(Activity::Attack)) << "gameplay input is off while dead";
    EXPECT_TRUE(rig.root) << "the player stays";
}

TEST_F(Health, GameOverStepRunsOncePerDeathAndResetRevives) {
    CodeRig rig = MakeRig({1});
    GameObject* canvas = GameObject::Create("Canvas");
    GameObject* over = GameObject::Create("GameOver", &canvas->transform());
    over->SetActive(false);
    auto* hud = canvas->AddComponent<CountingHud>();
    hud->gameOverObject = over;
    Frames(2);
    EXPECT_EQ(hud->steps, 2) << "the game step runs every frame";

    rig.health->Damage(150);
    // Health stays at or below 0 during all five frames and the step runs in each of them, so the
    // single game over shows that the HUD remembers having reported it.
    Frames(5);
    EXPECT_EQ(hud->gameOvers, 1);
    EXPECT_TRUE(over->activeSelf());

    over->SetActive(false);  // the revive hides the panel while health is still 0 for a frame
    Frames(2);
    EXPECT_EQ(hud->gameOvers, 1) << "one game over per death, even if the panel was hidden";

    // A flash is started only so that there is something for Reset to clear.
    rig.events->PainFlash(3);
    rig.health->currentHealth = rig.health->maxHealth;
    rig.health->Reset();
    EXPECT_FALSE(rig.events->IsActive(Activity::Dead));
    EXPECT_TRUE(rig.input->StartActivity(Activity::Zoom)) << "gameplay input is back";
    EXPECT_EQ(hud->flashStrength(), 0) << "the flash is cleared";
    Frames(2);
    // Reset has to arm the game-over step again, or this second death would leave the count at 1.
    rig.health->DamageInt(500);
    Frames(3);
    EXPECT_EQ(hud->gameOvers, 2) << "a second death after the revive";
}

TEST_F(Health, ResetWithoutHealthRestoresTheMaximum) {
    CodeRig rig = MakeRig({1});
    rig.health->Damage(500);
    Frames(1);
    // Here health is still below 0 when Reset is called, unlike the revive that refills it first,
    // so Reset has to restore the maximum itself.
    rig.health->Reset();
    EXPECT_EQ(rig.health->currentHealth, rig.health->maxHealth);
    // Two more frames give the per-frame death check the chance to fire again, which it would do
    // if health were still 0 or less.
    Frames(2);
    EXPECT_FALSE(rig.events->IsActive(Activity::Dead));
}

}  // namespace
}  // namespace bw::fps::test
