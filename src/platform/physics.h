#pragma once
// Rigid-body physics: bodies, colliders, hinge joints, contacts, triggers and queries.
//
// Contract
// - What it owns. The physics system (InstallPhysics) owns the simulated world. Components
//   register with it while they are enabled in an active object; without the system they
//   keep their fields and answer from the transform alone (no motion, no hits).
// - Bodies. A Rigidbody simulates its object; every enabled collider on that object and on
//   descendants that have no nearer Rigidbody forms one compound shape. Colliders with no
//   Rigidbody above them are static. Each hit and contact names the child collider and its
//   object. Adding or removing colliders, bodies and joints at run time is allowed at any time.
// - Who moves what. After each physics step the system writes each dynamic body's pose into
//   its transform. A transform moved by code (Transform::hasChanged, owned by this system)
//   moves its body before the next step: a dynamic body is teleported (velocity kept), a
//   kinematic body is driven to it (contacts see its velocity), a static collider follows.
//   Rigidbody::position() is the object's pivot; worldCenterOfMass() is the centre of mass.
// - Fields are live: changing a public field (mass, drag, radius, spring, ...) takes effect
//   at the next step or query; the Set* calls also apply at once.
// - Step. One Bullet step per fixed step (Time::fixedDeltaTime), one substep, single thread,
//   deterministic for the same inputs. Order in a step: forces and the velocity solve, then
//   damping, the angular speed cap and freezes, then positions, then joint position passes
//   (pivots and axes pulled back together without touching velocities, so long chains such
//   as tracks do not stretch); contacts and triggers are dispatched after the step
//   (OnAfterPhysicsStep).
// - Solver iterations. Contacts get Physics::defaultSolverIterations() velocity iterations;
//   a joint gets the larger solverIterations of its two bodies as position passes (at most:
//   the passes stop once every joint lies within 2 mm and 4 mrad; a simple closed loop such
//   as a track belt has its pivots solved directly first, to 0.1 mm), and as
//   velocity iterations the larger of its bodies' solverVelocityIterations (a body that leaves
//   it at 0 counts its solverIterations); joint impulses carry over from step to step. In a
//   simple closed loop of hinges (a track belt) every velocity iteration solves all the loop's
//   pivot rows together, so a pull at one link reaches the whole loop within the iteration.
// - Damping (binding): each step v <- v / (1 + drag * dt) and w <- w / (1 + angularDrag * dt),
//   applied after the solve; an infinite angularDrag locks the spin, maxAngularVelocity
//   (rad/s, default 7) caps |w| (0 locks it too).
// - Units: metres, seconds, kilograms, newtons; velocities in m/s, angular velocities in rad/s
//   in world space; joint angles, limits and spring targets in degrees; hinge spring in N m
//   per radian and damper in N m s per radian. A spring stiffer than the fixed step can follow
//   (natural frequency x step > 1) is softened to that bound; dampers are stable at any value.
// - Axes: left-handed, +Y up. A positive hinge angle about `axis` is the turn
//   Quaternion::AngleAxis(angle, axis) gives (in the joint object's frame).
// - Joints. A hinge breaks when the force it carried in a step exceeds breakForce or its
//   torque about the anchor exceeds breakTorque, i.e. when its impulse in one step exceeds
//   F x fixed step. On breaking, OnJointBreak(force or torque carried) runs once on the
//   components of the joint's object and the HingeJoint component is destroyed. A joint
//   whose connected body is destroyed goes inert (it is not re-attached to the world).
// - Layers 0..31. A 32x32 collision matrix (all pairs collide by default) filters contacts,
//   also between the children of compounds; queries take a layer mask (bit per layer).
//   DefaultRaycastLayers is every layer but 2 (IgnoreRaycast). Queries hit triggers unless
//   queriesHitTriggers() is false or the call says otherwise.
// - Contacts. Enter once, Stay each step while touching, Exit once, per pair of colliders,
//   to the components of each collider's object and, when different, of its body's object.
//   Triggers do not collide; they report OnTriggerEnter/Stay/Exit(other collider) when at
//   least one side has a Rigidbody. A collider that is disabled or destroyed ends its
//   contacts without Exit calls. A kinematic body with kinematicHitBox (an animated bone)
//   has no contacts and no trigger calls; queries still find it.
// - Bad data (non-finite values, non-positive sizes, negative mass, meshes without
//   triangles) is refused with a logged error naming the object; the rest of the world runs
//   on. A body whose state turns non-finite is put back to its last good pose at rest.
// - Queries see the world as of the last step plus colliders added or changed since; call
//   Physics::SyncTransforms() to also pick up transforms moved by code since the step.
#include "platform/mesh.h"
#include "platform/loop.h"
#include "platform/scene.h"

