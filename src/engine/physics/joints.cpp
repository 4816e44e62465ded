// Hinge joints: Bullet hinges (free or limited) with frames kept in object space, so that a
// body's centre of mass may move under them; springs applied as forces; breaking.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>

namespace bw {

using detail::BodyRecord;
using detail::JointRecord;

namespace {

constexpr float kDeg = Mathf::Deg2Rad;

/// A frame whose z axis is `axis` (unit).
btMatrix3x3 BasisAlong(const btVector3& axis) {
    btVector3 z = axis.normalized();
    btVector3 helper = std::fabs(z.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
    btVector3 y = z.cross(helper).normalized();
    btVector3 x = y.cross(z);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

BodyRecord* RegisteredBody(Rigidbody* r) { return r ? r->record() : nullptr; }

/// Joint frames in each body's centre-of-mass frame (Bullet's A is the connected side).
void BulletFrames(const JointRecord& j, btTransform& frameA, btTransform& frameB) {
    frameA = j.other ? j.other->principal.inverse() * j.frameOther : j.frameOther;
    frameB = j.own->principal.inverse() * j.frameOwn;
}

void SetHingeLimits(btHingeConstraint& h, const JointRecord& j) {
    // Bullet's hinge angle runs opposite to ours.
    if (j.useLimits) h.setLimit(-j.limits.max * kDeg, -j.limits.min * kDeg, 0.9f, 0.3f, 1.0f);
    else h.setLimit(1, -1);
}

/// Inertia of a body about the world line through `pivot` along `axis`.
float InertiaAbout(const btRigidBody& rb, const btVector3& pivot, const btVector3& axis) {
    if (rb.getInvMass() == 0) return Mathf::Infinity;
    btVector3 r = rb.getWorldTransform().getOrigin() - pivot;
    btVector3 off = r - axis * r.dot(axis);
    btVector3 local = rb.getWorldTransform().getBasis().transpose() * axis;
    btVector3 inv = rb.getInvInertiaDiagLocal();
    float ia = 0;
    for (int i = 0; i < 3; ++i) ia += local[i] * local[i] * (inv[i] > 0 ? 1 / inv[i] : 0);
    return ia + off.length2() / rb.getInvMass();
}

/// Rotation of the joint's body from its rest pose relative to the connected side, in the
/// joint object's frame.
btQuaternion Delta(const JointRecord& j) {
    btQuaternion own = j.own->ObjectPose().getRotation();
    btQuaternion other = j.other ? j.other->ObjectPose().getRotation() : btQuaternion::getIdentity();
    return j.rest.inverse() * (other.inverse() * own);
}

/// The joint angle in radians, (-pi, pi].
float AngleOf(const JointRecord& j) {
    btQuaternion d = Delta(j);
    const btVector3& a = j.axisLocal;
    float twist = 2 * std::atan2(d.x() * a.x() + d.y() * a.y() + d.z() * a.z(), d.w());
    return std::remainder(twist, 2 * Mathf::PI);
}

/// Relative spin about the axis, rad/s, and the world axis.
float SpinOf(const JointRecord& j, btVector3& axis) {
    if (PhysicsSystem::Impl* p = PhysicsImpl()) {
        p->DeriveMotion(*j.own);
        if (j.other) p->DeriveMotion(*j.other);
    }
    axis = j.own->ObjectPose().getBasis() * j.axisLocal;
    btVector3 w = j.own->rb->getAngularVelocity();
    if (j.other) w -= j.other->rb->getAngularVelocity();
    return w.dot(axis);
}

bool SameSpring(const JointSpring& a, const JointSpring& b) {
    return a.spring == b.spring && a.damper == b.damper && a.targetPosition == b.targetPosition;
}
bool SameLimits(const JointLimits& a, const JointLimits& b) { return a.min == b.min && a.max == b.max; }

}  // namespace

void PhysicsSystem::Impl::RefreshJointFrames(JointRecord& j) {
    if (!j.c || !j.own) return;
    int otherVersion = j.other ? j.other->frameVersion : 0;
    if (j.ownVersion != j.own->frameVersion || j.otherVersion != otherVersion) {
        BulletFrames(j, j.bulletA, j.bulletB);
        static_cast<btHingeConstraint*>(j.c.get())->setFrames(j.bulletA, j.bulletB);
        j.ownVersion = j.own->frameVersion;
        j.otherVersion = otherVersion;
    }
}

bool PhysicsSystem::Impl::BuildJoint(JointRecord& j) {
    HingeJoint& h = *j.comp;
    auto fail = [&](const std::string& why) {
        if (!j.reported) Log::Error("HingeJoint on " + PathOf(h.gameObject()) + ": " + why);
        j.reported = true;
        return false;
    };
    BodyRecord* own = RegisteredBody(h.GetComponent<Rigidbody>());
    if (!own) {
        if (!h.GetComponent<Rigidbody>()) return fail("needs a Rigidbody on its object");
        return false;  // the body is disabled; the joint waits for it
    }
    BodyRecord* other = nullptr;
    if (h.connectedBody.handle().generation != 0) {
        Rigidbody* target = h.connectedBody.get();
        if (!target) return false;  // its body is gone: the joint stays inert
        other = RegisteredBody(target);
        if (!other) return false;
        if (other == own) return fail("is connected to its own body");
    }
    if (!Finite(h.anchor) || !Finite(h.axis) || h.axis.sqrMagnitude() < 1e-12f)
        return fail("refused: its anchor and axis must be finite and the axis not zero");
    if (own->shapeDirty) RebuildBody(*own);
    if (other && other->shapeDirty) RebuildBody(*other);

    j.own = own;
    j.other = other;
    Vector3 scale = h.transform().lossyScale();
    btVector3 pivot = ToBt(Vector3::Scale(h.anchor, scale));
    j.frameOwn = btTransform(BasisAlong(ToBt(h.axis)), pivot);
    btTransform ownPose = own->ObjectPose();
    btTransform otherPose = other ? other->ObjectPose() : btTransform::getIdentity();
    j.frameOther = otherPose.inverse() * ownPose * j.frameOwn;
    j.rest = otherPose.getRotation().inverse() * ownPose.getRotation();
    j.axisLocal = ToBt(h.axis).normalized();
    j.useSpring = h.useSpring;
    j.spring = h.spring;
    j.useLimits = h.useLimits;
    j.limits = h.limits;
    j.enableCollision = h.enableCollision;
    j.connected = h.connectedBody.handle();
    j.anchor = h.anchor;
    j.axis = h.axis;
    j.reported = false;
    CreateConstraint(j);
    own->joints.push_back(&j);
    if (other) other->joints.push_back(&j);
    return true;
}

void PhysicsSystem::Impl::CreateConstraint(JointRecord& j) {
    BulletFrames(j, j.bulletA, j.bulletB);
    const btTransform& a = j.bulletA;
    const btTransform& b = j.bulletB;
    btRigidBody& rbA = j.other ? *j.other->rb : btTypedConstraint::getFixedBody();
    btRigidBody& rbB = *j.own->rb;
    auto h = std::make_unique<btHingeConstraint>(rbA, rbB, a, b, false);
    SetHingeLimits(*h, j);
    j.c = std::move(h);
    j.ownVersion = j.own->frameVersion;
    j.otherVersion = j.other ? j.other->frameVersion : 0;
    detail::ClearFeedback(j.feedback);
    j.c->setUserConstraintPtr(&j);
    j.warmRows = 0;
    j.c->setJointFeedback(&j.feedback);
    j.c->enableFeedback(true);
    j.iterations = std::max(j.own->solverIterations, j.other ? j.other->solverIterations : 0);
    j.velocityIterations = std::max(j.own->velocityIterations, j.other ? j.other->velocityIterations : 0);
    j.c->setOverrideNumSolverIterations(j.velocityIterations);
    world->addConstraint(j.c.get(), !j.enableCollision);
    j.parked = false;
    ParkJoint(j);
    rbB.activate(true);
    if (j.other) rbA.activate(true);
}

void PhysicsSystem::Impl::ApplyJointFields(JointRecord& j) {
    HingeJoint& h = *j.comp;
    j.breakForce = h.breakForce;
    j.breakTorque = h.breakTorque;
    if (!j.c) return;
    bool rebuild = h.connectedBody.handle() != j.connected || h.anchor != j.anchor || h.axis != j.axis;
    if (rebuild) {
        DropConstraint(j);  // built again at the flush, from the current poses
        return;
    }
    j.useSpring = h.useSpring;
    if (h.enableCollision != j.enableCollision) {
        j.enableCollision = h.enableCollision;
        j.spring = h.spring;
        j.useLimits = h.useLimits;
        j.limits = h.limits;
        world->removeConstraint(j.c.get());
        j.c.reset();
        CreateConstraint(j);
        return;
    }
    bool changed = false;
    if (!SameSpring(h.spring, j.spring) || h.useLimits != j.useLimits || !SameLimits(h.limits, j.limits)) {
        j.spring = h.spring;
        j.useLimits = h.useLimits;
        j.limits = h.limits;
        SetHingeLimits(*static_cast<btHingeConstraint*>(j.c.get()), j);
        changed = true;
    }
    j.iterations = std::max(j.own->solverIterations, j.other ? j.other->solverIterations : 0);
    int velocityIterations = std::max(j.own->velocityIterations, j.other ? j.other->velocityIterations : 0);
    if (velocityIterations != j.velocityIterations) {
        j.velocityIterations = velocityIterations;
        j.c->setOverrideNumSolverIterations(velocityIterations);
    }
    if (changed) {
        j.own->rb->activate(true);
        if (j.other) j.other->rb->activate(true);
    }
}

void PhysicsSystem::Impl::ApplySprings(float dt) {
    for (auto& jp : joints) {
        JointRecord& j = *jp;
        if (!j.c) continue;
        if (!j.useSpring || j.own->isKinematic) continue;
        btRigidBody& b = *j.own->rb;
        btRigidBody* a = j.other && !j.other->isKinematic ? j.other->rb.get() : nullptr;
        btVector3 n;
        float spin = SpinOf(j, n);
        btVector3 p = (j.own->ObjectPose() * j.frameOwn).getOrigin();
        float ib = InertiaAbout(b, p, n), ia = a ? InertiaAbout(*a, p, n) : Mathf::Infinity;
        float inertia = std::isinf(ia) ? ib : ia * ib / (ia + ib);
        float k = std::max(0.0f, j.spring.spring), c = std::max(0.0f, j.spring.damper);
        float error = std::remainder(AngleOf(j) - j.spring.targetPosition * kDeg, 2 * Mathf::PI);
        // The spring acts on the step's starting angle, softened where the step could not follow
        // it (natural frequency times step <= 1); the damper is implicit in the end-of-step spin,
        // so it can slow the joint to rest but never reverse it, however strong.
        float torque = -k * error - c * spin;
        if (std::isfinite(inertia) && inertia > 0)
            torque = -std::min(k, inertia / (dt * dt)) * error - c * spin / (1 + dt * c / inertia);
        if (torque == 0 || !std::isfinite(torque)) continue;
        // The wrench that turns this body about the pivot (not about its own centre), with its
        // reaction through the pivot on the connected body: the hinge rows have little to fix.
        btVector3 r = b.getWorldTransform().getOrigin() - p;
        btVector3 force = (n.cross(r)) * (torque / ib / b.getInvMass());
        b.applyCentralForce(force);
        b.applyTorque(n * torque - r.cross(force));
        b.activate(true);
        if (a) {
            btVector3 ra = p - a->getWorldTransform().getOrigin();
            a->applyCentralForce(-force);
            a->applyTorque(-n * torque - ra.cross(force));
            a->activate(true);
        }
    }
}

void PhysicsSystem::Impl::CheckBreaks(float) {
    for (auto& jp : joints) {
        JointRecord& j = *jp;
        if (!j.c || j.broken) continue;
        if (j.own->isKinematic && (!j.other || j.other->isKinematic)) {
            // Nothing moves these bodies by force (a ragdoll while animated): the solver gives
            // the joint no impulse.
            j.force = j.torque = {0, 0, 0};
            continue;
        }
        btVector3 f = j.feedback.m_appliedForceBodyB;
        btVector3 pivot = (j.own->ObjectPose() * j.frameOwn).getOrigin();
        btVector3 arm = pivot - j.own->rb->getWorldTransform().getOrigin();
        btVector3 t = j.feedback.m_appliedTorqueBodyB - arm.cross(f);
        j.force = ToBw(f);
        j.torque = ToBw(t);
        float fl = f.length(), tl = t.length();
        bool byForce = fl > j.breakForce, byTorque = tl > j.breakTorque;
        if (!byForce && !byTorque) continue;
        j.broken = true;
        breaks.push_back({ComponentRef(j.comp), byForce ? fl : tl});
        DropConstraint(j);
    }
}

// ---------------------------------------------------------------------------------------
// Position projection
// ---------------------------------------------------------------------------------------

namespace {

btMatrix3x3 Skew(const btVector3& r) {
    return btMatrix3x3(0, -r.z(), r.y(), r.z(), 0, -r.x(), -r.y(), r.x(), 0);
}

/// Moves a body by `dx` and turns it by the small rotation vector `dtheta`.
void Shift(detail::PassBody& b, const btVector3& dx, const btVector3& dtheta) {
    if (b.invMass == 0) return;
    b.pos += dx * b.linearFactor;
    btVector3 w = dtheta * b.angularFactor;
    // Left unnormalised until the passes end: setRotation scales by the length itself.
    b.rot += (btQuaternion(w.x(), w.y(), w.z(), 0) * b.rot) * 0.5f;
    b.basis.setRotation(b.rot);
}

/// Pivot drift (m) within which a pass leaves a joint alone, and the passes stop once a whole
/// pass has left every joint alone.
constexpr float kSettled = 2e-3f;
/// Axis drift (rad) a pass leaves alone: 4 mrad turns the edge of a half-metre track piece by
/// 1 mm, well inside the pivot's bound. Closed loops keep a few links near it after their pivots'
/// solve; holding them to 2 mrad took three times the passes.
constexpr float kAxisSettled = 4e-3f;

/// Position passes of a joint: its bodies' solver iterations.
int Passes(const JointRecord& j) { return std::max(1, j.iterations); }

/// A closed loop's pivot solve stops once every pivot lies within this (m), or after
/// kRingSolves solves (a belt at full drive settles in two or three).
constexpr float kRingSettled = 1e-4f;
constexpr int kRingSolves = 6;

/// The cross product of `u` with each column of `m`: Skew(u) * m.
btMatrix3x3 CrossColumns(const btVector3& u, const btMatrix3x3& m) {
    const btVector3 c0 = u.cross(m.getColumn(0)), c1 = u.cross(m.getColumn(1)), c2 = u.cross(m.getColumn(2));
    return btMatrix3x3(c0.x(), c1.x(), c2.x(), c0.y(), c1.y(), c2.y(), c0.z(), c1.z(), c2.z());
}

/// How the pivot at lever u on body c moves under a unit push at lever v on it: the body's
/// inverse mass plus its turn, Skew(u) I^-1 Skew(v)^T + 1/m.
btMatrix3x3 Response(const detail::PassBody& c, const btVector3& u, const btVector3& v) {
    // Skew(v) I^-1 is the transpose of I^-1 Skew(v)^T (I^-1 is symmetric).
    btMatrix3x3 m = CrossColumns(u, CrossColumns(v, c.invInertia).transpose());
    for (int i = 0; i < 3; ++i) m[i][i] += c.invMass;
    return m;
}

bool Invertible(const btMatrix3x3& m) {
    const float det = m.determinant();
    return std::isfinite(det) && std::fabs(det) > 1e-20f;
}

/// The largest pivot drift of a loop's links; each row's right-hand side becomes the drift to undo.
float RingDrift(std::vector<detail::RingRow>& ring, const std::vector<detail::PassJoint>& links,
                const std::vector<detail::PassBody>& bodies) {
    float most = 0;
    for (detail::RingRow& r : ring) {
        const detail::PassJoint& l = links[size_t(r.link)];
        const detail::PassBody& a = bodies[size_t(l.a)];
        const detail::PassBody& b = bodies[size_t(l.b)];
        const btVector3 e = (b.basis * l.pivotB + b.pos) - (a.basis * l.pivotA + a.pos);
        r.rhs = -e;
        most = std::max(most, e.length2());
    }
    return std::sqrt(most);
}

/// Eliminates a loop's rows from their blocks (d, e): link k's rows meet link k + 1's through
/// their shared body, so the matrix is block tridiagonal with a corner block closing the loop.
/// Eliminated in loop order, each row keeps a fill block toward the last.
bool EliminateRing(std::vector<detail::RingRow>::iterator ring, int n, btMatrix3x3& lastInv) {
    const btMatrix3x3 zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
    btMatrix3x3 last = ring[n - 1].d;
    btMatrix3x3 dh = ring[0].d;
    ring[0].f = ring[n - 1].e.transpose();
    for (int k = 0; k <= n - 2; ++k) {
        detail::RingRow& r = ring[k];
        if (!Invertible(dh)) return false;
        r.dInv = dh.inverse();
        r.g = r.f.transpose() * r.dInv;
        last -= r.g * r.f;
        if (k + 1 <= n - 2) {
            detail::RingRow& next = ring[k + 1];
            r.m = r.e.transpose() * r.dInv;
            dh = next.d - r.m * r.e;
            next.f = (k + 1 == n - 2 ? next.e : zero) - r.m * r.f;
        }
    }
    if (!Invertible(last)) return false;
    lastInv = last.inverse();
    return true;
}

/// Factors the loop's pivot rows at the bodies' current poses.
bool FactorRing(std::vector<detail::RingRow>& ring, const std::vector<detail::PassJoint>& links,
                const std::vector<detail::PassBody>& bodies, btMatrix3x3& lastInv) {
    const int n = int(ring.size());
    for (detail::RingRow& row : ring) {
        const detail::PassJoint& l = links[size_t(row.link)];
        const bool ownFirst = l.b == row.body0;
        row.sign0 = ownFirst ? 1.0f : -1.0f;
        row.sign1 = -row.sign0;
        row.lever0 = bodies[size_t(row.body0)].basis * (ownFirst ? l.pivotB : l.pivotA);
        row.lever1 = bodies[size_t(row.body1)].basis * (ownFirst ? l.pivotA : l.pivotB);
    }
    for (int k = 0; k < n; ++k) {
        detail::RingRow& r = ring[size_t(k)];
        const detail::RingRow& next = ring[size_t(k + 1 == n ? 0 : k + 1)];
        r.d = Response(bodies[size_t(r.body0)], r.lever0, r.lever0);
        r.d += Response(bodies[size_t(r.body1)], r.lever1, r.lever1);
        r.e = Response(bodies[size_t(r.body1)], r.lever1, next.lever0);
        if (r.sign1 * next.sign0 < 0) r.e = r.e * -1.0f;
    }
    return EliminateRing(ring.begin(), n, lastInv);
}

/// Solves the factored rows for the rows' right-hand sides: each row's impulse.
void SubstituteRing(std::vector<detail::RingRow>::iterator ring, int n, const btMatrix3x3& lastInv) {
    for (int k = 0; k + 1 <= n - 2; ++k) ring[k + 1].rhs -= ring[k].m * ring[k].rhs;
    btVector3 rest = ring[n - 1].rhs;
    for (int k = 0; k <= n - 2; ++k) rest -= ring[k].g * ring[k].rhs;
    const btVector3 lastImpulse = lastInv * rest;
    ring[n - 1].impulse = lastImpulse;
    for (int k = n - 2; k >= 0; --k) {
        detail::RingRow& r = ring[k];
        btVector3 v = r.rhs - r.f * lastImpulse;
        if (k < n - 2) v -= r.e * ring[k + 1].impulse;
        r.impulse = r.dInv * v;
    }
}

/// Finds the simple closed loops among links that join nodes (a track belt: pieces joined by
/// hinges), where every node of the loop lies on exactly two links. `ends(k)` gives link k's
/// nodes {a, b}, or {-1, -1} for a link that may not be part of a loop. Each loop of three
/// links or more goes to `found` as rows in loop order, from the first link's b side: row k
/// has its link and the nodes body0 = node k and body1 = node k + 1.
template <class Ends, class Found>
void ForEachLoop(int count, int nodes, std::vector<std::array<int, 2>>& linksOf, std::vector<char>& walked,
                 std::vector<detail::RingRow>& rows, Ends ends, Found found) {
    linksOf.assign(size_t(nodes), {-1, -1});
    for (int k = 0; k < count; ++k) {
        const std::array<int, 2> e = ends(k);
        if (e[0] < 0 || e[0] == e[1]) continue;
        for (int c : e) {
            std::array<int, 2>& on = linksOf[size_t(c)];
            if (on[0] == -1) on[0] = k;
            else if (on[1] == -1) on[1] = k;
            else on = {-2, -2};  // on more than two
        }
    }
    walked.assign(size_t(count), 0);
    for (int start = 0; start < count; ++start) {
        const std::array<int, 2> first = ends(start);
        if (walked[size_t(start)] || first[0] < 0 || first[0] == first[1]) continue;
        rows.clear();
        bool closed = false;
        for (int k = start, node = first[1];;) {
            walked[size_t(k)] = 1;
            const std::array<int, 2> e = ends(k);
            const int far = e[0] == node ? e[1] : e[0];
            const std::array<int, 2>& on = linksOf[size_t(far)];
            if (on[1] < 0) break;
            detail::RingRow& row = rows.emplace_back();
            row.link = k;
            row.body0 = node;
            row.body1 = far;
            const int after = on[0] == k ? on[1] : on[0];
            if (after == start) {
                closed = far == first[1];
                break;
            }
            if (walked[size_t(after)]) break;
            node = far;
            k = after;
        }
        if (closed && rows.size() >= 3) found(rows);
    }
}

}  // namespace

bool PhysicsSystem::Impl::SolveRing(std::vector<detail::RingRow>& ring) {
    // Newton steps on the loop's pivots, each a direct solve of all its pivot rows at once:
    // sweeping them link by link carries a correction round the loop one link a pass, so a
    // belt drifted by centimetres after a fast step needed dozens of passes and still kept a
    // centimetre or two. The rows are factored again at every step's poses: a factor kept from
    // the first step converges slowly from large drift and can run away.
    std::vector<detail::PassBody>& bodies = passBodies;
    float drift = RingDrift(ring, passJoints, bodies);
    if (drift <= kRingSettled) return true;
    ringStart.clear();
    for (const detail::RingRow& r : ring) ringStart.push_back(bodies[size_t(r.body0)]);
    const float first = drift;
    btMatrix3x3 lastInv;
    for (int solve = 0; solve < kRingSolves && drift > kRingSettled; ++solve) {
        ++stats.positionPasses;
        if (!FactorRing(ring, passJoints, bodies, lastInv)) break;
        SubstituteRing(ring.begin(), int(ring.size()), lastInv);
        for (const detail::RingRow& r : ring) {
            ringMove[size_t(r.body0)].setZero();
            ringTurn[size_t(r.body0)].setZero();
        }
        for (const detail::RingRow& r : ring) {
            const btVector3 p0 = r.impulse * r.sign0, p1 = r.impulse * r.sign1;
            const detail::PassBody& b0 = bodies[size_t(r.body0)];
            const detail::PassBody& b1 = bodies[size_t(r.body1)];
            ringMove[size_t(r.body0)] += p0 * b0.invMass;
            ringTurn[size_t(r.body0)] += b0.invInertia * r.lever0.cross(p0);
            ringMove[size_t(r.body1)] += p1 * b1.invMass;
            ringTurn[size_t(r.body1)] += b1.invInertia * r.lever1.cross(p1);
        }
        for (const detail::RingRow& r : ring)
            Shift(bodies[size_t(r.body0)], ringMove[size_t(r.body0)], ringTurn[size_t(r.body0)]);
        drift = RingDrift(ring, passJoints, bodies);
    }
    if (drift < first) return true;
    // It did not close in (a degenerate loop): back to where it started, for the passes.
    for (size_t k = 0; k < ring.size(); ++k) bodies[size_t(ring[k].body0)] = ringStart[k];
    return false;
}

void PhysicsSystem::Impl::ProjectJoints() {
    // The joints' positions after the integration: the velocity solve keeps a chain's speeds
    // consistent, but links that turn fast (a track round its wheels) drift apart within a
    // step; this pulls each pivot and axis back together without touching velocities. A
    // simple closed loop (a belt) first has its pivots solved whole; then nonlinear
    // Gauss-Seidel passes, as many per joint as its bodies' solver iterations, sweep the
    // joints forward and backward in turn, and stop once a pass finds nothing to correct.
    //
    // Only closed chains drift that way: the joints left when bodies held by fewer than two
    // joints are peeled off again and again (a wheel on its axle, the arm it hangs from, an
    // open end). Rigs without a closed chain pay nothing here.
    const int stamp = ++passStamp;
    std::vector<detail::JointRecord*>& active = chainScratch;
    active.clear();
    stats.projectedJoints = 0;
    stats.positionPasses = 0;
    for (auto& jp : joints) {
        JointRecord& j = *jp;
        if (!j.c || !j.other || j.other == j.own) continue;
        active.push_back(&j);
        for (BodyRecord* b : {j.own, j.other}) {
            if (b->chainStamp != stamp) {
                b->chainStamp = stamp;
                b->chainJoints = 0;
            }
            ++b->chainJoints;
        }
    }
    for (bool peeled = true; peeled;) {
        peeled = false;
        size_t kept = 0;
        for (JointRecord* j : active) {
            if (j->own->chainJoints < 2 || j->other->chainJoints < 2) {
                --j->own->chainJoints;
                --j->other->chainJoints;
                peeled = true;
            } else {
                active[kept++] = j;
            }
        }
        active.resize(kept);
    }
    int most = 0;
    size_t awake = 0;
    for (JointRecord* j : active)
        if (j->own->rb->isActive() || j->other->rb->isActive()) {
            active[awake++] = j;
            most = std::max(most, Passes(*j));
        }
    active.resize(awake);
    stats.projectedJoints = int(active.size());
    if (active.empty()) return;

    // The links and their bodies side by side: the passes sweep them many times.
    std::vector<detail::PassBody>& bodies = passBodies;
    std::vector<detail::PassJoint>& links = passJoints;
    bodies.clear();
    links.clear();
    auto slot = [&](BodyRecord* rec) {
        if (rec->passStamp == stamp) return rec->passIndex;
        rec->passStamp = stamp;
        rec->passIndex = int(bodies.size());
        const btRigidBody& rb = *rec->rb;
        detail::PassBody& b = bodies.emplace_back();
        const btTransform& t = rb.getWorldTransform();
        b.pos = t.getOrigin();
        b.basis = t.getBasis();
        b.basis.getRotation(b.rot);
        const bool moves = !rb.isStaticOrKinematicObject() && rb.getInvMass() > 0;
        b.invMass = moves ? rb.getInvMass() : 0;
        b.invInertia = moves ? rb.getInvInertiaTensorWorld() : btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
        b.linearFactor = rb.getLinearFactor();
        b.angularFactor = rb.getAngularFactor();
        b.record = rec;
        return rec->passIndex;
    };
    for (JointRecord* j : active) {
        detail::PassJoint& l = links.emplace_back();
        l.b = slot(j->own);
        l.a = slot(j->other);
        l.pivotA = j->bulletA.getOrigin();
        l.pivotB = j->bulletB.getOrigin();
        l.axisA = j->bulletA.getBasis().getColumn(2);
        l.axisB = j->bulletB.getBasis().getColumn(2);
        l.passes = Passes(*j);
    }

    // Closed loops of moving bodies, each on exactly two links (a track belt), get a direct
    // solve of their pivots first; the passes below then only polish what it leaves.
    const int n = int(links.size());
    ringMove.resize(bodies.size());
    ringTurn.resize(bodies.size());
    ForEachLoop(
        n, int(bodies.size()), passLinksOf, passWalked, ringRows,
        [&](int k) -> std::array<int, 2> {
            const detail::PassJoint& l = links[size_t(k)];
            if (bodies[size_t(l.a)].invMass == 0 || bodies[size_t(l.b)].invMass == 0) return {-1, -1};
            return {l.a, l.b};
        },
        [&](std::vector<detail::RingRow>& ring) { SolveRing(ring); });

    const float beta = 0.9f;
    for (int pass = 0; pass < most; ++pass) {
        ++stats.positionPasses;
        bool moved = false;  // some joint was pulled back in this pass
        // Each pass starts somewhere else, so that no joint of a closed chain is always the last
        // to be met (where the sweep's leftover error would gather).
        const int start = int((uint64_t(pass) * 2654435761u) % uint64_t(n));
        const bool backward = pass % 2 != 0;
        for (int i = 0, at = start; i < n; ++i, at = at + 1 == n ? 0 : at + 1) {
            detail::PassJoint& j = links[size_t(backward ? n - 1 - at : at)];
            if (pass >= j.passes) continue;
            detail::PassBody& b = bodies[size_t(j.b)];
            detail::PassBody& a = bodies[size_t(j.a)];
            if (b.invMass == 0 && a.invMass == 0) continue;
            // Pivots and axes in world space.
            btVector3 pa = a.basis * j.pivotA + a.pos;
            btVector3 pb = b.basis * j.pivotB + b.pos;
            btVector3 axisA = a.basis * j.axisA;
            btVector3 axisB = b.basis * j.axisB;
            btVector3 e = pb - pa;
            btVector3 err = axisB.cross(axisA);
            if (e.length2() < kSettled * kSettled && err.length2() < kAxisSettled * kAxisSettled) continue;
            moved = true;
            btVector3 ra = pa - a.pos, rb = pb - b.pos;
            if (!j.known) {
                // The pair's responses, taken once per step: they barely change over the passes.
                j.known = true;
                btMatrix3x3 sa = Skew(ra), sb = Skew(rb);
                btMatrix3x3 k = sa * a.invInertia * sa.transpose() + sb * b.invInertia * sb.transpose();
                for (int r = 0; r < 3; ++r) k[r][r] += a.invMass + b.invMass;
                btMatrix3x3 kr = a.invInertia + b.invInertia;
                j.pivot = std::fabs(k.determinant()) > 1e-12f;
                j.axis = std::fabs(kr.determinant()) > 1e-18f;
                if (j.pivot) j.k = k.inverse();
                if (j.axis) j.kr = kr.inverse();
            }
            btVector3 p = j.pivot ? j.k * (-e * beta) : btVector3(0, 0, 0);
            btVector3 l = j.axis ? j.kr * (err * beta) : btVector3(0, 0, 0);
            Shift(b, p * b.invMass, b.invInertia * (rb.cross(p) + l));
            Shift(a, -p * a.invMass, a.invInertia * (ra.cross(-p) - l));
        }
        if (!moved) break;  // every joint is within the bound
    }
    for (detail::PassBody& b : bodies) {
        b.rot.normalize();
        btTransform& t = b.record->rb->getWorldTransform();
        t.setOrigin(b.pos);
        t.setRotation(b.rot);
    }
}

// ---------------------------------------------------------------------------------------
// Warm-started joints
// ---------------------------------------------------------------------------------------

void BwSolver::convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) {
    btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
    int row = 0;
    for (int i = 0; i < numConstraints; ++i) {
        int rows = m_tmpConstraintSizesPool[i].m_numConstraintRows;
        auto* j = static_cast<JointRecord*>(constraints[i]->getUserConstraintPtr());
        // The first five rows of a hinge (pivot and two locked axes) keep their meaning when a
        // limit or motor row comes or goes; any further row only when the count is unchanged.
        int reuse = j ? std::min(rows, j->warmRows) : 0;
        if (j && rows != j->warmRows) reuse = std::min(reuse, 5);
        for (int k = 0; k < reuse; ++k) {
            btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[row + k];
            float impulse = std::clamp(j->warm[k] * jointWarmStart, float(c.m_lowerLimit), float(c.m_upperLimit));
            c.m_appliedImpulse = impulse;
            btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            a.internalApplyImpulse(c.m_contactNormal1 * a.internalGetInvMass(), c.m_angularComponentA, impulse);
            b.internalApplyImpulse(c.m_contactNormal2 * b.internalGetInvMass(), c.m_angularComponentB, impulse);
        }
        row += rows;
    }
    FindLoops(constraints, numConstraints);
}

namespace {

/// A row's terms on one of its two solver bodies: direction, lever term, and the turn a unit
/// impulse gives the body.
struct RowSide {
    const btVector3 *normal, *lever, *turn;
};
RowSide SideOf(const btSolverConstraint& c, int body) {
    if (body == c.m_solverBodyIdA) return {&c.m_contactNormal1, &c.m_relpos1CrossNormal, &c.m_angularComponentA};
    return {&c.m_contactNormal2, &c.m_relpos2CrossNormal, &c.m_angularComponentB};
}

/// How row i's velocity on `body` changes under a unit impulse of row j.
float Coupling(const btSolverConstraint& i, const btSolverConstraint& j, int body, const btSolverBody& b) {
    const RowSide si = SideOf(i, body), sj = SideOf(j, body);
    return si.normal->dot(*sj.normal * b.internalGetInvMass()) + si.lever->dot(*sj.turn);
}

/// A hinge whose first three rows hold its pivot, unbounded and stiff (no mixing): the rows a
/// loop's solve can take over.
bool PivotRows(const btSolverConstraint* rows, int count) {
    if (count < 3) return false;
    for (int k = 0; k < 3; ++k) {
        const btSolverConstraint& c = rows[k];
        if (c.m_contactNormal1.length2() < 0.25f || c.m_cfm != 0 || c.m_jacDiagABInv == 0 ||
            c.m_lowerLimit > -1e30f || c.m_upperLimit < 1e30f)
            return false;
    }
    return true;
}

}  // namespace

void BwSolver::FindLoops(btTypedConstraint** constraints, int numConstraints) {
    // Hinges between two moving bodies, each body on exactly two of them, closing on
    // themselves: the same loops the position passes solve whole.
    loops_.clear();
    loopLinks_.clear();
    std::vector<int>& firstRow = loopFirstRow_;
    firstRow.assign(size_t(numConstraints), -1);
    for (int i = 0, row = 0; i < numConstraints; row += m_tmpConstraintSizesPool[i].m_numConstraintRows, ++i) {
        const int rows = m_tmpConstraintSizesPool[i].m_numConstraintRows;
        if (rows && PivotRows(&m_tmpSolverNonContactConstraintPool[row], rows)) firstRow[size_t(i)] = row;
    }
    auto ends = [&](int i) -> std::array<int, 2> {
        if (firstRow[size_t(i)] < 0) return {-1, -1};
        const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[firstRow[size_t(i)]];
        const int a = c.m_solverBodyIdA, b = c.m_solverBodyIdB;
        if (!m_tmpSolverBodyPool[a].m_originalBody || !m_tmpSolverBodyPool[b].m_originalBody) return {-1, -1};
        return {a, b};
    };
    ForEachLoop(numConstraints, m_tmpSolverBodyPool.size(), hingesOf_, loopWalked_, loopScratch_, ends,
                [&](std::vector<detail::RingRow>& found) { AddLoop(found, constraints); });
}

void BwSolver::AddLoop(std::vector<detail::RingRow>& found, btTypedConstraint** constraints) {
    Loop loop;
    loop.first = int(loopLinks_.size());
    loop.count = int(found.size());
    for (detail::RingRow& r : found) {
        loop.iterations = std::max(loop.iterations, constraints[r.link]->getOverrideNumSolverIterations());
        r.link = loopFirstRow_[size_t(r.link)];
        loopLinks_.push_back(r);
    }
    // The loop's blocks: how each pivot row's velocity answers each row's impulse.
    auto links = loopLinks_.begin() + loop.first;
    for (int k = 0; k < loop.count; ++k) {
        detail::RingRow& l = links[k];
        const detail::RingRow& next = links[k + 1 == loop.count ? 0 : k + 1];
        const btSolverConstraint* mine = &m_tmpSolverNonContactConstraintPool[l.link];
        const btSolverConstraint* theirs = &m_tmpSolverNonContactConstraintPool[next.link];
        const btSolverBody& b0 = m_tmpSolverBodyPool[l.body0];
        const btSolverBody& b1 = m_tmpSolverBodyPool[l.body1];
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q) {
                l.d[r][q] = Coupling(mine[r], mine[q], l.body0, b0) + Coupling(mine[r], mine[q], l.body1, b1);
                l.e[r][q] = Coupling(mine[r], theirs[q], l.body1, b1);
            }
    }
    if (!EliminateRing(links, loop.count, loop.lastInv)) {
        loopLinks_.resize(size_t(loop.first));
        return;
    }
    // The loop's solve stands in for these rows' own.
    for (int k = 0; k < loop.count; ++k)
        for (int r = 0; r < 3; ++r) m_tmpSolverNonContactConstraintPool[links[k].link + r].m_overrideNumSolverIterations = 0;
    loops_.push_back(loop);
}

void BwSolver::SolveLoop(Loop& loop) {
    auto links = loopLinks_.begin() + loop.first;
    for (int k = 0; k < loop.count; ++k) {
        detail::RingRow& l = links[k];
        for (int r = 0; r < 3; ++r) {
            const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[l.link + r];
            btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            const float moving = c.m_contactNormal1.dot(a.internalGetDeltaLinearVelocity()) +
                                 c.m_relpos1CrossNormal.dot(a.internalGetDeltaAngularVelocity()) +
                                 c.m_contactNormal2.dot(b.internalGetDeltaLinearVelocity()) +
                                 c.m_relpos2CrossNormal.dot(b.internalGetDeltaAngularVelocity());
            l.rhs[r] = c.m_rhs / c.m_jacDiagABInv - moving;
        }
    }
    SubstituteRing(links, loop.count, loop.lastInv);
    for (int k = 0; k < loop.count; ++k) {
        const detail::RingRow& l = links[k];
        for (int r = 0; r < 3; ++r) {
            btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[l.link + r];
            const float impulse = l.impulse[r];
            c.m_appliedImpulse += impulse;
            btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            a.internalApplyImpulse(c.m_contactNormal1 * a.internalGetInvMass(), c.m_angularComponentA, impulse);
            b.internalApplyImpulse(c.m_contactNormal2 * b.internalGetInvMass(), c.m_angularComponentB, impulse);
        }
    }
}

btScalar BwSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                        btPersistentManifold** manifolds, int numManifolds,
                                        btTypedConstraint** constraints, int numConstraints,
                                        const btContactSolverInfo& info, btIDebugDraw* draw) {
    for (Loop& loop : loops_)
        if (iteration < loop.iterations) SolveLoop(loop);
    return btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds,
                                                                    numManifolds, constraints, numConstraints, info, draw);
}

