#pragma once
// Math: vectors, quaternions, matrices, colours, rectangles, bounds, rays, planes, float
// helpers and a deterministic random generator.
//
// Contract
// - Left-handed world: +X right, +Y up, +Z forward. Units are metres and degrees; radians
//   appear only in Mathf::Sin/Cos/Tan/Asin/Acos/Atan/Atan2 and in the Deg2Rad/Rad2Deg constants.
// - Quaternions are {x, y, z, w}, identity {0, 0, 0, 1}. q * v rotates v; (a * b) * v == a * (b * v).
// - Euler angles are degrees applied Z, then X, then Y (R = Ry * Rx * Rz). Positive yaw (about +Y)
//   turns +Z toward +X; positive pitch (about +X) turns +Z toward -Y; positive roll (about +Z)
//   turns +X toward +Y. eulerAngles() reads each component back in [0, 360); at pitch +-90 roll
//   reads 0 and yaw carries the combined turn.
// - Matrix4x4 is column-major, m[col * 4 + row], and multiplies column vectors (M * v).
// - Camera space matches the world: the camera looks down +Z, +X right, +Y up. Perspective and
//   Ortho map view-space z in [near, far] to clip z/w in [-1, 1] (OpenGL clip space, NDC +X right,
//   +Y up); for Perspective clip w = +z. View(eye, rotation) is the world-to-camera matrix.
// - Equality operators on vectors, quaternions, colours and matrices compare exactly; use
//   Mathf::Approximately or a tolerance for anything computed.
// - Random is xoshiro128** seeded through splitmix64: the same seed gives the same sequence on
//   every platform. GlobalRandom() is a single process-wide instance, not thread-safe.
#include <cmath>
#include <cstdint>

