// Collider shapes: what a collider's fields and its object's scale build in Bullet.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

using detail::ColliderRecord;
using detail::ShapeKey;

// Drops the signs, so a mirrored scale builds the same size as a positive one.
Vector3 Abs3(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxOf(const Vector3& v) { return std::max(v.x, std::max(v.y, v.z)); }

/// The MeshFilter type and the two fields read from it, looked up by name once: the mesh
/// module owns the type, and colliders are polled every step.
struct FilterType {
    const TypeInfo* type = nullptr;
    const FieldInfo* shape = nullptr;
    const FieldInfo* size = nullptr;
};

// The lookup runs on the first call and its result is kept, including a failed one, so the type
// must be registered before then.
const FilterType& MeshFilterType() {
    static const FilterType t = [] {
        FilterType f;
        f.type = TypeRegistry::Find("MeshFilter");
        if (f.type) {
            f.shape = f.type->FindField("shape");
            f.size = f.type->FindField("size");
        }
        return f;
    }();
    return t;
}

/// The MeshFilter on the object, read through its reflected fields.
const Component* FindMeshFilter(const GameObject& o) {
    const TypeInfo* type = MeshFilterType().type;
    if (!type) return nullptr;
    // Components being destroyed are skipped, and the type must match exactly.
    for (const Component* c : o.components())
        if (!c->isDestroying() && &c->type() == type) return c;
    return nullptr;
}

// Nothing checks that T is the field's real type, so the caller must name the right one. A missing
// field gives null.
template <class T> const T* FieldOf(const Component& c, const FieldInfo* f) {
    return f ? static_cast<const T*>(f->address(const_cast<Component*>(&c))) : nullptr;
}

/// Box margins must stay well inside thin boxes (track pieces are a few centimetres thick).
void SetBoxMargin(btBoxShape& box, const btVector3& half) {
    float smallest = std::min(half.x(), std::min(half.y(), half.z()));
    // A half extent of 0.01 gives a margin of 0.0025, while 1 gives the upper limit of 0.04.
    box.setMargin(std::min(0.04f, 0.25f * smallest));
}

// A shape with its placement: the offset moves Bullet's own origin to where the collider expects
// it, before the collider's centre is applied.
struct Built {
    std::unique_ptr<btCollisionShape> shape;
    btTransform offset = btTransform::getIdentity();
    float volume = 0;
};

Built MakeBox(const Vector3& size) {
    Built b;
    // Bullet takes half extents, while the volume below uses the full size.
    btVector3 half = ToBt(size * 0.5f);
    auto box = std::make_unique<btBoxShape>(half);
    SetBoxMargin(*box, half);
    b.volume = size.x * size.y * size.z;
    b.shape = std::move(box);
    return b;
}

Built MakeSphere(float r) {
    Built b;
    b.shape = std::make_unique<btSphereShape>(r);
    b.volume = 4.0f / 3.0f * Mathf::PI * r * r * r;
    return b;
}

Built MakeCapsule(float r, float height, int direction) {
    Built b;
    // The height includes both round ends, but Bullet wants only the straight part: height 2 with
    // radius 0.5 leaves 1. A height below twice the radius leaves 0, which is a sphere.
    float cyl = std::max(0.0f, height - 2 * r);
    if (direction == 0) b.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
    else if (direction == 2) b.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
    else b.shape = std::make_unique<btCapsuleShape>(r, cyl);
    b.volume = Mathf::PI * r * r * cyl + 4.0f / 3.0f * Mathf::PI * r * r * r;
    return b;
}

/// Primitive shapes named by a MeshFilter ("box", "sphere", ...), scaled.
bool MakeFromFilterShape(const std::string& shape, const Vector3& size, const Vector3& scale, Built& out,
                         std::string& error) {
    Vector3 s = Vector3::Scale(size, scale);
    if (!Finite(s)) {
        error = "its MeshFilter size is not finite";
        return false;
    }
    if (shape == "box") {
        if (s.x <= 0 || s.y <= 0 || s.z <= 0) return error = "its MeshFilter box has no volume", false;
        out = MakeBox(s);
    } else if (shape == "sphere") {
        // A sphere can't be stretched, so the largest scale wins: size 2 with scale (1, 3, 1)
        // gives radius 3.
        float r = size.x * 0.5f * MaxOf(scale);
        if (r <= 0) return error = "its MeshFilter sphere has no radius", false;
        out = MakeSphere(r);
    } else if (shape == "cylinder" || shape == "cone" || shape == "capsule") {
        // The radius comes from size.x and the larger of the two sideways scales; size.z is
        // ignored. The height uses only the y axis.
        float r = size.x * 0.5f * std::max(scale.x, scale.z), h = s.y;
        if (r <= 0 || h <= 0) return error = "its MeshFilter " + shape + " has no volume", false;
        if (shape == "capsule") {
            out = MakeCapsule(r, h, 1);
        } else if (shape == "cylinder") {
            // The cylinder takes half extents, so the height is halved here but not for the cone
            // or capsule.
            out.shape = std::make_unique<btCylinderShape>(btVector3(r, h * 0.5f, r));
            out.volume = Mathf::PI * r * r * h;
        } else {
            // The cone's base sits at y = 0 and its tip at +height; Bullet's is centred.
            out.shape = std::make_unique<btConeShape>(r, h);
            out.offset.setOrigin(btVector3(0, h * 0.5f, 0));
            out.volume = Mathf::PI * r * r * h / 3.0f;
        }
    } else if (shape == "plane") {
        if (s.x <= 0 || s.z <= 0) return error = "its MeshFilter plane has no area", false;
        // A thin slab whose top face is the plane.
        const float thickness = 0.02f;
        // The slab is centred on its origin, so it is lowered by half its thickness, 0.01, to
        // bring the top to y = 0. The y size is ignored.
        out = MakeBox({s.x, thickness, s.z});
        out.offset.setOrigin(btVector3(0, -thickness * 0.5f, 0));
    } else {
        error = shape == "none" ? "it has no mesh (call SetMesh or give its MeshFilter a shape)"
                                : "its MeshFilter shape \"" + shape + "\" is unknown";
        return false;
    }
    return true;
}

// Must pass before a mesh is built: MakeHull divides by the vertex count, and Bullet reads
// vertices through the indices without these checks.
bool CheckMesh(const MeshData& m, std::string& error) {
    if (m.indices.size() < 3 || m.positions.empty()) return error = "its mesh has no triangles", false;
    for (uint32_t i : m.indices)
        if (i >= m.positions.size()) return error = "its mesh has an index out of range", false;
    for (const Vector3& p : m.positions)
        if (!Finite(p)) return error = "its mesh has a vertex that is not finite", false;
    return true;
}

/// Convex hull of the scaled vertices, centred on their mean (so the centre of mass of a
/// single-collider body lands inside the hull); large vertex sets are reduced first.
Built MakeHull(const MeshData& m, const Vector3& scale) {
    Built b;
    std::vector<btVector3> pts;
    pts.reserve(m.positions.size());
    btVector3 mean(0, 0, 0);
    for (const Vector3& p : m.positions) {
        // Scale is applied before the mean is taken, so the mean is already in scaled units and
        // can serve as the offset.
        pts.push_back(ToBt(Vector3::Scale(p, scale)));
        mean += pts.back();
    }
    mean /= btScalar(pts.size());
    // The vertices move by minus the mean, and the offset set below puts the hull back in place.
    for (auto& p : pts) p -= mean;
    auto hull = std::make_unique<btConvexHullShape>(&pts[0].x(), int(pts.size()), sizeof(btVector3));
    // Above 64 points Bullet's hull helper supplies a smaller set. The points are copied into the
    // new hull while the helper that owns them is still alive.
    if (pts.size() > 64) {
        btShapeHull reduce(hull.get());
        reduce.buildHull(hull->getMargin());
        auto small = std::make_unique<btConvexHullShape>(&reduce.getVertexPointer()->x(), reduce.numVertices(),
                                                         sizeof(btVector3));
        hull = std::move(small);
    }
    hull->setMargin(0.01f);
    hull->optimizeConvexHull();
    btVector3 lo, hi;
    hull->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = hi - lo;
    // An estimate: half the bounding box, so extents of 2, 1 and 1 count as 1. The lower limit
    // keeps a flat hull above zero.
    b.volume = std::max(1e-6f, ext.x() * ext.y() * ext.z() * 0.5f);
    b.offset.setOrigin(mean);
    b.shape = std::move(hull);
    return b;
}

// Bullet doesn't copy the vertices or indices, so the storage must outlive the shape. Both arrays
// are filled before their addresses are taken and mustn't be resized afterwards.
Built MakeTriangleMesh(const MeshData& m, const Vector3& scale, std::unique_ptr<detail::MeshStorage>& storage) {
    Built b;
    storage = std::make_unique<detail::MeshStorage>();
    storage->vertices.reserve(m.positions.size() * 3);
    for (const Vector3& p : m.positions) {
        Vector3 s = Vector3::Scale(p, scale);
        storage->vertices.insert(storage->vertices.end(), {s.x, s.y, s.z});
    }
    // Indices left over after the last full triangle are dropped: 8 become 6.
    storage->indices.assign(m.indices.begin(), m.indices.begin() + (m.indices.size() / 3) * 3);
    storage->array = std::make_unique<btTriangleIndexVertexArray>(
        int(storage->indices.size() / 3), storage->indices.data(), int(3 * sizeof(int)),
        int(m.positions.size()), storage->vertices.data(), int(3 * sizeof(btScalar)));
    // The flags ask for compressed bounds and for the search tree to be built right away.
    b.shape = std::make_unique<btBvhTriangleMeshShape>(storage->array.get(), true, true);
    b.volume = 0;
    return b;
}

}  // namespace

