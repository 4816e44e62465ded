// The navigation system: building or loading the mesh, the frame step, and the static queries.
#include "engine/navigation/nav_system.h"

#include "engine/navigation/nav_cache.h"
#include "platform/system.h"

#include <DetourCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bw {

using nav::NavWorld;

namespace {

// The limit applies per mesh, since each mesh starts its own crowd with room for this many agents.
constexpr int kMaxAgents = 256;
constexpr float kCrowdAgentRadius = 2;  // sizes the crowd's neighbour grid and its re-placement box
// A route over more polygons than this is cut short. CalculatePath then sees a last polygon that
// is not the goal's and reports the path as partial.
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxPathCorners = 1024;

double MillisecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

namespace nav {

// Writes three half extents to `out`, with floors so that a small agent still finds the ground.
// Radius 0.5 and height 1.8 give 1, 2, 1, while radius 2 and height 3 give 4, 3, 4.
void QueryExtents(float radius, float height, float* out) {
    out[0] = out[2] = std::max(1.0f, 2 * radius);
    out[1] = std::max(2.0f, height);
}

// Fills the caller's `storage` and returns a reference to it, so the result lives only as long as
// that object. Detour flags are 16 bits wide, hence the masking: -1 becomes 0xffff, which accepts
// a polygon with any flag set, and 0 accepts none.
const dtQueryFilter& FilterOf(int areaMask, dtQueryFilter& storage) {
    storage.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    storage.setExcludeFlags(0);
    return storage;
}

}  // namespace nav

// ---------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------

namespace {
// The installed system (one engine, one navigation system): agents and obstacles reach it on
// every call, so it is kept here instead of being looked up among the engine's systems.
NavigationSystem* g_navigation = nullptr;
}  // namespace

// Null before a system is constructed and after it is destroyed, so callers must test the result.
NavigationSystem::Impl* NavigationSystem::Impl::Current() { return g_navigation ? &g_navigation->impl() : nullptr; }

// Returns true only with a complete world in `m`. On failure `m.world` is null and Build goes on
// to BuildFresh. A missing file is the normal first run and is not logged.
bool NavigationSystem::Impl::LoadFromCache(nav::Clearance& m, const std::string& file, uint64_t key) {
    nav::CacheContent c;
    std::string why;
    if (!nav::ReadCache(file, key, c, &why)) {
        if (why != "missing") Log::Warning("Navigation mesh cache " + file + " is unusable (" + why + "); rebuilding");
        return false;
    }
    m.world = NavWorld::Create(c.settings, c.grid, int(c.layers.size()));
    bool ok = m.world != nullptr;
    // The layers let the tile cache rebuild a tile when an obstacle changes, and the stored mesh
    // tiles save the BuildMeshTiles pass of a fresh build. Both loops stop at the first tile that
    // is refused.
    for (size_t i = 0; ok && i < c.layers.size(); ++i) ok = m.world->AddLayer(c.layers[i]);
    for (size_t i = 0; ok && i < c.meshTiles.size(); ++i) ok = m.world->AddMeshTile(c.meshTiles[i]);
    if (!ok) {
        Log::Warning("Navigation mesh cache " + file + " holds tiles that do not load; rebuilding");
        // A half-filled world must not stay behind: BuildFresh can return before it assigns one,
        // and Build takes any non-null world for a usable mesh.
        m.world.reset();
    }
    return ok;
}

// Bakes the mesh and then tries to cache it. A false return leaves `m.world` null. A failed cache
// write only logs and still returns true, with `cacheFile` left as it was.
bool NavigationSystem::Impl::BuildFresh(nav::Clearance& m, const std::vector<nav::Source>& sources, uint64_t key,
                                        std::string& cacheFile) {
    const nav::BakeSettings& settings = m.settings;
    const nav::TriangleSoup soup = nav::TriangleSoup::Build(sources, settings);
    if (soup.empty()) return false;
    const nav::TileGrid grid = nav::PlaceGrid(soup, settings);
    // The product is taken in 64 bits so that a huge grid cannot overflow before the test. 256 x
    // 256 = 65536 tiles still pass, 257 x 256 = 65792 do not.
    if (int64_t(grid.tilesX) * grid.tilesZ > (int64_t(1) << 16)) {
        Log::Error("Navigation geometry spans " + std::to_string(grid.tilesX) + " x " + std::to_string(grid.tilesZ) +
                   " tiles, more than the mesh can address; raise the cell or tile size");
        return false;
    }
    std::vector<nav::Blob> layers = nav::BuildTileLayers(soup, settings, grid);
    if (layers.empty()) return false;  // nothing walkable
    m.world = NavWorld::Create(settings, grid, int(layers.size()));
    bool ok = m.world != nullptr;
    for (size_t i = 0; ok && i < layers.size(); ++i) ok = m.world->AddLayer(layers[i]);
    ok = ok && m.world->BuildMeshTiles();
    if (!ok) {
        Log::Error("Navigation mesh could not be assembled from its " + std::to_string(layers.size()) + " tile layers");
        m.world.reset();
        return false;
    }
    const std::string file = cacheEnabled ? nav::CacheFile(key) : std::string();
    if (!file.empty()) {
        // The mesh tiles are taken before Build carves any obstacle, so the file holds the mesh
        // without holes. `layers` is moved from here and must not be used below.
        nav::CacheContent c{key, settings, grid, std::move(layers), m.world->MeshTiles()};
        std::string why;
        if (nav::WriteCache(file, c, &why)) cacheFile = file;
        else Log::Warning("Navigation mesh cache not written: " + why);
    }
    return true;
}

// Needs `m.world`, whose mesh the crowd walks on. If the crowd cannot start it stays null, and
// MeshFor then passes over a wider mesh.
void NavigationSystem::Impl::StartCrowd(nav::Clearance& m) {
    m.crowd.reset(dtAllocCrowd());
    if (!m.crowd || !m.crowd->init(kMaxAgents, std::max(kCrowdAgentRadius, m.settings.radius), m.world->mesh())) {
        Log::Error("Navigation crowd could not start");
        m.crowd.reset();
        return;
    }
    // Starts from Detour's own values for parameter set 0 and changes four of them, so the
    // remaining fields keep their defaults.
    dtObstacleAvoidanceParams avoid = *m.crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 2;
    m.crowd->setObstacleAvoidanceParams(0, &avoid);
    // `filterMasks` mirrors the crowd's filter table slot by slot. Slot 0 is set to all areas in
    // both, and the two have to change together.
    m.filterMasks.assign(1, NavMesh::AllAreas);
    dtQueryFilter* f = m.crowd->getEditableFilter(0);
    nav::FilterOf(NavMesh::AllAreas, *f);
}

// Agents keep their slots and destinations but lose their crowd index, which would otherwise point
// into a freed crowd. The next Build places them again.
void NavigationSystem::Impl::DropMesh() {
    for (auto& r : agents) {
        r.crowd = -1;
        r.mesh = 0;
        r.cornersValid = false;
    }
    // Hole references belong to the tile caches about to be freed. If they stayed, StepObstacles
    // would take the holes as already cut and leave the new mesh uncarved.
    ForgetHoles();
    meshes.clear();
}

// The last mesh that fits wins, so the wider meshes have to be stored by increasing radius. With
// radii 0.5, 1 and 2, an agent of 1.5 gets index 1. The small tolerance lets an equal radius match
// despite rounding. Index 0 is also the answer when nothing fits or `meshes` is empty, so check
// Main() before using it.
int NavigationSystem::Impl::MeshFor(float radius) const {
    int best = 0;
    for (size_t i = 1; i < meshes.size(); ++i)
        if (meshes[i].world && meshes[i].crowd && meshes[i].settings.radius <= radius + 1e-3f) best = int(i);
    return best;
}

// The system constructed last becomes the installed one.
NavigationSystem::NavigationSystem() : impl_(std::make_unique<Impl>()) { g_navigation = this; }
NavigationSystem::~NavigationSystem() {
    // An older system that dies after a newer one was constructed must not uninstall the newer
    // one.
    if (g_navigation == this) g_navigation = nullptr;
}

void NavigationSystem::OnSceneLoaded(int) { Build(); }
void NavigationSystem::OnAnimation() { Step(Time::deltaTime()); }

// Replaces the whole mesh set: registers components, drops the old meshes, loads or bakes one mesh
// per settings entry, then carves obstacles and places agents. The returned reference is to the
// stored info, which the next Build or Clear overwrites.
const NavMeshBuildInfo& NavigationSystem::Build() {
    Impl& m = *impl_;
    // Components enabled before the system was installed join now.
    for (NavMeshAgent* a : GameObject::FindObjectsOfType<NavMeshAgent>())
        if (a->isActiveAndEnabled() && NavAgentAccess::slot(*a) < 0) NavAgentAccess::slot(*a) = m.RegisterAgent(*a);
    // The slot test keeps an obstacle that registered itself in OnEnable from getting a second
    // record.
    for (NavMeshObstacle* o : GameObject::FindObjectsOfType<NavMeshObstacle>())
        if (o->isActiveAndEnabled() && NavObstacleAccess::slot(*o) < 0)
            NavObstacleAccess::slot(*o) = m.RegisterObstacle(*o);

    const auto t0 = std::chrono::steady_clock::now();
    m.DropMesh();
    m.info = {};
    const std::vector<nav::Source> sources = nav::GatherSources();
    m.info.sources = int(sources.size());
    for (const auto& s : sources) m.info.triangles += int(s.mesh->indices.size() / 3);
    // Starts true when there is any geometry and is and-ed with each mesh's result, so a single
    // fresh bake turns it false.
    m.info.allFromCache = !sources.empty();
    for (const nav::BakeSettings& settings : nav::FindAllSettings()) {
        // This reference is good for one pass of the loop only, because the next emplace_back may
        // move the vector's elements.
        nav::Clearance& c = m.meshes.emplace_back();
        c.settings = settings;
        const uint64_t key = nav::GeometryKey(sources, settings);
        const bool main = m.meshes.size() == 1;
        bool fromCache = false;
        std::string cacheFile;
        if (!sources.empty()) {
            const std::string file = m.cacheEnabled ? nav::CacheFile(key) : std::string();
            if (!file.empty() && m.LoadFromCache(c, file, key)) {
                fromCache = true;
                cacheFile = file;
            } else {
                m.BuildFresh(c, sources, key, cacheFile);
            }
        }
        m.info.allFromCache = m.info.allFromCache && fromCache;
        if (main) {
            m.info.key = key;
            m.info.fromCache = fromCache;
            m.info.cacheFile = cacheFile;
        }
        // Without a default mesh there is nothing to walk; a wider type's mesh may be empty.
        if (!c.world) {
            // No wider mesh is tried without the default one. A wider mesh that fails keeps its
            // entry with a null world, so code that walks `meshes` has to test for it.
            if (main) break;
            continue;
        }
        m.StartCrowd(c);
        m.info.meshes++;
        if (main) {
            m.info.tiles = c.world->tileCount();
            m.info.polygons = c.world->polygonCount();
        }
    }
    // The time covers gathering, loading or baking and starting the crowds, but not the carving
    // and agent placement below.
    m.info.milliseconds = MillisecondsSince(t0);
    if (!m.Main()) {
        // Removes the entry whose world is null, so that `meshes` is either empty or starts with a
        // usable default mesh.
        m.meshes.clear();
        m.info.allFromCache = false;
        return m.info;
    }
    // A zero step adds no standing time. After a rebuild, an obstacle that had already stood still
    // long enough is carved at once, while a newly registered one with a positive waiting time has
    // to wait for later steps.
    m.StepObstacles(0);
    // Carving only queues requests. The affected tiles are rebuilt here so that agents are placed
    // on a mesh that already has its holes.
    m.FlushTileCache();
    for (auto& r : m.agents)
        if (r.used)
            if (NavMeshAgent* a = r.agent.get()) m.PlaceAgent(r, *a);
    return m.info;
}

// Registered agents and obstacles keep their slots, so a later Build picks them up again. Until
// then Step returns at once.
void NavigationSystem::Clear() {
    impl_->DropMesh();
    impl_->info = {};
}

void NavigationSystem::Step(float dt) {
    Impl& m = *impl_;
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones.
    if (!m.Main() || !(dt > 0)) return;
    // Obstacles go first and the tile rebuilds second, so that agents move on this frame's holes
    // and not the last frame's.
    m.StepObstacles(dt);
    m.FlushTileCache();
    m.StepAgents(dt);
}

const NavMeshBuildInfo& NavigationSystem::lastBuild() const { return impl_->info; }
// Takes effect at the next Build. While disabled, cache files are neither read nor written.
void NavigationSystem::SetCacheEnabled(bool enabled) { impl_->cacheEnabled = enabled; }
std::string NavigationSystem::CacheDirectory() { return nav::CacheDirectory(); }

void InstallNavigation(Engine& engine) {
    if (!engine.GetSystem<NavigationSystem>()) engine.AddSystem<NavigationSystem>();
}

// ---------------------------------------------------------------------------------------
// Static queries
// ---------------------------------------------------------------------------------------

namespace {

using Impl = NavigationSystem::Impl;

/// The default mesh, or null when there is none.
nav::Clearance* Ready() {
    Impl* m = Impl::Current();
    return m ? m->Main() : nullptr;
}

// Returns 0 both when the query fails and when no polygon lies in the search box. `nearest` may be
// read only after the returned reference has been checked.
dtPolyRef Nearest(nav::Clearance& m, const Vector3& p, const dtQueryFilter& f, float* nearest) {
    float c[3], ext[3];
    nav::ToDt(p, c);
    nav::QueryExtents(m.settings.radius, m.settings.height, ext);
    dtPolyRef ref = 0;
    if (dtStatusFailed(m.world->query()->findNearestPoly(c, ext, &f, &ref, nearest))) return 0;
    return ref;
}

int AreaMaskOf(nav::Clearance& m, dtPolyRef ref) {
    unsigned char area = 0;
    if (dtStatusFailed(m.world->mesh()->getPolyArea(ref, &area))) return 0;
    return nav::AreaFlags(area);
}

// `hit` is reset first, so a failed call leaves it empty. A zero, negative or NaN distance finds
// nothing.
bool Sample(nav::Clearance* m, const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = {};
    if (!m || !(maxDistance > 0)) return false;
    dtQueryFilter storage;
    const dtQueryFilter& f = nav::FilterOf(areaMask, storage);
    float c[3], nearest[3];
    nav::ToDt(sourcePosition, c);
    const float ext[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    // Detour reports success with a zero reference when the box holds no matching polygon, so both
    // tests are needed.
    if (dtStatusFailed(m->world->query()->findNearestPoly(c, ext, &f, &ref, nearest)) || !ref) return false;
    const Vector3 p = nav::FromDt(nearest);
    const float d = Vector3::Distance(p, sourcePosition);
    // The search box reaches further at its corners than `maxDistance`. With a distance of 1, a
    // point offset by 0.9 in x and in z is inside the box but about 1.27 away, and is refused
    // here.
    if (d > maxDistance) return false;
    hit.position = p;
    hit.normal = Vector3::up();
    hit.distance = d;
    hit.mask = AreaMaskOf(*m, ref);
    hit.hit = true;
    return true;
}

}  // namespace

bool NavMesh::SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask) {
    return Sample(Ready(), sourcePosition, hit, maxDistance, areaMask);
}

bool NavMesh::SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask,
                             float agentRadius) {
    Impl* m = Impl::Current();
    // Main() is checked first because MeshFor returns 0 even when there are no meshes to index.
    nav::Clearance* mesh = m && m->Main() ? &m->meshes[size_t(m->MeshFor(agentRadius))] : nullptr;
    return Sample(mesh, sourcePosition, hit, maxDistance, areaMask);
}

