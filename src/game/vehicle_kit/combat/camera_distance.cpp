/*
 * Decides when the tank's main camera is live and moves it between third-person and first-person
 * view. Messages store the tank's ID, input type and the state of the other cameras; Apply_Rule
 * turns these into camera, listener and tag settings while the tank is current. Update reads the
 * controls of the chosen input type and ends in Zoom_In or Zoom_Out, which move the camera along
 * its own axis and change view at the near end. Mouse scrolling goes through a pending travel that
 * is worked off over several frames.
 */
#include "game/vehicle_kit/combat/camera_distance.h"

#include "game/vehicle_kit/body/messages.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/render.h"

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr float Tolerance = 1e-3f;
}  // namespace

void Set_Camera_State(Camera* camera, AudioListener* listener, bool cameraOn, bool listenerOn, bool tagged) {
    if (camera) {
        camera->SetEnabled(cameraOn);
        camera->gameObject().SetTag(tagged ? "MainCamera" : "Untagged");
    }
    if (listener) listener->SetEnabled(listenerOn);
}

// Leaving the tag alone means a camera switched off here can still carry "MainCamera".
void Switch_Off(Camera* camera, AudioListener* listener) {
    if (camera) camera->SetEnabled(false);
    if (listener) listener->SetEnabled(false);
}

void Take_Camera_Parts(Component& self, Ref<Camera>& camera, Ref<AudioListener>& listener) {
    GameObject& object = self.gameObject();
    Camera* c = object.GetComponent<Camera>();
    if (!c) c = object.AddComponent<Camera>();
    AudioListener* l = object.GetComponent<AudioListener>();
    if (!l) l = object.AddComponent<AudioListener>();
    camera = c;
    listener = l;
    // A mask of -1 has every bit set, so the camera draws all layers.
    c->cullingMask = -1;
    c->SetEnabled(false);
    l->SetEnabled(false);
}

void Camera_Distance_CS::Awake() {
    // Both parts start disabled and stay so until Receive_Current_ID finds the tank current.
    Take_Camera_Parts(*this, thisCamera, thisListener);
    Camera* camera = thisCamera.get();
    gameObject().SetTag("MainCamera");
    camera->depth = 0;
    camera->nearClipPlane = Clipping_Planes_Near;
    camera->fieldOfView = TPV_FOV;
    if (Transform* parent = transform().parent()) {
        parentObject = ObjectRef(parent);
        // Zooming follows the camera's forward axis, so it has to face the parent for a move
        // forward to shorten the distance.
        transform().LookAt(parent->position());
    }
}

void Camera_Distance_CS::Receive_Current_ID(int id) {
    // Compares against the ID held at this moment, so Set_Tank_ID has to come first; a later
    // change of ID takes effect with the next message.
    isCurrent = Is_Current_Tank(id, myID);
    if (isCurrent) Apply_Rule();
    else Switch_Off(thisCamera.get(), thisListener.get());
}

void Camera_Distance_CS::Switch_Camera(bool rcOn) {
    // Kept even while the tank is not current, so that the rule is right as soon as it becomes so.
    isRcCamEnabled = rcOn;
    if (isCurrent) Apply_Rule();
}

void Camera_Distance_CS::Change_GunCamera_Mode(int mode) {
    gunCamMode = mode;
    if (isCurrent) Apply_Rule();
}

void Camera_Distance_CS::Apply_Rule() {
    // The inset gun camera, mode 1, leaves the main camera on.
    const bool on = gunCamMode != 2 && !isRcCamEnabled;
    Set_Camera_State(thisCamera.get(), thisListener.get(), on, on, on);
}

float Camera_Distance_CS::Distance_To_Parent() const {
    const Transform* parent = parentObject.transform();
    // Without a parent the distance counts as 0, which Zoom_In treats as being at the near limit.
    return parent ? Vector3::Distance(transform().position(), parent->position()) : 0.0f;
}

