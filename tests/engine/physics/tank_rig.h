#pragma once
// Tank readiness rigs built in code: a hull on 16 sprung road wheels driven by wheel torque
// (as the vehicle kit drives them), optionally with two closed chains of hinged track pieces.
#include "platform/physics.h"

#include <vector>

namespace bw::test {

struct TankRigOptions {
    Vector3 position{0, 0, 0};    ///< hull centre on the ground plane (y = ground height)
    float yaw = 0;                ///< degrees
    bool tracks = false;          ///< two closed chains of hinged pieces around the wheels
    int piecesPerSide = 64;
    float torque = 400;           ///< per wheel, N m
    float maxSpeed = 10;          ///< m/s: the wheels' spin cap is maxSpeed / radius
    float hullMass = 2000;
    float pieceMass = 15;
    int pieceIterations = 30;     ///< solver iterations (and joint position passes) of the track pieces
};

/// Applies the drive every physics step, as the kit's drive wheels do: spin cap =
/// maxSpeed / radius x |input| per wheel, torque = torque x sign(input) about each axle.
class RigDriver : public Behaviour {
public:
    float leftInput = 0, rightInput = 0;  ///< -1..1, positive drives the side forward
    float torque = 400;
    float maxSpeed = 10;                  ///< m/s at input 1
    struct Wheel {
        Ref<Rigidbody> body;
        float radius;
    };
    std::vector<Wheel> leftWheels, rightWheels;
    void FixedUpdate() override;
};

/// Holds a track piece on its side's line and lets it turn only about the axle direction,
/// every frame, as the vehicle kit's stabiliser does for physical tracks.
class RigStabilizer : public Behaviour {
public:
    float lateral = 0;
    void Start() override;
    void Update() override;
};

struct TankRig {
    GameObject* root = nullptr;
    Rigidbody* hull = nullptr;
    RigDriver* driver = nullptr;
    std::vector<Rigidbody*> wheels;
    std::vector<HingeJoint*> trackJoints;    ///< both chains
    std::vector<Rigidbody*> pieces;

    void Drive(float left, float right) {
        driver->leftInput = left;
        driver->rightInput = right;
    }
    /// Largest distance between the two sides of any track hinge (m).
    float MaxTrackGap() const;
    /// Hull speed along its forward axis (m/s) and yaw rate (deg/s).
    float ForwardSpeed() const;
    float YawRate() const;
    bool TracksIntact() const;
};

/// The kit's layer rules: 9 and 11 meet everything 0..11 except 9-9 and 9-11; 10 meets nothing.
void ApplyKitLayers();
TankRig BuildTank(const TankRigOptions& options);

/// A 100 x 100 quad (20,000 triangle) rolling terrain, `size` metres square, as a static mesh.
GameObject* BuildTerrain(float size, float amplitude);
/// Height of that terrain's surface formula at (x, z) (exact at its vertices).
float TerrainHeight(float x, float z, float amplitude);

}  // namespace bw::test
