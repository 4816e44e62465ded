#pragma once
// The bench scenes rebuilt on plain Bullet: every Rigidbody, collider and hinge the scene's
// components describe becomes the Bullet body, shape and btHingeConstraint a programmer
// writing straight on Bullet would make, with the same masses, inertias, margins, frictions,
// layer rules and solver iterations. The step is Bullet's own (no joint warm start, no
// position passes, no contact events); springs, spin caps and the drive are a few lines of
// plain code in the step. The engine's overhead is the engine's time over this one's.
#include "platform/physics.h"
#include "tank_rig.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace bw::bench {

class RawWorld {
public:
    RawWorld();
    ~RawWorld();
    RawWorld(const RawWorld&) = delete;
    RawWorld& operator=(const RawWorld&) = delete;

    /// Builds every body, static collider and hinge of the current scene (the physics system
    /// must not be installed: the scene is only its description here).
    void AddScene();
    /// The raw body made for a Rigidbody.
    btRigidBody* BodyOf(const Rigidbody* r) const;
    /// What the rig's driver does each step: a spin cap and a torque about each wheel's axle.
    void Drive(const test::RigDriver& driver);
    /// One fixed step: springs and Bullet's step (with the spin caps).
    void Step(float dt);
    /// Also pull the track hinges back together after each step's integration, by sweeps
    /// written plainly on the Bullet bodies (the work the engine's position passes do), so
    /// that the tracked scenes compare like for like.
    void ProjectTrackHinges(bool on) { projectTracks_ = on; }
    /// Sweeps over the track hinges in the last step.
    int trackPasses() const { return trackPasses_; }
    /// Closest hit along the ray within `maxDistance`, on layers `layerMask`.
    bool Raycast(const Vector3& from, const Vector3& direction, float maxDistance, int layerMask, btVector3& hit);
    /// Keeps the scene's track pieces on their side's line, turned only about the axle (as the
    /// rig's stabiliser does once a frame).
    void Stabilize();
    int bodies() const { return int(bodies_.size()); }
    /// Largest distance between the two sides' pivots of any hinge joining two bodies (m).
    float MaxHingeGap() const;
    /// Pairs of objects with a contact point within 1 cm.
    int touchingPairs();

private:
    struct Body;
    struct Spring;
    struct Piece;
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::vector<std::unique_ptr<Body>> bodies_;
    std::unordered_map<const Rigidbody*, Body*> byComponent_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> statics_;
    std::vector<std::unique_ptr<btTriangleIndexVertexArray>> meshes_;
    std::vector<std::vector<btScalar>> vertices_;
    std::vector<std::vector<int>> indices_;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges_;
    std::vector<Spring> springs_;
    std::vector<Piece> pieces_;
    struct TrackHinge;
    std::vector<TrackHinge> trackHinges_;
    bool projectTracks_ = false;
    int trackPasses_ = 0;
    void ProjectTracks();
};

}  // namespace bw::bench
