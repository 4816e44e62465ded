#include "game/vehicle_kit/body/stabilizer.h"

#include "game/vehicle_kit/body/messages.h"

namespace Ferrowin::AVK {

using namespace bw;

void Stabilizer_CS::Awake() {
    const Transform& t = transform();
    initialPosY = t.localPosition().y;
    angles = t.localEulerAngles();
    direction = initialPosY > 0 ? Side_Left : Side_Right;
}

void Stabilizer_CS::Update() {
    Transform& t = transform();
    const Vector3 p = t.localPosition();
    t.SetLocalPosition({p.x, initialPosY, p.z});
    t.SetLocalEulerAngles({angles.x, t.localEulerAngles().y, angles.z});
}

void Stabilizer_CS::TrackBroken_Linkage(int side) {
    if (side == direction) Destroy(this);
}

void Stabilizer_CS::MainBodyBroken_Linkage() { Destroy(this); }

REGISTER_COMPONENT(Stabilizer_CS, Operations(TrackBroken_Linkage, MainBodyBroken_Linkage));

}  // namespace Ferrowin::AVK
