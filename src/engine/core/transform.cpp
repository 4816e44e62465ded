// Transform: local pose, cached world matrix, hierarchy.
#include "engine/core/world.h"

#include <algorithm>

namespace bw {

// Nothing is recomputed here: the walk flags this transform and its descendants, and the matrices
// are rebuilt when next read.
void Transform::MarkDirty() {
    // Invariant: a dirty transform has only dirty descendants, so marking can stop early.
    hasChanged = true;
    // The test comes after hasChanged is raised because ClearChanged can leave a childless
    // transform dirty with that flag cleared, and a later move has to raise it again.
    if (dirty_) return;
    dirty_ = true;
    for (Transform* c : children_) c->MarkDirty();
}

// Rebuilds lazily, recursing to the parent first, so the ancestors are clean before this one is.
// That order keeps a clean transform from ever sitting under a dirty one, which MarkDirty relies
// on.
const Matrix4x4& Transform::localToWorldMatrix() const {
    if (dirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        if (parent_) {
            world_ = parent_->localToWorldMatrix() * local;
            worldRotation_ = parent_->worldRotation_ * localRotation_;  // current: the parent is clean now
        } else {
            world_ = local;
            worldRotation_ = localRotation_;
        }
        dirty_ = false;
        // Advances only on a rebuild, so an unchanged number means world_ has not been recomputed
        // since it was last read.
        ++worldVersion_;
    }
    return world_;
}

void Transform::ClearChanged() {
    // Marking stops at a dirty transform, so everything above this one must be clean, and this
    // one too when it has children. A clean parent means clean ancestors (a dirty transform has
    // only dirty descendants); otherwise the world matrix is built, which cleans them all.
    if ((parent_ && parent_->dirty_) || !children_.empty()) localToWorldMatrix();
    hasChanged = false;
}

// Gives the world pose without building this transform's own matrix: a clean one reads its cache,
// a dirty root uses its local values, and a dirty child combines them with its parent's matrix. In
// the dirty cases this transform stays dirty.
void Transform::GetPositionAndRotation(Vector3& p, Quaternion& q) const {
    if (!dirty_) {
        p = {world_.m[12], world_.m[13], world_.m[14]};
        q = worldRotation_;
    } else if (!parent_) {
        p = localPosition_;
        q = localRotation_;
    } else {
        // The translation column of parent * TRS(local), summed as the matrix product sums it.
        const Matrix4x4& w = parent_->localToWorldMatrix();
        float r[3];
        for (int row = 0; row < 3; ++row) {
            float s = 0;
            s += w.m[row] * localPosition_.x;
            s += w.m[4 + row] * localPosition_.y;
            s += w.m[8 + row] * localPosition_.z;
            s += w.m[12 + row];
            r[row] = s;
        }
        p = {r[0], r[1], r[2]};
        // The parent's cached rotation is current only because localToWorldMatrix was called on it
        // above.
        q = parent_->worldRotation_ * localRotation_;
    }
}

Vector3 Transform::position() const {
    const Matrix4x4& m = localToWorldMatrix();
    return {m.m[12], m.m[13], m.m[14]};
}

Quaternion Transform::rotation() const {
    // Called for its side effect: worldRotation_ is refreshed together with the matrix.
    localToWorldMatrix();
    return worldRotation_;
}

// Multiplies local scales component by component up the chain, leaving rotations out: a local x of
// 2 under a parent x of 3 gives 6.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

void Transform::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    // Clearing the flag gets past MarkDirty's early return, so the direct children are visited
    // even if this transform was already dirty.
    dirty_ = false;  // force propagation
    MarkDirty();
}

void Transform::SetLocalRotation(const Quaternion& q) {
    localRotation_ = Quaternion::Normalize(q);
    dirty_ = false;
    MarkDirty();
}

void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = p;
    localRotation_ = Quaternion::Normalize(q);
    dirty_ = false;
    MarkDirty();
}

void Transform::SetLocalScale(const Vector3& s) {
    localScale_ = s;
    dirty_ = false;
    MarkDirty();
}