// Collects the fields a shape is built from. The scale isn't filled in here; BuildShape adds it.
detail::ShapeKey PhysicsSystem::Impl::KeyOf(const Collider& c) const {
    ShapeKey k;
    k.kind = c.shape();
    k.center = c.center;
    k.trigger = c.isTrigger;
    switch (k.kind) {
        case ColliderShape::Box: k.a = static_cast<const BoxCollider&>(c).size; break;
        case ColliderShape::Sphere: k.a = {static_cast<const SphereCollider&>(c).radius, 0, 0}; break;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            k.a = {cap.radius, cap.height, float(cap.direction)};
            break;
        }
        case ColliderShape::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(c);
            k.convex = mc.convex;
            // Kept only to tell meshes apart by address, so editing a mesh in place doesn't count
            // as a change.
            k.mesh = mc.mesh().get();
            // The MeshFilter is consulted only when the collider has no mesh of its own.
            if (!k.mesh)
                if (const Component* mf = FindMeshFilter(c.gameObject())) {
                    if (auto* shape = FieldOf<std::string>(*mf, MeshFilterType().shape)) k.meshShape = *shape;
                    if (auto* size = FieldOf<Vector3>(*mf, MeshFilterType().size)) k.meshSize = *size;
                }
            break;
        }
    }
    return k;
}

