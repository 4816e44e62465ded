#pragma once
// Navigation: the walkable mesh of the loaded scenes, agents that walk it, and obstacles that
// carve holes in it.
//
// What it owns. The NavigationSystem (installed with InstallNavigation) owns one tiled
// navigation mesh, the crowd of agents on it and the carved obstacles. Game code owns nothing
// of it: it marks geometry (NavMeshSource), adds agents (NavMeshAgent) and obstacles
// (NavMeshObstacle) as components and asks the static NavMesh queries.
//
// Geometry. Every active NavMeshSource contributes the triangles of its object's MeshFilter,
// in world space (front faces wind clockwise, as mesh.h makes them). Walkable sources give
// floors (faces up to agentMaxSlope, with agentHeight free above them); non-walkable ones
// (walkable = false, e.g. building blocks) are solid: from their lowest to their highest
// surface nothing is floor, so neither their roofs nor the ground inside them are walkable.
// Floors keep agentRadius (rounded up to whole cells) away from walls and drops.
//
// Agent types. Wider agents (a tank among soldiers) get meshes of their own: each entry of
// NavMeshSettings::agentTypes bakes one more mesh with its radius and height, so that its
// floors keep that clearance and its paths never squeeze through a gap the agent cannot pass.
// An agent walks the mesh of the widest type whose radius does not exceed its own (the
// default mesh when none fits). Every mesh has its own crowd; agents of different types do not
// steer around each other. Carving obstacles cut every mesh, each grown by its own radius. The
// static NavMesh queries use the default mesh unless given an agent radius.
//
// Cache. The meshes are built when a scene has loaded (and by NavigationSystem::Build), tile
// by tile, and each is kept on disk keyed by a hash of the geometry and its settings: $BULWARK_NAV_CACHE, else
// $XDG_CACHE_HOME/bulwark/navmesh, else ~/.cache/bulwark/navmesh. A missing, damaged or
// mismatched cache file means a rebuild (logged as a warning when the file was there).
// Geometry that moves after the build is not followed; moving things are obstacles.
//
// Areas. A source's `area` is 0..15; area masks are bit masks over them (AllAreas = -1).
// Carved cells belong to no area.
//
// Projection. Points handed to queries and agents are projected onto the mesh within a box
// of half size (max(1, 2 radius), max(2, height), max(1, 2 radius)), radius and height being
// the agent's (the bake settings' for the static queries); farther points are off the mesh.
//
// Obstacles. A carving obstacle cuts its shape, grown by agentRadius, out of the mesh (a box
// turns with its object's yaw). With carveOnlyStationary the hole opens once the obstacle has
// stood still (within moveThreshold) for carvingTimeToStationary and closes when it moves on;
// otherwise the hole follows it whenever it has moved more than moveThreshold. A non-carving
// obstacle changes nothing: agents do not steer around it.
//
// Frame. Once per frame, at the start of the animation phase (after Update, timers and
// routines, before LateUpdate), obstacles are re-carved and the crowd advances by the scaled
// frame time. Install navigation before animation so that an animation step reading
// NavMeshAgent::nextPosition sees this frame's move. Nothing runs while the time scale is 0.
// Path requests are answered in that step: right after SetDestination the agent reports
// pathPending() until the next crowd update, and a long path may stay pending for a few
// more (the crowd spends a fixed search budget per step, walking the first stretch meanwhile).
// Everything is single-threaded and deterministic.
//
// Positions. Agent positions lie on the mesh; the agent's object stands at the agent's
// position + (0, baseOffset, 0). An enabled agent is placed at its object's position (with
// updatePosition the object snaps onto the mesh). An agent follows its object when
// something else moves it (a script, physics, a parent): at the next crowd update a short
// move slides it over the mesh and keeps its path, a jump or a move through a wall re-places
// it and plans again, a move off the mesh takes it out of the crowd until the object is back
// on the mesh. With updatePosition off the agent simulates its own position and leaves the
// object alone (until the object is moved).
//
// Units: metres, seconds, degrees. Without a NavigationSystem (headless tests of other
// systems) every query fails quietly and agents stand still.
#include "platform/loop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bw {

// ---------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------

enum class NavMeshPathStatus : int {
    PathComplete = 0,  ///< reaches the destination
    PathPartial = 1,   ///< ends at the reachable point nearest the destination
    PathInvalid = 2,   ///< no path (start or destination is off the mesh)
};

