/*
 * Steps a uniform scale toward 1 from either side; Start picks the direction once and Update
 * follows it until the scale reaches or passes 1.
 */
#include "game/vehicle_kit/body/wheel_resize.h"

namespace Ferrowin::AVK {

using namespace bw;

void Wheel_Resize_CS::Start() {
    isSmall = ScaleDown_Size <= 1;
    size = ScaleDown_Size;
    transform().SetLocalScale({size, size, size});
}

void Wheel_Resize_CS::Update() {
    transform().SetLocalScale({size, size, size});
    if (isSmall) {
        size += Return_Speed;
        if (size >= 1) {
            // Setting 1 outright removes any overshoot left by the last step.
            transform().SetLocalScale({1, 1, 1});
            Destroy(this);
        }
    } else {
        size -= Return_Speed;
        if (size <= 1) {
            transform().SetLocalScale({1, 1, 1});
            Destroy(this);
        }
    }
}

REGISTER_COMPONENT(Wheel_Resize_CS, Fields(ScaleDown_Size, Return_Speed));

}  // namespace Ferrowin::AVK
