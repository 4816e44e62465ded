/*
 * Each physics step turns the state of one shared Drive_Control_CS into a spin cap, a brake drag
 * and a torque on a single wheel. Get_Drive_Control has to run first, because it links the control
 * and works out the cap that FixedUpdate scales; until then both update routines return early. The
 * breakage handlers lock the wheel and then stop the component, so no later step overwrites the
 * lock.
 */
#include "game/vehicle_kit/body/drive_wheel.h"

#include "game/vehicle_kit/body/drive_control.h"
#include "game/vehicle_kit/body/steer_wheel.h"
#include "platform/mesh.h"
#include "platform/physics.h"

#include <cmath>

namespace Ferrowin::AVK {

using namespace bw;

float Wheel_Max_Spin(float maxSpeed, float radius, float limit) {
    // The factor 360 * 0.01745 cancels 2 PI, leaving speed over radius: 10 m/s on 0.3 m gives 33.3
    // rad/s, while 0.2 m gives 50, cut to 45 by a limit of 45.
    const float spin = maxSpeed / (2 * Mathf::PI * radius) * 360 * 0.017453292f;
    return Mathf::Clamp(spin, 0.0f, limit);
}

void Drive_Wheel_CS::Awake() {
    thisRigidbody = GetComponent<Rigidbody>();
    isLeft = transform().localEulerAngles().z == 0;
}

void Drive_Wheel_CS::Start() { isSteeredWheel = GetComponentInParent<Steer_Wheel_CS>(true) != nullptr; }

void Drive_Wheel_CS::Get_Drive_Control(Drive_Control_CS* control) {
    controlScript = control;
    if (control) maxAngVelocity = Wheel_Max_Spin(control->Max_Speed, Radius, control->MaxAngVelocity_Limit);
}

void Drive_Wheel_CS::FixedUpdate() {
    Drive_Control_CS* c = controlScript.get();
    Rigidbody* body = thisRigidbody.get();
    if (!c || !body) return;
    float torque;
    if (c->Acceleration_Flag) {
        body->maxAngularVelocity = maxAngVelocity * (isLeft ? c->L_Speed_Rate : c->R_Speed_Rate);
        if (isLeft) torque = c->Is_Forward_L ? -c->Torque : c->Torque;
        else torque = c->Is_Forward_R ? c->Torque : -c->Torque;
    } else {
        // The input's size scales the cap and its sign picks the direction: -0.5 on the left with
        // a cap of 33.3 allows 16.7 rad/s under full negative torque.
        const float input = isLeft ? c->L_Input_Rate : c->R_Input_Rate;
        body->maxAngularVelocity = std::fabs(maxAngVelocity * input);
        torque = c->Torque * Mathf::Sign(input);
    }
    if (!isSteeredWheel) body->angularDrag = isLeft ? c->L_Brake_Drag : c->R_Brake_Drag;
    // A wheel held at no spin is locked: torque on it could only turn it inside the physics
    // solve (the spin cap applies after it) and so push a braked tank along.
    if (Drive_Flag && body->maxAngularVelocity > 0) body->AddRelativeTorque({0, torque, 0});
}

void Drive_Wheel_CS::Update() {
    const Drive_Control_CS* c = controlScript.get();
    if (!c || !c->Fix_Useless_Rotaion) return;
    if (c->Parking_Brake) {
        // The first parked frame stores the rotation and later ones restore it; releasing the
        // brake clears the flag, so the next stop stores a fresh one.
        if (!isFixed) {
            storedRot = transform().localRotation();
            isFixed = true;
        } else {
            transform().SetLocalRotation(storedRot);
        }
    } else {
        isFixed = false;
    }
}

void Drive_Wheel_CS::Lock() {
    if (thisRigidbody) thisRigidbody->SetAngularDrag(Mathf::Infinity);
}

void Drive_Wheel_CS::TrackBroken_Linkage(int side) {
    if ((side == 0 && !isLeft) || (side == 1 && isLeft)) return;
    Lock();
    auto* filter = GetComponent<MeshFilter>();
    auto* sphere = GetComponent<SphereCollider>();
    if (filter && sphere && filter->mesh()) sphere->radius = filter->mesh()->bounds.extents.x;
    Destroy(this);
}

void Drive_Wheel_CS::MainBodyBroken_Linkage() {
    Lock();
    SetEnabled(false);
}

REGISTER_COMPONENT(Drive_Wheel_CS, Fields(Drive_Flag, Radius),
                   Operations(Get_Drive_Control, TrackBroken_Linkage, MainBodyBroken_Linkage));

}  // namespace Ferrowin::AVK
