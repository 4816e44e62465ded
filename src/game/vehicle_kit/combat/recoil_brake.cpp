/*
 * Answers a matching shot with a routine that moves the barrel along its local Z, measured from
 * initialPos so that no drift builds up over shots.
 */
#include "game/vehicle_kit/combat/recoil_brake.h"

namespace Ferrowin::AVK {

using namespace bw;

void Recoil_Brake_CS::Fire_Linkage(int barrel) {
    if (!isReady || (barrelType != 0 && barrelType != barrel)) return;
    isReady = false;
    StartCoroutine(Recoil());
}

Routine Recoil_Brake_CS::Recoil() {
    const auto place = [this](float back) {
        transform().SetLocalPosition(initialPos - Vector3{0, 0, back});
    };
    for (float t = 0; t < Recoil_Time; t += Time::deltaTime()) {
        // A quarter sine: halfway through Recoil_Time the barrel is already back by 0.71 of
        // Recoil_Length.
        place(Recoil_Length * Mathf::Sin(t / Recoil_Time * Mathf::PI / 2));
        co_await NextFrame{};
    }
    for (float t = 0; t < Return_Time; t += Time::deltaTime()) {
        // The next quarter, falling from 1 towards 0.
        place(Recoil_Length * Mathf::Sin(t / Return_Time * Mathf::PI / 2 + Mathf::PI / 2));
        co_await NextFrame{};
    }
    isReady = true;
}

REGISTER_COMPONENT(Recoil_Brake_CS, Fields(Recoil_Time, Recoil_Length, Return_Time),
                   Operations(Complete_Turret, Fire_Linkage, Set_Barrel_Type, TurretBroken_Linkage));

}  // namespace Ferrowin::AVK
