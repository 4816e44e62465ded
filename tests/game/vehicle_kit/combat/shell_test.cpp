// Shells: AP energy by speed and impact angle, HE direct hits and blasts that need a clear
// line, damage to the player by distance, hits on objects that are gone before resolution,
// and the artillery barrage's count.
#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/combat/artillery_fire.h"
#include "game/vehicle_kit/combat/bullet_control.h"
#include "game/vehicle_kit/combat/bullet_generator.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"
#include "turret_rig.h"

#include <cmath>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

// The expected share is the square root of the impact angle over 90 degrees, not its sine. At 30
// degrees that is sqrt(30/90), about 0.577, where a sine would give 0.5; at 45 both come to about
// 0.707, so the 30 degree row is the one that tells them apart.
TEST(Shells, APEnergyFollowsSpeedAndHowSquareTheHitIs) {
    struct Row {
        float impactDegrees;  // between the flight and the surface (90: square on)
        float share;
    };
    const float full = 0.5f * 5 * 250 * 250;
    for (Row r : {Row{90, 1}, Row{0, 0}, Row{45, std::sqrt(0.5f)}, Row{30, std::sqrt(1 / 3.0f)}}) {
        SCOPED_TRACE(r.impactDegrees);
        const float a = r.impactDegrees * Mathf::Deg2Rad;
        // Flying along +z into a surface whose normal makes the given angle with it.
        const Vector3 normal{std::cos(a), 0, -std::sin(a)};
        EXPECT_NEAR(AP_Energy(5, {0, 0, 250}, normal, 1), full * r.share, full * 1e-4f);
        EXPECT_NEAR(AP_Energy(5, {0, 0, 250}, normal, 2), 2 * full * r.share, full * 1e-4f) << "times the multiplier";
    }
    EXPECT_NEAR(AP_Energy(5, {0, 0, 125}, {0, 0, -1}, 1), full / 4, 1) << "a quarter at half the speed";
}

TEST(Shells, PlayerDamageByDistance) {
    struct Row {
        float metres;
        int damage;
    };
    // The rows sit on both sides of each band edge: 1 m already belongs to the middle band, 2 m
    // still does, and 2.01 m falls to the lowest.
    for (Row r : {Row{0, 5}, Row{0.9f, 5}, Row{1, 3}, Row{1.5f, 3}, Row{2, 3}, Row{2.01f, 1}, Row{4, 1}, Row{5, 1}}) {
        SCOPED_TRACE(r.metres);
        EXPECT_EQ(Player_Shell_Damage(r.metres), r.damage);
    }
}

class Shell : public KitTest {
protected:
    // Shells fired straight down need ground to land and burst on.
    void SetUp() override { Ground(); }

    /// A generator `height` above `at`, pointing along `pitch` degrees below the horizontal.
    Bullet_Generator_CS* Gun(const Vector3& at, float pitch, int type) {
        GameObject* g = GameObject::Create("Generator");
        // The generator stands at `at` itself. A positive pitch turns +z downwards, so 0 fires
        // level along +z and 90 fires straight down.
        g->transform().SetPositionAndRotation(at, Quaternion::Euler(pitch, 0, 0));
        auto* gen = g->AddComponent<Bullet_Generator_CS>();
        gen->Offset = 0;
        gen->Bullet_Type = type;
        // Without drag both shell types keep their launch speed, which the energies expected below
        // count on.
        gen->Bullet_Drag = gen->Bullet_Drag_HE = 0;
        return gen;
    }
    /// A damage part (no tank) whose every hit at or above `threshold` empties its health.
    static Damage_Control_CS* Target(const Vector3& at, float threshold, float durability = 1e30f) {
        // The box reaches 1 m to each side of `at`, so a target at z 12 is struck at z 11. The
        // default durability is far above the energies used here, which leaves Sub_Durability to
        // decide whether a hit shows.
        GameObject* o = GameObject::Create("Target");
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->size = {2, 2, 2};
        auto* part = o->AddComponent<Damage_Control_CS>();
        part->Type = 7;
        part->Sub_Durability = threshold;
        part->Durability = durability;
        return part;
    }
    static bool Hurt(const Damage_Control_CS* part) { return part->health < Full_Health; }
};