namespace bw {

namespace Mathf {

inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
/// Smallest positive (denormal) float.
inline constexpr float Epsilon = 1.401298464e-45f;
inline constexpr float Infinity = HUGE_VALF;
inline constexpr float NegativeInfinity = -HUGE_VALF;

/// Absolute value.
constexpr float Abs(float f) { return f < 0 ? -f : f; }
/// Absolute value for other arithmetic types (int and friends).
template <typename T>
constexpr T Abs(T v) { return v < 0 ? -v : v; }
/// Smaller of two values.
constexpr float Min(float a, float b) { return a < b ? a : b; }
/// Smaller of two values of the same other arithmetic type; mixed float/int calls pick the float form.
template <typename T>
constexpr T Min(T a, T b) { return a < b ? a : b; }
/// Larger of two values.
constexpr float Max(float a, float b) { return a > b ? a : b; }
/// Larger of two values of the same other arithmetic type; mixed float/int calls pick the float form.
template <typename T>
constexpr T Max(T a, T b) { return a > b ? a : b; }
/// Clamps value to [min, max].
constexpr float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
/// Clamps value to [min, max] for the same other arithmetic type; mixed calls pick the float form.
template <typename T>
constexpr T Clamp(T value, T min, T max) { return value < min ? min : (value > max ? max : value); }
/// Clamps value to [0, 1].
constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
/// +1 for f >= 0 (including 0), -1 otherwise.
constexpr float Sign(float f) { return f >= 0 ? 1.0f : -1.0f; }

/// Square root.
inline float Sqrt(float f) { return std::sqrt(f); }
/// Sine of an angle in radians.
inline float Sin(float rad) { return std::sin(rad); }
/// Cosine of an angle in radians.
inline float Cos(float rad) { return std::cos(rad); }
/// Tangent of an angle in radians.
inline float Tan(float rad) { return std::tan(rad); }
/// Arc-sine in radians.
inline float Asin(float f) { return std::asin(f); }
/// Arc-cosine in radians.
inline float Acos(float f) { return std::acos(f); }
/// Arc-tangent in radians.
inline float Atan(float f) { return std::atan(f); }
/// Angle in radians of the point (x, y) from +X, in [-PI, PI].
inline float Atan2(float y, float x) { return std::atan2(y, x); }
/// f raised to p.
inline float Pow(float f, float p) { return std::pow(f, p); }
/// e raised to f.
inline float Exp(float f) { return std::exp(f); }
/// Natural logarithm.
inline float Log(float f) { return std::log(f); }
/// Logarithm of f in the given base.
inline float Log(float f, float base) { return std::log(f) / std::log(base); }
/// Base-10 logarithm.
inline float Log10(float f) { return std::log10(f); }
/// Largest integer value not above f.
inline float Floor(float f) { return std::floor(f); }
/// Smallest integer value not below f.
inline float Ceil(float f) { return std::ceil(f); }
/// Nearest integer value; halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline float Round(float f) { return std::nearbyint(f); }
/// Floor as int.
inline int FloorToInt(float f) { return static_cast<int>(std::floor(f)); }
/// Ceil as int.
inline int CeilToInt(float f) { return static_cast<int>(std::ceil(f)); }
/// Round as int (halves to even).
inline int RoundToInt(float f) { return static_cast<int>(std::nearbyint(f)); }

/// True when a and b differ by less than a relative 1e-6 (or a tiny absolute amount).
inline bool Approximately(float a, float b) {
    return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
}

/// a + (b - a) * t with t clamped to [0, 1].
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
/// a + (b - a) * t without clamping.
constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
/// Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
constexpr float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0.0f; }
/// Hermite ease between from and to, t clamped to [0, 1].
constexpr float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
/// Moves current toward target by at most maxDelta (never past it).
constexpr float MoveTowards(float current, float target, float maxDelta) {
    return Abs(target - current) <= maxDelta ? target : current + Sign(target - current) * maxDelta;
}

/// Wraps t into [0, length).
float Repeat(float t, float length);
/// Bounces t back and forth within [0, length].
float PingPong(float t, float length);
/// Shortest signed difference target - current in degrees, in (-180, 180].
float DeltaAngle(float current, float target);
/// Lerp between angles in degrees along the shorter way round, t clamped to [0, 1].
float LerpAngle(float a, float b, float t);
/// MoveTowards for angles in degrees along the shorter way round; lands exactly on target.
float MoveTowardsAngle(float current, float target, float maxDelta);
/// Critically damped spring toward target; velocity is carried between calls. Never overshoots.
/// deltaTime <= 0 leaves current and velocity unchanged.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
/// SmoothDamp with no speed limit (the last argument is deltaTime).
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    return SmoothDamp(current, target, velocity, smoothTime, Infinity, deltaTime);
}
/// SmoothDamp for angles in degrees along the shorter way round.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
/// SmoothDampAngle with no speed limit (the last argument is deltaTime).
inline float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    return SmoothDampAngle(current, target, velocity, smoothTime, Infinity, deltaTime);
}

}  // namespace Mathf

struct Vector3;

struct Vector2 {
    float x = 0, y = 0;

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    static constexpr Vector2 up() { return {0, 1}; }
    static constexpr Vector2 down() { return {0, -1}; }
    static constexpr Vector2 left() { return {-1, 0}; }
    static constexpr Vector2 right() { return {1, 0}; }

    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    constexpr float operator[](int i) const { return i == 0 ? x : y; }

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }
    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;

    /// Length squared.
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    /// Length.
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction, or zero when the length is below 1e-5.
    Vector2 normalized() const;
    /// Normalizes in place (zero when the length is below 1e-5).
    void Normalize() { *this = normalized(); }

    /// Unit vector of v, or zero when its length is below 1e-5.
    static Vector2 Normalize(Vector2 v) { return v.normalized(); }
    /// Dot product.
    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    /// Distance between two points.
    static float Distance(Vector2 a, Vector2 b);
    /// Unsigned angle in degrees, [0, 180]; 0 if either vector is zero.
    static float Angle(Vector2 from, Vector2 to);
    /// Signed angle in degrees, positive counter-clockwise, in [-180, 180].
    static float SignedAngle(Vector2 from, Vector2 to);
    /// Linear interpolation, t clamped to [0, 1].
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    /// Linear interpolation without clamping.
    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
    /// Moves current toward target by at most maxDistanceDelta.
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta);
    /// Reflects direction off the plane with the given unit normal.
    static constexpr Vector2 Reflect(Vector2 direction, Vector2 normal) {
        float f = -2.0f * Dot(normal, direction);
        return {f * normal.x + direction.x, f * normal.y + direction.y};
    }
    /// direction rotated 90 degrees counter-clockwise.
    static constexpr Vector2 Perpendicular(Vector2 direction) { return {-direction.y, direction.x}; }
    /// Component-wise product.
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    /// Component-wise minimum.
    static constexpr Vector2 Min(Vector2 a, Vector2 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
    /// Component-wise maximum.
    static constexpr Vector2 Max(Vector2 a, Vector2 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
    /// v shortened to maxLength if longer.
    static Vector2 ClampMagnitude(Vector2 v, float maxLength);
    /// Critically damped spring toward target (see Mathf::SmoothDamp).
    static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime, float maxSpeed, float deltaTime);
};

constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
constexpr Vector2 operator*(Vector2 v, float s) { return {v.x * s, v.y * s}; }
constexpr Vector2 operator*(float s, Vector2 v) { return {v.x * s, v.y * s}; }
constexpr Vector2 operator/(Vector2 v, float s) { return {v.x / s, v.y / s}; }

struct Vector3 {
    float x = 0, y = 0, z = 0;

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }

    /// (x, y) as a Vector3 with z = 0.
    static constexpr Vector3 FromXY(Vector2 v) { return {v.x, v.y, 0}; }
    /// The (x, y) part.
    constexpr Vector2 xy() const { return {x, y}; }

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    friend constexpr bool operator==(const Vector3&, const Vector3&) = default;

    /// Length squared.
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    /// Length.
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction, or zero when the length is below 1e-5.
    Vector3 normalized() const;
    /// Normalizes in place (zero when the length is below 1e-5).
    void Normalize() { *this = normalized(); }

    /// Unit vector of v, or zero when its length is below 1e-5.
    static Vector3 Normalize(Vector3 v) { return v.normalized(); }
    /// Length of v.
    static float Magnitude(Vector3 v) { return v.magnitude(); }
    /// Dot product.
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    /// Cross product; Cross(right, up) == forward.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    /// Distance between two points.
    static float Distance(Vector3 a, Vector3 b);
    /// Unsigned angle in degrees, [0, 180]; 0 if either vector is zero.
    static float Angle(Vector3 from, Vector3 to);
    /// Angle in degrees, signed by which side of axis the turn from -> to lies on
    /// (turning forward -> right about up is +90). A zero sign counts as +.
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
    /// Linear interpolation, t clamped to [0, 1].
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    /// Linear interpolation without clamping.
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    /// Moves current toward target by at most maxDistanceDelta.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    /// Rotates current toward target by at most maxRadiansDelta and changes its length by at most
    /// maxMagnitudeDelta.
    static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta);
    /// Spherical interpolation of direction and length, t clamped to [0, 1].
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    /// v projected onto the line along onNormal (zero if onNormal is zero).
    static Vector3 Project(Vector3 v, Vector3 onNormal);
    /// v with its component along planeNormal removed.
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
    /// Reflects direction off the plane with the given unit normal.
    static constexpr Vector3 Reflect(Vector3 direction, Vector3 normal) {
        float f = -2.0f * Dot(normal, direction);
        return {f * normal.x + direction.x, f * normal.y + direction.y, f * normal.z + direction.z};
    }
    /// Component-wise product.
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    /// Component-wise minimum.
    static constexpr Vector3 Min(Vector3 a, Vector3 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    /// Component-wise maximum.
    static constexpr Vector3 Max(Vector3 a, Vector3 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    /// v shortened to maxLength if longer.
    static Vector3 ClampMagnitude(Vector3 v, float maxLength);
    /// Critically damped spring toward target (see Mathf::SmoothDamp).
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float maxSpeed, float deltaTime);
    /// SmoothDamp with no speed limit (the last argument is deltaTime).
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime) {
        return SmoothDamp(current, target, velocity, smoothTime, Mathf::Infinity, deltaTime);
    }
};

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator*(Vector3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
constexpr Vector3 operator*(float s, Vector3 v) { return {v.x * s, v.y * s, v.z * s}; }
constexpr Vector3 operator/(Vector3 v, float s) { return {v.x / s, v.y / s, v.z / s}; }

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    static constexpr Vector4 zero() { return {0, 0, 0, 0}; }
    static constexpr Vector4 one() { return {1, 1, 1, 1}; }
    /// (v, w).
    static constexpr Vector4 FromXYZ(Vector3 v, float w) { return {v.x, v.y, v.z, w}; }
    /// The (x, y, z) part.
    constexpr Vector3 xyz() const { return {x, y, z}; }

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4& operator+=(Vector4 o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    constexpr Vector4& operator-=(Vector4 o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    constexpr Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    constexpr Vector4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    friend constexpr bool operator==(const Vector4&, const Vector4&) = default;

    /// Length squared.
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    /// Length.
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction, or zero when the length is below 1e-5.
    Vector4 normalized() const;

    /// Dot product.
    static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    /// Linear interpolation, t clamped to [0, 1].
    static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    /// Linear interpolation without clamping.
    static constexpr Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    }
};

constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr Vector4 operator*(Vector4 v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
constexpr Vector4 operator*(float s, Vector4 v) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
constexpr Vector4 operator/(Vector4 v, float s) { return {v.x / s, v.y / s, v.z / s, v.w / s}; }

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;

    /// Rotation from Euler angles in degrees (Z, then X, then Y).
    static Quaternion Euler(Vector3 degrees);
    /// Rotation from Euler angles in degrees (Z, then X, then Y).
    static Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
    /// Euler angles in degrees, each in [0, 360); Euler(q.eulerAngles()) is the same rotation as q.
    Vector3 eulerAngles() const;
    /// Rotation of angleDeg about axis (any length; zero axis gives identity).
    static Quaternion AngleAxis(float angleDeg, Vector3 axis);
    /// Angle in degrees [0, 360) and unit axis of this rotation; identity gives 0 about +X.
    void ToAngleAxis(float& angleDeg, Vector3& axis) const;
    /// Rotation whose +Z points along forward and whose +Y lies in the plane of forward and up.
    /// Zero forward gives identity; up parallel to forward falls back to the shortest turn from +Z.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    /// Shortest rotation turning from onto to (any lengths).
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    /// Inverse rotation (conjugate over squared norm).
    static constexpr Quaternion Inverse(Quaternion q) {
        float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        return n > 0 ? Quaternion{-q.x / n, -q.y / n, -q.z / n, q.w / n} : identity();
    }
    /// 4-D dot product.
    static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    /// Angle in degrees [0, 180] between two rotations.
    static float Angle(Quaternion a, Quaternion b);
    /// Unit quaternion of q (identity if q is near zero).
    static Quaternion Normalize(Quaternion q);
    /// Unit quaternion of this (identity if near zero).
    Quaternion normalized() const { return Normalize(*this); }
    /// Spherical interpolation along the shorter arc, t clamped to [0, 1].
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    /// Spherical interpolation along the shorter arc without clamping t.
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    /// Normalized linear interpolation along the shorter arc, t clamped to [0, 1].
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    /// Normalized linear interpolation along the shorter arc without clamping t.
    static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
    /// Turns from toward to by at most maxDegreesDelta; returns exactly to once within reach.
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
};

/// Composition: (a * b) applies b first, then a.
constexpr Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

/// Rotates v by q (q must be unit length).
constexpr Vector3 operator*(Quaternion q, Vector3 v) {
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = 2.0f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
}

struct Matrix4x4 {
    float m[16] = {};

    static constexpr Matrix4x4 identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
    static constexpr Matrix4x4 zero() { return {}; }
    friend constexpr bool operator==(const Matrix4x4&, const Matrix4x4&) = default;

    /// Element at (row, col).
    constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
    constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
    /// Column i (0-3).
    constexpr Vector4 GetColumn(int i) const { return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]}; }
    /// Row i (0-3).
    constexpr Vector4 GetRow(int i) const { return {m[i], m[4 + i], m[8 + i], m[12 + i]}; }
    /// Sets column i.
    constexpr void SetColumn(int i, Vector4 c) { m[i * 4] = c.x; m[i * 4 + 1] = c.y; m[i * 4 + 2] = c.z; m[i * 4 + 3] = c.w; }
    /// Sets row i.
    constexpr void SetRow(int i, Vector4 r) { m[i] = r.x; m[4 + i] = r.y; m[8 + i] = r.z; m[12 + i] = r.w; }

    /// Full transform of a point including the projective divide by w.
    Vector3 MultiplyPoint(Vector3 p) const;
    /// Affine transform of a point (ignores the bottom row).
    constexpr Vector3 MultiplyPoint3x4(Vector3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    /// Transform of a direction by the upper 3x3 (no translation).
    constexpr Vector3 MultiplyVector(Vector3 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z,
                m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    /// Translation column.
    constexpr Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    /// Rotation of the upper 3x3 with scale removed (a mirrored matrix reads as negative x scale).
    Quaternion GetRotation() const;
    /// Scale read from the column lengths (x negative for a mirrored matrix).
    Vector3 lossyScale() const;
    /// Determinant.
    float determinant() const;
    /// General inverse; a singular matrix gives zero().
    Matrix4x4 Inverse() const;
    /// General inverse of m; a singular matrix gives zero().
    static Matrix4x4 Inverse(const Matrix4x4& m) { return m.Inverse(); }
    /// Transpose.
    Matrix4x4 Transpose() const;
    /// Transpose of m.
    static Matrix4x4 Transpose(const Matrix4x4& m) { return m.Transpose(); }

    /// Translate * Rotate * Scale.
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    /// Translation.
    static Matrix4x4 Translate(Vector3 v);
    /// Rotation.
    static Matrix4x4 Rotate(Quaternion q);
    /// Scale.
    static Matrix4x4 Scale(Vector3 v);
    /// Object-to-world matrix at from, +Z facing to, +Y toward up (a transform, not a view matrix).
    static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up = Vector3::up());
    /// World-to-camera matrix for a camera at eye with the given rotation (looks down +Z).
    static Matrix4x4 View(Vector3 eye, Quaternion rotation);
    /// Perspective projection; fovY in degrees, aspect = width / height, camera looks down +Z.
    static Matrix4x4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    /// Orthographic projection of the view-space box; z in [zNear, zFar] maps to [-1, 1].
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
};

