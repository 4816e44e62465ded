// Vehicle sound: the engine loop follows the drive wheels' surface speed, an impact plays on a
// jump in the body's vertical speed, and both are heard through the wave backend.
#include "game/vehicle_kit/body/drive_wheel.h"
#include "game/vehicle_kit/body/sound_control.h"
#include "game/vehicle_kit/body/static_track.h"
#include "kit_fixture.h"
#include "platform/audio.h"
#include "platform/system.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

// Turns surface speed into spin: 7 m/s on this radius is 14 rad/s.
constexpr float kWheelRadius = 0.5f;

// Builds bare hulls with just the parts a sound needs, so that speeds and jumps can be set exactly
// instead of coming from a driven tank. Body() has to come first, because wheels are attached to
// the hull it stored last.
class VehicleSound : public KitTest {
protected:
    GameObject* body = nullptr;
    Rigidbody* wheels[2] = {};

    // GoogleTest calls SetUp after the constructor, so the engine already has physics and input
    // when audio is added.
    void SetUp() override { InstallAudio(engine, AudioBackend::Null); }

    // Hides the fixture's Body(GameObject*), which expects a template tank. Each call replaces the
    // stored hull but does not destroy the previous one; the tests do that themselves.
    GameObject* Body() {
        body = GameObject::Create("Hull");
        Rigidbody* rb = body->AddComponent<Rigidbody>();
        rb->useGravity = false;
        return body;
    }
    Rigidbody* Wheel(const char* name, bool drive = true) {
        GameObject* w = GameObject::Create(name, &body->transform());
        Rigidbody* rb = w->AddComponent<Rigidbody>();
        rb->useGravity = false;
        // Without drag a wheel keeps the spin it was given through the step, and the limit on the
        // next line leaves room for the fastest case, 14 m/s or 28 rad/s.
        rb->angularDrag = 0;
        rb->maxAngularVelocity = 100;
        w->AddComponent<SphereCollider>()->radius = kWheelRadius;
        w->AddComponent<Drive_Wheel_CS>()->Drive_Flag = drive;
        return rb;
    }
    Sound_Control_CS* Sound(GameObject* on, int type, const char* clip) {
        AudioSource* source = on->AddComponent<AudioSource>();
        source->clip = clip;
        Sound_Control_CS* sound = on->AddComponent<Sound_Control_CS>();
        sound->Type = type;
        return sound;
    }
    Sound_Control_CS* Engine_Rig() {
        Body();
        wheels[0] = Wheel("SprocketWheel_L");
        wheels[1] = Wheel("SprocketWheel_R");
        GameObject* engineObject = GameObject::Create("Engine_Sound", &body->transform());
        return Sound(engineObject, Sound_Engine, "tank_engine");
    }
    /// Spins both wheels at a surface speed of `speed` m/s for one physics step.
    void Drive(float speed) {
        // Set again before every step, so the surface speed stays the same however long a test
        // runs.
        for (Rigidbody* w : wheels) w->SetAngularVelocity({speed / kWheelRadius, 0, 0});
        Frames(1);
    }
};

TEST_F(VehicleSound, EnginePitchAndVolumeFollowTheWheelsAtMostTwoHundredthsPerStep) {
    Sound_Control_CS* sound = Engine_Rig();
    Frames(1);
    AudioSource* source = sound->GetComponent<AudioSource>();
    ASSERT_TRUE(sound->Has_References());
    EXPECT_TRUE(source->loop);
    EXPECT_TRUE(source->isPlaying());
    struct Case { float speed, pitch, volume; };
    // The expected values rise evenly up to 7 m/s, pitch as 1 + speed / 7 and volume as 0.1 + 0.2
    // * speed / 7: 3.5 m/s gives 1.5 and 0.2. At 14 m/s both stay at their 7 m/s values.
    for (const Case c : {Case{7, 2, 0.3f}, Case{3.5f, 1.5f, 0.2f}, Case{0, 1, 0.1f}, Case{14, 2, 0.3f}, Case{0, 1, 0.1f}}) {
        SCOPED_TRACE(c.speed);
        float last = sound->Current_Rate();
        // With at most 0.02 a step, 150 steps leave room for a change of 3, so the rate can settle
        // before pitch and volume are checked.
        for (int i = 0; i < 150; ++i) {
            Drive(c.speed);
            // The small extra allows for float rounding when a step uses the full 0.02.
            EXPECT_LE(std::fabs(sound->Current_Rate() - last), 0.02f + 1e-5f);
            last = sound->Current_Rate();
        }
        EXPECT_NEAR(source->pitch, c.pitch, 1e-3f);
        EXPECT_NEAR(source->volume, c.volume, 1e-3f);
    }
}