TEST_F(Shell, APShellPenetratesExactlyWhatItsEnergyReaches) {
    // Head-on at 250 m/s with 5 kg: 156250 (gravity tilts it by a hair over 10 m).
    const float energy = 0.5f * 5 * 250 * 250;
    // At 0.99 the part's limits are 154687.5, under the shell's 156250, and it is hurt; at 1.01
    // they are 157812.5 and it holds. The 1 percent margin leaves room for gravity's small tilt.
    for (float factor : {0.99f, 1.01f}) {
        SCOPED_TRACE(factor);
        Damage_Control_CS* part = Target({0, 2, 12}, energy * factor, energy * factor);
        // Its box spans x 2 to 4, clear of the flight line at x 0, and a threshold of 1 would show
        // even a faint blast.
        Ref<Damage_Control_CS> neighbour = Target({3, 2, 12}, 1);
        GameObject* shell = Gun({0, 2, 0}, 0, Shell_AP)->Create_Shell();
        // The reference turns false once the shell is destroyed, which the raw pointer cannot
        // show.
        ObjectRef shellRef(shell);
        Run(0.2f);
        EXPECT_EQ(Hurt(part), factor < 1) << "penetrated only below the shell's energy";
        EXPECT_FALSE(shellRef) << "a shell stopped by armour goes at once";
        EXPECT_FALSE(Hurt(neighbour.get())) << "an AP shell has no blast";
        // Both go before the next factor, or its shell would meet the old target standing in the
        // same place.
        DestroyImmediate(&part->gameObject());
        DestroyImmediate(&neighbour->gameObject());
    }
}

