/*
 * Plays the sounds of one tank part through a single audio source, in a role chosen by Type. Awake
 * fetches and silences the source, Start prepares the role, and FixedUpdate runs that role's step
 * on each physics tick. The engine step needs a body and a circumference for each side, which come
 * either from a search of the drive wheels in Start or from a track component that hands itself
 * over by message. currentRate and previousVelocity carry state from one step to the next. The
 * breaking messages stop the looping sounds and remove the component.
 */
#include "game/vehicle_kit/body/sound_control.h"

#include "game/vehicle_kit/body/drive_wheel.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/static_track.h"
#include "game/vehicle_kit/body/track_scroll.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/system.h"

#include <cmath>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr float Two_Pi = 6.2831855f;
constexpr float Max_Step = 0.02f;  // change of rate or volume per physics step
constexpr const char* No_Reference = "Reference Wheels for the engine sound can not be found.";
}  // namespace

void Sound_Control_CS::Awake() {
    thisAudioSource = GetComponent<AudioSource>();
    if (!thisAudioSource) {
        Log::Error("AudioSource cannot be found in " + gameObject().name());
        Destroy(this);
        return;
    }
    // The source is kept quiet until Start has set its loop flag and volume for the role.
    thisAudioSource->playOnAwake = false;
    thisAudioSource->Stop();
}

void Sound_Control_CS::Receive_Current_ID(int id) { isCurrent = Is_Current_For(id, myID, inputType); }

void Sound_Control_CS::Start() {
    if (!thisAudioSource) return;
    switch (Type) {
        case Sound_Engine:
            // The loop starts silent and keeps running. Engine() only moves pitch and volume and
            // never calls Play, so the loop has to be started here.
            thisAudioSource->loop = true;
            thisAudioSource->volume = 0;
            thisAudioSource->Play();
            Find_Drive_Wheels();
            break;
        case Sound_Impact:
            thisAudioSource->loop = false;
            mainRigidBody = GetComponent<Rigidbody>();
            // Impact() waits this long before it may fire again; without a clip the wait stays 0.
            if (AudioClipPtr clip = thisAudioSource->GetClip()) clipLength = clip->length();
            break;
        case Sound_Turret_Motor:
        case Sound_Cannon_Motor:
            thisAudioSource->loop = true;
            thisAudioSource->volume = 0;
            thisAudioSource->Play();
            motorScript = GetComponent<Motor_Rate_Source>();
            break;
        default: break;
    }
}

void Sound_Control_CS::Set_Reference(const GameObject& wheel, bool left) {
    const SphereCollider* sphere = wheel.GetComponent<SphereCollider>();
    // A wheel without a sphere collider gets circumference 0 and so adds nothing to the engine
    // rate.
    const float circumference = sphere ? sphere->radius * Two_Pi : 0.0f;
    (left ? leftRigidbody : rightRigidbody) = wheel.GetComponent<Rigidbody>();
    (left ? leftCircumference : rightCircumference) = circumference;
}

void Sound_Control_CS::Find_Drive_Wheels() {
    const Transform* parent = transform().parent();
    if (!parent) return;
    const GameObject& root = parent->gameObject();
    // Tracks without physics name their own reference wheels ("Get_Static_Track", "Get_Track_Scroll").
    if (root.GetComponentInChildren<Static_Track_CS>(true) || root.GetComponentInChildren<Track_Scroll_CS>(true)) return;
    const std::vector<Drive_Wheel_CS*> wheels = root.GetComponentsInChildren<Drive_Wheel_CS>(true);
    const GameObject *left = nullptr, *right = nullptr;
    for (const Drive_Wheel_CS* w : wheels) {
        if (w->gameObject().name() == "SprocketWheel_L") left = &w->gameObject();
        if (w->gameObject().name() == "SprocketWheel_R") right = &w->gameObject();
    }
    // The sprockets are preferred. If either one is missing, both are dropped, so the pair is
    // never made of one sprocket and one steered wheel; steered wheels count only when they are
    // driven.
    if (!left || !right) {
        left = right = nullptr;
        for (const Drive_Wheel_CS* w : wheels) {
            if (!w->Drive_Flag) continue;
            if (w->gameObject().name() == "SteeredWheel_L") left = &w->gameObject();
            if (w->gameObject().name() == "SteeredWheel_R") right = &w->gameObject();
        }
    }
    if (!left || !right) {
        Log::Error(No_Reference);
        Destroy(this);
        return;
    }
    Set_Reference(*left, true);
    Set_Reference(*right, false);
}

void Sound_Control_CS::Get_Static_Track(ComponentRef track) {
    // The other roles have no use for wheels and ignore the message, here and in Get_Track_Scroll.
    if (Type != Sound_Engine) return;
    auto* parent = dynamic_cast<Static_Track_CS*>(track.get());
    if (!parent || !parent->Reference_L || !parent->Reference_R) {
        Log::Warning(No_Reference);
        Destroy(this);
        return;
    }
    Set_Reference(*parent->Reference_L, true);
    Set_Reference(*parent->Reference_R, false);
}

