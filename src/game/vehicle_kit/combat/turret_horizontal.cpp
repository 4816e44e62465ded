/*
 * Turns the turret about its vertical axis, either towards a point or by the player's axis input.
 * For AI and mouse control, Auto_Turn recomputes Target_Pos from a live target in the physics
 * step, and Target_Error turns it into the angle that drives Current_Rate and angY. For the key
 * and stick types Manual_Turn feeds the same two values from Update. The mode is 2 for a locked
 * target or point, 1 for free aim and 0 for returning to centre. Complete_Turret has to run once,
 * after the nesting, to fix the limits and find the gun.
 */
#include "game/vehicle_kit/combat/turret_horizontal.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/bullet_generator.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr float kStopAngle = 0.01f;         // degrees: a returning turret stops this close to centre
constexpr float kLockOnRange = 1500;        // metres of the pointer's lock-on and free-aim rays
constexpr float kOwnTankAimDistance = 50;   // metres ahead when the lock-on ray hits its own tank
constexpr float kNoHitAimDistance = 500;    // metres ahead when it hits nothing
constexpr float kTrimPerPixel = 0.02f;      // degrees of aim trim per pixel of pointer motion
constexpr float kMarkerMaxDepth = 1000;

/// Heading of a local point: the signed angle from +Z to its horizontal position, degrees,
/// positive to the right.
float Heading(const Vector3& local) { return Mathf::Atan2(local.x, local.z) * Mathf::Rad2Deg; }
}  // namespace

void Turret_Horizontal_CS::Start() {
    // Folds the yaw into a signed angle, so 350 becomes -10 and compares correctly with the left
    // and right limits.
    angY = Mathf::DeltaAngle(0, transform().localEulerAngles().y);
    // The player: the first object tagged "Player" that is not this tank itself (a friendly
    // tank's own root carries that tag, and a turret locked on its own tank aims at the point
    // it started from).
    Transform* ownRoot = transform().root();
    GameObject* player = nullptr;
    for (GameObject* o : GameObject::FindGameObjectsWithTag("Player"))
        if (o->transform().root() != ownRoot) {
            player = o;
            break;
        }
    Set_Target(player);
    mode = 2;
    isMoving = isTracking = true;
    Wake_Gun();
    if (Aim_Marker_Name.empty()) return;
    if (GameObject* marker = GameObject::Find(Aim_Marker_Name)) markerImage = marker->GetComponent<Image>();
    if (!markerImage) Log::Warning(Aim_Marker_Name + " cannot be found in the scene.");
}

void Turret_Horizontal_CS::Complete_Turret() {
    completed = true;
    angY = Mathf::DeltaAngle(0, transform().localEulerAngles().y);
    // The authored limits are distances from the starting yaw and become absolute angles here:
    // from 10 degrees, 30 right and 20 left give 40 and -10. A second run would add the yaw again.
    Max_Right = angY + Max_Right;
    Max_Left = angY - Max_Left;
    generatorScript = GetComponentInChildren<Bullet_Generator_CS>(true);
    Wake_Gun();
    gunCam = nullptr;
    for (Camera* cam : GetComponentsInChildren<Camera>(true))
        if (cam->gameObject().CompareTag("Untagged")) {
            gunCam = cam;
            break;
        }
}

void Turret_Horizontal_CS::Wake_Gun() {
    // The gun follows the start-up lock-on too, on the ballistic arc: a gun that waited for a
    // later lock-on would fire flat into whatever stands below a raised target. Told at start
    // and again once the tree is nested (whichever comes last reaches the gun).
    if (mode == 2 && isTracking) Deliver(gameObject(), Msg::Start_Tracking, true);
}

Bullet_Generator_CS* Turret_Horizontal_CS::Generator() const {
    if (generatorScript) return generatorScript.get();
    return GetComponentInChildren<Bullet_Generator_CS>(true);
}

void Turret_Horizontal_CS::Set_Target(GameObject* target) {
    targetTransform = target;
    targetRigidbody = target ? target->GetComponent<Rigidbody>() : nullptr;
}

void Turret_Horizontal_CS::AI_Set_Lock_On(ObjectRef target) {
    Set_Target(target.get());
    mode = 2;
    Switch_Mode();
}

