/*
 * Pitches the gun, by motor toward a target or by hand. Complete_Turret must run first: it turns
 * the limits into absolute pitches and finds the turret and the shell source. Start_Tracking then
 * wakes FixedUpdate, where Auto_Turn compares Wanted_Angle with the present pitch and hands a rate
 * to Elevate; keys and sticks reach the same Elevate through Update and Manual_Turn. angX is the
 * shared state, and after set-up only Elevate changes it.
 */
#include "game/vehicle_kit/combat/cannon_vertical.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/bullet_generator.h"
#include "game/vehicle_kit/combat/turret_horizontal.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr float kStopAngle = 0.01f;
constexpr float kOutOfReach = 45;
}  // namespace

float Ballistic_Angle(float d, float h, float v, float g, bool upper) {
    if (v <= 0 || g >= 0) return kOutOfReach;
    // Straight up or down: no arc to solve.
    if (d < 1e-4f) return h >= 0 ? 90.0f : -90.0f;
    // With t the tangent of the elevation, the arc through the point gives k*t*t + d*t + k - h =
    // 0; dividing by k leaves the quadratic solved here. For d 100, h 0, v 50 and g -10, k is -20,
    // dk is -5 and disc is 5.25, so t is about 0.21 (11.8 degrees) on the low arc and 4.79 (78.2
    // degrees) on the high one.
    const float k = g * d * d / (2 * v * v);
    const float dk = d / k;
    const float disc = dk * dk / 4 - (k - h) / k;
    if (disc < 0) return kOutOfReach;
    const float t = upper ? Mathf::Sqrt(disc) - dk / 2 : -dk / 2 - Mathf::Sqrt(disc);
    return Mathf::Atan(t) * Mathf::Rad2Deg;
}

void Cannon_Vertical_CS::Awake() { angX = Mathf::DeltaAngle(0, transform().localEulerAngles().x); }

void Cannon_Vertical_CS::Complete_Turret() {
    angX = Mathf::DeltaAngle(0, transform().localEulerAngles().x);
    // The fields change meaning here, from offsets to absolute local pitches: with angX 0, an
    // elevation of 13 becomes -13 and a depression of 7 stays 7. A second run would take the -13
    // for an offset and make it 13.
    Max_Elevation = angX - Max_Elevation;
    Max_Depression = angX + Max_Depression;
    grabity = Physics::gravity().y;
    if (Transform* parent = transform().parent()) turretScript = parent->gameObject().GetComponent<Turret_Horizontal_CS>();
    generatorScript = GetComponentInChildren<Bullet_Generator_CS>(true);
}

void Cannon_Vertical_CS::Start_Tracking(bool autoAngle) {
    Auto_Angle_Flag = autoAngle;
    // isMoving outlives isTracking: Stop_Tracking clears only the latter, and Auto_Turn clears
    // isMoving once the gun is back at pitch 0.
    isMoving = isTracking = true;
}

void Cannon_Vertical_CS::Get_AI(ComponentRef ai) {
    Auto_Angle_Flag = true;
    aiScript = dynamic_cast<AI_CS*>(ai.get());
    if (aiScript) OpenFire_Angle = aiScript->Fire_Angle;
}

void Cannon_Vertical_CS::TurretBroken_Linkage() {
    // The gun droops to its full depression.
    transform().SetLocalRotation(Quaternion::Euler(Max_Depression, 0, 0));
    Destroy(this);
}

float Cannon_Vertical_CS::Muzzle_Speed() const {
    const Bullet_Generator_CS* g = generatorScript ? generatorScript.get() : GetComponentInChildren<Bullet_Generator_CS>(true);
    return g ? g->Muzzle_Speed() : 0.0f;
}

float Cannon_Vertical_CS::Auto_Angle() const {
    const Vector3 target = turretScript ? turretScript->Target_Pos : Vector3::zero();
    const Vector3 gun = transform().position();
    const float d = Vector2::Distance({gun.x, gun.z}, {target.x, target.z});
    float angle = Ballistic_Angle(d, target.y - gun.y, Muzzle_Speed(), grabity, Upper_Course);
    // The angle is above the world horizontal: take off the pitch of the gun's parent.
    if (const Transform* parent = transform().parent()) {
        const Vector3 f = parent->forward();
        const float flat = Vector2{f.x, f.z}.magnitude();
        // Under a parent tipped up by 10 degrees, a wanted 12 leaves 2 for the gun. A parent
        // pointing straight up or down gives no usable divisor, so the angle then stays as it is.
        if (flat > 1e-6f) angle -= Mathf::Atan(f.y / flat) * Mathf::Rad2Deg;
    }
    return angle;
}

