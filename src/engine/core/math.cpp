/*
 * Computes vectors, rotations, matrices, ray hits and random draws for the engine, mostly as pure
 * functions that return a new value. Rotations are widened to double in local helpers, combined
 * there and narrowed to float on return, and matrices then take their rotation part from those
 * quaternions. Most routines catch degenerate input, such as a zero-length axis or a singular
 * matrix, and return a plain fallback value. State lives in few places: the smoothing functions
 * update a velocity that the caller must keep between calls, Euler conversion remembers recent
 * angles per thread, and each random generator advances with its draws.
 */
#include "platform/math.h"

#include <utility>

namespace bw {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg2Rad = kPi / 180.0;
constexpr double kRad2Deg = 180.0 / kPi;

// Rotation work is done in double and rounded once at the end, so angle read-back and
// composition do not pile up float error.
struct QuatD {
    double x, y, z, w;
};

QuatD ToD(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Quaternion ToF(QuatD q) {
    return {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w)};
}

// Hamilton product, which does not commute: the result turns by b first and then by a. Swapping
// the arguments would reverse the order of the turns in Euler.
inline QuatD Mul(QuatD a, QuatD b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

double NormD(QuatD q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// A quaternion of almost no length has no usable direction, so it becomes the identity instead of
// dividing by nearly zero.
QuatD NormalizeD(QuatD q) {
    double n = NormD(q);
    if (n < 1e-12) return {0, 0, 0, 1};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

struct Vec3D {
    double x, y, z;
};

Vec3D ToD(Vector3 v) { return {v.x, v.y, v.z}; }
Vec3D CrossD(Vec3D a, Vec3D b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double DotD(Vec3D a, Vec3D b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double LenD(Vec3D v) { return std::sqrt(DotD(v, v)); }
Vec3D ScaleD(Vec3D v, double s) { return {v.x * s, v.y * s, v.z * s}; }

// The axis must already have length 1, as the result is not normalized here. The quaternion holds
// half the angle: 90 degrees about y gives y = w = 0.7071.
QuatD AxisAngleD(Vec3D unitAxis, double radians) {
    // No turn (most Euler triples have a zero or two) needs no sine: sin(±0) is ±0, cos(±0) is 1.
    if (radians == 0) return {unitAxis.x * radians, unitAxis.y * radians, unitAxis.z * radians, 1};
    double s = std::sin(radians * 0.5);
    return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(radians * 0.5)};
}

// Quaternion from an orthonormal basis given as the matrix columns (right, up, forward).
QuatD FromBasis(Vec3D r, Vec3D u, Vec3D f) {
    // Names are row then column, so each basis vector fills one column.
    double m00 = r.x, m10 = r.y, m20 = r.z;
    double m01 = u.x, m11 = u.y, m21 = u.z;
    double m02 = f.x, m12 = f.y, m22 = f.z;
    double trace = m00 + m11 + m22;
    QuatD q;
    // Each branch solves first for a component that is sure to be large, because the others are
    // divided by it. Here trace + 1 equals 4w², so s is 4w: the identity has trace 3, s = 4 and w
    // = 1. A half turn about x has trace -1 and goes to the next branch, where s = 4 gives x = 1.
    if (trace > 0) {
        double s = std::sqrt(trace + 1.0) * 2.0;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25 * s};
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        q = {0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        q = {(m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s};
    }
    return NormalizeD(q);
}

// Wraps degrees into [0, 360) after rounding to float.
float Wrap360(double deg) {
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 on the next line.
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360.0;
    float f = static_cast<float>(r);
    // A tiny negative angle plus 360 can round up to exactly 360 as a float, which would break the
    // half-open range, so it reads as 0.
    return (f >= 360.0f || f == 0.0f) ? 0.0f : f;  // also turns -0 into 0
}

// Turns unit vector from toward unit vector to by `radians` about their common normal.
Vector3 TurnDirection(Vector3 from, Vector3 to, float radians) {
    // For unit inputs the length of the cross product is the sine of the angle between them. A
    // value near zero therefore means the same or the opposite direction, and the dot product
    // tells which.
    Vector3 axis = Vector3::Cross(from, to);
    if (axis.sqrMagnitude() < 1e-12f) {
        if (Vector3::Dot(from, to) > 0) return to;
        // Opposite: any axis perpendicular to from will do.
        axis = Vector3::Cross(from, Vector3::right());
        // When from itself lies along the right axis, the first cross product vanishes too, and up
        // is then certain to be perpendicular enough.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(from, Vector3::up());
    }
    // AngleAxis scales the axis to unit length, so the raw cross product can be passed as it is.
    return Quaternion::AngleAxis(radians * Mathf::Rad2Deg, axis) * from;
}

// Critically damped spring step shared by the 2D and 3D versions. velocity is both input and
// output: the caller passes the same variable on every step, or the motion loses its momentum.
template <typename V>
V SmoothDampVector(V current, V target, V& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0)) return current;
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    V change = current - target;
    V originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    float sqr = change.sqrMagnitude();
    // Limits speed by shortening the gap the spring sees, scaling the whole vector so its
    // direction holds. An infinite maxSpeed makes this test false and leaves the gap alone.
    if (sqr > maxChange * maxChange) change = change * (maxChange / std::sqrt(sqr));
    target = current - change;
    V temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    V output = target + (change + temp) * decay;
    // A positive dot product means the step went past the real target, so the result lands on it
    // and the velocity is cleared to stop it swinging back.
    if (V::Dot(originalTo - current, output - originalTo) > 0) {
        output = originalTo;
        velocity = V{};
    }
    return output;
}

}  // namespace

// ---- Mathf ---------------------------------------------------------------------------------

namespace Mathf {

// Unlike plain fmod, the result for negative t is still in [0, length): Repeat(-1, 3) gives 2. A
// length that is zero, negative or NaN gives 0.
float Repeat(float t, float length) {
    if (!(length > 0)) return 0.0f;
    float r = std::fmod(t, length);
    if (r < 0) r += length;
    // Adding length to a tiny negative remainder can round to length itself, which lies outside
    // the range.
    return r >= length ? 0.0f : r;
}

// Folds a sawtooth of twice the length into a triangle wave. With length 3, t = 4 is one past the
// peak and gives 3 - |4 - 3| = 2.
float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - Abs(t - length);
}

// Signed shortest turn, in (-180, 180]. From 350 to 10 the difference -340 repeats to 20, so the
// turn goes forward through 0; an exact half turn comes out as +180.
float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    // Arrival returns target as given, while a partial step counts on from current without
    // wrapping. From 350 towards 10, a maxDelta of 5 gives 355 and a maxDelta of 30 gives 10.
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}

// Scalar form of the spring in SmoothDampVector, with the same demand that velocity be kept
// between calls. A deltaTime of zero or less returns current and leaves velocity untouched.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0)) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // The two comparisons agree when the output has passed the target from either side: both true
    // when rising, both false when falling. A value resting on the target also matches and stays
    // there.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        velocity = 0.0f;
    }
    return output;
}