void Turret_Horizontal_CS::AI_Reset_Lock_On() {
    mode = 0;
    Set_Target(nullptr);
    Switch_Mode();
}

void Turret_Horizontal_CS::Switch_Mode() {
    switch (mode) {
    case 2:
        // Trim made for the previous target must not carry over to the new one.
        Adjust_Ang = Vector3::zero();
        isTracking = true;
        Deliver(gameObject(), Msg::Start_Tracking, true);
        isMoving = true;
        break;
    case 1:
        isTracking = true;
        // Dropping the target keeps Auto_Turn from overwriting the point that Free_Aim_Point sets.
        Set_Target(nullptr);
        Deliver(gameObject(), Msg::Start_Tracking, false);
        isMoving = true;
        break;
    case 0:
        // isMoving is left as it is: still true from the tracking, it lets Auto_Turn bring the
        // turret home and clear it there.
        isTracking = false;
        Deliver(gameObject(), Msg::Stop_Tracking);
        break;
    default: break;
    }
}

void Turret_Horizontal_CS::Receive_Current_ID(int id) {
    const bool was = isCurrent;
    isCurrent = id == myID;
    if (was && !isCurrent) Hide_Marker();
}

void Turret_Horizontal_CS::Get_AI(ComponentRef ai) {
    aiScript = dynamic_cast<AI_CS*>(ai.get());
    if (aiScript) OpenFire_Angle = aiScript->Fire_Angle;
}

void Turret_Horizontal_CS::TurretBroken_Linkage() {
    if (isCurrent) Hide_Marker();
    Destroy(this);
}

void Turret_Horizontal_CS::AI_Random_Offset() {
    Random& random = GlobalRandom();
    const float x = random.Range(-1.0f, 1.0f);
    // Without an AI the vertical scatter is zero, while x and z still vary within 1 either way.
    const float upper = aiScript ? aiScript->AI_Upper_Offset : 0.0f;
    const float lower = aiScript ? aiScript->AI_Lower_Offset : 0.0f;
    const float y = random.Range(-lower, upper);
    const float z = random.Range(-1.0f, 1.0f);
    Vector3 lead = Vector3::zero();
    const Bullet_Generator_CS* generator = Generator();
    const float speed = generator ? generator->Muzzle_Speed() : 0.0f;
    if (Transform* target = targetTransform.transform(); target && speed > 0) {
        // A target without a rigid body (the player) leads by nothing: its own position and
        // no velocity.
        const Vector3 aim = targetRigidbody ? targetRigidbody->position() + targetRigidbody->velocity() : target->position();
        const float distance = aiScript ? aiScript->Target_Distance : Vector3::Distance(transform().position(), target->position());
        // Distance over muzzle speed is the flight time: 400 m at 800 m/s gives 0.5 s, so an
        // unscaled target moving at 10 m/s is led by 5 m.
        lead = target->InverseTransformPoint(aim) * (distance / speed);
    }
    targetOffset = Vector3{x, y, z} + lead;
}

float Turret_Horizontal_CS::Target_Error() const {
    if (!isTracking) return Mathf::DeltaAngle(transform().localEulerAngles().y, 0);
    float a;
    const Transform* container = transform().parent();
    // With limits the error is not wrapped, so the turret goes round through its allowed arc: from
    // 170 to a target at -170 it is -340. The unlimited case below measures from the turret itself
    // and takes the short way, +20.
    if (Limit_Flag && container) a = Heading(container->InverseTransformPoint(Target_Pos)) - angY;
    else a = Heading(transform().InverseTransformPoint(Target_Pos));
    return a + Adjust_Ang.x;
}

void Turret_Horizontal_CS::Clamp_Limits() {
    if (!Limit_Flag) return;
    if (angY > Max_Right || angY < Max_Left) {
        angY = Mathf::Clamp(angY, Max_Left, Max_Right);
        // Reaching a limit drops the speed, so turning away starts from zero instead of first
        // unwinding the old rate.
        Current_Rate = 0;
    }
}

void Turret_Horizontal_CS::FixedUpdate() {
    if (isMoving && (inputType == Input_AI || inputType == Input_Mouse || inputType == Input_Mouse_Easy)) Auto_Turn();
}