/// Matrix product (b is applied first).
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
/// Matrix times column vector.
constexpr Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color grey() { return gray(); }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;

    /// Component-wise interpolation, t clamped to [0, 1].
    static constexpr Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
    /// Component-wise interpolation without clamping.
    static constexpr Color LerpUnclamped(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
};

constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
constexpr Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
constexpr Color operator*(float s, Color c) { return c * s; }
constexpr Color operator/(Color c, float s) { return {c.r / s, c.g / s, c.b / s, c.a / s}; }

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    /// Rectangle spanning [xmin, xmax] x [ymin, ymax].
    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return {xmin, ymin, xmax - xmin, ymax - ymin}; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    constexpr float xMin() const { return Mathf::Min(x, x + width); }
    constexpr float xMax() const { return Mathf::Max(x, x + width); }
    constexpr float yMin() const { return Mathf::Min(y, y + height); }
    constexpr float yMax() const { return Mathf::Max(y, y + height); }
    constexpr Vector2 position() const { return {x, y}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }

    /// True when p lies inside; min edges are inside, max edges outside (negative sizes allowed).
    constexpr bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
    /// True when the two rectangles share interior area.
    constexpr bool Overlaps(const Rect& o) const {
        return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
    }
};

struct Ray {
    Vector3 origin;
    Vector3 direction;  // expected unit length; distances along the ray are in its units

