#include "game/vehicle_kit/body/stabilizer.h"

#include "game/vehicle_kit/body/messages.h"

#include <cmath>

namespace Ferrowin::AVK {

using namespace bw;

namespace {

constexpr double kDeg2Rad = 3.14159265358979323846 / 180.0;

struct Turn {
    double x, y, z, w;
};

Turn Mul(const Turn& a, const Turn& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void HalfAngle(float degrees, double out[2]) {
    const double radians = degrees * kDeg2Rad;
    out[0] = radians == 0 ? 0 : std::sin(radians * 0.5);
    out[1] = radians == 0 ? 1 : std::cos(radians * 0.5);
}

}  // namespace

void Stabilizer_CS::Awake() {
    const Transform& t = transform();
    initialPosY = t.localPosition().y;
    angles = t.localEulerAngles();
    direction = initialPosY > 0 ? Side_Left : Side_Right;
}

Quaternion Stabilizer_CS::Stabilized(const Quaternion& q) {
    // R = Ry * Rx * Rz turns the local +Z to (cos x sin y, -sin x, cos x cos y): the y angle is
    // the heading of that vector's horizontal part, taken here from q's matrix (times |q|^2).
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double fx = 2 * (x * z + y * w), fz = w * w + z * z - x * x - y * y;
    const double n2 = x * x + y * y + z * z + w * w;
    const double h = std::sqrt(fx * fx + fz * fz);
    // Near x = +-90 the heading is read from other entries: the angles themselves decide there.
    if (!(h > 1e-4 * n2)) return Quaternion::Euler({angles.x, q.eulerAngles().y, angles.z});
    if (!turnsMade_ || angles.x != turnsOf_.x || angles.z != turnsOf_.z) {
        HalfAngle(angles.x, halfX_);
        HalfAngle(angles.z, halfZ_);
        turnsOf_ = angles;
        turnsMade_ = true;
    }
    // The y turn's half-angle sine and cosine up to one positive factor, from whichever form
    // keeps its digits: (sin y, 1 + cos y) = 2 cos(y/2) (sin(y/2), cos(y/2)) while cos y >= 0,
    // (1 - cos y, sin y) = 2 sin(y/2) (sin(y/2), cos(y/2)) otherwise. The y angle is read in
    // [0, 360), so its half-angle sine is never negative.
    double s = fz >= 0 ? fx : h - fz;
    double c = fz >= 0 ? h + fz : fx;
    if (s < 0) {
        s = -s;
        c = -c;
    }
    const double len = std::sqrt(s * s + c * c);
    const Turn turnY{0, s / len, 0, c / len};
    const Turn turnX{halfX_[0], 0, 0, halfX_[1]};
    const Turn turnZ{0, 0, halfZ_[0], halfZ_[1]};
    const Turn r = Mul(Mul(turnY, turnX), turnZ);
    return {float(r.x), float(r.y), float(r.z), float(r.w)};
}

void Stabilizer_CS::Update() {
    Transform& t = transform();
    const Vector3 p = t.localPosition();
    const Quaternion q = t.localRotation();
    const Vector3 position{p.x, initialPosY, p.z};
    const Quaternion rotation = Stabilized(q);
    if (position == p && rotation == q) return;  // already on its line: nothing moved
    t.SetLocalPositionAndRotation(position, rotation);
}

void Stabilizer_CS::TrackBroken_Linkage(int side) {
    if (side == direction) Destroy(this);
}

void Stabilizer_CS::MainBodyBroken_Linkage() { Destroy(this); }

REGISTER_COMPONENT(Stabilizer_CS, Operations(TrackBroken_Linkage, MainBodyBroken_Linkage));

}  // namespace Ferrowin::AVK