void Turret_Horizontal_CS::Auto_Turn() {
    const float dt = Time::fixedDeltaTime();
    // The offset runs along the target's own axes, so the aim point turns with it. Without a
    // target, Target_Pos keeps whatever was last set and the turret aims at a fixed point in the
    // world.
    if (isTracking)
        if (Transform* t = targetTransform.transform())
            Target_Pos = t->position() + t->forward() * targetOffset.z + t->right() * targetOffset.x + t->up() * targetOffset.y;
    const float a = Target_Error();
    lastError = a;
    // The wanted rate shrinks near the target to limit overshoot: with Speed_Mag 10, a 0.02 s step
    // and Buffer_Angle 1 the divisor is 1.2, so an error of 0.6 asks for half speed.
    const float wanted = Mathf::Sign(a) * Mathf::Lerp(0, 1, Mathf::Abs(a) / (Speed_Mag * dt + Buffer_Angle));
    // An Acceleration_Time of 0.5 s allows a change of 0.04 per 0.02 s step, so reaching full rate
    // from rest takes 25 steps.
    const float step = Mathf::Abs(a) > Buffer_Angle ? dt / Acceleration_Time : dt / Deceleration_Time;
    Current_Rate = Mathf::MoveTowards(Current_Rate, wanted, step);
    // A jam holds only the angle; the error, the rate and the fire flag go on being updated.
    if (!jam.Active()) {
        angY += Speed_Mag * Current_Rate * dt;
        Clamp_Limits();
        transform().SetLocalRotation(Quaternion::Euler(0, angY, 0));
    }
    OpenFire_Flag = Mathf::Abs(a) <= On_Target_Angle;
    if (!isTracking && Mathf::Abs(a) < kStopAngle) {
        isMoving = false;
        Current_Rate = 0;
    }
}

void Turret_Horizontal_CS::Manual_Turn(float rate) {
    // Unlike in Auto_Turn, a jam here also freezes Current_Rate, which is taken up again
    // afterwards.
    if (jam.Active()) return;
    const float dt = Time::deltaTime();
    Current_Rate = Mathf::MoveTowards(Current_Rate, rate, rate == 0 ? dt / Deceleration_Time : dt / Acceleration_Time);
    angY += Current_Rate * Speed_Mag * dt;
    Clamp_Limits();
    transform().SetLocalRotation(Quaternion::Euler(0, angY, 0));
}

void Turret_Horizontal_CS::Update() {
    if (!isCurrent) return;
    switch (inputType) {
    case Input_KeyBoard:
        // Without the held button or key the rate asked for is 0, and Manual_Turn slows the turret
        // down instead of stopping it dead.
        Manual_Turn(Input::GetButton("Fire1") || Input::GetKey("z") ? Input::GetAxis("Horizontal") : 0.0f);
        break;
    case Input_Stick:
    case Input_Stick_Trigger:
        Manual_Turn(Input::GetButton("L_Button") ? Input::GetAxis("Horizontal2") : 0.0f);
        break;
    case Input_Trigger: {
        const float h = Input::GetAxis("Horizontal");
        Manual_Turn(h != 0 && !Input::GetButton("Fire1") && !Input::GetButton("Jump") ? h : 0.0f);
        break;
    }
    default: break;
    }
}

void Turret_Horizontal_CS::LateUpdate() {
    if (!isCurrent) return;
    if (inputType == Input_Mouse || inputType == Input_Mouse_Easy) Pointer_Input();
    if (inputType == Input_Mouse || inputType == Input_Mouse_Easy || inputType == Input_AI) Marker();
}