// Must cover the same fields as KeyOf: one added there but not here would change without a
// rebuild. Scale isn't compared here.
bool PhysicsSystem::Impl::ShapeChanged(const ColliderRecord& r) const {
    // Compared in place: every collider is polled every step.
    const Collider& c = *r.comp;
    const ShapeKey& k = r.built;
    if (c.shape() != k.kind || c.isTrigger != k.trigger || c.center != k.center) return true;
    switch (k.kind) {
        case ColliderShape::Box: return static_cast<const BoxCollider&>(c).size != k.a;
        case ColliderShape::Sphere: return static_cast<const SphereCollider&>(c).radius != k.a.x;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            return cap.radius != k.a.x || cap.height != k.a.y || float(cap.direction) != k.a.z;
        }
        case ColliderShape::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(c);
            if (mc.convex != k.convex || mc.mesh().get() != k.mesh) return true;
            if (k.mesh) return false;
            // Built from the object's MeshFilter (or from nothing): its shape and size now.
            const Component* mf = FindMeshFilter(c.gameObject());
            const std::string* shape = mf ? FieldOf<std::string>(*mf, MeshFilterType().shape) : nullptr;
            const Vector3* size = mf ? FieldOf<Vector3>(*mf, MeshFilterType().size) : nullptr;
            // A missing MeshFilter compares as an empty name and a zero size, so adding or
            // removing one shows up as a change.
            return (shape ? *shape : std::string_view()) != k.meshShape ||
                   (size ? *size : Vector3{0, 0, 0}) != k.meshSize;
        }
    }
    return false;
}

