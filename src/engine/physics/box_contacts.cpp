// Box-box contacts against static boxes: a box that lies over a face of a static box, clear
// of that face's edges (a track link on the ground, a crate on a floor slab), meets the face as
// a plane; every other pose takes Bullet's box-box test.
#include "engine/physics/world.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>

#include <cmath>

namespace bw::detail {

bool BoxOverFace(const btBoxShape& a, const btTransform& poseA, const btBoxShape& b, const btTransform& poseB,
                 BoxFaceContacts& out) {
    out = BoxFaceContacts();
    const btVector3 ha = a.getHalfExtentsWithMargin(), hb = b.getHalfExtentsWithMargin();
    const btTransform local = poseB.inverseTimes(poseA);  // a in b's frame
    const btMatrix3x3& r = local.getBasis();
    const btVector3& c = local.getOrigin();
    // How far a reaches along each of b's axes, and its gap to b's faces along them.
    btVector3 reach;
    int k = 0;
    btScalar widest = -BT_LARGE_FLOAT;
    for (int i = 0; i < 3; ++i) {
        reach[i] = std::fabs(r[i][0]) * ha[0] + std::fabs(r[i][1]) * ha[1] + std::fabs(r[i][2]) * ha[2];
        const btScalar gap = std::fabs(c[i]) - hb[i] - reach[i];
        if (gap > widest) {
            widest = gap;
            k = i;
        }
    }
    if (widest > 0) {
        out.apart = true;  // an axis of b parts them: no contact, as the general test finds
        return true;
    }
    // Over the face across axis k: a's centre outside it, a's outline inside its edges.
    if (std::fabs(c[k]) <= hb[k]) return false;
    for (int i = 0; i < 3; ++i)
        if (i != k && std::fabs(c[i]) + reach[i] > hb[i]) return false;
    const btScalar side = c[k] > 0 ? 1 : -1;
    // a's face turned most toward b's: its corners below the plane are the contacts.
    int j = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(r[k][i]) > std::fabs(r[k][j])) j = i;
    const int u = (j + 1) % 3, v = (j + 2) % 3;
    const btVector3 down = r.getColumn(j) * (r[k][j] * side > 0 ? -ha[j] : ha[j]);
    const btVector3 du = r.getColumn(u) * ha[u], dv = r.getColumn(v) * ha[v];
    btVector3 normal(0, 0, 0);
    normal[k] = side;
    out.normal = poseB.getBasis() * normal;
    const btVector3 corners[4] = {c + down + du + dv, c + down + du - dv, c + down - du - dv, c + down - du + dv};
    for (const btVector3& p : corners) {
        const btScalar distance = p[k] * side - hb[k];
        if (distance > 0) continue;
        out.points[out.count] = poseB * p;
        out.depths[out.count] = distance;
        ++out.count;
    }
    return true;
}

namespace {

/// The pair of a moving box and a static one.
class BoxOnStaticBox : public btActivatingCollisionAlgorithm {
public:
    BoxOnStaticBox(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                   const btCollisionObjectWrapper* w1)
        : btActivatingCollisionAlgorithm(ci, w0, w1), manifold_(ci.m_manifold) {
        // A compound may hand its children a manifold to share; otherwise the pair has its own.
        if (!manifold_ && m_dispatcher->needsCollision(w0->getCollisionObject(), w1->getCollisionObject())) {
            manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
            ownManifold_ = true;
        }
    }
    ~BoxOnStaticBox() override {
        if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        if (!manifold_) return;
        out->setPersistentManifold(manifold_);
        const auto* box0 = static_cast<const btBoxShape*>(w0->getCollisionShape());
        const auto* box1 = static_cast<const btBoxShape*>(w1->getCollisionShape());
        const bool staticFirst = w0->getCollisionObject()->isStaticObject();
        BoxFaceContacts found;
        const bool over = staticFirst ? BoxOverFace(*box1, w1->getWorldTransform(), *box0, w0->getWorldTransform(), found)
                                      : BoxOverFace(*box0, w0->getWorldTransform(), *box1, w1->getWorldTransform(), found);
        if (over) {
            // The manifold result takes the normal on the second object and a point on it.
            for (int i = 0; i < found.count; ++i) {
                if (staticFirst) out->addContactPoint(-found.normal, found.points[i], found.depths[i]);
                else out->addContactPoint(found.normal, found.points[i] - found.normal * found.depths[i], found.depths[i]);
            }
        } else {
            btDiscreteCollisionDetectorInterface::ClosestPointInput input;
            input.m_transformA = w0->getWorldTransform();
            input.m_transformB = w1->getWorldTransform();
            btBoxBoxDetector detector(box0, box1);
            detector.getClosestPoints(input, *out, info.m_debugDraw);
        }
        if (ownManifold_ && manifold_->getNumContacts()) out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (ownManifold_ && manifold_) manifolds.push_back(manifold_);
    }

private:
    btPersistentManifold* manifold_ = nullptr;
    bool ownManifold_ = false;
};

// The dispatcher's pool holds algorithms of the size of Bullet's largest.
static_assert(sizeof(BoxOnStaticBox) <= sizeof(btBoxBoxCollisionAlgorithm));

struct BoxOnStaticBoxCreate : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* general;
    explicit BoxOnStaticBoxCreate(btCollisionAlgorithmCreateFunc* g) : general(g) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
        if (w0->getCollisionObject()->isStaticObject() == w1->getCollisionObject()->isStaticObject())
            return general->CreateCollisionAlgorithm(ci, w0, w1);
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxOnStaticBox));
        return new (mem) BoxOnStaticBox(ci, w0, w1);
    }
};

}  // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc> MakeBoxOnStaticBox(btCollisionAlgorithmCreateFunc* general) {
    return std::make_unique<BoxOnStaticBoxCreate>(general);
}

}  // namespace bw::detail