/// Result of SamplePosition and Raycast.
struct NavMeshHit {
    Vector3 position{0, 0, 0};  ///< nearest mesh point, or where the ray stopped
    Vector3 normal{0, 0, 0};    ///< Raycast: normal of the edge that stopped the ray
    float distance = Mathf::Infinity;  ///< from the query point (SamplePosition) or the ray start
    int mask = 0;               ///< area bit of the polygon at `position`
    bool hit = false;           ///< SamplePosition: found; Raycast: the ray was stopped
};

/// A computed path: corners from the start to the (reachable) end, and how it ends.
class NavMeshPath {
public:
    std::vector<Vector3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    /// Forgets the corners; the status becomes invalid.
    void ClearCorners() { corners.clear(); status = NavMeshPathStatus::PathInvalid; }
};

/// The mesh as triangles (debug drawing, tests).
struct NavMeshTriangulation {
    std::vector<Vector3> vertices;
    std::vector<int> indices;  ///< three per triangle
    std::vector<int> areas;    ///< one per triangle
};

namespace NavMesh {
inline constexpr int AllAreas = -1;
/// Nearest mesh point within `maxDistance` of `sourcePosition`; false when there is none.
bool SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask = AllAreas);
/// The same on the mesh an agent of `agentRadius` walks.
bool SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask, float agentRadius);
/// Computes a path now; true for a complete or partial path (corners[0] is the start on the mesh).
bool CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path, int areaMask = AllAreas);
/// Walks a straight line over the mesh; true (hit) when an edge stops it before `to`.
bool Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask = AllAreas);
/// The current mesh, carved holes included.
NavMeshTriangulation CalculateTriangulation();
/// True when a mesh with at least one polygon is loaded.
bool hasData();
}  // namespace NavMesh

// ---------------------------------------------------------------------------------------
// Components
// ---------------------------------------------------------------------------------------

/// A wider kind of agent that gets a mesh of its own (see Agent types above).
struct NavMeshAgentType {
    float radius = 2;    ///< clearance kept from walls, drops and carved obstacles
    float height = 2.5f; ///< minimum free height over a floor
    BW_RECORD(NavMeshAgentType)
};

/// Bake settings; one per scene, on any object (the first found wins, else these defaults).
class NavMeshSettings : public Behaviour {
public:
    std::vector<NavMeshAgentType> agentTypes;  ///< one more mesh each, for wider agents
    float agentRadius = 0.4f;     ///< walls and carved obstacles are kept this far
    float agentHeight = 1.8f;     ///< minimum free height over a floor
    float agentMaxClimb = 0.4f;   ///< step height
    float agentMaxSlope = 45;     ///< degrees
    float cellSize = 0.25f;       ///< horizontal voxel size
    float cellHeight = 0.1f;      ///< vertical voxel size
    int tileSize = 48;            ///< cells per tile side (at most 255)
};

/// Marks its object's MeshFilter triangles as navigation geometry.
class NavMeshSource : public Behaviour {
public:
    bool walkable = true;  ///< false: the geometry is solid and only blocks
    int area = 0;          ///< area of its floors, 0..15
};

