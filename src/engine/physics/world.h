#pragma once
// Physics backend internals: the records that tie components to Bullet objects, and the
// system state. Only src/engine/physics includes this.
#include "platform/physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace bw {

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 ToBw(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion ToBw(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }
/// A transform's world pose (read without building its world matrix).
inline btTransform PoseOf(const Transform& t) {
    Vector3 p;
    Quaternion q;
    t.GetPositionAndRotation(p, q);
    return ToBt(p, q);
}
inline bool Finite(float f) { return std::isfinite(f); }
inline bool Finite(const Vector3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
inline bool Finite(const btVector3& v) { return Finite(v.x()) && Finite(v.y()) && Finite(v.z()); }
inline bool Finite(const Quaternion& q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }
bool Finite(const btTransform& t);
/// "Root/Child/Object" for log lines.
std::string PathOf(const GameObject& o);

namespace detail {

/// What a btCollisionObject's user index says it is.
enum class ObjectKind : int { None = 0, Body = 1, Static = 2, Trigger = 3 };

/// World-level settings (Physics:: calls), alive until the system ends.
struct PhysicsSettings {
    Vector3 gravity{0, -9.81f, 0};
    float sleepThreshold = 0.005f;
    int defaultSolverIterations = 6;
    bool queriesHitTriggers = true;
    std::array<uint32_t, 32> collides{};  // bit b of collides[a]: layers a and b collide
    PhysicsSettings() { collides.fill(~0u); }
    bool Collide(int a, int b) const { return (collides[a & 31] >> (b & 31)) & 1u; }
};
PhysicsSettings& Settings();
void ResetSettings();

/// Values a collider's shape was built from; a difference means a rebuild.
struct ShapeKey {
    ColliderShape kind = ColliderShape::Box;
    Vector3 a{0, 0, 0};        // box size / (radius, height, direction) / unused
    Vector3 center{0, 0, 0};
    Vector3 scale{1, 1, 1};    // lossy scale of the collider's object
    bool trigger = false;
    bool convex = false;
    const void* mesh = nullptr;
    std::string meshShape;     // MeshFilter shape when the mesh comes from it
    Vector3 meshSize{0, 0, 0};
    bool operator==(const ShapeKey&) const = default;
};

struct BodyRecord;

/// Vertex and index storage a triangle mesh shape points into.
struct MeshStorage {
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
};

struct ColliderRecord {
    Collider* comp = nullptr;
    Transform* transform = nullptr;              // its object's (read every step)
    uint32_t id = 0;                             // > 0; manifold points carry it in m_index0/1
    BodyRecord* body = nullptr;                  // owning body, or null (static)
    std::unique_ptr<btCollisionShape> shape;     // leaf shape; its user pointer is this record
    std::unique_ptr<MeshStorage> mesh;
    std::unique_ptr<btCollisionObject> object;   // static colliders and triggers have their own
    btTransform shapeOffset = btTransform::getIdentity();  // leaf pose in the collider frame (centre, cone base)
    btTransform local = btTransform::getIdentity();        // collider frame in the owner body's object frame
    ShapeKey built;
    int layer = 0;
    float volume = 1;
    bool valid = false;          // the shape was built (else refused)
    bool ownerDirty = true;      // find the owning body again
    bool shapeDirty = true;      // rebuild the leaf shape
    bool reported = false;       // an error about its data was logged
    // The parents from this collider's transform up to its owner's (the last), as the owner was
    // last found; -1: search again.
    std::array<const Transform*, 8> ownerPath{};
    int ownerPathLength = -1;
    bool trigger() const { return built.trigger; }
};

struct JointRecord;

struct BodyRecord {
    Rigidbody* comp = nullptr;
    Transform* transform = nullptr;              // its object's (read every step)
    uint32_t id = 0;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;   // when it has several solid colliders
    std::vector<ColliderRecord*> solids;
    std::vector<ColliderRecord*> triggers;
    std::vector<JointRecord*> joints;            // joints on this body or connected to it
    btTransform principal = btTransform::getIdentity();  // centre-of-mass frame in the object frame
    bool principalIsIdentity = true;                     // exactly (one collider on the body's own object)
    btVector3 inertiaPerKg{0.1f, 0.1f, 0.1f};            // principal inertia of one kilogram
    bool placed = false;                                 // has been built once (its pose is the world's)
    btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};   // before the step's solve
    btTransform lastGood = btTransform::getIdentity();
    btTransform target = btTransform::getIdentity();     // kinematic MovePosition/MoveRotation target
    bool hasTarget = false;
    bool shapeDirty = true;
    int depth = 0;
    uint32_t layerBits = 1;      // layers of its solid colliders
    uint32_t collideMask = ~0u;  // layers any of them collides with
    int frameVersion = 0;        // bumps when `principal` changes (joints refresh their frames)
    // Field values applied last.
    float mass = 1, drag = 0, angularDrag = 0.05f, maxAngularVelocity = 7, sleepThreshold = 0.005f;
    bool useGravity = true, isKinematic = false, useCenterOfMass = false, kinematicHitBox = false;
    bool hitBox = false;          // lives in the hit-box world (kinematic and kinematicHitBox)
    // A hit box's velocity is derived from its last step's move only when something reads it:
    // from its interpolation pose to `stepPose` over `stepDt`.
    btTransform stepPose = btTransform::getIdentity();
    float stepDt = 0;
    bool motionDue = false;
    Vector3 centerOfMass{0, 0, 0};
    uint8_t freeze = 0;          // bits 0..2 position x y z, 3..5 rotation x y z
    int solverIterations = 6;
    int velocityIterations = 6;   // solverVelocityIterations, or solverIterations where that is 0
    bool reported = false;        // refused field values were logged (cleared when they are good again)
    bool reportedMotion = false;  // a non-finite pose or motion was logged (once for the body)
    // Box recomputation after moves (SyncTransforms).
    int reboxStamp = -1;
    bool compoundMoved = false;
    // Joints on this body in the current step (counted by the position passes).
    int chainStamp = -1;
    int chainJoints = 0;
    // Its slot among the joint position passes' bodies in the step `passStamp`.
    int passStamp = -1;
    int passIndex = -1;

    btTransform ObjectPose() const {
        return principalIsIdentity ? rb->getWorldTransform() : rb->getWorldTransform() * principal.inverse();
    }
    /// The body's (centre-of-mass) pose for an object pose.
    btTransform BodyPose(const btTransform& object) const { return principalIsIdentity ? object : object * principal; }
};

/// What a box over a face of another box touches of it (BoxOverFace).
struct BoxFaceContacts {
    bool apart = false;           // an axis of the other box parts them
    btVector3 normal{0, 0, 0};    // the face's outward normal, world
    int count = 0;
    btVector3 points[4];          // corners of the first box at or below the face, world
    btScalar depths[4] = {};      // their signed distances to the face (<= 0)
};
/// The contacts of box `a` with box `b` when `a` lies over a face of `b`, its centre outside
/// the face and its outline inside the face's edges, or when an axis of `b` parts them; false
/// for every other pose (the general box-box test answers those).
bool BoxOverFace(const btBoxShape& a, const btTransform& poseA, const btBoxShape& b, const btTransform& poseB,
                 BoxFaceContacts& out);
/// Box-box pairs with one static side take BoxOverFace where it answers; others `general`.
std::unique_ptr<btCollisionAlgorithmCreateFunc> MakeBoxOnStaticBox(btCollisionAlgorithmCreateFunc* general);

/// Bullet adds each step's forces onto the feedback: it is cleared field by field before the
/// step (a value-initialised copy reads as uninitialised to GCC on some targets).
inline void ClearFeedback(btJointFeedback& f) {
    f.m_appliedForceBodyA.setZero();
    f.m_appliedTorqueBodyA.setZero();
    f.m_appliedForceBodyB.setZero();
    f.m_appliedTorqueBodyB.setZero();
}

struct JointRecord {
    HingeJoint* comp = nullptr;
    BodyRecord* own = nullptr;
    BodyRecord* other = nullptr;                 // null: the world
    std::unique_ptr<btTypedConstraint> c;
    btJointFeedback feedback;
    btTransform frameOwn = btTransform::getIdentity();    // joint frame in own object frame (z = axis)
    btTransform frameOther = btTransform::getIdentity();  // joint frame in the connected object frame (or world)
    btTransform bulletA = btTransform::getIdentity();     // the joint frame in the connected body's (Bullet) frame
    btTransform bulletB = btTransform::getIdentity();     // the joint frame in this body's (Bullet) frame
    btQuaternion rest = btQuaternion::getIdentity();      // own rotation relative to the connected one at rest
    btVector3 axisLocal{1, 0, 0};                         // unit axis in own object frame
    Handle connected;                                     // connectedBody when built
    Vector3 anchor{0, 0, 0}, axis{1, 0, 0};               // fields when built
    int ownVersion = -1, otherVersion = -1;
    bool broken = false;
    bool reported = false;
    bool parked = false;                                  // out of the world: both ends are hit boxes
    std::array<float, 8> warm{};                          // row impulses of the last step (warm start)
    int warmRows = 0;
    Vector3 force{0, 0, 0}, torque{0, 0, 0};
    // Field values applied last.
    bool useSpring = false, useLimits = false;
    JointSpring spring;
    JointLimits limits;
    float breakForce = Mathf::Infinity, breakTorque = Mathf::Infinity;
    bool enableCollision = false;
    int iterations = 0;           // position passes
    int velocityIterations = 0;   // the solver's iterations over its rows
};

/// A body as the joint position passes see it: its pose moved in place, with what they read
/// of it, side by side with the others for the passes' many sweeps.
struct PassBody {
    btMatrix3x3 basis, invInertia;
    btQuaternion rot;
    btVector3 pos, linearFactor, angularFactor;
    float invMass = 0;
    BodyRecord* record = nullptr;
};

/// A chain link as the position passes see it.
struct PassJoint {
    int a = 0, b = 0;                          // connected and own body (PassBody slots)
    btVector3 pivotA, pivotB, axisA, axisB;    // in each body's frame
    btMatrix3x3 k, kr;                         // inverse responses, taken at the first correction
    bool known = false, pivot = false, axis = false;
    int passes = 1;
};

/// A link of a closed loop in its loop's direct solve: link k joins the loop's bodies k and
/// k + 1, and its rows of the loop's matrix are eliminated in loop order.
struct RingRow {
    int link = 0;
    int body0 = 0, body1 = 0;                  // PassBody slots of bodies k and k + 1
    float sign0 = 1, sign1 = -1;               // +1 where the body is the link's own side
    btVector3 lever0, lever1;                  // pivot from each body's centre, world frame
    btMatrix3x3 d;                             // the link's own block
    btMatrix3x3 e;                             // coupling to the next link (through body k + 1)
    btMatrix3x3 f;                             // fill coupling to the loop's last link
    btMatrix3x3 dInv;                          // inverse of the eliminated diagonal block
    btMatrix3x3 m, g;                          // elimination factors: e^T dInv and f^T dInv
    btVector3 rhs, impulse;
};

}  // namespace detail

/// Bullet's impulse solver, warm-starting joint rows from their impulses of the last step
/// (Bullet warm-starts only contacts), so long hinge chains keep their tension from step to step
/// instead of rebuilding it link by link within one step's iterations; and solving a closed
/// loop's pivot rows together in each iteration (one row at a time carries a pull round a
/// 48-link belt a link an iteration).
class BwSolver : public btSequentialImpulseConstraintSolver {
public:
    float jointWarmStart = 0.9f;

protected:
    void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds, btTypedConstraint** constraints,
                                  int numConstraints, const btContactSolverInfo& info, btIDebugDraw* draw) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& info) override;

