/*
 * Turns the pivot that carries a camera, from mouse drags or game pad axes. Start saves the rest
 * position and the angles; each Update then reads input into horizontal and vertical and applies
 * them, provided the tank is current and the camera is on. In third person the heading is held in
 * angY and angZ as world angles, while in first person it lives in the local rotation. Switch_View
 * moves between the two.
 */
#include "game/vehicle_kit/combat/look_at_point.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/combat/camera_distance.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace Ferrowin::AVK {

using namespace bw;

void Look_At_Point_CS::Start() {
    initialPos = transform().localPosition();
    transform().SetLocalPosition(initialPos + Offset());
    const Vector3 e = transform().eulerAngles();
    angY = e.y;
    angZ = e.z;
    invertNum = Invert_Flag ? -1.0f : 1.0f;
    cameraScript = GetComponentInChildren<Camera>(true);
}

void Look_At_Point_CS::Read_Input() {
    horizontal = vertical = 0;
    switch (inputType) {
        case Input_KeyBoard:
        case Input_Trigger:
            horizontal = Input::GetAxis("Horizontal2");
            vertical = Input::GetAxis("Vertical2");
            break;
        case Input_Stick:
        case Input_Stick_Trigger:
            // Cannon_Vertical_CS elevates the gun with the same "Vertical2" axis while this button
            // is held, so the view stays put.
            if (Input::GetButton("L_Button")) break;
            horizontal = Input::GetAxis("Horizontal2");
            vertical = Input::GetAxis("Vertical2");
            break;
        case Input_Mouse:
        case Input_Mouse_Easy:
        case Input_AI: {
            const Vector2 mouse = Input::mousePosition();
            // The press only notes the position, so a new drag does not jump by the distance from
            // the end of the last one. A move of 30 pixels then gives 3.
            if (Input::GetMouseButtonDown(1)) {
                previousMousePos = mouse;
            } else if (Input::GetMouseButton(1)) {
                const Vector2 moved = (mouse - previousMousePos) * 0.1f;
                horizontal = moved.x;
                vertical = moved.y;
                previousMousePos = mouse;
            }
            break;
        }
        default: break;
    }
}

void Look_At_Point_CS::Update() {
    if (!isCurrent || !cameraScript || !cameraScript->enabled()) return;
    Read_Input();
    if (isThirdPersonView) {
        angY += horizontal * Horizontal_Speed;
        angZ -= vertical * Vertical_Speed * invertNum;
        // A world rotation, so the view does not lean or turn with the tank beneath it.
        transform().SetRotation(Quaternion::Euler({0, angY, angZ}));
    } else {
        Vector3 e = transform().localEulerAngles();
        e.y += horizontal * Horizontal_Speed;
        e.z -= vertical * Vertical_Speed * invertNum;
        transform().SetLocalRotation(Quaternion::Euler(e));
    }
}

void Look_At_Point_CS::Receive_Current_ID(int id) { isCurrent = Is_Current_Tank(id, myID); }

void Look_At_Point_CS::Switch_View(bool thirdPerson) {
    isThirdPersonView = thirdPerson;
    if (!thirdPerson) {
        transform().SetLocalRotation(Quaternion::Euler({0, 90, 0}));
        transform().SetLocalPosition(initialPos);
        return;
    }
    // Taking over the present world angles keeps the next Update from snapping back to an old
    // heading. The offset is added to the saved position, so repeated switches do not add up.
    const Vector3 e = transform().eulerAngles();
    angY = e.y;
    angZ = e.z;
    transform().SetLocalPosition(initialPos + Offset());
}

// From here on the view moves with the body instead of the turret; with no rigid body above, the
// parent stays unchanged.
void Look_At_Point_CS::TurretBroken_Linkage() {
    // The body is the tank's rigid body above the turret.
    if (auto* body = GetComponentInParent<Rigidbody>(true)) transform().SetParent(&body->transform());
}

REGISTER_COMPONENT(Look_At_Point_CS, Fields(Offset_X, Offset_Y, Offset_Z, Horizontal_Speed, Vertical_Speed, Invert_Flag),
                   Operations(Switch_View, TurretBroken_Linkage, Receive_Current_ID, Set_Input_Type, Set_Tank_ID));

}  // namespace Ferrowin::AVK
