#pragma once
// Sound_Control_CS: drives one audio source of a tank in one of four roles (`Type`):
//   0 engine: a loop whose pitch and volume follow the mean surface speed of the two drive or
//     reference wheels, smoothed by at most 0.02 of the rate per physics step;
//   1 impact: a one-shot when the body's vertical speed jumps by more than Min_Impact between
//     physics steps, louder and higher up to Max_Impact;
//   2 turret motor, 3 cannon motor: a loop whose volume follows the traverse or elevation rate.
// The engine plays for every tank; impacts and motors only for the current tank.
#include "platform/scene.h"

namespace bw {
class AudioSource;
class Rigidbody;
}  // namespace bw

namespace Ferrowin::AVK {

/// What the turret traverse and gun elevation components give their motor sound: the rate of
/// the motion this step, -1..1.
class Motor_Rate_Source {
public:
    virtual ~Motor_Rate_Source() = default;
    virtual float Motor_Rate() const = 0;
};

class Sound_Control_CS : public bw::Behaviour {
public:
    int Type = 0;
    float Min_Engine_Pitch = 1;
    float Max_Engine_Pitch = 2;
    float Min_Engine_Volume = 0.1f;
    float Max_Engine_Volume = 0.3f;
    float Max_Velocity = 7;
    float Min_Impact = 0.25f;
    float Max_Impact = 0.5f;
    float Min_Impact_Pitch = 0.3f, Max_Impact_Pitch = 1;
    float Min_Impact_Volume = 0.1f, Max_Impact_Volume = 0.5f;
    float Max_Motor_Volume = 0.5f;

    // Messages.
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void Get_Static_Track(bw::ComponentRef track);
    void Get_Track_Scroll(bw::ComponentRef scroll);
    void MainBodyBroken_Linkage();
    void TurretBroken_Linkage();
    /// Timer: the impact clip has ended.
    void Impact_Ready() { isPrepared = true; }

    bool Is_Current() const { return isCurrent; }
    float Current_Rate() const { return currentRate; }
    bool Has_References() const { return leftRigidbody && rightRigidbody; }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    void Find_Drive_Wheels();
    void Engine();
    void Impact();
    void Motor();
    /// Takes a reference wheel for one side: its body and its collider's circumference.
    void Set_Reference(const bw::GameObject& wheel, bool left);

    bw::Ref<bw::AudioSource> thisAudioSource;
    bw::Ref<bw::Rigidbody> leftRigidbody, rightRigidbody;
    float leftCircumference = 0, rightCircumference = 0;
    float currentRate = 0;
    float previousVelocity = 0;
    bool isPrepared = true;
    bw::Ref<bw::Rigidbody> mainRigidBody;
    float clipLength = 0;
    bw::Ref<Motor_Rate_Source> motorScript;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace Ferrowin::AVK