TEST_F(Shell, HEHitsDirectlyTimesTheMultiplierAndBlastsOnlyWhatItSees) {
    // A direct hit deals force x multiplier (120000 here) on top of the blast.
    {
        // 110000 lies between the plain force of 60000 and the doubled 120000, so a single hit
        // without the multiplier would not be enough.
        Damage_Control_CS* part = Target({0, 2, 12}, 110000);
        Bullet_Generator_CS* gun = Gun({0, 2, 0}, 0, Shell_HE);
        GameObject* shell = gun->Create_Shell();
        shell->GetComponent<Bullet_Control_CS>()->Attack_Multiplier = 2;
        Run(0.3f);
        EXPECT_TRUE(Hurt(part));
        DestroyImmediate(&part->gameObject());
    }
    // A burst on the ground carries the unmultiplied force, falling off with distance, and
    // only to parts in plain view.
    struct Row {
        const char* what;
        Vector3 part;
        float threshold;
        bool wall, hurt;
    };
    // The first two rows differ only in the wall, so the blocked view alone accounts for their
    // different results. In the last row a threshold of 1 would show any force at all beyond the
    // radius.
    const Row rows[] = {
        {"close, in view", {4, 1, 0}, 20000, false, true},
        {"close, behind a wall", {4, 1, 0}, 20000, true, false},
        // About 48000 unmultiplied at this distance; twice that if the multiplier applied.
        {"beyond the unmultiplied force", {3, 1, 0}, 61000, false, false},
        {"outside the radius", {25, 1, 0}, 1, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Damage_Control_CS* part = Target(r.part, r.threshold);
        GameObject* wall = nullptr;
        if (r.wall) {
            wall = GameObject::Create("Wall");
            // The wall covers y 0 to 3 and z -2 to 2, enough to hide the part's whole box from a
            // burst at the origin, and its near face at x 1.75 leaves the shell's path at x 0
            // free.
            wall->transform().SetPosition({2, 1.5f, 0});
            wall->AddComponent<BoxCollider>()->size = {0.5f, 3, 4};
        }
        GameObject* shell = Gun({0, 20, 0}, 90, Shell_HE)->Create_Shell();
        // Doubled so that the third row can tell a multiplied blast, about 96000, from the plain
        // 48000.
        shell->GetComponent<Bullet_Control_CS>()->Attack_Multiplier = 2;
        Run(0.4f);
        EXPECT_EQ(Hurt(part), r.hurt);
        DestroyImmediate(&part->gameObject());
        if (wall) DestroyImmediate(wall);
    }
}

TEST_F(Shell, ALandingShellHurtsThePlayerByDistance) {
    struct Row {
        float metres;
        float damage;
    };
    for (int type : {Shell_AP, Shell_HE})
        for (Row r : {Row{0.9f, 5}, Row{1.5f, 3}, Row{4, 1}, Row{6, 0}}) {
            SCOPED_TRACE(testing::Message() << (type ? "HE " : "AP ") << r.metres << " m");
            // At 0.9 m the capsule, 0.4 m in radius, still stands 0.5 m clear of the falling
            // shell, so the damage comes from the landing and not from a direct hit.
            GameObject* player = Player_At({r.metres, 0, 0});
            auto* health = player->GetComponent<fps::DamageHandler>();
            // The counter is a running total, so only its growth over this shell is compared, and
            // it must match the health lost.
            const float before = Player_Damage_From_Shells();
            Gun({0, 30, 0}, 90, type)->Create_Shell();
            Run(0.5f);
            EXPECT_FLOAT_EQ(health->maxHealth - health->currentHealth, r.damage);
            EXPECT_FLOAT_EQ(Player_Damage_From_Shells() - before, r.damage);
            DestroyImmediate(player);
        }
}

TEST_F(Shell, AHitObjectGoneBeforeResolutionLeavesOnlyWhatIsAlive) {
    for (int type : {Shell_AP, Shell_HE}) {
        SCOPED_TRACE(type);
        Damage_Control_CS* part = Target({0, 2, 12}, 1);
        // Its box spans x 4 to 6, beside the flight line, so only a blast can reach it.
        Ref<Damage_Control_CS> nearby = Target({5, 2, 12}, 1);
        GameObject* shell = Gun({0, 2, 0}, 0, type)->Create_Shell();
        auto* control = shell->GetComponent<Bullet_Control_CS>();
        ObjectRef shellRef(shell);
        // Single frames let the test stop between the two stages of a hit, when the ray has found
        // the part but the damage is not yet dealt. The cap of 20 makes a shell that finds nothing
        // fail the assertion below instead of looping for ever.
        for (int i = 0; i < 20 && control->Is_Detecting(); ++i) Frames(1);
        ASSERT_FALSE(control->Is_Detecting()) << "the flight ray found the part";
        DestroyImmediate(&part->gameObject());
        Run(0.3f);
        EXPECT_FALSE(shellRef) << "resolved against nothing: the shell goes";
        EXPECT_EQ(Hurt(nearby.get()), type == Shell_HE) << "an HE shell still bursts";
        DestroyImmediate(&nearby->gameObject());
    }
}

TEST_F(Shell, AnArtilleryEventOfThreeDropsFourShells) {
    GameObject* battery = GameObject::Create("Battery");
    auto* artillery = battery->AddComponent<Artillery_Fire_CS>();
    artillery->Interval_Min = 0.1f;
    // Even four waits at this maximum make 1.2 s, well within the 5 s run that must see the
    // barrage end.
    artillery->Interval_Max = 0.3f;
    artillery->Radius = 10;
    artillery->Height = 40;
    artillery->Mass = 10;
    artillery->Delete_Time = 10;
    artillery->Explosion_Force = 1000;
    artillery->Explosion_Radius = 5;
    GameObject* target = GameObject::Create("Target_Area");
    GameObject* eventObject = GameObject::Create("Barrage_Event");
    // Kept asleep while it is set up, so the controller has its type, battery, target and count
    // when it wakes.
    eventObject->SetActive(false);
    auto* event = eventObject->AddComponent<Event_Controller_CS>();
    event->Event_Type = 4;
    event->Artillery_Script = ComponentRef(artillery);
    event->Artillery_Target = ObjectRef(target);
    event->Artillery_Num = 3;
    eventObject->SetActive(true);
    Run(0.1f);
    EXPECT_TRUE(artillery->Is_Firing()) << "the event armed and fired";
    EXPECT_FALSE(ObjectRef(eventObject)) << "the event object goes";
    // The barrage runs on the battery, so it carries on after the event object is gone.
    Run(5);
    EXPECT_FALSE(artillery->Is_Firing());
    EXPECT_EQ(artillery->Shells_Fired(), 4);
}

}  // namespace
}  // namespace bw::test
