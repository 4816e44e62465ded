// Rectangles: anchors, pivot, anchored position and size inside the parent's rectangle.
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

namespace bw {

// Keeps anchoredPosition and the transform's local position in step, though either may be changed
// from outside. What the last layout wrote is remembered in the RectTransform, which is how a
// later change is noticed.
struct UiLayoutAccess {
    static void Sync(RectTransform& rt, Transform& t, Vector2 reference, bool write) {
        if (!write) return;
        Vector3 lp = t.localPosition();
        Vector2 want = reference + rt.anchoredPosition;
        if (rt.written_) {
            // Moved through its transform since the last layout (and not through its anchored
            // position): the element stays where it was put.
            bool moved = std::fabs(lp.x - rt.writtenLocal_.x) > 1e-3f || std::fabs(lp.y - rt.writtenLocal_.y) > 1e-3f;
            // If both have changed, anchoredPosition wins. With a reference of 50 and an anchored
            // 10 the layout writes 60; moving the transform to 75 turns the anchored value into
            // 25.
            if (moved && rt.anchoredPosition == rt.writtenAnchored_) {
                rt.anchoredPosition = Vector2{lp.x, lp.y} - reference;
                want = {lp.x, lp.y};
            }
        }
        // Writes only a real difference, and keeps z, which the layout does not control.
        if (std::fabs(lp.x - want.x) > 1e-4f || std::fabs(lp.y - want.y) > 1e-4f) t.SetLocalPosition({want.x, want.y, lp.z});
        rt.writtenLocal_ = {want.x, want.y, lp.z};
        rt.writtenAnchored_ = rt.anchoredPosition;
        rt.written_ = true;
    }
};

namespace ui {

// Holds the enabled canvases: OnEnable adds to it and OnDisable takes away.
std::vector<Ref<Canvas>>& Canvases() {
    static std::vector<Ref<Canvas>> c;
    return c;
}

Canvas* RootCanvasOf(const GameObject& object) {
    Canvas* root = nullptr;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>()) root = c;
    return root;
}

namespace {
bool Near(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}
void SetIfDifferent(Transform& t, const Vector3& position, const Vector3& scale) {
    if (!Near(t.position(), position)) t.SetPosition(position);
    // A quaternion and its negative are the same rotation, hence the absolute value.
    if (std::fabs(Quaternion::Dot(t.rotation(), Quaternion::identity())) < 0.999999f) t.SetRotation(Quaternion::identity());
    Vector3 local = scale;
    if (Transform* p = t.parent()) {
        Vector3 ps = p->lossyScale();
        // `scale` is the wanted world scale, so the parent's is divided out: 3 under a parent
        // scaled by 2 gives a local 1.5. An axis the parent scales to zero takes the wanted value
        // unchanged.
        local = {ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y, ps.z != 0 ? scale.z / ps.z : scale.z};
    }
    if (!Near(t.localScale(), local)) t.SetLocalScale(local);
}
}  // namespace

Frame RootFrame(Canvas& canvas, bool write) {
    Frame f;
    // A world canvas takes its size from its own RectTransform, or 100 by 100 without one, and its
    // transform is left alone.
    if (canvas.renderMode == Canvas::RenderMode::World) {
        if (auto* rt = canvas.GetComponent<RectTransform>()) {
            f.size = rt->sizeDelta;
            f.pivot = rt->pivot;
        } else {
            f.size = {100, 100};
        }
        return f;
    }
    float s = canvas.scaleFactor();
    float w = float(UiScreen::width()), h = float(UiScreen::height());
    // The size is in reference units: 1920 pixels at a factor of 2 are 960 units. Scaling the
    // transform by the same factor makes world x and y under a screen canvas equal to screen
    // pixels, which the screen point methods below rely on.
    f.size = {w / s, h / s};
    if (write) SetIfDifferent(canvas.transform(), {w * 0.5f, h * 0.5f, 0}, {s, s, 1});
    return f;
}

Frame ChildFrame(GameObject& child, RectTransform* rt, const Frame& parent, bool write) {
    // An object without a RectTransform is passed through: its children are laid out in the
    // parent's frame.
    if (!rt) return parent;
    // Coordinates start at the parent's pivot, so this is its lower left corner. A parent 200 wide
    // with pivot 0.5 starts at -100; anchors 0.25 and 0.75 lie at -50 and 50, and a sizeDelta of
    // 20 makes the child 120 wide.
    Vector2 pmin = Vector2::Scale(-parent.pivot, parent.size);
    Vector2 amin = pmin + Vector2::Scale(rt->anchorMin, parent.size);
    Vector2 amax = pmin + Vector2::Scale(rt->anchorMax, parent.size);
    Frame f;
    f.size = (amax - amin) + rt->sizeDelta;
    f.pivot = rt->pivot;
    Vector2 reference = amin + Vector2::Scale(amax - amin, rt->pivot);
    UiLayoutAccess::Sync(*rt, child.transform(), reference, write);
    return f;
}

Frame ChainFrame(const GameObject& element, bool write) {
    std::vector<GameObject*> chain;
    for (Transform* t = const_cast<Transform*>(&element.transform()); t; t = t->parent()) chain.push_back(&t->gameObject());
    int root = -1;
    // The chain runs from the element up to the topmost object, so searching from its end finds
    // the outermost canvas.
    for (int i = int(chain.size()) - 1; i >= 0 && root < 0; --i)
        if (chain[size_t(i)]->GetComponent<Canvas>()) root = i;
    Frame f;
    int first;
    if (root >= 0) {
        f = RootFrame(*chain[size_t(root)]->GetComponent<Canvas>(), write);
        first = root - 1;
    } else {
        f.size = {};  // outside any canvas: sizes come from sizeDelta alone
        first = int(chain.size()) - 1;
    }
    // Goes downwards because each frame is computed from its parent's. If the element is itself
    // the root canvas the loop does not run and its own frame is returned.
    for (int i = first; i >= 0; --i) f = ChildFrame(*chain[size_t(i)], chain[size_t(i)]->GetComponent<RectTransform>(), f, write);
    return f;
}

}  // namespace ui

