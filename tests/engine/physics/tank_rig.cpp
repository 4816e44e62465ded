#include "tank_rig.h"

#include "platform/loop.h"

#include <cmath>
#include <functional>

namespace bw::test {

namespace {

constexpr float kWheelRadius = 0.35f;
constexpr int kWheelsPerSide = 8;
constexpr float kWheelbase = 5.2f;        // first to last axle
constexpr float kTrackX = 1.45f;          // wheel and track centre lines, either side
constexpr float kAxleHeight = 0.55f;      // above the ground at rest (without tracks)
constexpr float kArmLength = 0.45f;
constexpr float kArmDrop = 20;            // degrees below level, trailing
constexpr float kPieceThickness = 0.08f;
constexpr float kPieceWidth = 0.5f;
constexpr float kHornX = 0.32f;           // guide horns, either side of the wheel centre line
constexpr float kHornHeight = 0.1f;
constexpr int kHullLayer = 11, kWheelLayer = 9, kArmLayer = 10, kPieceLayer = 0;

GameObject* Child(const char* name, Transform& parent, const Vector3& local) {
    GameObject* o = GameObject::Create(name, &parent);
    o->transform().SetLocalPosition(local);
    return o;
}

/// Point at arc length s on the loop around the wheels (the y-z plane of the hull): the
/// bottom run from rear to front, up round the front wheel, the top run back, down round the rear.
Vector3 LoopPoint(float s, float radius, float axleY) {
    const float half = kWheelbase * 0.5f, straight = kWheelbase, arc = Mathf::PI * radius;
    const float perimeter = 2 * straight + 2 * arc;
    s = std::fmod(std::fmod(s, perimeter) + perimeter, perimeter);
    if (s < straight) return {0, axleY - radius, -half + s};
    s -= straight;
    if (s < arc) {
        float a = s / radius;  // 0 at the bottom, pi at the top
        return {0, axleY - radius * std::cos(a), half + radius * std::sin(a)};
    }
    s -= arc;
    if (s < straight) return {0, axleY + radius, half - s};
    s -= straight;
    float a = s / radius;
    return {0, axleY + radius * std::cos(a), -half - radius * std::sin(a)};
}

/// Hinge points round the loop whose chords are all `pitch` long and close after `n` steps.
std::vector<Vector3> ChainPoints(int n, float radius, float axleY) {
    auto march = [&](float pitch, std::vector<Vector3>* out) {
        float s = 0;
        Vector3 at = LoopPoint(0, radius, axleY);
        for (int i = 0; i < n; ++i) {
            if (out) out->push_back(at);
            float lo = s, hi = s + pitch * 1.6f;
            for (int k = 0; k < 40; ++k) {
                float mid = (lo + hi) * 0.5f;
                ((LoopPoint(mid, radius, axleY) - at).magnitude() < pitch ? lo : hi) = mid;
            }
            s = (lo + hi) * 0.5f;
            at = LoopPoint(s, radius, axleY);
        }
        return s;  // arc length reached after n chords
    };
    const float perimeter = 2 * kWheelbase + 2 * Mathf::PI * radius;
    float lo = perimeter / n * 0.9f, hi = perimeter / n * 1.1f;
    for (int k = 0; k < 50; ++k) {
        float mid = (lo + hi) * 0.5f;
        (march(mid, nullptr) < perimeter ? lo : hi) = mid;
    }
    std::vector<Vector3> points;
    march((lo + hi) * 0.5f, &points);
    return points;
}

void BuildTrack(TankRig& rig, Transform& hull, float side, const TankRigOptions& o, float axleY) {
    const float radius = kWheelRadius + kPieceThickness * 0.5f + 0.005f;
    std::vector<Vector3> h = ChainPoints(o.piecesPerSide, radius, axleY);
    const int n = int(h.size());
    float pitch = (h[1] - h[0]).magnitude();
    std::vector<Rigidbody*> pieces;
    for (int i = 0; i < n; ++i) {
        Vector3 a = h[i], b = h[(i + 1) % n];
        Vector3 forward = (b - a).normalized();
        Vector3 mid = (a + b) * 0.5f;
        Vector3 centre{0, axleY, std::clamp(mid.z, -kWheelbase * 0.5f, kWheelbase * 0.5f)};
        Vector3 inward = Vector3::ProjectOnPlane(centre - mid, forward).normalized();
        GameObject* p = Child("TrackPiece", hull, {side * kTrackX, mid.y, mid.z});
        p->transform().SetLocalRotation(Quaternion::LookRotation(forward, inward));
        p->SetLayer(kPieceLayer);
        auto* box = p->AddComponent<BoxCollider>();
        box->size = {kPieceWidth, kPieceThickness, pitch * 0.9f};
        box->material.dynamicFriction = 0.8f;
        // Guide horns either side of the wheels keep the chain on them.
        for (float hx : {-kHornX, kHornX}) {
            GameObject* horn = Child("Horn", p->transform(), {hx, kPieceThickness * 0.5f + kHornHeight * 0.5f, 0});
            horn->SetLayer(kPieceLayer);
            horn->AddComponent<BoxCollider>()->size = {0.04f, kHornHeight, pitch * 0.5f};
        }
        auto* body = p->AddComponent<Rigidbody>();
        body->mass = o.pieceMass;
        body->solverIterations = o.pieceIterations;
        body->angularDrag = 0.05f;
        body->maxAngularVelocity = 100;
        pieces.push_back(body);
    }
    for (int i = 0; i < n; ++i) {
        auto* j = pieces[i]->gameObject().AddComponent<HingeJoint>();
        j->connectedBody = pieces[(i + 1) % n];
        j->anchor = {0, 0, pitch * 0.5f};
        j->axis = {1, 0, 0};
        rig.trackJoints.push_back(j);
    }
    rig.pieces.insert(rig.pieces.end(), pieces.begin(), pieces.end());
}

}  // namespace

void RigDriver::FixedUpdate() {
    auto drive = [this](std::vector<Ref<Rigidbody>>& wheels, float input) {
        for (Ref<Rigidbody>& w : wheels) {
            if (!w) continue;
            w->maxAngularVelocity = std::fabs(maxSpin * input);
            w->AddRelativeTorque({input >= 0 ? torque : -torque, 0, 0});
        }
    };
    drive(leftWheels, leftInput);
    drive(rightWheels, rightInput);
}
REGISTER_COMPONENT(RigDriver, Fields(leftInput, rightInput, torque, maxSpin));

void ApplyKitLayers() {
    for (int l = 0; l <= 11; ++l) {
        Physics::IgnoreLayerCollision(9, l, false);
        Physics::IgnoreLayerCollision(11, l, false);
    }
    Physics::IgnoreLayerCollision(9, 9, true);
    Physics::IgnoreLayerCollision(9, 11, true);
    for (int l = 0; l <= 11; ++l) Physics::IgnoreLayerCollision(10, l, true);
}

TankRig BuildTank(const TankRigOptions& o) {
    ApplyKitLayers();
    TankRig rig;
    float trackLift = o.tracks ? kPieceThickness + 0.01f : 0;
    float axleY = kAxleHeight + trackLift;  // hull-local below; the hull centre sits at axle height + 0.2
    GameObject* root = GameObject::Create("Tank");
    root->transform().SetPosition(o.position + Vector3{0, axleY + 0.2f, 0});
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
    rig.driver->maxSpin = o.maxSpeed / kWheelRadius;

    // Hull-local heights: the hull origin is 0.2 above the axles.
    const float localAxle = -0.2f;
    const float drop = kArmDrop * Mathf::Deg2Rad;
    const float load = (o.hullMass + 16 * 60 + (o.tracks ? 2 * o.piecesPerSide * o.pieceMass : 0)) * 9.81f / 16;
    const float spring = 4000;
    const float preload = -load * kArmLength * std::cos(drop) / spring * Mathf::Rad2Deg;
    for (float side : {-1.0f, 1.0f}) {
        for (int i = 0; i < kWheelsPerSide; ++i) {
            float z = -kWheelbase * 0.5f + kWheelbase * i / (kWheelsPerSide - 1);
            Vector3 axle{side * kTrackX, localAxle, z};
            Vector3 pivot = axle + Vector3{0, kArmLength * std::sin(drop), kArmLength * std::cos(drop)};
            GameObject* arm = Child("Arm", root->transform(), (axle + pivot) * 0.5f);
            arm->SetLayer(kArmLayer);
            auto* armBox = arm->AddComponent<BoxCollider>();
            armBox->size = {0.1f, 0.1f, kArmLength};
            auto* armBody = arm->AddComponent<Rigidbody>();
            armBody->mass = 30;
            armBody->solverIterations = 14;
            auto* sus = arm->AddComponent<HingeJoint>();
            sus->connectedBody = rig.hull;
            sus->anchor = pivot - arm->transform().localPosition();
            sus->axis = {1, 0, 0};
            sus->useSpring = true;
            sus->spring = {spring, 400, preload};
            sus->useLimits = true;
            sus->limits = {-25, 25};

            GameObject* wheel = Child("RoadWheel", root->transform(), axle);
            wheel->SetLayer(kWheelLayer);
            auto* sphere = wheel->AddComponent<SphereCollider>();
            sphere->radius = kWheelRadius;
            sphere->material.dynamicFriction = 1.0f;
            auto* wheelBody = wheel->AddComponent<Rigidbody>();
            wheelBody->mass = 30;
            wheelBody->solverIterations = 14;
            wheelBody->angularDrag = 0;
            auto* axleJoint = wheel->AddComponent<HingeJoint>();
            axleJoint->connectedBody = armBody;
            axleJoint->axis = {1, 0, 0};
            (side < 0 ? rig.driver->leftWheels : rig.driver->rightWheels).push_back(wheelBody);
            rig.wheels.push_back(wheelBody);
        }
        if (o.tracks) BuildTrack(rig, root->transform(), side, o, localAxle);
    }
    return rig;
}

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

float TankRig::ForwardSpeed() const { return Vector3::Dot(hull->velocity(), hull->transform().forward()); }
float TankRig::YawRate() const { return hull->angularVelocity().y * Mathf::Rad2Deg; }

GameObject* BuildTerrain(float size, float amplitude) {
    auto mesh = std::make_shared<MeshData>();
    const int n = 101;  // vertices per side: 100 x 100 quads, 20,000 triangles
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            float fx = (float(x) / (n - 1) - 0.5f) * size, fz = (float(z) / (n - 1) - 0.5f) * size;
            float h = amplitude * (std::sin(fx * 0.05f) * std::cos(fz * 0.04f) + 0.3f * std::sin(fx * 0.17f + fz * 0.11f));
            mesh->positions.push_back({fx, h, fz});
        }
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