btScalar BwSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                  const btContactSolverInfo& info) {
    const int n = m_tmpSolverNonContactConstraintPool.size();
    for (int r = 0; r < n;) {
        void* owner = m_tmpSolverNonContactConstraintPool[r].m_originalContactPoint;
        int count = 0;
        while (r + count < n && m_tmpSolverNonContactConstraintPool[r + count].m_originalContactPoint == owner) ++count;
        if (auto* j = owner ? static_cast<JointRecord*>(static_cast<btTypedConstraint*>(owner)->getUserConstraintPtr())
                            : nullptr) {
            j->warmRows = std::min(count, int(j->warm.size()));
            for (int k = 0; k < j->warmRows; ++k) j->warm[k] = m_tmpSolverNonContactConstraintPool[r + k].m_appliedImpulse;
        }
        r += count;
    }
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
}

// ---------------------------------------------------------------------------------------
// HingeJoint
// ---------------------------------------------------------------------------------------

float HingeJoint::angle() const {
    if (!record_ || !record_->c) return 0;
    float deg = AngleOf(*record_) * Mathf::Rad2Deg;
    return deg <= -180 ? deg + 360 : deg;
}

float HingeJoint::velocity() const {
    if (!record_ || !record_->c) return 0;
    btVector3 axis;
    return SpinOf(*record_, axis) * Mathf::Rad2Deg;
}

