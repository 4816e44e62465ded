// Agents: the NavMeshAgent component and its life in the crowd.
#include "engine/navigation/nav_system.h"

#include "platform/system.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bw {

using nav::AgentRecord;
using Impl = NavigationSystem::Impl;

namespace {

constexpr int kMaxCorners = 256;
constexpr float kFollowTolerance = 1e-3f;  // object moves below this are rounding, not a move
constexpr float kResumeMargin = 0.5f;      // an arrived agent walks again once pushed this far out

Vector3 Offset(const NavMeshAgent& a) { return {0, a.baseOffset, 0}; }

dtCrowdAgentParams MakeParams(const NavMeshAgent& a, bool halted, int filter) {
    dtCrowdAgentParams p{};
    p.radius = std::max(0.05f, a.radius);
    p.height = std::max(0.1f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = halted ? 0 : std::max(0.0f, a.speed);
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (a.obstacleAvoidance) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = static_cast<unsigned char>(filter);
    return p;
}

bool SameParams(const dtCrowdAgentParams& a, const dtCrowdAgentParams& b) {
    return a.radius == b.radius && a.height == b.height && a.maxAcceleration == b.maxAcceleration &&
           a.maxSpeed == b.maxSpeed && a.updateFlags == b.updateFlags && a.queryFilterType == b.queryFilterType;
}

bool Pending(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

float PathLength(const std::vector<Vector3>& corners) {
    float d = 0;
    for (size_t i = 1; i < corners.size(); ++i) d += Vector3::Distance(corners[i - 1], corners[i]);
    return d;
}

// A root's world pose is its local one: reading that leaves the world matrix to be built once,
// by whoever needs it after the step, instead of after every write.
Vector3 ObjectPosition(const Transform& t) { return t.parent() ? t.position() : t.localPosition(); }
Quaternion ObjectRotation(const Transform& t) { return t.parent() ? t.rotation() : t.localRotation(); }

/// Places the object where its agent stands (and turns it to `turned` when given, in the same
/// write) and remembers where that left it.
void MoveObject(AgentRecord& r, NavMeshAgent& a, const float* npos, const Quaternion* turned = nullptr) {
    Transform& t = a.transform();
    if (a.updatePosition && turned) t.SetPositionAndRotation(nav::FromDt(npos) + Offset(a), *turned);
    else if (a.updatePosition) t.SetPosition(nav::FromDt(npos) + Offset(a));
    else if (turned) t.SetRotation(*turned);
    r.lastObject = ObjectPosition(t);
}

/// `from` turned toward the heading of `v` (horizontal, not zero) by at most the record's turn
/// step, as Quaternion::RotateTowards(from, Quaternion::LookRotation(v), step) does. An upright
/// rotation (a turn about +Y only, as this step leaves every object it turns) turns as a yaw,
/// in floats and without an arc tangent; any other rotation takes the general way, which also
/// rights it.
Quaternion TurnToward(const Quaternion& from, const Vector3& v, const AgentRecord& r) {
    const float step = r.turnDegrees;
    if (from.x != 0 || from.z != 0 || !(step >= 0))
        return Quaternion::RotateTowards(from, Quaternion::LookRotation(v), step);
    // The heading's half-angle rotation, (0, v.x, 0, |v| + v.z) scaled, in the form that does
    // not cancel when v points back along -Z.
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    float ty = v.x, tw = len + v.z;
    if (v.z < 0) {
        ty = std::copysign(len - v.z, v.x);
        tw = std::fabs(v.x);
    }
    const float n = std::sqrt(ty * ty + tw * tw);
    ty /= n;
    tw /= n;
    // The turn that is left (from^-1 * heading), the short way round.
    float ry = from.w * ty - from.y * tw;
    float rw = from.w * tw + from.y * ty;
    if (rw < 0) {
        ry = -ry;
        rw = -rw;
    }
    if (ry == 0 || step >= 180 || rw >= r.turnCos) return {0, ty, 0, tw};
    const float sh = ry > 0 ? r.turnSin : -r.turnSin;
    return {0, from.y * r.turnCos + from.w * sh, 0, from.w * r.turnCos - from.y * sh};
}

void Halt(dtCrowdAgent& ag) {
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

int Impl::RegisterAgent(NavMeshAgent& a) {
    int slot;
    if (!freeAgents.empty()) {
        slot = freeAgents.back();
        freeAgents.pop_back();
    } else {
        slot = int(agents.size());
        agents.emplace_back();
    }
    AgentRecord& r = agents[size_t(slot)];
    r = AgentRecord{};
    r.used = true;
    r.agent = &a;
    r.lastObject = a.transform().position();
    PlaceAgent(r, a);
    return slot;
}

void Impl::UnregisterAgent(int slot) {
    if (slot < 0 || size_t(slot) >= agents.size() || !agents[size_t(slot)].used) return;
    LeaveCrowd(agents[size_t(slot)]);
    agents[size_t(slot)] = AgentRecord{};
    freeAgents.push_back(slot);
}

AgentRecord* Impl::Record(const NavMeshAgent& a) {
    const int slot = NavAgentAccess::slot(a);
    if (slot < 0 || size_t(slot) >= agents.size() || !agents[size_t(slot)].used) return nullptr;
    return &agents[size_t(slot)];
}

dtCrowdAgent* Impl::CrowdAgent(const AgentRecord& r) const {
    if (r.crowd < 0 || size_t(r.mesh) >= meshes.size()) return nullptr;
    const auto& crowd = MeshOf(r).crowd;
    return crowd ? crowd->getEditableAgent(r.crowd) : nullptr;
}

int Impl::FilterFor(nav::Clearance& c, int areaMask) {
    for (size_t i = 0; i < c.filterMasks.size(); ++i)
        if (c.filterMasks[i] == areaMask) return int(i);
    if (!c.crowd || c.filterMasks.size() >= size_t(DT_CROWD_MAX_QUERY_FILTER_TYPE)) {
        if (c.crowd && !warnedFilters)
            Log::Warning("Navigation: more than 16 distinct agent area masks; the others walk every area");
        warnedFilters = warnedFilters || c.crowd;
        return 0;
    }
    c.filterMasks.push_back(areaMask);
    const int slot = int(c.filterMasks.size() - 1);
    nav::FilterOf(areaMask, *c.crowd->getEditableFilter(slot));
    return slot;
}

void Impl::PlaceAgent(AgentRecord& r, NavMeshAgent& a, const Vector3* at) {
    if (!Main() || r.crowd >= 0) return;
    r.mesh = MeshFor(a.radius);
    nav::Clearance& m = MeshOf(r);
    if (!m.crowd) return;
    float pos[3], ext[3], nearest[3];
    nav::ToDt(at ? *at : a.transform().position() - Offset(a), pos);
    nav::QueryExtents(a.radius, a.height, ext);
    r.filter = FilterFor(m, a.areaMask);
    dtPolyRef ref = 0;
    m.world->query()->findNearestPoly(pos, ext, m.crowd->getFilter(r.filter), &ref, nearest);
    if (!ref) return;
    const dtCrowdAgentParams p = MakeParams(a, a.isStopped(), r.filter);
    const int idx = m.crowd->addAgent(nearest, &p);
    if (idx < 0) {
        if (!warnedCrowdFull)
            Log::Warning("Navigation crowd is full; the agent on '" + a.gameObject().name() + "' stays off the mesh");
        warnedCrowdFull = true;
        return;
    }
    m.walked = true;
    r.crowd = idx;
    r.applied = p;
    r.inputsKnown = false;
    r.arrived = false;
    r.cornersValid = false;
    // The crowd places with its own search box; keep the point found with the agent's.
    dtCrowdAgent* ag = m.crowd->getEditableAgent(idx);
    ag->corridor.reset(ref, nearest);
    dtVcopy(ag->npos, nearest);
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    MoveObject(r, a, nearest);
    if (r.hasDestination && !RequestTarget(r, a, r.destination)) {
        r.hasDestination = false;
        r.status = NavMeshPathStatus::PathInvalid;
    }
}

void Impl::LeaveCrowd(AgentRecord& r) {
    if (r.crowd >= 0 && size_t(r.mesh) < meshes.size() && MeshOf(r).crowd) MeshOf(r).crowd->removeAgent(r.crowd);
    r.crowd = -1;
    r.cornersValid = false;
    r.inputsKnown = false;
}

bool Impl::RequestTarget(AgentRecord& r, NavMeshAgent& a, const Vector3& target) {
    if (!CrowdAgent(r)) return false;
    nav::Clearance& m = MeshOf(r);
    float pos[3], ext[3], nearest[3];
    nav::ToDt(target, pos);
    nav::QueryExtents(a.radius, a.height, ext);
    dtPolyRef ref = 0;
    m.world->query()->findNearestPoly(pos, ext, m.crowd->getFilter(r.filter), &ref, nearest);
    if (!ref || !m.crowd->requestMoveTarget(r.crowd, ref, nearest)) return false;
    r.destination = nav::FromDt(nearest);
    r.hasDestination = true;
    r.arrived = false;
    r.cornersValid = false;
    return true;
}

void Impl::ApplyParams(AgentRecord& r, NavMeshAgent& a) {
    const dtCrowdAgent* ag = CrowdAgent(r);
    if (!ag) return;
    // The fields as the last look left them give the same mesh, filter and parameters.
    const nav::ParamInputs inputs{a.radius,   a.height,           a.acceleration,
                                  a.speed,    a.areaMask,         a.obstacleAvoidance,
                                  a.isStopped() || r.arrived};
    if (r.inputsKnown && inputs == r.inputs) return;
    if (MeshFor(a.radius) != r.mesh) {
        // Its radius now asks for another mesh: it moves over there and plans again.
        const Vector3 at = nav::FromDt(ag->npos);
        LeaveCrowd(r);
        PlaceAgent(r, a, &at);
        return;
    }
    nav::Clearance& m = MeshOf(r);
    const int filter = FilterFor(m, a.areaMask);
    const dtCrowdAgentParams p = MakeParams(a, inputs.halted, filter);
    r.inputs = inputs;
    r.inputsKnown = true;
    if (SameParams(p, r.applied)) return;
    const bool refilter = filter != r.filter;
    r.filter = filter;
    m.crowd->updateAgentParameters(r.crowd, &p);
    r.applied = p;
    if (refilter && r.hasDestination) RequestTarget(r, a, r.destination);
}

const std::vector<Vector3>& Impl::Corners(const AgentRecord& r) const {
    if (r.cornersValid) return r.corners;
    r.cornersValid = true;
    r.corners.clear();
    const dtCrowdAgent* ag = CrowdAgent(r);
    if (!ag || !r.hasDestination || ag->targetState == DT_CROWDAGENT_TARGET_NONE ||
        ag->targetState == DT_CROWDAGENT_TARGET_FAILED)
        return r.corners;
    const dtPathCorridor& c = ag->corridor;
    float verts[kMaxCorners * 3];
    int n = 0;
    MeshOf(r).world->query()->findStraightPath(ag->npos, c.getTarget(), c.getPath(), c.getPathCount(), verts, nullptr,
                                               nullptr, &n, kMaxCorners);
    for (int i = 0; i < n; ++i) r.corners.push_back(nav::FromDt(&verts[i * 3]));
    if (!r.corners.empty()) r.corners[0] = nav::FromDt(ag->npos);
    return r.corners;
}

// ---------------------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------------------

void Impl::FollowObject(AgentRecord& r, NavMeshAgent& a, const Vector3& target) {
    dtCrowdAgent* ag = CrowdAgent(r);
    nav::Clearance& m = MeshOf(r);
    const dtQueryFilter* f = m.crowd->getFilter(r.filter);
    float want[3];
    nav::ToDt(target, want);
    r.cornersValid = false;
    // A short move slides the agent over the surface and keeps its path.
    const float hop = dtVdist2D(ag->npos, want);
    if (hop <= std::max(1.0f, 4 * a.radius)) {
        ag->corridor.movePosition(want, m.world->query(), f);
        if (dtVdist2D(ag->corridor.getPos(), want) <= 0.05f) {
            dtVcopy(ag->npos, ag->corridor.getPos());
            return;
        }
    }
    // Anything else (a jump, a wall in between) re-places the agent and plans again.
    float ext[3], nearest[3];
    nav::QueryExtents(a.radius, a.height, ext);
    dtPolyRef ref = 0;
    m.world->query()->findNearestPoly(want, ext, f, &ref, nearest);
    if (!ref) {
        LeaveCrowd(r);  // off the mesh: placement is retried each step
        return;
    }
    ag->corridor.reset(ref, nearest);
    ag->boundary.reset();
    dtVcopy(ag->npos, nearest);
    Halt(*ag);
    if (r.hasDestination) RequestTarget(r, a, r.destination);
}

void Impl::StepAgents(float dt) {
    if (!Main()) return;
    for (size_t i = 0; i < agents.size(); ++i) {
        AgentRecord& r = agents[i];
        if (!r.used) continue;
        // A destroyed agent reads empty until it is freed at the frame's end; its OnDisable then
        // gives the slot back (doing it here would let a new agent take the slot first).
        NavMeshAgent* a = r.agent.get();
        if (!a) continue;
        if (r.crowd < 0) {
            PlaceAgent(r, *a);
            continue;
        }
        const Vector3 object = ObjectPosition(a->transform());
        if ((object - r.lastObject).sqrMagnitude() > kFollowTolerance * kFollowTolerance)
            FollowObject(r, *a, object - Offset(*a));
        ApplyParams(r, *a);
    }
    // A crowd no agent has joined yet (the tanks' in a battle without tanks) has nothing to do.
    // Once one has, it is stepped also when empty again: a path it is still planning for an
    // agent that left is finished and dropped as before.
    for (nav::Clearance& m : meshes)
        if (m.crowd && m.walked) m.crowd->update(dt, nullptr);
    for (AgentRecord& r : agents)
        if (r.used && r.crowd >= 0)
            if (NavMeshAgent* a = r.agent.get()) AfterStep(r, *a, dt);
}

void Impl::AfterStep(AgentRecord& r, NavMeshAgent& a, float dt) {
    dtCrowdAgent* ag = CrowdAgent(r);
    r.cornersValid = false;
    if (r.hasDestination) {
        switch (ag->targetState) {
        case DT_CROWDAGENT_TARGET_VALID:
            r.status = ag->partial || ag->corridor.getLastPoly() != ag->targetRef ? NavMeshPathStatus::PathPartial
                                                                                   : NavMeshPathStatus::PathComplete;
            break;
        case DT_CROWDAGENT_TARGET_FAILED:
        case DT_CROWDAGENT_TARGET_NONE:  // the crowd lost the destination (carved away)
            r.status = NavMeshPathStatus::PathInvalid;
            break;
        default: break;  // pending: the last answer stands
        }
        // Arrival: halt at the stopping distance; with auto-braking start early enough to stop there.
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && a.stoppingDistance > 0) {
            const float speed = dtVlen(ag->vel);
            const float braking = a.autoBraking ? speed * speed / (2 * std::max(a.acceleration, 0.01f)) : 0;
            const float reach = a.stoppingDistance + (r.arrived ? kResumeMargin : braking);
            // The path is never shorter than the straight line to its end, so its corners are
            // only worked out once that end is within reach.
            r.arrived = dtVdist(ag->npos, ag->corridor.getTarget()) <= reach && PathLength(Corners(r)) <= reach;
        }
    }
    Vector3 v = nav::FromDt(ag->vel);
    v.y = 0;
    if (!a.updateRotation || v.sqrMagnitude() <= 1e-4f) {
        MoveObject(r, a, ag->npos);
        return;
    }
    const float step = a.angularSpeed * dt;
    if (step != r.turnDegrees) {
        r.turnDegrees = step;
        r.turnCos = Mathf::Cos(step * 0.5f * Mathf::Deg2Rad);
        r.turnSin = Mathf::Sin(step * 0.5f * Mathf::Deg2Rad);
    }
    const Quaternion turned = TurnToward(ObjectRotation(a.transform()), v, r);
    MoveObject(r, a, ag->npos, &turned);
}

// ---------------------------------------------------------------------------------------
// The component
// ---------------------------------------------------------------------------------------

namespace {

struct Bound {
    Impl* m = nullptr;
    AgentRecord* r = nullptr;
    dtCrowdAgent* ag = nullptr;  // null while off the mesh
};

Bound Bind(const NavMeshAgent& a) {
    Bound b;
    b.m = Impl::Current();
    if (!b.m) return b;
    b.r = b.m->Record(a);
    if (b.r) b.ag = b.m->CrowdAgent(*b.r);
    return b;
}

}  // namespace

void NavMeshAgent::OnEnable() {
    if (Impl* m = Impl::Current(); m && slot_ < 0) slot_ = m->RegisterAgent(*this);
}

void NavMeshAgent::OnDisable() {
    if (slot_ < 0) return;
    if (Impl* m = Impl::Current()) m->UnregisterAgent(slot_);
    slot_ = -1;
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
    Bound b = Bind(*this);
    if (!b.r) return false;
    if (b.ag && b.m->RequestTarget(*b.r, *this, target)) {
        b.m->ApplyParams(*b.r, *this);
        return true;
    }
    if (b.ag) b.m->MeshOf(*b.r).crowd->resetMoveTarget(b.r->crowd);
    b.r->hasDestination = false;
    b.r->arrived = false;
    b.r->cornersValid = false;
    b.r->status = NavMeshPathStatus::PathInvalid;
    return false;
}

Vector3 NavMeshAgent::destination() const {
    Bound b = Bind(*this);
    if (b.r && b.r->hasDestination) return b.r->destination;
    if (b.ag) return nav::FromDt(b.ag->npos);
    return transform().position() - Offset(*this);
}

void NavMeshAgent::SetStopped(bool stopped) {
    stopped_ = stopped;
    Bound b = Bind(*this);
    if (b.ag) b.m->ApplyParams(*b.r, *this);
}

void NavMeshAgent::ResetPath() {
    Bound b = Bind(*this);
    if (!b.r) return;
    if (b.ag) b.m->MeshOf(*b.r).crowd->resetMoveTarget(b.r->crowd);
    b.r->hasDestination = false;
    b.r->arrived = false;
    b.r->cornersValid = false;
    b.r->status = NavMeshPathStatus::PathComplete;
    if (b.ag) b.m->ApplyParams(*b.r, *this);
}

bool NavMeshAgent::Warp(const Vector3& position) {
    Bound b = Bind(*this);
    if (!b.r || !b.m->Main()) return false;
    // Off the mesh the agent is placed afresh, on the mesh its radius picks now.
    nav::Clearance& m = b.ag ? b.m->MeshOf(*b.r) : b.m->meshes[size_t(b.m->MeshFor(radius))];
    if (!m.crowd) return false;
    float pos[3], ext[3], nearest[3];
    nav::ToDt(position, pos);
    nav::QueryExtents(radius, height, ext);
    dtPolyRef ref = 0;
    m.world->query()->findNearestPoly(pos, ext, m.crowd->getFilter(b.ag ? b.r->filter : b.m->FilterFor(m, areaMask)), &ref, nearest);
    if (!ref) return false;
    ResetPath();
    if (!b.ag) {
        const Vector3 at = nav::FromDt(nearest);
        b.m->PlaceAgent(*b.r, *this, &at);
        return b.r->crowd >= 0;
    }
    b.ag->corridor.reset(ref, nearest);
    b.ag->boundary.reset();
    dtVcopy(b.ag->npos, nearest);
    Halt(*b.ag);
    MoveObject(*b.r, *this, nearest);
    return true;
}

void NavMeshAgent::Move(const Vector3& offset) {
    Bound b = Bind(*this);
    if (!b.ag) return;
    float want[3];
    nav::ToDt(nav::FromDt(b.ag->npos) + offset, want);
    nav::Clearance& m = b.m->MeshOf(*b.r);
    b.ag->corridor.movePosition(want, m.world->query(), m.crowd->getFilter(b.r->filter));
    dtVcopy(b.ag->npos, b.ag->corridor.getPos());
    b.r->cornersValid = false;
    MoveObject(*b.r, *this, b.ag->npos);
}

bool NavMeshAgent::hasPath() const {
    Bound b = Bind(*this);
    if (!b.ag || !b.r->hasDestination) return false;
    switch (b.ag->targetState) {
    case DT_CROWDAGENT_TARGET_VALID:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH: return true;
    case DT_CROWDAGENT_TARGET_REQUESTING: return b.ag->targetReplan;  // replanning keeps the old path
    default: return false;
    }
}

bool NavMeshAgent::pathPending() const {
    Bound b = Bind(*this);
    return b.ag && b.r->hasDestination && Pending(*b.ag);
}

NavMeshPathStatus NavMeshAgent::pathStatus() const {
    Bound b = Bind(*this);
    return b.r ? b.r->status : NavMeshPathStatus::PathInvalid;
}

float NavMeshAgent::remainingDistance() const {
    Bound b = Bind(*this);
    if (!b.ag || !b.r->hasDestination) return 0;
    if (Pending(*b.ag)) return Mathf::Infinity;
    return PathLength(b.m->Corners(*b.r));
}

Vector3 NavMeshAgent::velocity() const {
    Bound b = Bind(*this);
    return b.ag ? nav::FromDt(b.ag->vel) : Vector3::zero();
}

Vector3 NavMeshAgent::desiredVelocity() const {
    Bound b = Bind(*this);
    return b.ag ? nav::FromDt(b.ag->nvel) : Vector3::zero();
}

Vector3 NavMeshAgent::nextPosition() const {
    Bound b = Bind(*this);
    return b.ag ? nav::FromDt(b.ag->npos) + Offset(*this) : transform().position();
}

Vector3 NavMeshAgent::steeringTarget() const {
    Bound b = Bind(*this);
    if (!b.ag) return transform().position() - Offset(*this);
    const auto& corners = b.m->Corners(*b.r);
    return corners.size() > 1 ? corners[1] : nav::FromDt(b.ag->npos);
}

std::vector<Vector3> NavMeshAgent::path() const {
    Bound b = Bind(*this);
    if (!b.ag) return {};
    return b.m->Corners(*b.r);
}

bool NavMeshAgent::isOnNavMesh() const { return Bind(*this).ag != nullptr; }

REGISTER_COMPONENT(NavMeshAgent, Fields(speed, angularSpeed, acceleration, stoppingDistance, radius, height,
                                        autoBraking, updatePosition, updateRotation, baseOffset, obstacleAvoidance,
                                        areaMask));

}  // namespace bw