void Transform::SetPosition(const Vector3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent * local, so the local part is the parent's inverse times the
    // requested rotation, in that order.
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    if (parent_) {
        // As the parent's InverseTransformPoint and inverse rotation give them, with the parent
        // read once (a physics write does this for every body each step).
        const Quaternion inverse = Quaternion::Inverse(parent_->rotation());
        const Vector3 local = inverse * (p - parent_->position());
        const Vector3 s = parent_->lossyScale();
        // A zero scale axis yields 0 instead of a division by zero: an offset of 6 gives 3 under
        // scale 2, and 0 under scale 0.
        localPosition_ = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
        localRotation_ = Quaternion::Normalize(inverse * q);
    } else {
        localPosition_ = p;
        localRotation_ = Quaternion::Normalize(q);
    }
    // Both parts are written before the single marking pass, so the children are walked once, not
    // twice.
    dirty_ = false;
    MarkDirty();
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    // Inverse of T·R·S without a general matrix inverse when the scale is invertible.
    Vector3 local = Quaternion::Inverse(rotation()) * (p - position());
    Vector3 s = lossyScale();
    return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

Vector3 Transform::TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    // A vector has no origin, so unlike InverseTransformPoint the position is not subtracted.
    Vector3 local = Quaternion::Inverse(rotation()) * v;
    Vector3 s = lossyScale();
    return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

void Transform::Translate(const Vector3& t, Space space) {
    if (space == Space::World) SetPosition(position() + t);
    else SetPosition(position() + TransformDirection(t));
}

// A self rotation multiplies on the right of the local rotation, while a world rotation multiplies
// on the left of the world one. Swapping the sides would turn about the wrong axes.
void Transform::Rotate(const Vector3& euler, Space space) {
    Quaternion q = Quaternion::Euler(euler);
    if (space == Space::Self) SetLocalRotation(localRotation_ * q);
    else SetRotation(q * rotation());
}

void Transform::Rotate(const Vector3& axis, float angle, Space space) {
    if (space == Space::Self) SetLocalRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
    else SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

// Turns the offset from the pivot and the orientation by the same rotation. With the pivot at x =
// 1 and the object at x = 3, half a turn about y takes the offset from 2 to -2 and the object to x
// = -1.
void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    SetPositionAndRotation(point + q * (position() - point), q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& up) {
    Vector3 dir = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation is left as it is.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, up));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return children_[size_t(index)];
}

// Walks one path segment per level, matching direct children only. The first live match is taken
// with no backtracking, so a second sibling of the same name is not tried if the rest of the path
// fails. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Leading, trailing and doubled slashes are ignored, so "/a//b" finds the same child as
        // "a/b".
        if (seg.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->owner_->name() == seg && !c->owner_->isDestroying()) { next = c; break; }
        if (!next) return nullptr;
        t = next;
    }
    return const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        auto& roots = World().roots;
        auto it = std::find(roots.begin(), roots.end(), owner_);
        // A root missing from the world's list reports 0, the same as the first root.
        return it == roots.end() ? 0 : int(it - roots.begin());
    }
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return int(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
    // Roots are not reordered.
    if (!parent_) return;
    auto& v = parent_->children_;
    v.erase(std::find(v.begin(), v.end(), this));
    // Clamped after the removal: with three children, two remain, so the largest slot is 2. This
    // is why SetAsLastSibling can pass the full child count.
    index = std::clamp(index, 0, int(v.size()));
    v.insert(v.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(int(parent_->children_.size()));
}

// A transform counts as a child of itself, which also lets SetParent refuse to parent an object to
// itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

// Each SetParent call removes the last child from children_, which ends the loop. Children A, B, C
// are therefore appended to the roots as C, B, A.
void Transform::DetachChildren() {
    while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

// Leaves the transform in neither a child list nor the roots, so AttachTo has to follow to link it
// again. Neither of them marks anything dirty; SetParent does that.
void Transform::DetachFromParent() {
    if (parent_) {
        auto& v = parent_->children_;
        v.erase(std::find(v.begin(), v.end(), this));
        parent_ = nullptr;
    } else {
        auto& roots = World().roots;
        auto it = std::find(roots.begin(), roots.end(), owner_);
        if (it != roots.end()) roots.erase(it);
    }
}

void Transform::AttachTo(Transform* parent, int index) {
    parent_ = parent;
    if (parent) {
        auto& v = parent->children_;
        // A negative or too large index appends; for a root the index is ignored.
        if (index < 0 || index > int(v.size())) v.push_back(this);
        else v.insert(v.begin() + index, this);
    } else {
        World().roots.push_back(owner_);
    }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    Vector3 wp;
    Quaternion wr;
    Vector3 ws;
    if (worldPositionStays) {
        // The world pose has to be read before relinking, since it is derived from the old parent
        // chain.
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    DetachFromParent();
    AttachTo(parent, -1);
    if (parent) {
        // A child belongs to its parent's scene.
        EngineAccess::SetSceneId(*owner_, parent->owner_->sceneId());
    }
    if (worldPositionStays) {
        localPosition_ = parent ? parent->InverseTransformPoint(wp) : wp;
        localRotation_ = parent ? Quaternion::Normalize(Quaternion::Inverse(parent->rotation()) * wr) : wr;
        if (parent) {
            Vector3 ps = parent->lossyScale();
            // A zero parent axis keeps the world scale as the local one; otherwise a world scale
            // of 6 under a parent scale of 3 becomes 2.
            localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            localScale_ = ws;
        }
    }
    // Needed even when the local values were kept, because the same local pose gives a different
    // world pose under the new parent.
    dirty_ = false;
    MarkDirty();
    EngineAccess::RefreshActive(*owner_);  // activity under the new parent
}

}  // namespace bw