float Cannon_Vertical_CS::Manual_Angle() const {
    const Vector3 target = turretScript ? turretScript->Target_Pos : Vector3::zero();
    const Transform* parent = transform().parent();
    // In the parent's space its tilt is already accounted for, so the correction made in
    // Auto_Angle is not needed. A target 5 higher at distance 10 gives 30 degrees.
    const Vector3 local = parent ? parent->InverseTransformPoint(target) : target;
    const Vector3 gun = transform().localPosition();
    const float distance = Vector3::Distance(gun, local);
    if (distance < 1e-6f) return 0;
    return Mathf::Asin(Mathf::Clamp((local.y - gun.y) / distance, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

float Cannon_Vertical_CS::Wanted_Angle() const { return Auto_Angle_Flag ? Auto_Angle() : Manual_Angle(); }

void Cannon_Vertical_CS::FixedUpdate() {
    if (isMoving && (inputType == Input_AI || inputType == Input_Mouse || inputType == Input_Mouse_Easy)) Auto_Turn();
}

void Cannon_Vertical_CS::Auto_Turn() {
    const float dt = Time::fixedDeltaTime();
    float a;
    bool stop = false;
    if (isTracking) {
        // The present elevation is -angX, so adding angX takes it away: wanting 10 with angX at -4
        // leaves 6 to raise.
        a = Wanted_Angle() + Mathf::DeltaAngle(0, angX) + (turretScript ? turretScript->Adjust_Ang.y : 0.0f);
    } else {
        const float back = Mathf::DeltaAngle(angX, 0);
        a = -back;
        stop = Mathf::Abs(back) < kStopAngle;
    }
    // Full rate far from the goal, easing off near it: with speed 5, a step of 0.02 and a buffer
    // of 5 the divisor is 5.1, so an error of 6 gives rate 1 and one of 2.55 gives 0.5.
    const float r = Mathf::Sign(a) * Mathf::Lerp(0, 1, Mathf::Abs(a) / (Speed_Mag * dt + Buffer_Angle));
    Current_Rate = r;
    Elevate(r, dt);
    if (stop) {
        isMoving = false;
        Current_Rate = motorRate = 0;
    }
}

void Cannon_Vertical_CS::Elevate(float rate, float dt) {
    const float before = angX;
    angX = Mathf::Clamp(angX - Speed_Mag * rate * dt, Max_Elevation, Max_Depression);
    const float full = Speed_Mag * dt;
    // If a limit leaves only 0.04 of a 0.1 degree step, motorRate is 0.4 although the rate asked
    // for was 1.
    motorRate = full > 0 ? (before - angX) / full : 0.0f;
    transform().SetLocalRotation(Quaternion::Euler(angX, 0, 0));
}

void Cannon_Vertical_CS::Manual_Turn(float rate) {
    Current_Rate = rate;
    Elevate(rate, Time::deltaTime());
}

void Cannon_Vertical_CS::Update() {
    OpenFire_Flag = true;
    if (!isCurrent) return;
    switch (inputType) {
    case Input_KeyBoard:
        if (Input::GetKey("z")) Manual_Turn(-Input::GetAxis("Vertical"));
        break;
    case Input_Stick:
    case Input_Stick_Trigger:
        if (Input::GetButton("L_Button")) Manual_Turn(-Input::GetAxis("Vertical2"));
        break;
    case Input_Trigger: {
        const float v = Input::GetAxis("Vertical");
        // Gun_Camera_CS reads the same axis for its tilt while "Jump" is held, so the gun keeps
        // still then.
        if (v != 0 && !Input::GetButton("Fire1") && !Input::GetButton("Jump")) Manual_Turn(-v);
        break;
    }
    default: break;
    }
}

REGISTER_COMPONENT(Cannon_Vertical_CS,
                   Fields(Max_Elevation, Max_Depression, Speed_Mag, Buffer_Angle, Auto_Angle_Flag, Upper_Course,
                          OpenFire_Angle, Current_Rate, OpenFire_Flag),
                   Operations(Complete_Turret, Start_Tracking, Stop_Tracking, Get_AI, TurretBroken_Linkage,
                              Set_Input_Type, Set_Tank_ID, Receive_Current_ID));

}  // namespace Ferrowin::AVK