float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    // Moves the target to the equivalent angle nearest current, so 350 to 10 aims at 370. The
    // result is therefore not wrapped and can leave 0 to 360.
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

}  // namespace Mathf

// ---- Vector2 -------------------------------------------------------------------------------

Vector2 Vector2::normalized() const {
    float mag = magnitude();
    // Vectors too short to have a dependable direction give zero, so the result is not always of
    // unit length.
    return mag > 1e-5f ? *this / mag : zero();
}

float Vector2::Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }

float Vector2::Angle(Vector2 from, Vector2 to) { return Mathf::Abs(SignedAngle(from, to)); }

float Vector2::SignedAngle(Vector2 from, Vector2 to) {
    // Positive when the turn goes from x towards y: (1, 0) to (0, 1) has cross 1 and dot 0, which
    // gives 90. The inputs need not be unit vectors, because their lengths scale both atan2
    // arguments alike.
    float cross = from.x * to.y - from.y * to.x;
    return std::atan2(cross, Dot(from, to)) * Mathf::Rad2Deg;
}

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 to = target - current;
    float sqr = to.sqrMagnitude();
    // A negative step moves away from the target, so it must not count as arrival just because its
    // square is large. The zero test keeps the division below from dividing by zero.
    if (sqr == 0 || (maxDistanceDelta >= 0 && sqr <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + to * (maxDistanceDelta / std::sqrt(sqr));
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
    float sqr = v.sqrMagnitude();
    // The square root is taken just when the vector has to be shortened, and then sqr is above
    // zero, so the division is sound.
    return sqr > maxLength * maxLength ? v * (maxLength / std::sqrt(sqr)) : v;
}

Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime, float maxSpeed,
                            float deltaTime) {
    return SmoothDampVector(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

// ---- Vector3 -------------------------------------------------------------------------------

Vector3 Vector3::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}

float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }

float Vector3::Angle(Vector3 from, Vector3 to) {
    // atan2 of |cross| and dot keeps small angles exact where acos of the dot would not.
    return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    // The axis decides the sign and nothing else; the angle is the full one between the vectors,
    // not one measured in the plane around the axis.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 to = target - current;
    float sqr = to.sqrMagnitude();
    if (sqr == 0 || (maxDistanceDelta >= 0 && sqr <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + to * (maxDistanceDelta / std::sqrt(sqr));
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta) {
    float curMag = current.magnitude();
    float tgtMag = target.magnitude();
    // A vector of almost no length has no direction to turn, so the move becomes a straight line.
    if (curMag < 1e-5f || tgtMag < 1e-5f) return MoveTowards(current, target, maxMagnitudeDelta);
    Vector3 curDir = current / curMag;
    Vector3 tgtDir = target / tgtMag;
    float angle = Angle(curDir, tgtDir) * Mathf::Deg2Rad;
    // Direction and length change separately, each with its own limit. Once the remaining angle
    // fits in the step, the target direction is used directly and no rounding is left over.
    Vector3 dir = maxRadiansDelta >= angle ? tgtDir : TurnDirection(curDir, tgtDir, maxRadiansDelta);
    return dir * Mathf::MoveTowards(curMag, tgtMag, maxMagnitudeDelta);
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
    t = Mathf::Clamp01(t);
    float aMag = a.magnitude();
    float bMag = b.magnitude();
    if (aMag < 1e-5f || bMag < 1e-5f) return LerpUnclamped(a, b, t);
    Vector3 aDir = a / aMag;
    Vector3 bDir = b / bMag;
    float angle = Angle(aDir, bDir) * Mathf::Deg2Rad;
    // The direction turns at an even rate while the length is interpolated linearly: halfway from
    // (2, 0, 0) to (0, 4, 0) lies at 45 degrees with length 3. At t = 1 the target direction is
    // taken directly to avoid rounding.
    Vector3 dir = t >= 1.0f ? bDir : TurnDirection(aDir, bDir, angle * t);
    return dir * Mathf::LerpUnclamped(aMag, bMag, t);
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    float sqr = Dot(onNormal, onNormal);
    if (sqr < 1e-15f) return zero();
    // Dividing by the squared length lets onNormal have any length. For one near zero the
    // projection is zero, so ProjectOnPlane then returns v unchanged.
    return onNormal * (Dot(v, onNormal) / sqr);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    float sqr = v.sqrMagnitude();
    return sqr > maxLength * maxLength ? v * (maxLength / std::sqrt(sqr)) : v;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float maxSpeed,
                            float deltaTime) {
    return SmoothDampVector(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

Vector4 Vector4::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}

// ---- Quaternion ----------------------------------------------------------------------------

namespace {
/// The half-angle sine and cosine of an Euler turn about one axis. Callers often repeat one of
/// the three angles call after call (a track piece's fixed roll, a bone's rest pitch): the last
/// one per axis and thread is remembered, which gives the same values without the sines.
inline QuatD EulerTurn(int axis, double radians) {
    Vec3D unit{axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
    // A zero angle leaves before the lookup, so it does not push out the remembered one.
    if (radians == 0) return AxisAngleD(unit, radians);
    struct Last {
        double radians = 0, s = 0, c = 1;
    };
    // One entry per axis, and separate copies per thread, so no lock is needed. The starting
    // values already form a correct entry for angle 0.
    thread_local Last last[3];
    Last& l = last[axis];
    if (radians != l.radians) l = {radians, std::sin(radians * 0.5), std::cos(radians * 0.5)};
    return {unit.x * l.s, unit.y * l.s, unit.z * l.s, l.c};
}
}  // namespace

Quaternion Quaternion::Euler(Vector3 degrees) {
    QuatD qx = EulerTurn(0, degrees.x * kDeg2Rad);
    QuatD qy = EulerTurn(1, degrees.y * kDeg2Rad);
    QuatD qz = EulerTurn(2, degrees.z * kDeg2Rad);
    // As the rightmost factor acts first, the turn is z, then x, then y. eulerAngles reads the
    // angles back on the same assumption, so the two must change together.
    return ToF(Mul(Mul(qy, qx), qz));
}

Vector3 Quaternion::eulerAngles() const {
    QuatD q = NormalizeD(ToD(*this));
    // Entries of R = Ry * Rx * Rz that the angles are read from.
    double r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    double r02 = 2 * (q.x * q.z + q.y * q.w);
    double r10 = 2 * (q.x * q.y + q.z * q.w);
    double r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    double r12 = 2 * (q.y * q.z - q.x * q.w);
    double r20 = 2 * (q.x * q.z - q.y * q.w);
    double r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    double sinPitch = -r12;
    // r10 and r11, like r02 and r22, each have squares that sum to cos² of the pitch. Averaging
    // both pairs evens out rounding.
    double cosPitch = std::sqrt(0.5 * (r10 * r10 + r11 * r11 + r02 * r02 + r22 * r22));
    // Below this the pitch is +-90 up to the noise of composed float rotations (a few 1e-7): yaw
    // and roll then turn about the same axis, so roll reads 0 and yaw carries the combined turn.
    // Snapping costs at most cosPitch radians of rotation.
    constexpr double kGimbal = 1e-5;
    double x, y, z;
    if (cosPitch > kGimbal) {
        // cosPitch is never negative, so pitch stays within 90 degrees of level and other inputs
        // read back as an equal rotation: (120, 0, 0) becomes (60, 180, 180). In the yaw and roll
        // lines the common factor cosPitch cancels inside atan2.
        x = std::atan2(sinPitch, cosPitch);
        y = std::atan2(r02, r22);
        z = std::atan2(r10, r11);
    } else {
        x = sinPitch > 0 ? kPi / 2 : -kPi / 2;
        y = std::atan2(-r20, r00);
        z = 0;
    }
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    Vec3D a = ToD(axis);
    double len = LenD(a);
    if (len < 1e-12) return identity();
    return ToF(AxisAngleD(ScaleD(a, 1.0 / len), angleDeg * kDeg2Rad));
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    QuatD q = NormalizeD(ToD(*this));
    double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // Without a turn every axis is equally right, so a fixed one is returned instead of dividing
    // by zero.
    if (s < 1e-12) {
        angleDeg = 0;
        axis = Vector3::right();
        return;
    }
    // The angle runs from 0 to 360, not to 180: a negative w gives more than a half turn, so w =
    // -0.7071 reads as 270 degrees.
    angleDeg = static_cast<float>(2.0 * std::atan2(s, q.w) * kRad2Deg);
    axis = {static_cast<float>(q.x / s), static_cast<float>(q.y / s), static_cast<float>(q.z / s)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vec3D f = ToD(forward);
    double fLen = LenD(f);
    if (fLen < 1e-5) return identity();
    f = ScaleD(f, 1.0 / fLen);
    // up is a hint and need not be perpendicular to forward; the true up is rebuilt below from
    // forward and right.
    Vec3D r = CrossD(ToD(up), f);
    double rLen = LenD(r);
    // With up parallel to forward, or zero, no right vector exists. The shortest turn from the
    // forward axis still points the right way, but roll is then not controlled.
    if (rLen < 1e-6) return FromToRotation(Vector3::forward(), forward);
    r = ScaleD(r, 1.0 / rLen);
    return ToF(FromBasis(r, CrossD(f, r), f));
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vec3D a = ToD(from), b = ToD(to);
    double aLen = LenD(a), bLen = LenD(b);
    if (aLen < 1e-12 || bLen < 1e-12) return identity();
    a = ScaleD(a, 1.0 / aLen);
    b = ScaleD(b, 1.0 / bLen);
    double d = DotD(a, b);
    // Opposite vectors have a zero cross product, so a perpendicular axis is chosen. The half turn
    // about it has w = cos(90°) = 0.
    if (d < -1.0 + 1e-12) {
        Vec3D axis = CrossD(a, {1, 0, 0});
        if (LenD(axis) < 1e-6) axis = CrossD(a, {0, 1, 0});
        axis = ScaleD(axis, 1.0 / LenD(axis));
        return ToF({axis.x, axis.y, axis.z, 0});
    }
    Vec3D c = CrossD(a, b);
    // With angle t between the vectors, |c| is sin t and 1 + d is 1 + cos t, in the same ratio as
    // the sine and cosine of t/2. Normalizing thus gives the half-angle form without trigonometry:
    // perpendicular vectors yield 1 and 1, or 0.7071 each, a turn of 90 degrees.
    return ToF(NormalizeD({c.x, c.y, c.z, 1.0 + d}));
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    QuatD r = Mul(ToD(Inverse(a)), ToD(b));
    double s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // q and -q are the same rotation, so the sign of w is dropped and the result stays within 0 to
    // 180.
    return static_cast<float>(2.0 * std::atan2(s, std::fabs(r.w)) * kRad2Deg);
}

Quaternion Quaternion::Normalize(Quaternion q) {
    float n = std::sqrt(Dot(q, q));
    if (n < 1e-10f) return identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    QuatD qa = NormalizeD(ToD(a)), qb = NormalizeD(ToD(b));
    double d = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // Negating one end keeps its rotation but selects the shorter of the two arcs.
    if (d < 0) qb = {-qb.x, -qb.y, -qb.z, -qb.w};
    QuatD diff{qa.x - qb.x, qa.y - qb.y, qa.z - qb.z, qa.w - qb.w};
    QuatD sum{qa.x + qb.x, qa.y + qb.y, qa.z + qb.z, qa.w + qb.w};
    // For unit quaternions the difference has length 2 sin(theta/2) and the sum 2 cos(theta/2).
    // This stays accurate for tiny angles, where acos of the dot product would not.
    double theta = 2.0 * std::atan2(NormD(diff), NormD(sum));
    double sinTheta = std::sin(theta);
    double wa = 1.0 - t, wb = t;
    // When the ends nearly coincide the sine weights would divide by almost zero, and the linear
    // weights set above give practically the same result.
    if (sinTheta > 1e-9) {
        wa = std::sin((1.0 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    return ToF(NormalizeD({wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z, wa * qa.w + wb * qb.w}));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    // Blends along the straight chord and normalizes afterwards. This follows the same arc as
    // Slerp for t from 0 to 1 but at an uneven speed, in return for less work.
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f || maxDegreesDelta >= angle) return to;
    // The step becomes a fraction of the whole angle: 20 degrees out of 90 is t = 0.222. A
    // negative step gives a negative t and turns away from the target.
    return SlerpUnclamped(from, to, maxDegreesDelta / angle);
}

// ---- Matrix4x4 -----------------------------------------------------------------------------

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Storage is by column, so an element sits at col * 4 + row. The product applies b to
            // a column vector first and a second.
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[col * 4 + k];
            r.m[col * 4 + row] = s;
        }
    }
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 v = *this * Vector4{p.x, p.y, p.z, 1.0f};
    // The divide by w makes this work for projections as well; for matrices built by TRS, w is 1.
    return Vector3{v.x, v.y, v.z} / v.w;
}

Quaternion Matrix4x4::GetRotation() const {
    // Forward and up fix the rotation; the x column (and a mirror in it) is derived from them.
    return Quaternion::LookRotation(GetColumn(2).xyz(), GetColumn(1).xyz());
}

Vector3 Matrix4x4::lossyScale() const {
    Vector3 c0 = GetColumn(0).xyz(), c1 = GetColumn(1).xyz(), c2 = GetColumn(2).xyz();
    // A negative triple product means the axes are mirrored. Column lengths cannot tell which axis
    // was flipped, so the sign goes on x, matching GetRotation, which trusts y and z: a TRS scale
    // of (2, -3, 4) reads as (-2, 3, 4).
    float mirror = Vector3::Dot(Vector3::Cross(c0, c1), c2) < 0 ? -1.0f : 1.0f;
    return {c0.magnitude() * mirror, c1.magnitude(), c2.magnitude()};
}

namespace {

// Inverse via 2x2 sub-determinants of the top and bottom row pairs; returns the determinant
// and writes the adjugate over it into out (left untouched when singular).
double InvertInto(const Matrix4x4& mat, Matrix4x4* out) {
    auto a = [&](int r, int c) { return static_cast<double>(mat(r, c)); };
    // The s values come from rows 0 and 1, the c values from rows 2 and 3. Both sets serve the
    // determinant and the adjugate, so their numbering and signs must stay in step.
    double s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    double s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    double s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    double s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    double s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    double s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    double c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    double c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    double c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    double c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    double c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    double c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The null case is how determinant asks for the number alone. Only an exact zero counts as
    // singular, so nearly singular matrices are still inverted.
    if (out == nullptr || det == 0.0) return det;
    double inv = 1.0 / det;
    double r[4][4] = {
        {a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3, -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3,
         a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3, -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3},
        {-a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1, a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1,
         -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1, a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1},
        {a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0, -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0,
         a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0, -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0},
        {-a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0, a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0,
         -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0, a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0},
    };
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) (*out)(row, col) = static_cast<float>(r[row][col] * inv);
    return det;
}

}  // namespace

float Matrix4x4::determinant() const { return static_cast<float>(InvertInto(*this, nullptr)); }

Matrix4x4 Matrix4x4::Inverse() const {
    // Starting from zero is what makes a singular matrix return the zero matrix, since InvertInto
    // then writes nothing.
    Matrix4x4 out = zero();
    InvertInto(*this, &out);
    return out;
}

Matrix4x4 Matrix4x4::Transpose() const {
    Matrix4x4 t;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) t(row, col) = (*this)(col, row);
    return t;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
    const Quaternion& q = rotation;
    // These products give a pure rotation only for a unit quaternion, and nothing here normalizes
    // it. Scaling each column makes points scale first, then rotate, then move.
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    r.SetColumn(0, Vector4{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0} * scale.x);
    r.SetColumn(1, Vector4{2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0} * scale.y);
    r.SetColumn(2, Vector4{2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0} * scale.z);
    r.SetColumn(3, Vector4{position.x, position.y, position.z, 1});
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 v) { return TRS(v, Quaternion::identity(), Vector3::one()); }

Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS(Vector3::zero(), q, Vector3::one()); }

Matrix4x4 Matrix4x4::Scale(Vector3 v) { return TRS(Vector3::zero(), Quaternion::identity(), v); }

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
    // This places an object at from with its z axis towards to, mapping local to world. View goes
    // the other way, from world to camera.
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

Matrix4x4 Matrix4x4::View(Vector3 eye, Quaternion rotation) {
    Quaternion inv = Quaternion::Inverse(rotation);
    // The inverse of turning and then moving is to turn back and subtract the turned-back eye.
    // With the eye at (0, 0, 5) and no rotation, the world origin lands at z = -5.
    return TRS(-(inv * eye), inv, Vector3::one());
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    float f = 1.0f / std::tan(fovYDeg * Mathf::Deg2Rad * 0.5f);
    float depth = zFar - zNear;
    Matrix4x4 p;
    p(0, 0) = f / aspect;
    p(1, 1) = f;
    // Depth maps near to -1 and far to 1 after the divide by w, which row 3 sets to the view z, so
    // the camera looks along +z. With near 1 and far 3 the terms are 2 and -3: z = 1 gives -1 and
    // z = 3 gives (6 - 3) / 3 = 1.
    p(2, 2) = (zFar + zNear) / depth;
    p(2, 3) = -2.0f * zFar * zNear / depth;
    p(3, 2) = 1.0f;
    return p;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 p = identity();
    p(0, 0) = 2.0f / (right - left);
    p(1, 1) = 2.0f / (top - bottom);
    p(2, 2) = 2.0f / (zFar - zNear);
    // The offsets centre each range on 0 so that it spans -1 to 1: left 0 and right 10 give scale
    // 0.2 and offset -1, putting x = 10 at 1.
    p(0, 3) = -(right + left) / (right - left);
    p(1, 3) = -(top + bottom) / (top - bottom);
    p(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return p;
}

// ---- Bounds, Plane -------------------------------------------------------------------------

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    // Narrows the stretch of the ray that lies between the box's faces, one axis at a time; the
    // ray hits if some stretch is left after all three.
    Vector3 lo = min(), hi = max();
    float tMin = Mathf::NegativeInfinity, tMax = Mathf::Infinity;
    for (int i = 0; i < 3; ++i) {
        float o = ray.origin[i], d = ray.direction[i];
        // A ray parallel to these faces never crosses them, so it misses unless it starts between
        // them, and the division is avoided.
        if (Mathf::Abs(d) < 1e-12f) {
            if (o < lo[i] || o > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o) / d, t2 = (hi[i] - o) / d;
        // With a negative direction the high face is met first.
        if (t1 > t2) std::swap(t1, t2);
        tMin = Mathf::Max(tMin, t1);
        tMax = Mathf::Min(tMax, t2);
        if (tMin > tMax) return false;
    }
    // A negative exit means the whole box lies behind the origin. A start inside the box has a
    // negative entry, reported as 0. Distances count in lengths of ray.direction, and distance is
    // left untouched on a miss.
    if (tMax < 0) return false;
    distance = Mathf::Max(tMin, 0.0f);
    return true;
}

Plane Plane::FromNormalAndPoint(Vector3 normal, Vector3 point) {
    Vector3 n = normal.normalized();
    // Points on the plane satisfy dot(n, p) + distance = 0, so an upward plane at height 2 stores
    // -2.
    return {n, -Vector3::Dot(n, point)};
}

Plane Plane::From3Points(Vector3 a, Vector3 b, Vector3 c) {
    // The order of the points decides which side the normal faces; swapping two flips it. Points
    // on one line give a zero normal.
    Vector3 n = Vector3::Cross(b - a, c - a).normalized();
    return {n, -Vector3::Dot(n, a)};
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float along = Vector3::Dot(ray.direction, normal);
    float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
    if (along == 0.0f) {
        enter = 0.0f;
        return false;
    }
    // From height 5 straight down onto the plane y = 0, toPlane is -5 and along is -1, so enter is
    // 5. A plane behind the origin returns false but still leaves its negative distance in enter.
    enter = toPlane / along;
    return enter > 0.0f;
}

// ---- Random --------------------------------------------------------------------------------

namespace {

// Advances the caller's state and scrambles a copy of it, so that neighbouring seeds still give
// unrelated generator states.
uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be from 1 to 31, because a shift by 32 is undefined.
constexpr uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

Random::Random(uint64_t seed) {
    uint64_t sm = seed;
    uint64_t a = SplitMix64(sm), b = SplitMix64(sm);
    s_[0] = static_cast<uint32_t>(a);
    s_[1] = static_cast<uint32_t>(a >> 32);
    s_[2] = static_cast<uint32_t>(b);
    s_[3] = static_cast<uint32_t>(b >> 32);
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // the all-zero state never leaves zero
}

uint32_t Random::NextUInt() {
    // The result and t are both taken from the old s_[1]. The updates that follow read values
    // changed just above them, so reordering any would alter the sequence for every seed.
    uint32_t result = Rotl(s_[1] * 5u, 7) * 9u;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

int Random::Range(int min, int maxExclusive) {
    // An empty range returns min without drawing, so it does not advance the sequence.
    if (maxExclusive <= min) return min;
    // Lemire's multiply-and-reject: unbiased and the same on every platform.
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - min);
    // The top 32 bits of the product are the draw scaled to 0 up to span - 1. With span 6, a draw
    // at 9/16 of the full range gives 3.375, so the result is min + 3.
    uint64_t m = static_cast<uint64_t>(NextUInt()) * span;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < span) {
        // This is 2^32 mod span, 4 for a span of 6; redrawing when low is below it leaves each
        // result equally likely. It is less than span, so the outer test skips the costly modulo
        // for most draws with small spans.
        uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            m = static_cast<uint64_t>(NextUInt()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(m >> 32));
}

// Keeps 24 bits, which a float holds exactly, and divides by the largest such number, so both 0
// and 1 can occur.
float Random::value() { return static_cast<float>(NextUInt() >> 8) / 16777215.0f; }

float Random::Range(float min, float maxInclusive) {
    float r = min + (maxInclusive - min) * value();
    // Rounding could carry the sum just past an end. Taking the smaller and larger of the two also
    // allows min to exceed maxInclusive.
    return Mathf::Clamp(r, Mathf::Min(min, maxInclusive), Mathf::Max(min, maxInclusive));
}

Vector3 Random::insideUnitSphere() {
    for (;;) {
        // Points in the cube that miss the ball are redrawn, so the number of draws varies. Braces
        // evaluate left to right, which fixes the order of x, y and z for a given seed.
        Vector3 p{2 * value() - 1, 2 * value() - 1, 2 * value() - 1};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 p{2 * value() - 1, 2 * value() - 1};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        Vector3 p{2 * value() - 1, 2 * value() - 1, 2 * value() - 1};
        float sqr = p.sqrMagnitude();
        // Points very near the centre are redrawn too, as dividing by their tiny length would
        // magnify the coarse steps of value().
        if (sqr <= 1.0f && sqr > 1e-4f) return p / std::sqrt(sqr);
    }
}

Quaternion Random::rotationUniform() {
    // Rejection inside the unit 4-ball, then projection onto its surface: uniform over rotations
    // using only correctly rounded operations.
    for (;;) {
        Quaternion q{2 * value() - 1, 2 * value() - 1, 2 * value() - 1, 2 * value() - 1};
        float sqr = Quaternion::Dot(q, q);
        if (sqr <= 1.0f && sqr > 1e-4f) {
            float n = std::sqrt(sqr);
            return {q.x / n, q.y / n, q.z / n, q.w / n};
        }
    }
}

Random& GlobalRandom() {
    // Created on first use with a fixed seed, so runs that draw in the same order repeat until
    // SeedGlobalRandom is called.
    static Random instance(0x42756C7761726Bull);
    return instance;
}

// Overwrites the state in place, so references already obtained from GlobalRandom stay valid and
// continue with the new sequence.
void SeedGlobalRandom(uint64_t seed) { GlobalRandom() = Random(seed); }

}  // namespace bw