void Turret_Horizontal_CS::Pointer_Input() {
    if (Input::GetKeyDown("left shift")) {
        // From a lock or from centre the key goes to free aim, and from free aim back to centre.
        mode = mode == 0 ? 1 : (mode == 1 ? 0 : (mode == 2 ? 1 : mode));
        Switch_Mode();
        return;
    }
    if (Input::GetMouseButtonDown(2)) {
        // The ray sets the target or point first; mode 2 is entered even when it hits nothing,
        // with a fixed point 500 m ahead as the aim.
        Lock_On_Ray();
        mode = 2;
        Switch_Mode();
        return;
    }
    const Vector2 pointer = Input::mousePosition();
    if (mode == 2) {
        // The press stores the start, so a later drag of 50 pixels adds 1 degree of trim; letting
        // go of space clears it.
        if (Input::GetKeyDown("space")) previousMousePos = pointer;
        else if (Input::GetKey("space") && !Input::GetMouseButton(1)) {
            const Vector2 d = pointer - previousMousePos;
            Adjust_Ang = Adjust_Ang + Vector3{d.x, d.y, 0} * kTrimPerPixel;
            previousMousePos = pointer;
        } else if (Input::GetKeyUp("space")) {
            Adjust_Ang = Vector3::zero();
        }
    } else if (mode == 1) {
        Free_Aim_Point();
    }
}

Camera* Turret_Horizontal_CS::Pointer_Camera() const {
    const Vector2 p = Input::mousePosition();
    if (Camera* gun = gunCam.get(); gun && gun->enabled() && gun->pixelRect().Contains(p)) return gun;
    return Camera::main();
}

void Turret_Horizontal_CS::Lock_On_Ray() {
    Camera* cam = Pointer_Camera();
    if (!cam) return;
    const Vector2 p = Input::mousePosition();
    const Ray ray = cam->ScreenPointToRay({p.x, p.y, 0});
    RaycastHit hit;
    if (!Physics::Raycast(ray, hit, kLockOnRange, layerMask)) {
        Set_Target(nullptr);
        Target_Pos = ray.GetPoint(kNoHitAimDistance);
        return;
    }
    if (hit.transform->root() == transform().root()) {
        Set_Target(nullptr);
        Target_Pos = ray.GetPoint(kOwnTankAimDistance);
        return;
    }
    if (hit.rigidbody) {
        Set_Target(hit.object);
        Transform& t = hit.object->transform();
        Vector3 local = t.InverseTransformPoint(hit.point);
        // Auto_Turn adds the offset along unit axes, without scale, so the scale is put in here:
        // 1.5 local units on a target scaled by 2 become 3.
        if (t.localScale() != Vector3::one()) local = Vector3::Scale(local, t.localScale());
        targetOffset = local;
    } else {
        Set_Target(nullptr);
        Target_Pos = hit.point;
    }
}

void Turret_Horizontal_CS::Free_Aim_Point() {
    Camera* cam = Pointer_Camera();
    if (!cam) return;
    const Vector2 p = Input::mousePosition();
    // Nothing is cast, so the point lies at full range even when something nearer is under the
    // pointer.
    Target_Pos = cam->ScreenPointToRay({p.x, p.y, 0}).GetPoint(kLockOnRange);
}

void Turret_Horizontal_CS::Hide_Marker() {
    if (Image* image = markerImage.get()) image->SetEnabled(false);
}

void Turret_Horizontal_CS::Marker() {
    Image* image = markerImage.get();
    Camera* cam = Camera::main();
    if (!image || !cam) return;
    if (mode == 0) {
        image->SetEnabled(false);
        return;
    }
    Vector3 screen = cam->WorldToScreenPoint(Target_Pos);
    // A negative depth means the point is behind the camera, where its screen position would
    // mislead.
    if (screen.z < 0) {
        image->SetEnabled(false);
        return;
    }
    screen.z = Mathf::Min(screen.z, kMarkerMaxDepth);
    image->SetEnabled(true);
    image->color = mode == 2 ? Color::red() : Color::white();
    image->transform().SetPosition(screen);
}

REGISTER_COMPONENT(Turret_Horizontal_CS,
                   Fields(Limit_Flag, Max_Right, Max_Left, Speed_Mag, Buffer_Angle, Acceleration_Time, Deceleration_Time,
                          OpenFire_Angle, Aim_Marker_Name, Target_Pos, Adjust_Ang, Current_Rate, OpenFire_Flag),
                   Operations(Complete_Turret, AI_Set_Lock_On, AI_Reset_Lock_On, TurretBroken_Linkage, Set_Input_Type,
                              Set_Tank_ID, Receive_Current_ID, Get_AI, AI_Random_Offset));

}  // namespace Ferrowin::AVK