Vector3 HingeJoint::currentForce() const { return record_ ? record_->force : Vector3{0, 0, 0}; }
Vector3 HingeJoint::currentTorque() const { return record_ ? record_->torque : Vector3{0, 0, 0}; }

Vector3 HingeJoint::anchorWorld() const {
    if (!record_ || !record_->c) return transform().TransformPoint(anchor);
    return ToBw((record_->own->ObjectPose() * record_->frameOwn).getOrigin());
}

Vector3 HingeJoint::connectedAnchorWorld() const {
    if (!record_ || !record_->c) return transform().TransformPoint(anchor);
    const JointRecord& j = *record_;
    btTransform pose = j.other ? j.other->ObjectPose() : btTransform::getIdentity();
    return ToBw((pose * j.frameOther).getOrigin());
}

bool HingeJoint::isSimulated() const { return record_ && record_->c; }

void HingeJoint::OnEnable() {
    if (PhysicsSystem::Impl* p = PhysicsImpl(); p && !record_) record_ = p->AddJoint(*this);
}

void HingeJoint::OnDisable() {
    if (PhysicsSystem::Impl* p = PhysicsImpl(); p && record_) p->RemoveJoint(record_);
    record_ = nullptr;
}

void HingeJoint::OnDestroy() { OnDisable(); }

}  // namespace bw