// Finds a corridor of polygons and then pulls a straight path through it. A partial path also
// returns true, so callers that need to arrive must check `path.status`.
bool NavMesh::CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path, int areaMask) {
    path.ClearCorners();
    nav::Clearance* m = Ready();
    if (!m) return false;
    dtQueryFilter storage;
    const dtQueryFilter& f = nav::FilterOf(areaMask, storage);
    float start[3], end[3];
    const dtPolyRef startRef = Nearest(*m, from, f, start);
    const dtPolyRef endRef = Nearest(*m, to, f, end);
    if (!startRef || !endRef) return false;
    dtNavMeshQuery& q = *m->world->query();
    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int npolys = 0;
    q.findPath(startRef, endRef, start, end, &f, polys.data(), &npolys, kMaxPathPolys);
    if (npolys <= 0) return false;
    // When the goal cannot be reached, Detour returns the corridor to the polygon closest to it,
    // so the last polygon tells complete from partial.
    const bool complete = polys[size_t(npolys - 1)] == endRef;
    float goal[3];
    dtVcopy(goal, end);
    // The end point lies outside a partial corridor, so the goal becomes the nearest point on its
    // last polygon.
    if (!complete) q.closestPointOnPoly(polys[size_t(npolys - 1)], end, goal, nullptr);
    std::vector<float> verts(size_t(kMaxPathCorners) * 3);
    int ncorners = 0;
    q.findStraightPath(start, goal, polys.data(), npolys, verts.data(), nullptr, nullptr, &ncorners, kMaxPathCorners);
    for (int i = 0; i < ncorners; ++i) path.corners.push_back(nav::FromDt(&verts[size_t(i) * 3]));
    if (path.corners.empty()) return false;
    path.status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    return true;
}