#include <memory>
#include <vector>

namespace bw {

class Rigidbody;
class Collider;
class HingeJoint;
class PhysicsSystem;
namespace Physics {
float sleepThreshold();
int defaultSolverIterations();
}  // namespace Physics
namespace detail {
struct BodyRecord;
struct ColliderRecord;
struct JointRecord;
}  // namespace detail

enum class ForceMode : int {
    Force = 0,           ///< newtons, over the step (mass-dependent)
    Impulse = 1,         ///< newton seconds, at once
    Acceleration = 2,    ///< m/s^2, over the step (mass-independent)
    VelocityChange = 3,  ///< m/s, at once (mass-independent)
};

/// Whether a query hits trigger colliders.
enum class QueryTriggerInteraction : int { UseGlobal = 0, Ignore = 1, Collide = 2 };

/// Surface response of a collider. Friction and bounciness of a contact are the averages of
/// the two colliders' values.
struct PhysicMaterial {
    float dynamicFriction = 0.6f;  ///< used while sliding (and by the solver for both)
    float staticFriction = 0.6f;   ///< kept for data; the solver uses one friction coefficient
    float bounciness = 0;          ///< 0 no bounce, 1 full bounce
    BW_RECORD(PhysicMaterial)
};

struct RaycastHit {
    Collider* collider = nullptr;    ///< the collider hit (the child collider of a compound)
    GameObject* object = nullptr;    ///< the collider's object
    Rigidbody* rigidbody = nullptr;  ///< the body the collider belongs to, or null (static)
    Transform* transform = nullptr;  ///< the collider's transform
    Vector3 point{0, 0, 0};          ///< world hit point
    Vector3 normal{0, 0, 0};         ///< world surface normal at the hit
    float distance = 0;              ///< from the origin along the ray
};

struct ContactPoint {
    Vector3 point{0, 0, 0};             ///< world position (midway between the surfaces)
    Vector3 normal{0, 0, 0};            ///< unit, from the other collider toward this one
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    float separation = 0;               ///< distance between the surfaces, negative when overlapping
};

/// One contact pair as seen from one side ("this").
struct Collision {
    Collider* collider = nullptr;        ///< the other collider
    GameObject* gameObject = nullptr;    ///< the other collider's object
    Rigidbody* rigidbody = nullptr;      ///< the other collider's body, or null
    Transform* transform = nullptr;      ///< the other collider's transform
    Vector3 relativeVelocity{0, 0, 0};   ///< this minus other at the first contact, before the step's solve
    std::vector<ContactPoint> contacts;
    Vector3 impulse{0, 0, 0};            ///< total normal impulse the contact gave this side in the step (N s)
};

// ---------------------------------------------------------------------------------------
// Rigidbody
// ---------------------------------------------------------------------------------------

class Rigidbody : public Behaviour {
public:
    float mass = 1;                   ///< kg, > 0
    float drag = 0;                   ///< linear damping, 1/s (see the damping rule)
    float angularDrag = 0.05f;        ///< angular damping, 1/s; infinity locks the spin
    bool useGravity = true;
    bool isKinematic = false;         ///< moved by its transform / MovePosition, not by forces
    /// While kinematic, its colliders are hit boxes only: ray, line and sphere casts and
    /// overlaps find them, but they touch nothing (no contacts, no trigger events). An animated
    /// ragdoll's bones, which collide again once they turn physical.
    bool kinematicHitBox = false;
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;  ///< world axes
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;  ///< world axes
    float maxAngularVelocity = 7;     ///< rad/s cap on |angular velocity|
    int solverIterations = Physics::defaultSolverIterations();  ///< for its joints: position passes (and velocity iterations)
    int solverVelocityIterations = 0;  ///< for its joints' velocity solve; 0: solverIterations
    float sleepThreshold = Physics::sleepThreshold();           ///< mass-normalised kinetic energy (J/kg) for sleep
    bool useCenterOfMass = false;     ///< use `centerOfMass` instead of the one from the colliders
    Vector3 centerOfMass{0, 0, 0};    ///< object-local, when useCenterOfMass

