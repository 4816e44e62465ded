#pragma once
// Inside the navigation system: the live mesh, the crowd and the records that tie agents and
// obstacles (components, held by weak handles) to their Detour counterparts.
#include "engine/navigation/nav_world.h"

#include <DetourCrowd.h>

#include <memory>
#include <vector>

namespace bw {

struct NavAgentAccess {
    static int& slot(NavMeshAgent& a) { return a.slot_; }
    static int slot(const NavMeshAgent& a) { return a.slot_; }
};
struct NavObstacleAccess {
    static int& slot(NavMeshObstacle& o) { return o.slot_; }
};

namespace nav {

struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

inline void ToDt(const Vector3& v, float* out) { out[0] = v.x; out[1] = v.y; out[2] = v.z; }
inline Vector3 FromDt(const float* v) { return {v[0], v[1], v[2]}; }

/// One mesh with its crowd: the default agents' or a wider agent type's.
struct Clearance {
    BakeSettings settings;
    std::unique_ptr<NavWorld> world;
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    std::vector<int> filterMasks;                ///< crowd query filter slot -> area mask
    std::vector<dtObstacleRef> pendingRemovals;  ///< holes to remove once the request queue has room
    bool walked = false;  ///< an agent has joined the crowd (until then its update has nothing to do)
};

/// The component fields the crowd parameters are made from, as the last step saw them.
struct ParamInputs {
    float radius = 0, height = 0, acceleration = 0, speed = 0;
    int areaMask = 0;
    bool avoidance = false, halted = false;
    bool operator==(const ParamInputs&) const = default;
};

struct AgentRecord {
    Ref<NavMeshAgent> agent;
    bool used = false;
    int mesh = 0;                   ///< the Clearance it walks
    int crowd = -1;                 ///< crowd index; -1 while off the mesh
    bool hasDestination = false;
    Vector3 destination{0, 0, 0};   ///< on the mesh
    NavMeshPathStatus status = NavMeshPathStatus::PathComplete;
    bool arrived = false;           ///< within the stopping distance
    Vector3 lastObject{0, 0, 0};    ///< the object's position as the last step left it
    dtCrowdAgentParams applied{};   ///< parameters the crowd has
    ParamInputs inputs;             ///< what `applied` was made from
    bool inputsKnown = false;       ///< false until ApplyParams has run since the agent was placed
    int filter = 0;
    float turnDegrees = -1;         ///< the last frame's turn step (angularSpeed * dt) ...
    float turnCos = 1, turnSin = 0; ///< ... and the cosine and sine of half of it
    mutable bool cornersValid = false;
    mutable std::vector<Vector3> corners;
};

/// A carved hole's shape in world space (already grown by the agent radius).
struct CarveShape {
    bool box = true;
    Vector3 center{0, 0, 0};
    Vector3 half{0, 0, 0};   ///< box half extents
    float yaw = 0;           ///< box rotation about +Y, radians
    float radius = 0;        ///< cylinder
    float height = 0;        ///< cylinder
};

struct ObstacleRecord {
    Ref<NavMeshObstacle> obstacle;
    bool used = false;
    std::vector<dtObstacleRef> holes;  ///< carved hole per mesh, 0 when none
    CarveShape anchor;        ///< shape when it last moved past the threshold (or was carved)
    bool anchored = false;
    float still = 0;          ///< seconds since it last moved past the threshold
};

}  // namespace nav

struct NavigationSystem::Impl {
    std::vector<nav::Clearance> meshes;  ///< the default mesh first, then the wider agent types
    NavMeshBuildInfo info;
    bool cacheEnabled = true;

    std::vector<nav::AgentRecord> agents;
    std::vector<int> freeAgents;
    std::vector<nav::ObstacleRecord> obstacles;
    std::vector<int> freeObstacles;
    bool warnedFilters = false;
    bool warnedCrowdFull = false;
    bool warnedObstacles = false;

    static Impl* Current();         ///< the installed system's insides, or null

    // Building (nav_system.cpp).
    bool LoadFromCache(nav::Clearance& c, const std::string& file, uint64_t key);
    bool BuildFresh(nav::Clearance& c, const std::vector<nav::Source>& sources, uint64_t key, std::string& cacheFile);
    void StartCrowd(nav::Clearance& c);
    void DropMesh();
    /// The default mesh when it is built, else null.
    nav::Clearance* Main() { return !meshes.empty() && meshes[0].world ? &meshes[0] : nullptr; }
    /// The mesh an agent of `radius` walks: the widest whose bake radius does not exceed it.
    int MeshFor(float radius) const;
    nav::Clearance& MeshOf(const nav::AgentRecord& r) { return meshes[size_t(r.mesh)]; }
    const nav::Clearance& MeshOf(const nav::AgentRecord& r) const { return meshes[size_t(r.mesh)]; }

    // Agents (nav_agents.cpp).
    int RegisterAgent(NavMeshAgent& agent);
    void UnregisterAgent(int slot);
    nav::AgentRecord* Record(const NavMeshAgent& agent);
    dtCrowdAgent* CrowdAgent(const nav::AgentRecord& r) const;
    void PlaceAgent(nav::AgentRecord& r, NavMeshAgent& a, const Vector3* at = nullptr);
    void LeaveCrowd(nav::AgentRecord& r);
    bool RequestTarget(nav::AgentRecord& r, NavMeshAgent& a, const Vector3& target);
    void StepAgents(float dt);
    void AfterStep(nav::AgentRecord& r, NavMeshAgent& a, float dt);
    void FollowObject(nav::AgentRecord& r, NavMeshAgent& a, const Vector3& meshPosition);
    void ApplyParams(nav::AgentRecord& r, NavMeshAgent& a);
    int FilterFor(nav::Clearance& c, int areaMask);
    const std::vector<Vector3>& Corners(const nav::AgentRecord& r) const;

    // Obstacles (nav_obstacles.cpp).
    int RegisterObstacle(NavMeshObstacle& obstacle);
    void UnregisterObstacle(int slot);
    bool AddHole(nav::Clearance& c, dtObstacleRef& hole, const nav::CarveShape& shape);
    void StepObstacles(float dt);
    void ForgetHoles();
    void FlushTileCache();
};

namespace nav {
/// Half extents of the box in which points are projected onto the mesh.
void QueryExtents(float radius, float height, float* out);
const dtQueryFilter& FilterOf(int areaMask, dtQueryFilter& storage);
}  // namespace nav

}  // namespace bw