private:
    /// A closed loop of hinges in the group being solved (a track belt): each iteration solves
    /// all their pivot rows at once instead of one after another.
    struct Loop {
        int first = 0, count = 0;   // its links in loopLinks_
        int iterations = 0;         // its hinges' velocity iterations
        btMatrix3x3 lastInv;
    };
    std::vector<Loop> loops_;
    std::vector<detail::RingRow> loopLinks_;  // link: its first pivot row (link) and solver bodies
    std::vector<std::array<int, 2>> hingesOf_;  // per solver body: the loop candidates on it
    std::vector<int> loopFirstRow_;              // per constraint: its first row, if a candidate
    std::vector<char> loopWalked_;
    std::vector<detail::RingRow> loopScratch_;
    void FindLoops(btTypedConstraint** constraints, int numConstraints);
    /// Takes a loop found among the constraints (its rows name constraints) into the solve.
    void AddLoop(std::vector<detail::RingRow>& found, btTypedConstraint** constraints);
    void SolveLoop(Loop& loop);
};

/// Bullet's world with our damping, spin cap and freezes between the solve and the integration.
class BwDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    PhysicsSystem::Impl* owner = nullptr;  // projects joint positions after the integration

protected:
    void integrateTransforms(btScalar timeStep) override;

public:
    /// Boxes of bodies in motion that reach ahead along it (the broadphase must be a
    /// btDbvtBroadphase).
    void updateAabbs() override;
};

