// What the player is told in the middle of a fight: the hit marker flashes when a shot fired
// through the fire button takes health off a target (in the kill colour for the killing shot)
// and the damage arc points toward whoever shot the player, both gone after their time.
#include "battle_fixture.h"

#include "game/combat/damage_indicator.h"
#include "game/combat/hit_marker.h"
#include "game/frontend/first_run_hints.h"
#include "platform/settings.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace bw::test {
namespace {

class Feedback : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        side = Build();
        GameObject* screen = GameObject::Create("Screen");
        hud = screen->AddComponent<fps::Hud>();
        marker = side.hud->transform().Find("HitMarker")->gameObject().GetComponent<HitMarker>();
        arc = side.hud->transform().Find("DamageDirection")->gameObject().GetComponent<DamageIndicator>();
        Frames(1);
    }
    /// A target with `health` points 12 m ahead, under the crosshair.
    fps::DamageHandler* Target(float health) {
        GameObject* t = GameObject::Create("Target");
        t->transform().SetPosition({0, 1.6f, 12});
        t->AddComponent<BoxCollider>()->size = {3, 3, 0.5f};
        auto* h = t->AddComponent<fps::DamageHandler>();
        h->maxHealth = h->currentHealth = health;
        return h;
    }
    /// Holds the fire button until a shot lands (at most 2 s), then lets go.
    bool FireUntilHit(const fps::DamageHandler& target) {
        const float before = target.currentHealth;
        EXPECT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
        engine.RunUntil([&] { return target.currentHealth < before; }, 2);
        EXPECT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
        return target.currentHealth < before;
    }
    Color MarkerColor() const { return marker->GetComponent<Image>()->color; }

    PlayerSide side;
    fps::Hud* hud = nullptr;
    HitMarker* marker = nullptr;
    DamageIndicator* arc = nullptr;
};

TEST_F(Feedback, HitMarkerFlashesForALandedShotAndFades) {
    ASSERT_TRUE(marker && arc);
    EXPECT_FALSE(marker->shown());
    EXPECT_FALSE(marker->GetComponent<Image>()->enabled());

    fps::DamageHandler* target = Target(1000);
    ASSERT_TRUE(FireUntilHit(*target));
    Frames(1);
    EXPECT_TRUE(marker->shown());
    EXPECT_TRUE(marker->GetComponent<Image>()->enabled());
    EXPECT_GT(MarkerColor().g, 0.9f) << "a plain hit is white";
    const float since = Time::time() - side.events->lastHitTime();
    engine.Run(int((marker->showSeconds - since) / kDt) + 2, kDt);
    EXPECT_FALSE(marker->shown()) << "gone once its time is up";
    EXPECT_FALSE(marker->GetComponent<Image>()->enabled());

    // A miss (nothing ahead) shows nothing.
    target->gameObject().SetActive(false);
    EXPECT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    Frames(30);
    EXPECT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();
    EXPECT_FALSE(marker->shown());
}

TEST_F(Feedback, KillingShotShowsTheKillColour) {
    fps::DamageHandler* target = Target(1);
    ASSERT_TRUE(FireUntilHit(*target));
    Frames(1);
    EXPECT_TRUE(marker->shown());
    EXPECT_LT(MarkerColor().g, 0.5f);
}

TEST_F(Feedback, DamageArcPointsAtTheShooterAndFollowsTheTurn) {
    ASSERT_TRUE(arc);
    GameObject* shooter = GameObject::Create("Shooter");
    shooter->transform().SetPosition({30, 1.6f, 0});  // due right of a player facing +Z
    side.health->DamageInt(5);
    side.events->PainFlash(1, ObjectRef(shooter), fps::DamageType::Bullet);
    Frames(1);
    EXPECT_TRUE(arc->shown());
    EXPECT_NEAR(arc->direction(), 90, 1);
    EXPECT_NEAR(Mathf::DeltaAngle(arc->transform().localEulerAngles().z, -90), 0, 1) << "the arc turns to the right";

    // Turning toward the shooter brings the cue round to the front.
    side.rig->transform().SetEulerAngles({0, 60, 0});
    Frames(1);
    EXPECT_NEAR(arc->direction(), 30, 1);

    engine.Run(int(arc->showSeconds / kDt) + 2, kDt);
    EXPECT_FALSE(arc->shown());
    EXPECT_FALSE(arc->GetComponent<Image>()->enabled());

    // A health box raises health: no cue.
    side.health->currentHealth = 100;
    Frames(2);
    EXPECT_FALSE(arc->shown());
}

TEST_F(Feedback, FirstBattleHintsShowOnceInTurnAndAreNotShownAgain) {
    GameObject* box = side.hud->transform().Find("Hints") ? &side.hud->transform().Find("Hints")->gameObject() : nullptr;
    ASSERT_TRUE(box);
    auto* hints = box->GetComponent<FirstRunHints>();
    auto* text = box->GetComponentInChildren<Text>();
    ASSERT_TRUE(hints && text);
    EXPECT_TRUE(box->activeSelf());
    EXPECT_EQ(text->text, "Drag anywhere to look around");
    std::vector<std::string> seen{text->text};
    for (int frame = 0; frame < int(3 * hints->secondsEach / kDt) + 5 && box->activeSelf(); ++frame) {
        Frames(1);
        if (!box->activeSelf()) break;
        if (text->text != seen.back()) seen.push_back(text->text);
        EXPECT_NE(Settings::GetInt("FirstRunHints"), 1) << "stored only once all were shown";
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Drag anywhere to look around", "Hold FIRE to shoot",
                                              "Tap Reload before the magazine runs dry"}));
    EXPECT_FALSE(box->activeSelf());
    EXPECT_EQ(Settings::GetInt("FirstRunHints"), 1);

    // The next battle's hints start hidden.
    GameObject* again = GameObject::Create("Hints");
    again->AddComponent<FirstRunHints>();
    Frames(1);
    EXPECT_FALSE(again->activeSelf());
}

}  // namespace
}  // namespace bw::test