// ---- RectTransform ----

Rect RectTransform::rect() const { return ui::ChainFrame(gameObject(), false).rect(); }

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    // The transforms are brought up to date first, since TransformPoint reads them. The corners
    // then go lower left, upper left, upper right, lower right.
    Rect r = ui::ChainFrame(gameObject(), true).rect();
    const Transform& t = transform();
    corners[0] = t.TransformPoint({r.xMin(), r.yMin(), 0});
    corners[1] = t.TransformPoint({r.xMin(), r.yMax(), 0});
    corners[2] = t.TransformPoint({r.xMax(), r.yMax(), 0});
    corners[3] = t.TransformPoint({r.xMax(), r.yMin(), 0});
}

Rect RectTransform::screenRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    // Under rotation any corner can be the extreme one, so all four are compared.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

Vector2 RectTransform::screenCenter() const {
    Rect r = ui::ChainFrame(gameObject(), true).rect();
    Vector3 p = transform().TransformPoint({r.center().x, r.center().y, 0});
    return {p.x, p.y};
}

Vector2 RectTransform::ScreenToLocalPoint(Vector2 p) const {
    // Called only for its writes: the inverse transform needs current positions along the whole
    // chain.
    ui::ChainFrame(gameObject(), true);
    Vector3 l = transform().InverseTransformPoint({p.x, p.y, 0});
    return {l.x, l.y};
}

bool RectTransform::ContainsScreenPoint(Vector2 p) const {
    Rect r = ui::ChainFrame(gameObject(), true).rect();
    // Testing in local space keeps the answer right for rotated and scaled elements.
    Vector3 l = transform().InverseTransformPoint({p.x, p.y, 0});
    return r.Contains({l.x, l.y});
}

void RectTransform::SetOffsetMin(Vector2 v) {
    // Moves the lower left corner and keeps the upper right one. With pivot 0.5 and an offset of
    // 10, the size shrinks by 10 and the pivot moves by 5.
    Vector2 offset = v - offsetMin();
    sizeDelta -= offset;
    anchoredPosition += Vector2::Scale(offset, Vector2::one() - pivot);
}

void RectTransform::SetOffsetMax(Vector2 v) {
    // The mirror case: the lower left corner stays, so the pivot moves by its own share of the
    // growth.
    Vector2 offset = v - offsetMax();
    sizeDelta += offset;
    anchoredPosition += Vector2::Scale(offset, pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis != 0 && axis != 1) return;
    Transform* p = transform().parent();
    Vector2 parentSize = p ? ui::ChainFrame(p->gameObject(), false).size : Vector2{};
    // The anchors already supply part of the size: a parent of 300 with anchors 0 and 0.5 gives
    // 150, so a size of 200 needs a sizeDelta of 50. Without a parent the span is 0.
    float span = (anchorMax[axis] - anchorMin[axis]) * parentSize[axis];
    sizeDelta[axis] = size - span;
}

Canvas* RectTransform::canvas() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>()) return c;
    return nullptr;
}

// ---- Canvas ----

float Canvas::scaleFactor() const {
    if (!scaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    float lw = std::log2(float(UiScreen::width()) / referenceResolution.x);
    float lh = std::log2(float(UiScreen::height()) / referenceResolution.y);
    // The smaller factor makes the reference resolution fit on both axes.
    if (expand) return std::exp2(std::min(lw, lh));
    float m = Mathf::Clamp01(matchWidthOrHeight);
    // Blending logarithms treats doubling and halving as equal and opposite: a width ratio of 2
    // and a height ratio of 0.5 at 0.5 give 1, where a plain average would give 1.25.
    return std::exp2(lw + (lh - lw) * m);
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::OnEnable() { ui::Canvases().push_back(Ref<Canvas>(this)); }

void Canvas::OnDisable() {
    auto& list = ui::Canvases();
    // Empty references are removed along with this canvas.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<Canvas>& c) { return !c || c.get() == this; }), list.end());
}

}  // namespace bw