    /// origin + direction * distance.
    constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size

    /// Box spanning [min, max].
    static constexpr Bounds FromMinMax(Vector3 min, Vector3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }

    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    /// Resets the box to span [min, max].
    constexpr void SetMinMax(Vector3 min, Vector3 max) { *this = FromMinMax(min, max); }
    /// Grows the box to include point.
    constexpr void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point)); }
    /// Grows the box to include another box.
    constexpr void Encapsulate(const Bounds& b) { SetMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max())); }
    /// Grows the size by amount on every axis.
    constexpr void Expand(float amount) { extents += Vector3{amount, amount, amount} * 0.5f; }
    /// True when point is inside or on the surface.
    constexpr bool Contains(Vector3 p) const {
        Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    /// True when the boxes overlap or touch.
    constexpr bool Intersects(const Bounds& b) const {
        Vector3 lo = min(), hi = max(), blo = b.min(), bhi = b.max();
        return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z && hi.z >= blo.z;
    }
    /// Nearest point of the box to point (point itself when inside).
    constexpr Vector3 ClosestPoint(Vector3 p) const { return Vector3::Min(Vector3::Max(p, min()), max()); }
    /// Squared distance from point to the box (0 inside).
    constexpr float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
    /// Ray-box test; distance is where the ray enters (0 when it starts inside).
    bool IntersectRay(const Ray& ray, float& distance) const;
    /// Ray-box test.
    bool IntersectRay(const Ray& ray) const { float d; return IntersectRay(ray, d); }
};