// True means the way is blocked. False covers both a clear way and a start that is not near the
// mesh; in the second case `hit` stays in its reset state.
bool NavMesh::Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask) {
    hit = {};
    nav::Clearance* m = Ready();
    if (!m) return false;
    dtQueryFilter storage;
    const dtQueryFilter& f = nav::FilterOf(areaMask, storage);
    float start[3], end[3];
    const dtPolyRef startRef = Nearest(*m, from, f, start);
    if (!startRef) return false;
    nav::ToDt(to, end);
    dtNavMeshQuery& q = *m->world->query();
    float t = 0, normal[3] = {0, 0, 0};
    dtPolyRef visited[kMaxPathPolys];
    int nvisited = 0;
    q.raycast(startRef, start, end, &f, &t, normal, visited, &nvisited, kMaxPathPolys);
    // Detour gives the fraction of the way at which a wall was met, or a huge value when the end
    // was reached. From x = 0 to x = 10, t = 0.4 stops at x = 4.
    const bool stopped = t <= 1;
    const Vector3 s = nav::FromDt(start);
    Vector3 p = stopped ? Vector3::LerpUnclamped(s, to, t) : to;
    if (nvisited > 0) {
        float pos[3], h = 0;
        nav::ToDt(p, pos);
        // The ray is followed in the xz plane only, so the height is taken from the last polygon
        // it entered.
        if (dtStatusSucceed(q.getPolyHeight(visited[nvisited - 1], pos, &h))) p.y = h;
        hit.mask = AreaMaskOf(*m, visited[nvisited - 1]);
    }
    hit.position = p;
    hit.normal = nav::FromDt(normal);
    // Measured from the start as projected onto the mesh, not from `from`.
    hit.distance = Vector3::Distance(s, p);
    hit.hit = stopped;
    return stopped;
}

