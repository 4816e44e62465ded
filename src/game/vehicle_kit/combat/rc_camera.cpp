/*
 * Drives a camera that stands at fixed posts and follows the current tank. Start collects the post
 * positions; Receive_Current_ID resolves an ID to a tank body and asks its gun camera for its
 * mode; Update then picks the post, reads input and aims. Two states decide whether the camera
 * shows, the Tab toggle and the gun camera's mode, and Apply_Rule combines them, so it has to run
 * after either changes. isTurning links input to aiming: while it is set, Update leaves the
 * rotation to the player.
 */
#include "game/vehicle_kit/combat/rc_camera.h"

#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/camera_distance.h"
#include "game/vehicle_kit/combat/gun_camera.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/system.h"

namespace Ferrowin::AVK {

using namespace bw;

void RC_Camera_CS::Awake() {
    Take_Camera_Parts(*this, thisCamera, thisListener);
    gameObject().SetTag("Untagged");
    thisCamera->depth = 0;
    thisCamera->nearClipPlane = 0.05f;
    thisCamera->fieldOfView = FOV;
}

void RC_Camera_CS::Start() {
    GameObject* controllerObject = GameObject::FindWithTag("GameController");
    controllerScript = controllerObject ? controllerObject->GetComponent<Game_Controller_CS>() : nullptr;
    if (!controllerScript) {
        Log::Error("There is no 'Game_Controller' in the scene. (Armored Vehicle Kit)");
        Destroy(&gameObject());
        return;
    }
    controllerScript->RC_Cam_Script = ComponentRef(this);
    camPositions.clear();
    if (const Transform* pack = Position_Pack.transform(); pack && pack->childCount() > 0) {
        // World positions are copied once, so posts that move later are not followed. Without
        // posts the camera's own place becomes the single entry.
        for (const Transform* post : pack->children()) camPositions.push_back(post->position());
        transform().SetPosition(camPositions.front());
    } else {
        camPositions.push_back(transform().position());
    }
}

void RC_Camera_CS::Receive_Current_ID(int id) {
    currentID = id;
    Game_Controller_CS* controller = controllerScript.get();
    // The sign is tested before the cast, because a negative id would turn into a huge index.
    if (!controller || id < 0 || size_t(id) >= controller->Operable_Tanks.size()) return;
    Tank_ID_Control_CS* tank = controller->Operable_Tanks[size_t(id)].get();
    if (!tank) return;
    Rigidbody* body = tank->GetComponentInChildren<Rigidbody>(true);
    if (!body) return;
    // Set before Tell_Target, which broadcasts to this object.
    target = ObjectRef(body->gameObject());
    Tell_Target();
    if (auto* gun = tank->GetComponentInChildren<Gun_Camera_CS>(true)) gunCamMode = gun->Get_RC_Camera_Object(this);
    else gunCamMode = 0;
    Apply_Rule();
}

void RC_Camera_CS::Tell_Target() {
    if (GameObject* t = target.get()) t->BroadcastMessage(Msg::Switch_Camera, isRcCamEnabled);
}

void RC_Camera_CS::Change_GunCamera_Mode(int mode) {
    gunCamMode = mode;
    Apply_Rule();
}

void RC_Camera_CS::Apply_Rule() {
    // Mode 2 of the gun camera switches this one off without touching isRcCamEnabled, so it comes
    // back when the mode changes.
    const bool on = isRcCamEnabled && gunCamMode != 2;
    Set_Camera_State(thisCamera.get(), thisListener.get(), on, on, on);
}

void RC_Camera_CS::Toggle() {
    isRcCamEnabled = !isRcCamEnabled;
    Tell_Target();
    Apply_Rule();
}

void RC_Camera_CS::Zoom(float d) {
    // A negative d narrows the view and so zooms in: 20 with -0.3 gives 19.7.
    FOV = Mathf::Clamp(FOV + d, Min_FOV, Max_FOV);
    if (Camera* camera = thisCamera.get()) camera->fieldOfView = FOV;
}

void RC_Camera_CS::Stick_Turn(float h, float v) {
    // Re-aiming at the target first makes the stick an offset from it instead of a running sum:
    // holding h at 1 keeps the view 45 degrees to the side, however long it is held.
    if (const GameObject* t = target.get()) transform().LookAt(t->transform().position());
    Vector3 e = transform().eulerAngles();
    e.x += v * -22.5f;
    e.y += h * 45;
    e.z = 0;
    transform().SetEulerAngles(e);
}

void RC_Camera_CS::Mouse_Input() {
    const Vector2 mouse = Input::mousePosition();
    if (Input::GetMouseButtonDown(1)) {
        // The press only records the pointer, so the first drag step is measured from here and not
        // from an old position.
        previousMousePos = mouse;
    } else if (Input::GetMouseButton(1)) {
        const float wheel = Input::mouseScrollDelta().y;
        if (wheel > 0) Zoom(-3 * Zoom_Speed);
        else if (wheel < 0) Zoom(3 * Zoom_Speed);
        const Vector2 moved = mouse - previousMousePos;
        // Stays set through pauses in the drag; the button's release clears it and lets Update aim
        // at the target again.
        if (moved.x != 0 || moved.y != 0) isTurning = true;
        // A drag of 10 pixels becomes 1, which turns the camera 1 degree at a Horizontal_Speed of
        // 1.
        horizontal = moved.x * 0.1f;
        vertical = moved.y * 0.1f;
        Vector3 e = transform().localEulerAngles();
        e.y += horizontal * Horizontal_Speed;
        e.x -= vertical * Vertical_Speed;
        transform().SetLocalEulerAngles(e);
        previousMousePos = mouse;
    }
    if (Input::GetMouseButtonUp(1)) isTurning = false;
}

void RC_Camera_CS::Read_Input() {
    switch (Input_Type) {
        case Input_KeyBoard:
            if (Input::GetKey("e")) Zoom(-Zoom_Speed);
            else if (Input::GetKey("r")) Zoom(Zoom_Speed);
            break;
        case Input_Stick:
        case Input_Stick_Trigger:
            if (Input::GetButton("Fire3")) Zoom(-Zoom_Speed);
            else if (Input::GetButton("Fire1")) Zoom(Zoom_Speed);
            isTurning = Input::GetButton("L_Button");
            if (isTurning) Stick_Turn(Input::GetAxis("Horizontal2"), Input::GetAxis("Vertical2"));
            break;
        case Input_Trigger: {
            if (Input::GetButton("Fire1")) {
                const float v = Input::GetAxis("Vertical");
                if (v > 0) Zoom(-Zoom_Speed);
                else if (v < 0) Zoom(Zoom_Speed);
            }
            const float h2 = Input::GetAxis("Horizontal2"), v2 = Input::GetAxis("Vertical2");
            isTurning = h2 != 0 || v2 != 0;
            if (isTurning) Stick_Turn(h2, v2);
            break;
        }
        case Input_Mouse: Mouse_Input(); break;
        default: break;
    }
}

void RC_Camera_CS::Move_To_Nearest_Post() {
    const GameObject* t = target.get();
    if (!t || !Position_Pack || camPositions.empty()) return;
    const Vector3 at = t->transform().position();
    size_t best = 0;
    for (size_t i = 1; i < camPositions.size(); ++i)
        if (Vector3::Distance(camPositions[i], at) < Vector3::Distance(camPositions[best], at)) best = i;
    transform().SetPosition(camPositions[best]);
}

void RC_Camera_CS::Update() {
    if (!target) {
        Receive_Current_ID(currentID);
        return;
    }
    if (Input::GetKeyDown("tab")) Toggle();
    Move_To_Nearest_Post();
    // A hidden camera still moves between posts but takes no zoom or turn input.
    if (!thisCamera || !thisCamera->enabled()) return;
    Read_Input();
    if (!isTurning) transform().LookAt(target->transform().position());
}

REGISTER_COMPONENT(RC_Camera_CS,
                   Fields(Input_Type, FOV, Horizontal_Speed, Vertical_Speed, Zoom_Speed, Min_FOV, Max_FOV, Position_Pack),
                   Operations(Receive_Current_ID, Change_GunCamera_Mode, Toggle));

}  // namespace Ferrowin::AVK