struct Plane {
    Vector3 normal;      // unit length
    float distance = 0;  // points p on the plane satisfy Dot(normal, p) + distance == 0

    /// Plane through point with the given normal (normalized here).
    static Plane FromNormalAndPoint(Vector3 normal, Vector3 point);
    /// Plane through a, b, c; normal is Cross(b - a, c - a) normalized.
    static Plane From3Points(Vector3 a, Vector3 b, Vector3 c);

    /// Signed distance from the plane to point (positive on the normal's side).
    constexpr float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
    /// True when point is on the normal's side.
    constexpr bool GetSide(Vector3 p) const { return GetDistanceToPoint(p) > 0; }
    /// Point on the plane nearest to p.
    constexpr Vector3 ClosestPointOnPlane(Vector3 p) const { return p - normal * GetDistanceToPoint(p); }
    /// Intersects ray with the plane. enter is the distance along the ray (negative when the plane is
    /// behind the origin, 0 when parallel); returns true only for a hit in front of the origin.
    bool Raycast(const Ray& ray, float& enter) const;
};

/// Deterministic pseudo-random generator (xoshiro128**).
class Random {
public:
    /// Seeds the state from a 64-bit seed.
    explicit Random(uint64_t seed);
    /// Next raw 32-bit output.
    uint32_t NextUInt();
    /// Integer in [min, maxExclusive); min when maxExclusive <= min. Unbiased.
    int Range(int min, int maxExclusive);
    /// Float in [min, maxInclusive] (either order).
    float Range(float min, float maxInclusive);
    /// Float in [0, 1], both ends inclusive.
    float value();
    /// Uniform point inside (or on) the unit sphere.
    Vector3 insideUnitSphere();
    /// Uniform point inside (or on) the unit circle.
    Vector2 insideUnitCircle();
    /// Uniform unit vector.
    Vector3 onUnitSphere();
    /// Uniform random rotation.
    Quaternion rotationUniform();

private:
    uint32_t s_[4];
};

/// The process-wide generator (seeded with a fixed default until SeedGlobalRandom is called).
Random& GlobalRandom();
/// Reseeds the process-wide generator.
void SeedGlobalRandom(uint64_t seed);

}  // namespace bw
