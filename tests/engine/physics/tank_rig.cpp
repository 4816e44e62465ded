/*
 * Builds a drivable tank out of rigid bodies and hinges, lets tests drive and measure it, and
 * makes rolling terrain for it. BuildTank sets the layer matrix first, then the hull, then on
 * either side an arm sprung from the hull and a wheel hinged to that arm at each wheel position.
 * If tracks are wanted, a closed ring of hinged pieces is laid round a belt computed from the same
 * wheel positions. While the engine runs, RigDriver turns the wheels and RigStabilizer keeps track
 * pieces in line. The returned TankRig gathers pointers to the parts, and its measuring methods
 * read them.
 */
#include "tank_rig.h"

#include "platform/loop.h"

#include <algorithm>
#include <cmath>

namespace bw::test {

namespace {

// Hull-local layout of one side, in the y-z plane (z forward): a raised sprocket at the rear,
// six road wheels, a raised idler at the front. The hull origin sits 0.2 m above the road
// wheels' axles.
constexpr int kWheelsPerSide = 8;          // sprocket, road wheels, idler
constexpr int kRoadWheels = kWheelsPerSide - 2;
constexpr float kRoadRadius = 0.35f, kEndRadius = 0.4f;
constexpr float kRoadSpan = 4.4f;         // first to last road wheel axle
constexpr float kEndZ = 3.0f;             // sprocket and idler axles, either end
constexpr float kEndLift = 0.25f;         // sprocket and idler axles above the road wheels'
constexpr float kAxleY = -0.2f;           // road wheel axles, hull-local
constexpr float kTrackX = 1.45f;          // wheel and track centre lines, either side
constexpr float kArmLength = 0.45f;
constexpr float kArmDrop = 20;            // degrees below level, trailing
constexpr float kPieceThickness = 0.08f;
constexpr float kPieceWidth = 0.5f;
constexpr int kHullLayer = 11, kWheelLayer = 9, kArmLayer = 10, kPieceLayer = 12;

struct WheelSpot {
    float z, y, radius;
};

// The order matters, because Belt joins neighbours in the list and closes the last to the first:
// sprocket, road wheels from rear to front, idler. The six road axles run from z = -2.2 to 2.2,
// 0.88 apart.
std::vector<WheelSpot> WheelSpots() {
    std::vector<WheelSpot> spots{{-kEndZ, kAxleY + kEndLift, kEndRadius}};
    for (int i = 0; i < kRoadWheels; ++i)
        spots.push_back({-kRoadSpan * 0.5f + kRoadSpan * i / (kRoadWheels - 1), kAxleY, kRoadRadius});
    spots.push_back({kEndZ, kAxleY + kEndLift, kEndRadius});
    return spots;
}

GameObject* Child(const char* name, Transform& parent, const Vector3& local) {
    GameObject* o = GameObject::Create(name, &parent);
    o->transform().SetLocalPosition(local);
    return o;
}

/// The belt round a set of circles in the (z, y) plane, counter-clockwise (along the bottom
/// toward +z, back along the top): tangent segments and arcs, walked by arc length.
class Belt {
public:
    explicit Belt(const std::vector<WheelSpot>& circles, float extra) {
        const int n = int(circles.size());
        // Growing the circles by `extra` moves the path off the wheel surface, so it can run
        // through the middle of the track pieces.
        for (const WheelSpot& c : circles) c_.push_back(Circle{c.z, c.y, c.radius + extra});
        // Outgoing tangent on circle i and incoming on circle i+1 (outer tangents).
        std::vector<float> out(n), in(n);
        for (int i = 0; i < n; ++i) {
            const Circle& a = c_[i];
            const Circle& b = c_[(i + 1) % n];
            float dz = b.z - a.z, dy = b.y - a.y, len = std::sqrt(dz * dz + dy * dy);
            float ux = dz / len, uy = dy / len;           // along
            float px = uy, py = -ux;                       // right of travel: outward
            // This is the cosine between the direction of travel and the tangent's outward normal.
            // Equal radii give 0, a normal square to travel; from the sprocket to the first road
            // wheel it is 0.05 / 0.838, about 0.06. The max keeps the root real if the ratio
            // reaches past 1.
            float ca = (a.r - b.r) / len, sa = std::sqrt(std::max(0.0f, 1 - ca * ca));
            float nz = ux * ca + px * sa, ny = uy * ca + py * sa;
            out[i] = std::atan2(ny, nz);
            // An outer tangent touches both circles at the same angle, so one value serves as the
            // way out of this circle and the way into the next.
            in[(i + 1) % n] = out[i];
        }
        for (int i = 0; i < n; ++i) {
            // Both angles lie within -pi to pi, so their difference is at least -2 pi. Adding 4 pi
            // keeps fmod's argument positive and the sweep between 0 and a full turn.
            float sweep = std::fmod(out[i] - in[i] + 4 * Mathf::PI, 2 * Mathf::PI);
            // Where the belt runs straight past a wheel the sweep is 0, but rounding can make it a
            // hair under a full turn. Left alone, that would wrap the belt once round the wheel.
            if (sweep > 2 * Mathf::PI - 1e-4f) sweep = 0;
            Circle& a = c_[i];
            a.from = in[i];
            a.sweep = sweep;
            const Circle& b = c_[(i + 1) % n];
            a.segFrom = {a.z + a.r * std::cos(out[i]), a.y + a.r * std::sin(out[i])};
            a.segTo = {b.z + b.r * std::cos(out[i]), b.y + b.r * std::sin(out[i])};
            a.segLength = (a.segTo - a.segFrom).magnitude();
            length_ += a.r * sweep + a.segLength;
        }
    }
    float length() const { return length_; }
    /// (0, y, z) at arc length s.
    Vector3 At(float s) const {
        // The second fmod brings negative lengths into range: on a belt of length 10, s = -1
        // becomes -1, then 9.
        s = std::fmod(std::fmod(s, length_) + length_, length_);
        // Each circle owns its arc and the straight run after it; s is reduced by each stretch
        // passed until it falls inside one.
        for (const Circle& c : c_) {
            float arc = c.r * c.sweep;
            if (s <= arc) {
                float a = c.from + (c.r > 0 ? s / c.r : 0);
                return {0, c.y + c.r * std::sin(a), c.z + c.r * std::cos(a)};
            }
            s -= arc;
            if (s <= c.segLength) {
                Vector2 p = Vector2::LerpUnclamped(c.segFrom, c.segTo, c.segLength > 0 ? s / c.segLength : 0);
                // The 2D points hold z in x and y in y, hence the swap.
                return {0, p.y, p.x};
            }
            s -= c.segLength;
        }
        // Rounding can leave a sliver of s after the last run. That is the belt's start again, and
        // At(0) returns from the first arc, so the recursion ends there.
        return At(0);
    }

private:
    struct Circle {
        float z, y, r;
        float from = 0, sweep = 0;
        Vector2 segFrom{0, 0}, segTo{0, 0};
        float segLength = 0;
    };
    std::vector<Circle> c_;
    float length_ = 0;
};

/// Hinge points round the belt whose chords are all equal and close after `n` steps.
std::vector<Vector3> ChainPoints(const Belt& belt, int n) {
    // Lays n chords of the given pitch from the belt's start and returns the arc length covered. A
    // null `out` just measures.
    auto march = [&](float pitch, std::vector<Vector3>* out) {
        float s = 0;
        Vector3 at = belt.At(0);
        for (int i = 0; i < n; ++i) {
            if (out) out->push_back(at);
            // The chord is never longer than the belt between its ends, so the next point lies at
            // least one pitch further on. The bisection relies on the distance from `at` growing
            // across this window.
            float lo = s, hi = s + pitch * 1.6f;
            for (int k = 0; k < 40; ++k) {
                float mid = (lo + hi) * 0.5f;
                ((belt.At(mid) - at).magnitude() < pitch ? lo : hi) = mid;
            }
            s = (lo + hi) * 0.5f;
            at = belt.At(s);
        }
        return s;
    };
    // Chords cut the corners, so the closing pitch is a little below length / n, well inside this
    // 10% bracket. A march that falls short of a full lap raises the lower bound.
    float lo = belt.length() / n * 0.9f, hi = belt.length() / n * 1.1f;
    for (int k = 0; k < 50; ++k) {
        float mid = (lo + hi) * 0.5f;
        (march(mid, nullptr) < belt.length() ? lo : hi) = mid;
    }
    std::vector<Vector3> points;
    march((lo + hi) * 0.5f, &points);
    return points;
}

void BuildTrack(TankRig& rig, Transform& hull, float side, const TankRigOptions& o) {
    // Half a piece's thickness plus 5 mm, 0.045 in all, leaves the pieces' inner faces just clear
    // of the wheels.
    Belt belt(WheelSpots(), kPieceThickness * 0.5f + 0.005f);
    std::vector<Vector3> h = ChainPoints(belt, o.piecesPerSide);
    const int n = int(h.size());
    // The chords are all equal, so the first stands for the rest; this needs at least two pieces.
    float pitch = (h[1] - h[0]).magnitude();
    std::vector<Rigidbody*> pieces;
    for (int i = 0; i < n; ++i) {
        Vector3 a = h[i], b = h[(i + 1) % n];
        Vector3 forward = (b - a).normalized();
        Vector3 mid = (a + b) * 0.5f;
        // Inward: toward the belt's middle, square to the piece.
        Vector3 inward = Vector3::ProjectOnPlane(Vector3{0, kAxleY + 0.1f, 0} - mid, forward).normalized();
        GameObject* p = Child("TrackPiece", hull, {side * kTrackX, mid.y, mid.z});
        p->transform().SetLocalRotation(Quaternion::LookRotation(forward, inward));
        p->SetLayer(kPieceLayer);
        auto* box = p->AddComponent<BoxCollider>();
        // The box stops short of the hinges by 5% of the pitch at either end, which leaves room
        // for the pieces to fold round the wheels.
        box->size = {kPieceWidth, kPieceThickness, pitch * 0.9f};
        box->material.dynamicFriction = 0.8f;
        p->AddComponent<RigStabilizer>();
        auto* body = p->AddComponent<Rigidbody>();
        body->mass = o.pieceMass;
        body->solverIterations = o.pieceIterations;
        body->maxAngularVelocity = 100;
        pieces.push_back(body);
    }
    // A second pass, since every joint needs its neighbour's body to exist already. The modulo
    // ties the last piece to the first and closes the ring.
    for (int i = 0; i < n; ++i) {
        auto* j = pieces[i]->gameObject().AddComponent<HingeJoint>();
        j->connectedBody = pieces[(i + 1) % n];
        // Half a pitch forward of the piece's middle is hinge point i + 1, where the next piece
        // begins.
        j->anchor = {0, 0, pitch * 0.5f};
        j->axis = {1, 0, 0};
        rig.trackJoints.push_back(j);
    }
    rig.pieces.insert(rig.pieces.end(), pieces.begin(), pieces.end());
}

}  // namespace

// Taken from the position the piece was built at, so that must be set before the component starts.
void RigStabilizer::Start() { lateral = transform().localPosition().x; }

void RigStabilizer::Update() {
    // As the kit's stabiliser: back onto its side's line, turned only about the axle direction.
    Transform& t = transform();
    Vector3 p = t.localPosition();
    Vector3 f = t.localRotation() * Vector3::forward();
    // A piece pointing almost straight along x has no meaningful pitch, so it is left as it is.
    if (f.y * f.y + f.z * f.z < 1e-8f) return;
    // The angle covers the full circle, so pieces on the upper run, which face backward, stay that
    // way; yaw and roll are dropped when the rotation is rebuilt from it.
    float pitch = std::atan2(-f.y, f.z) * Mathf::Rad2Deg;
    t.SetLocalPosition({lateral, p.y, p.z});
    t.SetLocalRotation(Quaternion::AngleAxis(pitch, {1, 0, 0}));
}
REGISTER_COMPONENT(RigStabilizer, Fields(lateral));

void RigDriver::FixedUpdate() {
    auto drive = [this](std::vector<Wheel>& wheels, float input) {
        for (Wheel& w : wheels) {
            if (!w.body) continue;
            // Input scales the speed cap, not the torque. At a maxSpeed of 7, a wheel of radius
            // 0.35 is capped at 20 rad/s on full input and 10 on half. Zero input caps it at 0,
            // which holds the wheel still although torque is still applied. Dividing by the radius
            // gives large and small wheels the same rim speed.
            w.body->maxAngularVelocity = std::fabs(maxSpeed / w.radius * input);
            w.body->AddRelativeTorque({input >= 0 ? torque : -torque, 0, 0});
        }
    };
    drive(leftWheels, leftInput);
    drive(rightWheels, rightInput);
}
REGISTER_COMPONENT(RigDriver, Fields(leftInput, rightInput, torque, maxSpeed));

void ApplyKitLayers() {
    // Later calls override earlier ones, so wheels (9) and hull (11) are first set to collide with
    // layers 0 to 11, and the exceptions follow. Run after them, this loop would undo them.
    for (int l = 0; l <= 11; ++l) {
        Physics::IgnoreLayerCollision(9, l, false);
        Physics::IgnoreLayerCollision(11, l, false);
    }
    Physics::IgnoreLayerCollision(9, 9, true);
    Physics::IgnoreLayerCollision(9, 11, true);
    // Arms collide with nothing; they are there to carry the wheels.
    for (int l = 0; l <= 11; ++l) Physics::IgnoreLayerCollision(10, l, true);
    // Track pieces: on the ground and the wheels, never on each other or the hull.
    Physics::IgnoreLayerCollision(12, 12, true);
    Physics::IgnoreLayerCollision(12, 11, true);
    Physics::IgnoreLayerCollision(12, 10, true);
}

TankRig BuildTank(const TankRigOptions& o) {
    ApplyKitLayers();
    TankRig rig;
    // Built with the road wheels' bottoms (or the track's) 5 cm above the ground.
    float lift = o.tracks ? kPieceThickness + 0.01f : 0;
    GameObject* root = GameObject::Create("Tank");
    // The origin goes 0.2 + 0.35 + 0.05 = 0.6 above the given position, or 0.69 with tracks.
    root->transform().SetPosition(o.position + Vector3{0, -kAxleY + kRoadRadius + lift + 0.05f, 0});
    root->transform().SetRotation(Quaternion::Euler(0, o.yaw, 0));
    root->SetLayer(kHullLayer);
    auto* hullBox = root->AddComponent<BoxCollider>();
    hullBox->size = {2.1f, 0.9f, 6.4f};
    hullBox->center = {0, 0.25f, 0};
    rig.root = root;
    rig.hull = root->AddComponent<Rigidbody>();
    rig.hull->mass = o.hullMass;
    rig.hull->solverIterations = 14;
    rig.driver = root->AddComponent<RigDriver>();
    rig.driver->torque = o.torque;
    rig.driver->maxSpeed = o.maxSpeed;

    const float drop = kArmDrop * Mathf::Deg2Rad;
    // Springs preloaded for the weight on the road wheels, with the arms level with their build.
    const float weight = (o.hullMass + 16 * 60 + (o.tracks ? 2 * o.piecesPerSide * o.pieceMass : 0)) * 9.81f;
    const float spring = 4000;
    // The target angle whose spring torque balances one road wheel's share of the weight on its
    // arm. With 117,600 N in all, a wheel carries 9,800 N, the torque is about 4,144, and dividing
    // by 4,000 gives 1.04 rad, so the target is about -59 degrees. It may lie beyond the 25 degree
    // limits, as it is there to set the torque and not to be reached.
    const float preload = -(weight / 12) * kArmLength * std::cos(drop) / spring * Mathf::Rad2Deg;
    for (float side : {-1.0f, 1.0f}) {
        for (const WheelSpot& spot : WheelSpots()) {
            // Exact comparison works because the radius is a plain copy of this constant.
            bool end = spot.radius == kEndRadius;
            Vector3 axle{side * kTrackX, spot.y, spot.z};
            // The pivot is ahead of the axle and above it, by about 0.42 and 0.15, so the wheel
            // trails behind its arm's mount.
            Vector3 pivot = axle + Vector3{0, kArmLength * std::sin(drop), kArmLength * std::cos(drop)};
            GameObject* arm = Child("Arm", root->transform(), (axle + pivot) * 0.5f);
            arm->SetLayer(kArmLayer);
            arm->AddComponent<BoxCollider>()->size = {0.1f, 0.1f, kArmLength};
            auto* armBody = arm->AddComponent<Rigidbody>();
            armBody->mass = 30;
            armBody->solverIterations = 14;
            auto* sus = arm->AddComponent<HingeJoint>();
            sus->connectedBody = rig.hull;
            // A plain difference is enough because the arm is not rotated or scaled against the
            // hull.
            sus->anchor = pivot - arm->transform().localPosition();
            sus->axis = {1, 0, 0};
            sus->useSpring = true;
            // The raised sprocket and idler carry no weight: stiff and centred.
            sus->spring = end ? JointSpring{3 * spring, 400, 0} : JointSpring{spring, 400, preload};
            sus->useLimits = true;
            sus->limits = {-25, 25};

            GameObject* wheel = Child(end ? (spot.z < 0 ? "SprocketWheel" : "IdlerWheel") : "RoadWheel",
                                      root->transform(), axle);
            wheel->SetLayer(kWheelLayer);
            auto* sphere = wheel->AddComponent<SphereCollider>();
            sphere->radius = spot.radius;
            sphere->material.dynamicFriction = 1.0f;
            auto* wheelBody = wheel->AddComponent<Rigidbody>();
            wheelBody->mass = 30;
            wheelBody->solverIterations = 14;
            wheelBody->angularDrag = 0;
            auto* axleJoint = wheel->AddComponent<HingeJoint>();
            axleJoint->connectedBody = armBody;
            axleJoint->axis = {1, 0, 0};
            (side < 0 ? rig.driver->leftWheels : rig.driver->rightWheels).push_back({wheelBody, spot.radius});
            rig.wheels.push_back(wheelBody);
        }
        if (o.tracks) BuildTrack(rig, root->transform(), side, o);
    }
    return rig;
}

// The widest distance between the two halves of a track joint. Joints that are gone are skipped,
// and without tracks the result is 0.
float TankRig::MaxTrackGap() const {
    float worst = 0;
    for (HingeJoint* j : trackJoints)
        if (j) worst = std::max(worst, (j->anchorWorld() - j->connectedAnchorWorld()).magnitude());
    return worst;
}

bool TankRig::TracksIntact() const {
    for (HingeJoint* j : trackJoints)
        if (!j->isSimulated()) return false;
    return true;
}

// Signed, so reversing gives a negative speed, and sideways sliding does not count.
float TankRig::ForwardSpeed() const { return Vector3::Dot(hull->velocity(), hull->transform().forward()); }
float TankRig::YawRate() const { return hull->angularVelocity().y * Mathf::Rad2Deg; }

// BuildTerrain samples this at its vertices, so between them the flat triangles can differ
// slightly from the value here. Heights stay within 1.3 times the amplitude.
float TerrainHeight(float x, float z, float amplitude) {
    return amplitude * (std::sin(x * 0.05f) * std::cos(z * 0.04f) + 0.3f * std::sin(x * 0.17f + z * 0.11f));
}

GameObject* BuildTerrain(float size, float amplitude) {
    auto mesh = std::make_shared<MeshData>();
    const int n = 101;  // vertices per side: 100 x 100 quads, 20,000 triangles
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Centres the grid on the origin: indices 0 and 100 map to minus and plus half the
            // size.
            float fx = (float(x) / (n - 1) - 0.5f) * size, fz = (float(z) / (n - 1) - 0.5f) * size;
            mesh->positions.push_back({fx, TerrainHeight(fx, fz, amplitude), fz});
        }
    // The loops stop one short because a quad also uses the next row and column. The first has
    // corners 0, 1, 101 and 102; both its triangles share the edge from b to c and are wound so
    // that (c - a) x (b - a) points up.
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            uint32_t a = uint32_t(z * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
            mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
        }
    GameObject* terrain = GameObject::Create("Terrain");
    terrain->AddComponent<MeshCollider>()->SetMesh(mesh);
    return terrain;
}

}  // namespace bw::test