// Rebuilds the shape from the current fields. On failure it returns false with valid unset and no
// shape.
bool PhysicsSystem::Impl::BuildShape(ColliderRecord& c) {
    Collider& comp = *c.comp;
    ShapeKey key = KeyOf(comp);
    key.scale = Abs3(comp.transform().lossyScale());
    // The key is stored before any check, so a refused collider doesn't look changed again until a
    // field really does.
    c.built = key;
    c.shapeDirty = false;
    // The shape goes before the mesh storage because a triangle mesh shape points into it.
    c.shape.reset();
    c.mesh.reset();
    c.valid = false;

    std::string error;
    Built b;
    const Vector3& s = key.scale;
    // Checked first because NaN would slip through the comparisons with zero below.
    if (!Finite(key.center) || !Finite(key.a) || !Finite(s)) {
        error = "a size, centre or scale is not finite";
    } else if (s.x <= 0 || s.y <= 0 || s.z <= 0) {
        error = "its object's scale is zero";
    } else {
        switch (key.kind) {
            case ColliderShape::Box:
                if (key.a.x <= 0 || key.a.y <= 0 || key.a.z <= 0) error = "its size must be positive";
                else b = MakeBox(Vector3::Scale(key.a, s));
                break;
            case ColliderShape::Sphere:
                if (key.a.x <= 0) error = "its radius must be positive";
                else b = MakeSphere(key.a.x * MaxOf(s));
                break;
            case ColliderShape::Capsule: {
                int dir = int(key.a.z);
                if (key.a.x <= 0 || key.a.y < 0) error = "its radius must be positive and its height not negative";
                else if (dir < 0 || dir > 2) error = "its direction must be 0, 1 or 2";
                else {
                    float axisScale = s[dir];
                    // The radius takes the larger scale of the two axes across the capsule. For
                    // direction 1 and scale (1, 2, 3), the height is scaled by 2 and the radius by
                    // 3.
                    float other = std::max(s[(dir + 1) % 3], s[(dir + 2) % 3]);
                    b = MakeCapsule(key.a.x * other, key.a.y * axisScale, dir);
                }
                break;
            }
            case ColliderShape::Mesh: {
                const auto& mc = static_cast<const MeshCollider&>(comp);
                if (const MeshPtr& m = mc.mesh()) {
                    if (CheckMesh(*m, error)) {
                        // Bullet's triangle mesh shape is only for objects that don't move, so a
                        // collider on a body gets a hull. Triggers get one too. c.body must
                        // therefore be set before this runs.
                        bool hull = key.convex || c.body != nullptr;
                        if (!key.convex && c.body && !key.trigger)
                            Log::Warning("MeshCollider on " + PathOf(comp.gameObject()) +
                                         " is not convex but belongs to a Rigidbody: using its convex hull");
                        b = hull || key.trigger ? MakeHull(*m, s) : MakeTriangleMesh(*m, s, c.mesh);
                    }
                } else {
                    MakeFromFilterShape(key.meshShape.empty() ? "none" : key.meshShape, key.meshSize, s, b, error);
                }
                break;
            }
        }
    }
    if (!error.empty() || !b.shape) {
        // The error is logged once and then held back until a build succeeds, which keeps repeated
        // attempts from flooding the log.
        if (!c.reported)
            Log::Error(std::string(comp.type().name) + " on " + PathOf(comp.gameObject()) + " refused: " + error);
        c.reported = true;
        return false;
    }
    c.reported = false;
    c.shape = std::move(b.shape);
    // Queries use this pointer to get from a shape that was hit back to its collider.
    c.shape->setUserPointer(&c);
    // The centre is scaled along with the object, then the shape's own offset is added: centre (0,
    // 1, 0) at scale 2 with a cone of scaled height 4 gives y = 2 + 2 = 4.
    c.shapeOffset = btTransform(btQuaternion::getIdentity(), ToBt(Vector3::Scale(key.center, s))) * b.offset;
    // Triangle meshes report a volume of 0, so the lower limit keeps the stored value positive.
    c.volume = std::max(b.volume, 1e-9f);
    c.valid = true;
    return true;
}

}  // namespace bw