// Each block builds its own hull with a different set of wheels and destroys it before the next
// block, along with the wheels below it.
TEST_F(VehicleSound, EngineWheelsComeFromTheSprocketsTheDrivenSteeredWheelsOrTheStaticTrack) {
    {
        SCOPED_TRACE("steered wheels without drive");
        LogCapture log;
        Body();
        Wheel("SteeredWheel_L", false);
        Wheel("SteeredWheel_R", false);
        // Held as a Ref because the component removes itself when it finds no usable wheels, and
        // the check below has to see that.
        Ref<Sound_Control_CS> sound = Sound(GameObject::Create("Engine_Sound", &body->transform()), Sound_Engine, "tank_engine");
        Frames(1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Reference Wheels for the engine sound can not be found."));
        EXPECT_FALSE(sound);
        Destroy(body);
    }
    {
        SCOPED_TRACE("driven steered wheels");
        Body();
        Wheel("SteeredWheel_L");
        Wheel("SteeredWheel_R");
        Ref<Sound_Control_CS> sound = Sound(GameObject::Create("Engine_Sound", &body->transform()), Sound_Engine, "tank_engine");
        Frames(1);
        ASSERT_TRUE(sound);
        EXPECT_TRUE(sound->Has_References());
        Destroy(body);
    }
    {
        SCOPED_TRACE("static track");
        Body();
        Rigidbody* l = Wheel("SprocketWheel_L");
        Rigidbody* r = Wheel("SprocketWheel_R");
        Static_Track_CS* track = GameObject::Create("Static_Track", &body->transform())->AddComponent<Static_Track_CS>();
        track->Type = Track_Parent;
        track->Reference_L = &l->gameObject();
        track->Reference_R = &r->gameObject();
        // Kept disabled so that the track does not announce itself, and the handover further down
        // is the test's own call.
        track->SetEnabled(false);
        Ref<Sound_Control_CS> sound = Sound(GameObject::Create("Engine_Sound", &body->transform()), Sound_Engine, "tank_engine");
        Frames(1);
        EXPECT_FALSE(sound->Has_References()) << "waits for the track's message";
        sound->Get_Static_Track(ComponentRef(track));
        EXPECT_TRUE(sound->Has_References());
    }
}

TEST_F(VehicleSound, AnImpactPlaysAboveAQuarterJumpAndIsFullAtHalf) {
    struct Case { float jump; bool plays; float pitch, volume; };
    // Between the threshold and 0.5 the pitch is 0.3 + 1.4 * jump and the volume 0.1 + 0.8 * jump:
    // 0.3 gives 0.72 and 0.34. The threshold itself stays silent, a fall counts like a rise, and
    // jumps above 0.5 sound like 0.5.
    for (const Case c : {Case{0.25f, false, 0, 0}, Case{0.2f, false, 0, 0}, Case{0.3f, true, 0.72f, 0.34f},
                         Case{-0.4f, true, 0.86f, 0.42f}, Case{0.5f, true, 1, 0.5f}, Case{2, true, 1, 0.5f}}) {
        SCOPED_TRACE(c.jump);
        Body();
        Sound_Control_CS* sound = Sound(body, Sound_Impact, "impact_metal");
        sound->Receive_Current_ID(0);  // ID 0, current 0: the current tank
        Rigidbody* rb = body->GetComponent<Rigidbody>();
        AudioSource* source = body->GetComponent<AudioSource>();
        // Some steady frames come first, so that the jump is measured against a vertical speed of
        // 0. The hull has no gravity, so nothing else changes that speed.
        Frames(3);
        EXPECT_FALSE(source->isPlaying()) << "silent while steady";
        rb->SetVelocity({0, c.jump, 0});
        Frames(1);
        EXPECT_EQ(source->isPlaying(), c.plays);
        if (c.plays) {
            EXPECT_NEAR(source->pitch, c.pitch, 1e-3f);
            EXPECT_NEAR(source->volume, c.volume, 1e-3f);
        }
        Destroy(body);
        Frames(1);
    }
    // Not the current tank: nothing plays.
    Body();
    Sound_Control_CS* sound = Sound(body, Sound_Impact, "impact_metal");
    // The tank's ID and the current ID now differ. The jump of 1 m/s used here would play at full
    // strength on the current tank.
    sound->Set_Tank_ID(2);
    sound->Receive_Current_ID(1);
    Frames(2);
    body->GetComponent<Rigidbody>()->SetVelocity({0, 1, 0});
    Frames(1);
    EXPECT_FALSE(body->GetComponent<AudioSource>()->isPlaying());
}

/// Stands in for the turret traverse or gun elevation: the rate the test sets.
class Test_Motor : public Behaviour, public Motor_Rate_Source {
public:
    float rate = 0;
    float Motor_Rate() const override { return rate; }
};
REGISTER_COMPONENT(Test_Motor);

TEST_F(VehicleSound, MotorVolumeFollowsTheRateForTheCurrentTankAndStopsWithTheTurret) {
    for (int type : {Sound_Turret_Motor, Sound_Cannon_Motor}) {
        SCOPED_TRACE(type);
        Body();
        GameObject* base = GameObject::Create("Turret_Base", &body->transform());
        Test_Motor* motor = base->AddComponent<Test_Motor>();
        Sound_Control_CS* sound = Sound(base, type, "turret_motor");
        AudioSource* source = base->GetComponent<AudioSource>();
        sound->Set_Tank_ID(2);
        sound->Receive_Current_ID(1);
        motor->rate = 1;
        Frames(3);
        EXPECT_TRUE(source->isPlaying() && source->loop) << "the loop runs from the start";
        EXPECT_EQ(source->volume, 0) << "another tank's motor stays silent";
        sound->Receive_Current_ID(2);
        // Five steps of 0.02 bring the volume from 0 to 0.1; the 30 steps after that would add 0.6
        // but stop at the target of 0.5.
        Frames(5);
        EXPECT_NEAR(source->volume, 0.1f, 1e-5f) << "0.02 a step toward the full rate's 0.5";
        Frames(30);
        EXPECT_NEAR(source->volume, 0.5f, 1e-5f);
        motor->rate = -0.4f;  // traversing the other way sounds the same
        // The target is 0.4 * 0.5 = 0.2. Coming down from 0.5 takes 15 steps, so 20 are enough.
        Frames(20);
        EXPECT_NEAR(source->volume, 0.2f, 1e-5f);
        motor->rate = 3;
        Frames(30);
        EXPECT_NEAR(source->volume, 0.5f, 1e-5f) << "the rate counts up to 1";
        Deliver(*base, Msg::TurretBroken_Linkage);
        // The removal of the sound component is complete only after a frame.
        Frames(1);
        EXPECT_FALSE(source->isPlaying());
        EXPECT_FALSE(base->GetComponent<Sound_Control_CS>());
        Destroy(body);
        Frames(1);
    }
}

}  // namespace
}  // namespace bw::test
