// Weapons firing: the shot clock, projectiles reaching a target, the magazine and the reload,
// the trigger delay and the stats hook.
#include "rig.h"
#include "platform/animation.h"
#include "platform/physics.h"

#include <cmath>
#include <string>
#include <vector>

namespace bw::fps::test {
namespace {

/// A game-style stats string: "interval,damage,capacity" read when the weapon is created.
class StatsShooter : public WeaponShooter {
public:
    std::string stats;
    int applied = 0;
    void ApplyStats() override {
        // Counted before the empty check, so a run without stats still shows that the hook was
        // called.
        applied++;
        if (stats.empty()) return;
        // For "0.3,25,30" a is 3 and b is 6, so the interval is the text before index 3, "0.3",
        // and the damage is the two characters from index 4, "25".
        size_t a = stats.find(','), b = stats.find(',', a + 1);
        fireInterval = std::stof(stats.substr(0, a));
        damage = std::stof(stats.substr(a + 1, b - a - 1));
    }
};
REGISTER_COMPONENT_DERIVED(StatsShooter, WeaponShooter, Fields(stats));

using Shooter = KitTest;

/// Holds the attack for `seconds` of frames of `dt` and returns the time of every shot.
std::vector<float> HoldFire(Engine& engine, PlayerEventHandler& e, WeaponShooter& s, float seconds, float dt) {
    std::vector<float> shots;
    // Shots fired before the hold are left out of the list.
    int before = s.shotsFired();
    e.StartActivity(Activity::Attack);
    float start = Time::time();
    // The slack absorbs rounding in the summed frame times; a sum just short of `seconds` would
    // otherwise run one frame too many.
    while (Time::time() - start < seconds - 1e-4f) {
        engine.Frame(dt);
        // A frame that fires several shots records its time once for each of them.
        for (int k = before; k < s.shotsFired(); k++) shots.push_back(Time::time());
        before = s.shotsFired();
    }
    e.StopActivity(Activity::Attack);
    return shots;
}

TEST_F(Shooter, HeldAttackFiresAtExactlyTheFireInterval) {
    struct Case { float interval, dt; };
    // The pairs cover intervals that are whole frames and ones that are not: 0.1 s is 6 frames of
    // 1/60 s, 0.07 s is 4.2 frames, 0.25 s is 7.5 frames of 1/30 s. A clock restarted from the
    // frame of each shot would drift in the uneven cases.
    for (Case c : {Case{0.1f, 1.0f / 60}, Case{0.07f, 1.0f / 60}, Case{0.25f, 1.0f / 30}, Case{0.1f, 0.02f}}) {
        CodeRig rig = MakeRig({1});
        WeaponShooter& s = *rig.shooters[0];
        s.fireInterval = c.interval;
        // Large enough that no reload interrupts the hold; the 0.07 s case alone fires 43 shots.
        s.magazineSize = 1000;
        Frames(1);
        std::vector<float> shots = HoldFire(engine, *rig.events, s, 3.0f, c.dt);
        ASSERT_FALSE(shots.empty());
        // Shot k leaves in the first frame at or after k intervals from the first: no drift.
        for (size_t k = 1; k < shots.size(); k++) {
            float due = shots[0] + float(k) * c.interval;
            EXPECT_GE(shots[k], due - 2e-4f) << c.interval << " shot " << k;
            EXPECT_LT(shots[k], due + c.dt) << c.interval << " shot " << k;
        }
        // The first shot leaves at once, hence the + 1. For 0.1 s, 30 less the small margin floors
        // to 29, giving 30 shots: the one due exactly at the end of the hold is not counted.
        EXPECT_EQ(int(shots.size()), int(std::floor(3.0f / c.interval - 1e-3f)) + 1) << c.interval;
        Destroy(rig.root);
    }
}

TEST_F(Shooter, ARepeatedPressCannotBeatTheClock) {
    CodeRig rig = MakeRig({1});
    WeaponShooter& s = *rig.shooters[0];
    s.fireInterval = 0.5f;
    Frames(1);
    // Ten rounds of two frames last 20/60 s, so a second shot could come only from a press that
    // resets the clock.
    for (int i = 0; i < 10; i++) {
        rig.events->StartActivity(Activity::Attack);
        Frames(1);
        rig.events->StopActivity(Activity::Attack);
        Frames(1);
    }
    EXPECT_EQ(s.shotsFired(), 1) << "ten taps within 0.33 s of a 0.5 s gun";
}

TEST_F(Shooter, ProjectileCountAndDamageArriveAtTheTarget) {
    // `hits` is the number of projectiles in one shot and `damage` is what each one takes: slot 2
    // leaves the target at 100 - 6 x 5 = 70, slot 1 at 100 - 10 = 90.
    struct Case { const char* projectile; int slot; int hits; float damage; };
    for (Case c : {Case{"templates/fps/bullet.json", 2, 6, 5}, Case{"templates/fps/bullet.json", 1, 1, 10},
                   Case{"templates/fps/physical_bullet.json", 2, 6, 5}}) {
        Rig rig = LoadRig();
        DamageHandler* target = MakeTarget({0, 1.6f, 15}, 100);
        WeaponShooter* s = rig.shooter(c.slot);
        std::string err;
        s->projectile = TemplateRef::Load(c.projectile, &err);
        ASSERT_TRUE(s->projectile) << err;
        ASSERT_TRUE(rig.weapons->WieldSlot(c.slot));
        Frames(1);
        ASSERT_TRUE(s->TryFire());
        Frames(60);
        EXPECT_FLOAT_EQ(target->currentHealth, 100 - c.hits * c.damage) << c.projectile << " slot " << c.slot;
        // The time is negative until the first hit, which the trigger delay test also relies on.
        EXPECT_GE(target->lastDamageTime, 0);
        EXPECT_TRUE(GameObject::FindObjectsOfType<Projectile>().empty()) << "projectiles end on impact";
        // Both go before the next case, which puts its own player and target in the same places.
        DestroyImmediate(rig.root);
        DestroyImmediate(&target->gameObject());
    }
}

TEST_F(Shooter, ProjectilesPassTheirOwnerAndExpire) {
    Rig rig = LoadRig();
    // A collider on the player itself, right in the line of fire.
    GameObject* shield = GameObject::Create("Shield", &rig.root->transform());
    shield->transform().SetLocalPosition({0, 1.6f, 1});
    auto* box = shield->AddComponent<BoxCollider>();
    box->size = {3, 3, 0.2f};
    shield->AddComponent<DamageHandler>();
    Frames(1);
    ASSERT_TRUE(rig.shooter(1)->TryFire());
    Frames(1);
    // Shows that a projectile really was launched; otherwise the two checks after the wait would
    // pass without a shot.
    EXPECT_EQ(GameObject::FindObjectsOfType<Projectile>().size(), 1u);
    // 150 frames are 2.5 s, so the projectile's lifetime has to be shorter than that.
    Frames(150);
    EXPECT_EQ(shield->GetComponent<DamageHandler>()->currentHealth, 100) << "its owner's colliders are passed";
    EXPECT_TRUE(GameObject::FindObjectsOfType<Projectile>().empty()) << "gone after its lifetime";
}

TEST_F(Shooter, EmptyMagazineStopsFireAndAutoReloadRefills) {
    CodeRig rig = MakeRig({1});
    WeaponShooter& s = *rig.shooters[0];
    s.fireInterval = 0.1f;
    s.magazineSize = 5;
    s.reloadDuration = 1;
    s.spareRounds = 7;
    Frames(1);
    rig.events->StartActivity(Activity::Attack);
    Frames(36);  // 0.6 s: five shots, then the reload starts
    EXPECT_EQ(s.shotsFired(), 5);
    EXPECT_EQ(s.ammoCount(), 0);
    EXPECT_TRUE(rig.events->IsActive(Activity::Reload)) << "the automatic reload runs";
    Frames(30);
    EXPECT_EQ(s.shotsFired(), 5) << "no fire while reloading";
    Frames(40);  // reload done about 1 s after the fifth shot; fire resumes while held
    EXPECT_FALSE(rig.events->IsActive(Activity::Reload));
    // The reload took five of the seven spare rounds to fill the empty magazine.
    EXPECT_EQ(s.spareRounds, 2);
    EXPECT_GT(s.shotsFired(), 5);
    // Five more seconds cover the second magazine, a reload that can load only the last two
    // rounds, and those two shots.
    Frames(300);
    EXPECT_EQ(s.shotsFired(), 12) << "5 + 5 + the last 2 spare rounds";
    EXPECT_EQ(s.ammoCount(), 0);
    EXPECT_EQ(s.spareRounds, 0);
    EXPECT_FALSE(rig.events->IsActive(Activity::Reload)) << "nothing left to load";
    EXPECT_FALSE(rig.events->StartActivity(Activity::Reload));
    EXPECT_TRUE(rig.events->IsActive(Activity::Attack)) << "the trigger is still held, dry";
}

TEST_F(Shooter, WithoutAutoReloadTheWeaponWaitsForAReload) {
    CodeRig rig = MakeRig({1});
    WeaponShooter& s = *rig.shooters[0];
    s.magazineSize = 3;
    s.autoReload = false;
    s.reloadDuration = 0.5f;
    Frames(1);
    rig.events->StartActivity(Activity::Attack);
    // Two seconds with the trigger held: long enough for an automatic reload to show itself if the
    // flag were ignored.
    Frames(120);
    EXPECT_EQ(s.shotsFired(), 3);
    EXPECT_FALSE(rig.events->IsActive(Activity::Reload));
    ASSERT_TRUE(rig.input->StartActivity(Activity::Reload));
    Frames(40);
    // Shots beyond the third come from the new magazine, so rounds left plus those shots must make
    // 3 however many have been fired by now. After one such shot this is 2 + 4 - 3.
    EXPECT_EQ(s.ammoCount() + s.shotsFired() - 3, 3) << "refilled, then firing on";
}

/// A weapon controller with an idle state and the two reload states the game looks for.
std::shared_ptr<const AnimatorController> WeaponController() {
    auto c = std::make_shared<AnimatorController>();
    c->name = "weapon";
    AnimatorLayer layer;
    for (const char* n : {"Idle", "Reload", "Reload2"}) {
        AnimatorState st;
        st.name = n;
        st.clip.length = 1;
        // Only Idle repeats; a reload clip plays once and is then left.
        st.clip.loop = std::string(n) == "Idle";
        layer.states.push_back(st);
    }
    // Each reload state returns to Idle at exit time 1, the end of its one-second clip, with no
    // other condition.
    for (int from : {1, 2}) {
        AnimatorTransition t;
        t.from = from;
        t.to = 0;
        t.hasExitTime = true;
        t.exitTime = 1;
        layer.transitions.push_back(t);
    }
    c->layers.push_back(layer);
    return c;
}

TEST_F(Shooter, ReloadPlaysReloadOrReload2OnTheWeaponAnimator) {
    struct Case { int roundsLeft; const char* state; };
    // A magazine with rounds left plays "Reload", an empty one "Reload2".
    for (Case c : {Case{10, "Reload"}, Case{0, "Reload2"}}) {
        CodeRig rig = MakeRig({1});
        FirstPersonWeapon* w = rig.weapons->GetWeapon(1);
        // The animator sits on a child, as a weapon's model does, so the weapon has to look below
        // itself to find it.
        GameObject* model = GameObject::Create("Model", &w->transform());
        model->AddComponent<Animator>()->SetController(WeaponController());
        Frames(1);
        EXPECT_FALSE(w->InReloadState());
        rig.shooters[0]->SetAmmoCount(c.roundsLeft);
        ASSERT_TRUE(rig.input->StartActivity(Activity::Reload));
        // No frame runs between the request and this check, so the reload must enter the state at
        // once rather than at the next animator update.
        EXPECT_EQ(w->animator()->GetCurrentAnimatorStateInfo().name, c.state);
        EXPECT_TRUE(w->InReloadState());
        Destroy(rig.root);
    }
}

TEST_F(Shooter, AmmoTypeCapacityIsTheMagazineEvenWhenSetAfterCreation) {
    CodeRig rig = MakeRig({1});
    WeaponShooter& s = *rig.shooters[0];
    // SetUp cleared the ammo types, so this one starts without a capacity and the magazine size of
    // 30 applies first.
    s.ammoType = "rifle_ammo";
    s.magazineSize = 30;
    EXPECT_EQ(s.ammoCount(), 30) << "no capacity on the type yet: the weapon's own";
    AmmoType::Get("rifle_ammo").capacity = 45;  // the shop's upgrade applied at battle start
    EXPECT_EQ(s.capacity(), 45);
    EXPECT_EQ(s.ammoCount(), 45) << "an untouched magazine counts as full";
    Frames(1);
    ASSERT_TRUE(s.TryFire());
    // The first shot turns "full" into a real count, taken from the type's capacity: 45 - 1.
    EXPECT_EQ(s.ammoCount(), 44);
    EXPECT_EQ(rig.events->CurrentAmmoCount(), 44);
}

TEST_F(Shooter, TriggerDelayIsCappedAndHoldsTheProjectileBack) {
    Rig rig = LoadRig();
    DamageHandler* target = MakeTarget({0, 1.6f, 3}, 100);
    WeaponShooter* s = rig.shooter(1);
    s->fireInterval = 0.3f;
    s->triggerDelay = 0.5f;
    // The rig woke up in LoadRig with the template's values, so Awake runs again to compute the
    // delay from the new ones. The cap is the interval less 0.1 s: 0.3 - 0.1 = 0.2, below the 0.5
    // asked for.
    s->Awake();  // settings as created with them
    EXPECT_NEAR(s->effectiveTriggerDelay(), 0.2f, 1e-6f);
    Frames(1);
    float fired = Time::time();
    ASSERT_TRUE(s->TryFire());
    while (target->lastDamageTime < 0 && Time::time() - fired < 1) Frames(1);
    EXPECT_GE(target->lastDamageTime - fired, 0.2f - 1e-3f);
    // The extra 0.06 s, between three and four frames, allows for rounding up to a frame and for
    // the flight over 3 units.
    EXPECT_LT(target->lastDamageTime - fired, 0.2f + 0.06f);
}

TEST_F(Shooter, StatsHookSetsIntervalAndDamageBeforeTheCap) {
    struct Case { const char* stats; float interval; float damage; };
    // The empty string leaves the weapon's own interval of 0.1 s and damage of 1, so its delay is
    // capped at 0; the other case is capped at 0.3 - 0.1 = 0.2 s.
    for (Case c : {Case{"0.3,25,30", 0.3f, 25}, Case{"", 0.1f, 1}}) {
        Rig rig = LoadRig();
        DamageHandler* target = MakeTarget({0, 1.6f, 10}, 100);
        GameObject* gun = GameObject::Create("StatsGun");
        // Kept inactive while its fields are set, because the hook reads `stats` when the object
        // wakes.
        gun->SetActive(false);
        auto* s = gun->AddComponent<StatsShooter>();
        s->stats = c.stats;
        s->triggerDelay = 1;
        // Without spread the single shot goes straight down the middle to the target.
        s->spread = 0;
        gun->AddComponent<FirstPersonWeapon>()->number = 5;
        gun->transform().SetParent(rig.weapons->holder.transform());
        gun->SetActive(true);  // created: the hook runs now, once
        // The gun joins the holder after the handler has already run a frame, so the handler is
        // refreshed before number 5 is wielded.
        rig.weapons->Refresh();
        rig.input->Wield(5);
        // Neither the refresh nor the wielding may run the hook a second time.
        EXPECT_EQ(s->applied, 1);
        EXPECT_FLOAT_EQ(s->fireInterval, c.interval);
        EXPECT_NEAR(s->effectiveTriggerDelay(), c.interval - 0.1f, 1e-6f) << "capped by the hooked interval";
        Frames(1);
        ASSERT_TRUE(s->TryFire());
        Frames(60);
        EXPECT_FLOAT_EQ(target->currentHealth, 100 - c.damage) << c.stats;
        DestroyImmediate(rig.root);
        DestroyImmediate(&target->gameObject());
    }
}

}  // namespace
}  // namespace bw::fps::test