void Camera_Distance_CS::Zoom_In(float rate) {
    // Distances are judged to the millimetre: steps of 0.5 m from 2 m must land "at" 1 m.
    if (Distance_To_Parent() > Min_Distance + Tolerance) {
        transform().Translate(Vector3::forward() * rate, Space::Self);
        return;
    }
    // Already in first-person view: without this check each further frame of zooming in would send
    // "Switch_View" again.
    if (!isTPV) return;
    isTPV = false;
    if (GameObject* parent = parentObject.get()) parent->SendMessage(Msg::Switch_View, false);
    // Starting at 2 m, two steps of 0.5 m reach 1 m, and the third call lands here and jumps to
    // the parent's own position.
    transform().SetLocalPosition({0, 0, 0});
    if (Camera* camera = thisCamera.get()) camera->fieldOfView = FPV_FOV;
    Reset_Travel();
}

void Camera_Distance_CS::Zoom_Out(float rate) {
    if (Distance_To_Parent() >= Max_Distance - Tolerance) {
        // Drops scroll travel still pending, so that it does not keep pushing against the far
        // limit.
        Reset_Travel();
        return;
    }
    transform().Translate(Vector3::back() * rate, Space::Self);
    if (isTPV) return;
    isTPV = true;
    if (GameObject* parent = parentObject.get()) parent->SendMessage(Msg::Switch_View, true);
    // Added to the step already taken: leaving first-person view with a rate of 0.5 puts the
    // camera 3.5 m from the point, clear of Min_Distance.
    transform().Translate(Vector3::back() * 3, Space::Self);
    if (Camera* camera = thisCamera.get()) camera->fieldOfView = TPV_FOV;
}

void Camera_Distance_CS::Mouse_Input() {
    if (Input::GetMouseButton(1)) {
        const float scroll = Input::mouseScrollDelta().y;
        // A frame with any scroll counts as 3 m whatever its size, and further scrolling adds to
        // or cancels what is pending. At 0.5 m per frame, 3 m takes six frames.
        if (scroll > 0) targetDistance -= 3;
        else if (scroll < 0) targetDistance += 3;
    }
    const float pending = targetDistance - currentDistance;
    if (pending < -0.1f) {
        currentDistance = Mathf::MoveTowards(currentDistance, targetDistance, Step);
        Zoom_In(Step);
    } else if (pending > 0.1f) {
        currentDistance = Mathf::MoveTowards(currentDistance, targetDistance, Step);
        Zoom_Out(Step);
    } else {
        // Within 0.1 m the travel counts as done, and both values return to zero so they do not
        // grow with use.
        Reset_Travel();
    }
}

void Camera_Distance_CS::Update() {
    // While the gun camera fills the screen or the remote camera is on, this camera is disabled
    // and the controls do not zoom it.
    if (!isCurrent || !thisCamera || !thisCamera->enabled()) return;
    switch (inputType) {
        case Input_KeyBoard:
            if (Input::GetKey("e")) Zoom_In(Step);
            else if (Input::GetKey("q")) Zoom_Out(Step);
            break;
        case Input_Stick:
        case Input_Stick_Trigger:
            if (Input::GetButton("Fire3")) Zoom_In(Step);
            else if (Input::GetButton("Fire1")) Zoom_Out(Step);
            break;
        case Input_Trigger:
            // The button only enables zooming here; the sign of the vertical axis chooses the
            // direction.
            if (Input::GetButton("Fire1")) {
                const float v = Input::GetAxis("Vertical");
                if (v > 0) Zoom_In(Step);
                else if (v < 0) Zoom_Out(Step);
            }
            break;
        case Input_Mouse:
        case Input_Mouse_Easy:
        case Input_AI: Mouse_Input(); break;
        default: break;
    }
}

REGISTER_COMPONENT(Camera_Distance_CS, Fields(FPV_FOV, TPV_FOV, Clipping_Planes_Near, Min_Distance, Max_Distance),
                   Operations(Switch_Camera, Receive_Current_ID, Set_Input_Type, Set_Tank_ID, Change_GunCamera_Mode));

}  // namespace Ferrowin::AVK