    /// Centre-of-mass velocity, m/s (kinematic bodies: the speed of their last move).
    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    /// World angular velocity, rad/s.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);
    /// Force given in the object's local axes.
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    /// World torque (N m for Force); Acceleration / VelocityChange are rad/s^2 / rad/s.
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    /// Torque given in the object's local axes.
    void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    /// Force away from `position` falling off linearly to 0 at `radius` (upwardsModifier lifts the origin).
    void AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    /// Kinematic: moves there during the next step (contacts feel it). Dynamic: teleports now.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);
    /// Pose of the object pivot as the world has it.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 worldCenterOfMass() const;
    /// Velocity of the body at a world point (m/s).
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();                     ///< stops it and puts it to sleep until touched or pushed
    void SetKinematic(bool on);
    void SetUseGravity(bool on);
    void SetDrag(float d);
    void SetAngularDrag(float d);
    void SetMass(float m);
    void SetMaxAngularVelocity(float w);
    void SetSolverIterations(int n);
    void SetFreezePosition(bool x, bool y, bool z);
    void SetFreezeRotation(bool x, bool y, bool z);
    /// Lifts every freeze.
    void ReleaseConstraints();
    /// Sets `centerOfMass` (object-local) and uses it.
    void SetCenterOfMass(const Vector3& local);
    /// Goes back to the centre of mass and inertia computed from the colliders.
    void ResetCenterOfMass();
    /// Recomputes the inertia tensor from the colliders at the current mass.
    void ResetInertiaTensor();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    detail::BodyRecord* record() const { return record_; }  ///< engine use

private:
    friend class PhysicsSystem;
    detail::BodyRecord* record_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Colliders
// ---------------------------------------------------------------------------------------

enum class ColliderShape : int { Box, Sphere, Capsule, Mesh };

/// Base of all colliders (registered, not creatable by itself).
class Collider : public Behaviour {
public:
    bool isTrigger = false;
    Vector3 center{0, 0, 0};          ///< object-local offset of the shape
    PhysicMaterial material;

    virtual ColliderShape shape() const = 0;
    /// The body this collider belongs to (nearest enabled Rigidbody at or above it), or null.
    Rigidbody* attachedRigidbody() const;
    /// World-space bounding box (empty at the object's position when the collider is refused or inert).
    Bounds bounds() const;
    /// Point on the collider nearest to `worldPoint` (the point itself when inside).
    Vector3 ClosestPoint(const Vector3& worldPoint) const;
    /// Ray test against this collider alone.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    detail::ColliderRecord* record() const { return record_; }  ///< engine use

private:
    friend class PhysicsSystem;
    detail::ColliderRecord* record_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vector3 size{1, 1, 1};            ///< full extents, object-local (times the object's scale)
    ColliderShape shape() const override { return ColliderShape::Box; }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;              ///< times the largest axis of the object's scale
    ColliderShape shape() const override { return ColliderShape::Sphere; }
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;                 ///< total, caps included
    int direction = 1;                ///< axis: 0 X, 1 Y, 2 Z
    ColliderShape shape() const override { return ColliderShape::Capsule; }
};

/// A mesh: the one set by SetMesh, else the shape of the object's MeshFilter ("box",
/// "sphere", "cylinder", "capsule", "cone", "plane" from its shape/size fields). Non-convex
/// meshes collide only as static geometry; on a body their convex hull is used.
class MeshCollider : public Collider {
public:
    bool convex = false;
    ColliderShape shape() const override { return ColliderShape::Mesh; }
    /// Sets the triangles (object-local); null goes back to the MeshFilter's shape.
    void SetMesh(MeshPtr mesh);
    const MeshPtr& mesh() const { return mesh_; }

private:
    MeshPtr mesh_;
};

// ---------------------------------------------------------------------------------------
// Hinge joint
// ---------------------------------------------------------------------------------------

struct JointSpring {
    float spring = 0;          ///< N m per radian toward targetPosition
    float damper = 0;          ///< N m s per radian of relative spin
    float targetPosition = 0;  ///< degrees
    BW_RECORD(JointSpring)
};

struct JointLimits {
    float min = 0;             ///< degrees, -180..180
    float max = 0;             ///< degrees, -180..180
    BW_RECORD(JointLimits)
};

/// Layer pairs that do not collide, applied to the collision matrix when the component
/// wakes (a scene's own rules, e.g. ragdoll bones that must not touch their living body).
/// In data: {"type": "LayerCollisionRules", "ignore": [{"a": 13, "b": 14}]}.
class LayerCollisionRules : public Behaviour {
public:
    struct LayerPair {
        BW_RECORD(LayerPair)
        int a = 0;
        int b = 0;
    };
    std::vector<LayerPair> ignore;