/// Walks its object over the mesh with the crowd.
class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;            ///< metres per second
    float angularSpeed = 120;      ///< degrees per second (updateRotation)
    float acceleration = 8;        ///< metres per second squared
    float stoppingDistance = 0;    ///< stops this far from the destination
    float radius = 0.5f;           ///< avoidance radius
    float height = 2;
    bool autoBraking = true;       ///< brake so as to halt at stoppingDistance (off: halt on reaching it)
    bool updatePosition = true;    ///< the agent moves its object
    bool updateRotation = true;    ///< the agent turns its object (yaw) toward its motion
    float baseOffset = 0;          ///< object height above the agent's mesh position
    bool obstacleAvoidance = true; ///< steer around other agents
    int areaMask = NavMesh::AllAreas;

    /// Requests a path to `target` (projected onto the mesh); false when no path can start.
    bool SetDestination(const Vector3& target);
    /// The requested destination on the mesh (the agent's position when none).
    Vector3 destination() const;
    /// True while halted by SetStopped(true).
    bool isStopped() const { return stopped_; }
    /// Stops (decelerating) or resumes along the current path; the path is kept.
    void SetStopped(bool stopped);
    /// Drops the path; the agent decelerates where it is.
    void ResetPath();
    /// Teleports to the mesh point nearest `position` and drops the path; false when off the mesh.
    bool Warp(const Vector3& position);
    /// Moves by `offset` along the mesh surface (walls stop it); the path is kept.
    void Move(const Vector3& offset);

    /// True while it has a path toward its destination (kept on arrival, until ResetPath).
    bool hasPath() const;
    /// True from SetDestination until the crowd has planned the path.
    bool pathPending() const;
    /// How the last planned path ends (kept while a new one is pending).
    NavMeshPathStatus pathStatus() const;
    /// Along the path corners; 0 without a path, Infinity while a path is pending.
    float remainingDistance() const;
    /// The velocity it moves with (metres per second).
    Vector3 velocity() const;
    /// The velocity the agent steers for (after avoidance).
    Vector3 desiredVelocity() const;
    /// The simulated object position (mesh position + baseOffset).
    Vector3 nextPosition() const;
    /// The next corner of the path (the destination on the last leg; the position without a path).
    Vector3 steeringTarget() const;
    /// The path corners; the first is the agent's position. Empty without a path.
    std::vector<Vector3> path() const;
    /// True when the agent stands on the mesh (in the crowd).
    bool isOnNavMesh() const;

    /// Joins the crowd at its object's position.
    void OnEnable() override;
    /// Leaves the crowd (the path is dropped).
    void OnDisable() override;

private:
    friend struct NavAgentAccess;
    int slot_ = -1;                // record in the navigation system, -1 when not registered
    bool stopped_ = false;
};

enum class NavMeshObstacleShape : int { Capsule = 0, Box = 1 };

/// A moving or still obstacle; with carving it cuts a hole (plus the agent radius) in the mesh.
class NavMeshObstacle : public Behaviour {
public:
    NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
    Vector3 center{0, 0, 0};        ///< local
    Vector3 size{1, 1, 1};          ///< box, local full extents
    float radius = 0.5f;            ///< capsule, local
    float height = 2;               ///< capsule, local, along +Y
    bool carving = false;
    bool carveOnlyStationary = true; ///< carve only after standing still for carvingTimeToStationary
    float moveThreshold = 0.1f;     ///< re-carve once it moved (or turned its bounds) this far
    float carvingTimeToStationary = 0.5f;  ///< seconds

    /// Registers with the navigation system (carving starts at the next step).
    void OnEnable() override;
    /// Closes its hole at the next step.
    void OnDisable() override;

private:
    friend struct NavObstacleAccess;
    int slot_ = -1;
};

// ---------------------------------------------------------------------------------------
// The system
// ---------------------------------------------------------------------------------------

/// What the last Build did (the counts and the key are the default mesh's).
struct NavMeshBuildInfo {
    bool fromCache = false;     ///< loaded from the disk cache
    int sources = 0;            ///< contributing NavMeshSource objects
    int triangles = 0;          ///< input triangles
    int tiles = 0;              ///< tiles with a mesh
    int polygons = 0;
    double milliseconds = 0;    ///< wall-clock time of the build or load (all meshes)
    int meshes = 0;             ///< meshes built or loaded: the default one and one per agent type
    bool allFromCache = false;  ///< every mesh came from the disk cache
    uint64_t key = 0;           ///< hash of geometry and settings (the cache key)
    std::string cacheFile;      ///< empty when the cache is off or not writable
};

class NavigationSystem : public EngineSystem {
public:
    NavigationSystem();
    ~NavigationSystem() override;
    const char* name() const override { return "navigation"; }
    /// Builds the mesh for the scenes now loaded.
    void OnSceneLoaded(int sceneId) override;
    /// Steps by the frame's scaled time.
    void OnAnimation() override;

    /// Builds the mesh from the active sources (or loads it from the cache); agents re-place.
    const NavMeshBuildInfo& Build();
    /// Drops the mesh; agents leave it.
    void Clear();
    /// One crowd step of `dt` seconds: re-carve obstacles, then move the agents.
    void Step(float dt);
    /// What the last Build did.
    const NavMeshBuildInfo& lastBuild() const;
    /// Turns the disk cache on (default) or off.
    void SetCacheEnabled(bool enabled);
    /// The folder the cache files go to.
    static std::string CacheDirectory();

    struct Impl;
    /// The system's insides (the engine's navigation backend).
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

/// Adds the navigation system to the engine (before animation).
void InstallNavigation(Engine& engine);

}  // namespace bw