void Sound_Control_CS::Get_Track_Scroll(ComponentRef scroll) {
    if (Type != Sound_Engine) return;
    auto* track = dynamic_cast<Track_Scroll_CS*>(scroll.get());
    if (!track || !track->Reference_Wheel) {
        Log::Warning(No_Reference);
        Destroy(this);
        return;
    }
    // A wheel with local y above 0 is the left one. Each message fills one side only, so both
    // references are set only after a scroll from each side has reported.
    Set_Reference(*track->Reference_Wheel, track->Reference_Wheel.transform()->localPosition().y > 0);
}

void Sound_Control_CS::FixedUpdate() {
    if (!thisAudioSource) return;
    switch (Type) {
        case Sound_Engine: Engine(); break;
        case Sound_Impact:
            // isPrepared is false from a hit until the Impact_Ready timer, so a second hit does
            // not restart a clip that is still playing.
            if (isCurrent && isPrepared) Impact();
            break;
        case Sound_Turret_Motor:
        case Sound_Cannon_Motor:
            if (isCurrent) Motor();
            break;
        default: break;
    }
}

void Sound_Control_CS::Engine() {
    // Turns per second times circumference gives surface speed. With radius 0.5 and 14 rad/s that
    // is about 2.23 turns times 3.14, or 7, which is the default Max_Velocity and a target rate of
    // 1. The magnitude has no sign, so reversing sounds like driving forward.
    const auto surface = [](const Ref<Rigidbody>& wheel, float circumference) {
        return wheel ? wheel->angularVelocity().magnitude() / Two_Pi * circumference : 0.0f;
    };
    const float mean = (surface(leftRigidbody, leftCircumference) + surface(rightRigidbody, rightCircumference)) / 2;
    // The rate closes on its target by at most 0.02 a step, so going from 0 to 1 takes 50 steps.
    currentRate = Mathf::MoveTowards(currentRate, mean / Max_Velocity, Max_Step);
    thisAudioSource->pitch = Mathf::Lerp(Min_Engine_Pitch, Max_Engine_Pitch, currentRate);
    thisAudioSource->volume = Mathf::Lerp(Min_Engine_Volume, Max_Engine_Volume, currentRate);
}

void Sound_Control_CS::Impact() {
    if (!mainRigidBody) return;
    const float vertical = mainRigidBody->velocity().y;
    // The jump counts in both directions. With the defaults, a change from -0.4 to 0 gives 0.4,
    // which is above Min_Impact; t is then 0.8, the pitch 0.86 and the volume 0.42.
    const float jump = std::fabs(previousVelocity - vertical);
    if (jump > Min_Impact) {
        isPrepared = false;
        const float t = Mathf::Clamp01(jump / Max_Impact);
        thisAudioSource->pitch = Mathf::Lerp(Min_Impact_Pitch, Max_Impact_Pitch, t);
        thisAudioSource->volume = Mathf::Lerp(Min_Impact_Volume, Max_Impact_Volume, t);
        thisAudioSource->Play();
        Invoke("Impact_Ready", clipLength);
    }
    // Stored on every call, hit or not, so that slow changes of speed do not add up to a false
    // impact.
    previousVelocity = vertical;
}

void Sound_Control_CS::Motor() {
    // The sign is dropped, so both directions of motion sound alike. Without a rate source the
    // target is 0 and the motor stays silent.
    const float rate = motorScript ? Mathf::Clamp01(std::fabs(motorScript->Motor_Rate())) : 0.0f;
    // The source's own volume holds the smoothing state; at 0.02 a step the default maximum of 0.5
    // is reached in 25 steps.
    thisAudioSource->volume = Mathf::MoveTowards(thisAudioSource->volume, Max_Motor_Volume * rate, Max_Step);
}

void Sound_Control_CS::MainBodyBroken_Linkage() {
    // The wreck keeps its impact sound; the engine and the motors stop.
    if (Type == Sound_Impact || !thisAudioSource) return;
    thisAudioSource->Stop();
    Destroy(this);
}

void Sound_Control_CS::TurretBroken_Linkage() {
    if ((Type != Sound_Turret_Motor && Type != Sound_Cannon_Motor) || !thisAudioSource) return;
    thisAudioSource->Stop();
    Destroy(this);
}

REGISTER_COMPONENT(Sound_Control_CS,
                   Fields(Type, Min_Engine_Pitch, Max_Engine_Pitch, Min_Engine_Volume, Max_Engine_Volume, Max_Velocity,
                          Min_Impact, Max_Impact, Min_Impact_Pitch, Max_Impact_Pitch, Min_Impact_Volume,
                          Max_Impact_Volume, Max_Motor_Volume),
                   Operations(Set_Input_Type, Set_Tank_ID, Receive_Current_ID, Get_Static_Track, Get_Track_Scroll,
                              MainBodyBroken_Linkage, TurretBroken_Linkage, Impact_Ready));

}  // namespace Ferrowin::AVK