struct PairKey {
    uint32_t a = 0, b = 0;  // collider ids, a < b
    bool operator==(const PairKey&) const = default;
};

/// One touching pair of colliders after a step.
struct TouchingPair {
    PairKey key;
    uint32_t generationA = 0, generationB = 0;  // of the ids when seen: a freed id ends the pair
    ComponentRef a, b;           // colliders (a has the lower id)
    bool trigger = false;
    uint32_t firstPoint = 0, pointCount = 0;    // its points in the step's point list, as seen from a
    Vector3 impulseOnA{0, 0, 0};
    Vector3 relativeVelocity{0, 0, 0}; // a minus b
};

/// A touching manifold point found after a step, with its pair.
struct GatheredPoint {
    PairKey key;
    uint32_t order;              // where Bullet holds it (points keep that order within a pair)
    const btManifoldPoint* point;
    bool zeroIsA;                // the manifold's first object is the pair's a
};

struct JointBreak {
    ComponentRef joint;
    float force;
};

struct PhysicsSystem::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    std::unique_ptr<btCollisionAlgorithmCreateFunc> sphereOnBox, boxUnderSphere, boxOnStaticBox;
    btDbvtBroadphase broadphase;
    BwSolver solver;
    std::unique_ptr<btOverlapFilterCallback> filter;
    std::unique_ptr<BwDynamicsWorld> world;
    btEmptyShape emptyShape;
    // Kinematic hit boxes live in a world of their own that only queries search: the step's
    // pair search never walks them, however many bones an animation moves.
    btDbvtBroadphase hitBoxBroadphase;
    std::unique_ptr<btOverlapFilterCallback> noPairs;
    std::unique_ptr<btCollisionWorld> hitBoxes;
    /// The worlds a query searches.
    std::array<btCollisionWorld*, 2> Searched() const { return {world.get(), hitBoxes.get()}; }

    std::vector<std::unique_ptr<detail::BodyRecord>> bodies;
    std::vector<std::unique_ptr<detail::ColliderRecord>> colliders;
    std::vector<std::unique_ptr<detail::JointRecord>> joints;
    std::vector<detail::ColliderRecord*> byId;   // index = id
    std::vector<uint32_t> idGeneration;          // index = id; bumped when the id is freed
    std::vector<uint32_t> freeIds;
    uint32_t nextBodyId = 1;

    bool structureDirty = true;   // some record needs the flush
    int passStamp = 0;
    bool refilterAll = false;     // the collision matrix changed
    bool depthDirty = true;       // bodies need sorting parents first

    // Touching pairs after the last step and the step before, each sorted by pair, with their
    // points; the lists are reused from step to step.
    std::vector<TouchingPair> touching, previous;
    std::vector<ContactPoint> touchingPoints, previousPoints;
    std::vector<GatheredPoint> gatherScratch;
    std::vector<uint32_t> entered, stayed;  // into `touching`
    std::vector<uint32_t> exited;           // into `previous`
    Collision dispatchScratch;
    std::vector<ComponentRef> recipientsScratch;
    std::vector<JointBreak> breaks;
    Stats stats;

    Impl();
    ~Impl();

    // Records (records.cpp)
    detail::BodyRecord* AddBody(Rigidbody& rb);
    void RemoveBody(detail::BodyRecord* b);
    detail::ColliderRecord* AddCollider(Collider& c);
    void RemoveCollider(detail::ColliderRecord* c);
    detail::JointRecord* AddJoint(HingeJoint& j);
    void RemoveJoint(detail::JointRecord* j);
    void MarkSubtreeColliders(GameObject& root);
    /// Objects whose new body may own colliders below them; marked once at the next flush
    /// (a ragdoll adds a dozen nested bodies at once, one walk covers them all).
    std::vector<ObjectRef> pendingSubtrees;
    void MarkPendingSubtrees();

    // Shapes and bodies (shapes.cpp, bodies.cpp)
    bool BuildShape(detail::ColliderRecord& c);
    detail::ShapeKey KeyOf(const Collider& c) const;
    /// Whether the collider's fields differ from those its shape was built from.
    bool ShapeChanged(const detail::ColliderRecord& c) const;
    void DetachCollider(detail::ColliderRecord& c);
    void AttachCollider(detail::ColliderRecord& c, detail::BodyRecord* owner);
    void RebuildBody(detail::BodyRecord& b);
    void ApplyBodyFields(detail::BodyRecord& b, bool force);
    void ApplyMass(detail::BodyRecord& b);
    void PlaceStatic(detail::ColliderRecord& c);
    void UpdateAttachedTriggers(detail::BodyRecord& b);
    void Readd(btCollisionObject& o);
    /// Adds the body to the world its fields ask for (the hit-box world or the simulated one).
    void PlaceBody(detail::BodyRecord& b);
    void UnplaceBody(detail::BodyRecord& b);
    /// Recomputes the body's box in its world.
    void UpdateBox(detail::BodyRecord& b);
    /// Notes a hit box's move in the step that starts (its velocity follows from it).
    void NoteHitBoxStep(detail::BodyRecord& b, float dt);
    /// Gives a hit box the velocity of its last step's move, if not done yet.
    void DeriveMotion(detail::BodyRecord& b);
    /// Takes a joint out of the step while both its ends are hit boxes (nothing moves them
    /// by force) and puts it back when either turns physical.
    void ParkJoint(detail::JointRecord& j);

    // Joints (joints.cpp)
    bool BuildJoint(detail::JointRecord& j);
    void CreateConstraint(detail::JointRecord& j);
    void DropConstraint(detail::JointRecord& j);
    void RefreshJointFrames(detail::JointRecord& j);
    void ApplyJointFields(detail::JointRecord& j);
    void ApplySprings(float dt);
    void ProjectJoints();
    std::vector<detail::JointRecord*> chainScratch;  // the joints the position passes visit
    std::vector<detail::PassBody> passBodies;
    std::vector<detail::PassJoint> passJoints;
    std::vector<detail::RingRow> ringRows;      // one closed loop at a time
    std::vector<std::array<int, 2>> passLinksOf;  // per pass body: its links (-1: none, -2: more than two)
    std::vector<char> passWalked;                  // per pass link: looked at by the loop search
    std::vector<btVector3> ringMove, ringTurn;    // per pass body: the loop solve's correction
    std::vector<detail::PassBody> ringStart;      // the loop's bodies before its solve
    bool SolveRing(std::vector<detail::RingRow>& ring);
    void CheckBreaks(float dt);

    // The step (system.cpp)
    void Flush();
    void SyncFields();
    /// Pushes moved transforms to Bullet; `stepFollows` leaves awake bodies' boxes to the step.
    void SyncTransforms(bool stepFollows = false);
    std::vector<detail::ColliderRecord*> movedCollidersScratch;
    std::vector<detail::BodyRecord*> movedBodiesScratch, reboxedScratch;
    int reboxStamp = 0;
    void WriteBack();
    bool Sanitize(detail::BodyRecord& b);
    void GatherContacts();
    void Dispatch();
    void EnsureReady();
    detail::BodyRecord* FindOwner(const Collider& c) const;
    /// FindOwner for a collider that moved, answered from its last search while the parents
    /// between it and its body are the same.
    detail::BodyRecord* OwnerOfMoved(detail::ColliderRecord& c);

    uint32_t NewColliderId();
    detail::ColliderRecord* ColliderById(uint32_t id) const { return id < byId.size() ? byId[id] : nullptr; }
};

/// The installed system's internals, or null.
PhysicsSystem::Impl* PhysicsImpl();

}  // namespace bw