    void Awake() override;
};

/// Joins this object's Rigidbody to `connectedBody` (or to the world when empty) so that
/// they only turn about `axis` through `anchor`. The rest pose is the pose when the joint
/// is first simulated (angle 0 there).
class HingeJoint : public Behaviour {
public:
    Ref<Rigidbody> connectedBody;      ///< empty: the world
    Vector3 anchor{0, 0, 0};           ///< object-local pivot (times the object's scale)
    Vector3 axis{1, 0, 0};             ///< object-local hinge axis
    bool useSpring = false;
    JointSpring spring;
    bool useLimits = false;
    JointLimits limits;
    float breakForce = Mathf::Infinity;   ///< N
    float breakTorque = Mathf::Infinity;  ///< N m
    bool enableCollision = false;         ///< let the two bodies collide with each other

    /// Current angle from the rest pose, degrees in (-180, 180].
    float angle() const;
    /// Relative spin about the axis, degrees per second.
    float velocity() const;
    /// Force and torque (about the anchor) the joint carried in the last step.
    Vector3 currentForce() const;
    Vector3 currentTorque() const;
    /// The pivot as seen by this body and by the connected body (or the world), world space;
    /// they coincide while the joint holds.
    Vector3 anchorWorld() const;
    Vector3 connectedAnchorWorld() const;
    /// True once the joint is simulated (both bodies known).
    bool isSimulated() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    detail::JointRecord* record() const { return record_; }  ///< engine use

private:
    friend class PhysicsSystem;
    detail::JointRecord* record_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Queries and world settings
// ---------------------------------------------------------------------------------------

namespace Physics {

constexpr int IgnoreRaycastLayer = 2;
constexpr int AllLayers = ~0;
constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);

/// Nearest hit along the ray within maxDistance. `direction` need not be unit length.
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
             int layerMask = DefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
/// True when anything is hit along the ray.
bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
             int layerMask = DefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
/// Every hit along the ray, nearest first (one per collider).
std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                                   int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
/// Nearest hit on the segment start..end.
bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask = DefaultRaycastLayers,
              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
bool Linecast(const Vector3& start, const Vector3& end, int layerMask = DefaultRaycastLayers,
              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
/// Nearest hit of a sphere swept from origin along direction.
bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
/// Colliders touching or inside the sphere, each once, in a fixed order (by collider id).
std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = AllLayers,
                                     QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
/// True when any collider touches the sphere.
bool CheckSphere(const Vector3& center, float radius, int layerMask = AllLayers,
                 QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

/// Collision matrix; takes effect at once for everything that exists.
void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
bool GetIgnoreLayerCollision(int layerA, int layerB);
/// Mask of the layers that collide with `layer`.
int GetLayerCollisionMask(int layer);

Vector3 gravity();                       ///< default (0, -9.81, 0)
void SetGravity(const Vector3& g);
float sleepThreshold();                  ///< default for new bodies (0.005)
void SetSleepThreshold(float energy);
int defaultSolverIterations();           ///< default for new bodies and the world (6)
void SetDefaultSolverIterations(int n);
bool queriesHitTriggers();               ///< default true
void SetQueriesHitTriggers(bool on);
/// Moves bodies and colliders to transforms changed by code since the last step.
void SyncTransforms();

}  // namespace Physics

// ---------------------------------------------------------------------------------------
// The system
// ---------------------------------------------------------------------------------------

/// Steps the Bullet world once per fixed step and dispatches contacts after it.
/// Settings made through Physics:: live until the system is destroyed.
class PhysicsSystem : public EngineSystem {
public:
    PhysicsSystem();
    ~PhysicsSystem() override;
    const char* name() const override { return "physics"; }
    void OnPhysicsStep(float dt) override;
    void OnAfterPhysicsStep() override;
    void OnComponentDestroyed(Component& c) override;

    /// The installed system, or null.
    static PhysicsSystem* instance();

    struct Stats {
        int bodies = 0;           ///< registered Rigidbodies
        int awakeBodies = 0;
        int colliders = 0;        ///< registered colliders (with a built shape)
        int joints = 0;           ///< simulated joints
        int projectedJoints = 0;  ///< chain links the position passes visited in the last step
        int positionPasses = 0;   ///< position passes over them in the last step
        int contactPairs = 0;     ///< touching collider pairs in the last step
        double stepMs = 0;        ///< wall time of the last OnPhysicsStep
    };
    const Stats& stats() const;

    struct Impl;
    Impl& impl() { return *impl_; }  ///< engine use

private:
    std::unique_ptr<Impl> impl_;
};

/// Adds the physics system to the engine (once; later calls return the existing one).
/// Components enabled before it joins at once.
PhysicsSystem& InstallPhysics(Engine& engine);

}  // namespace bw