// Copies the default mesh as it is now, holes included. Vertices are not shared between polygons,
// and `areas` has one entry per triangle.
NavMeshTriangulation NavMesh::CalculateTriangulation() {
    NavMeshTriangulation out;
    nav::Clearance* m = Ready();
    if (!m) return out;
    const dtNavMesh& mesh = *m->world->mesh();
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        // Tile slots are a fixed pool, and a slot without a header holds no tile.
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            const int base = int(out.vertices.size());
            for (int v = 0; v < poly.vertCount; ++v)
                out.vertices.push_back(nav::FromDt(&tile->verts[poly.verts[v] * 3]));
            // Splits the convex polygon into a fan around its first vertex. A quad with base 0
            // gives 0, 1, 2 and 0, 2, 3.
            for (int v = 2; v < poly.vertCount; ++v) {
                out.indices.insert(out.indices.end(), {base, base + v - 1, base + v});
                // The id stored in the polygon is one above the area index reported here, so a
                // stored 1 comes out as 0.
                out.areas.push_back(int(poly.getArea()) - 1);
            }
        }
    }
    return out;
}

// A mesh can exist and still have no polygons, so the count is tested too.
bool NavMesh::hasData() {
    nav::Clearance* m = Ready();
    return m && m->world->polygonCount() > 0;
}

}  // namespace bw
