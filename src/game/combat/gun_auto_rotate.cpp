/*
 * Turns the object by speed times the frame time, so the rate is frame-rate independent.
 */
#include "game/combat/gun_auto_rotate.h"

#include "platform/loop.h"

namespace bw {

void GunAutoRotate::Update() { transform().Rotate({0, speed * Time::deltaTime(), 0}, Space::World); }

REGISTER_COMPONENT(GunAutoRotate, Fields(speed));

}  // namespace bw
