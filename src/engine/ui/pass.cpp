// The layout and draw pass: canvases by sorting order, each tree depth first.
#include "engine/ui/atlas.h"
#include "engine/ui/layout.h"
#include "engine/ui/mesh_builder.h"
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace bw::ui {
namespace {

// Filled in drawing order, so a later entry lies over an earlier one; every RunPass empties it
// first, with or without drawing.
std::vector<HitTarget> g_hits;

// What an element hands down to its children. Visit takes it by value, so a group's alpha or a
// mask's clip reaches the whole subtree but not the siblings.
struct Context {
    const UiWorldProjection* world = nullptr;  // a world-space canvas, drawn through this
    float alpha = 1;
    bool blocks = true;
    bool clipped = false;
    bool culled = false;   // an empty clip: nothing below is drawn or hit
    Rect clip{};
    bool draw = false;
    bool hit = false;
};

// The upright box around the four transformed corners. A rotated element gets a box larger than
// itself: a 100 by 100 square turned by 45 degrees gives about 141 by 141.
Rect ScreenBounds(const Transform& t, const Rect& r) {
    const Matrix4x4& m = t.localToWorldMatrix();
    float xs[2] = {r.xMin(), r.xMax()}, ys[2] = {r.yMin(), r.yMax()};
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (float x : xs)
        for (float y : ys) {
            float sx = m.m[0] * x + m.m[4] * y + m.m[12], sy = m.m[1] * x + m.m[5] * y + m.m[13];
            x0 = std::min(x0, sx); x1 = std::max(x1, sx);
            y0 = std::min(y0, sy); y1 = std::max(y1, sy);
        }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

/// A world-space element is drawn only when all of it lies in front of the camera.
bool InView(const Transform& t, const Rect& r, const UiWorldProjection& project) {
    constexpr float kNear = 0.05f;  // metres
    for (float x : {r.xMin(), r.xMax()})
        for (float y : {r.yMin(), r.yMax()}) {
            Vector3 screen;
            if (!project(t.TransformPoint({x, y, 0}), screen) || screen.z < kNear) return false;
        }
    return true;
}

// The upper edges are held at or above the lower ones, so rectangles that do not meet give size
// zero, not a negative one: spans 0..10 and 20..30 give x0 = 20, x1 = 20.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

// What one walk over an object's components finds, so layout and Visit need no lookups of their
// own.
struct Parts {
    RectTransform* rect = nullptr;
    Graphic* graphic = nullptr;
    Selectable* selectable = nullptr;
    Slider* slider = nullptr;
    bool mask = false;
    bool disabledCanvas = false;
    CanvasGroup* group = nullptr;
};

/// True when `c` is a T (the registry's cached answer per component type: this runs for every
/// component of every element each frame).
template <class T> T* As(Component* c) { return detail::Accepts<T>(c) ? static_cast<T*>(c) : nullptr; }

// The first enabled graphic wins and the first selectable wins, enabled or not, while for groups
// the last enabled one wins. Each match ends the checks for that component.
Parts Scan(const GameObject& o) {
    Parts p;
    for (Component* c : o.components()) {
        if (c->isDestroying()) continue;
        if (auto* r = As<RectTransform>(c)) { p.rect = r; continue; }
        if (auto* g = As<Graphic>(c)) { if (!p.graphic && g->enabled()) p.graphic = g; continue; }
        if (auto* s = As<Selectable>(c)) {
            if (!p.selectable) p.selectable = s;
            // A slider is also a selectable, so it has to be picked out inside this branch; the
            // `continue` below would hide it from a later test.
            if (auto* sl = As<Slider>(s)) p.slider = sl;
            continue;
        }
        if (auto* cg = As<CanvasGroup>(c)) { if (cg->enabled()) p.group = cg; continue; }
        if (As<RectMask2D>(c)) { p.mask = p.mask || c->enabled(); continue; }
        if (auto* cv = As<Canvas>(c)) p.disabledCanvas = !cv->enabled();
    }
    return p;
}

void Visit(GameObject& o, const Parts& parts, const Frame& frame, Context ctx, detail::UiMeshBuilder& out) {
    // Returns before anything is drawn or recorded, so a disabled canvas takes its whole subtree
    // with it.
    if (parts.disabledCanvas) return;
    if (CanvasGroup* g = parts.group) {
        // Alphas multiply on the way down: 0.5 inside 0.5 shows at 0.25. With ignoreParentGroups
        // the group starts afresh from its own values.
        ctx.alpha = g->ignoreParentGroups ? g->alpha : ctx.alpha * g->alpha;
        ctx.blocks = g->ignoreParentGroups ? g->blocksRaycasts : ctx.blocks && g->blocksRaycasts;
    }
    if (parts.selectable) parts.selectable->UpdateTint();
    Rect r = frame.rect();
    if (parts.mask && !ctx.culled) {
        Rect bounds = ScreenBounds(o.transform(), r);
        // Nested masks narrow each other, so a child mask can't show more than its parent's clip
        // allows.
        ctx.clip = ctx.clipped ? Intersect(ctx.clip, bounds) : bounds;
        ctx.clipped = true;
        // An empty clip must stop drawing here, because a zero-size rectangle in a batch means no
        // clipping and the contents would appear in full.
        ctx.culled = ctx.clip.width <= 0 || ctx.clip.height <= 0;
    }
    if (Graphic* g = parts.graphic; g && !ctx.culled) {
        if (ctx.draw) {
            Color tint = g->stateTint();
            tint.a *= ctx.alpha;
            // A fully transparent graphic adds no triangles, yet it can still take pointers, since
            // the hit test below does not look at alpha.
            if (g->color.a * tint.a > 0) {
                if (!ctx.world) {
                    out.Begin(o.transform().localToWorldMatrix(), tint, ctx.clipped ? ctx.clip : Rect{});
                    g->Populate(out, r);
                } else if (InView(o.transform(), r, *ctx.world)) {
                    out.BeginWorld(o.transform().localToWorldMatrix(), tint, ctx.world);
                    g->Populate(out, r);
                }
            }
        }
        if (ctx.hit && ctx.blocks && g->raycastTarget) g_hits.push_back({ObjectRef(&o), r, ctx.clip, ctx.clipped});
    }
    // Runs before the children are laid out, so that changes it makes to their rectangles count in
    // this same pass.
    if (parts.slider) parts.slider->UpdateVisuals();
    for (Transform* child : o.transform().children()) {
        GameObject& c = child->gameObject();
        if (!c.activeSelf()) continue;
        Parts cp = Scan(c);
        // Places the child's transform before Visit reads its matrix; parents therefore have to be
        // laid out before their children.
        Frame cf = ChildFrame(c, cp.rect, frame, true);
        Visit(c, cp, cf, ctx, out);
    }
}

}  // namespace

const std::vector<HitTarget>& Hits() { return g_hits; }

// Layout and the hit list are redone either way. Without `draw` the draw list from the last
// drawing pass stays as it was.
void RunPass(bool draw) {
    UiDrawList& list = CurrentUiDrawList();
    if (draw) list.Clear();
    g_hits.clear();
    std::vector<Canvas*> roots;
    for (const Ref<Canvas>& c : Canvases())
        if (Canvas* canvas = c.get(); canvas && canvas->isActiveAndEnabled() && canvas->isRootCanvas()) roots.push_back(canvas);
    // World-space canvases (health bars over the battle) first, under every screen overlay.
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
        bool ao = a->renderMode == Canvas::RenderMode::Overlay, bo = b->renderMode == Canvas::RenderMode::Overlay;
        // Later canvases cover earlier ones. Overlays of order 5 and 0 with a world canvas of
        // order 9 run as world 9, overlay 0, overlay 5; equal orders keep the order of enabling,
        // which needs the stable sort.
        return ao != bo ? bo : a->sortingOrder < b->sortingOrder;
    });
    detail::UiMeshBuilder out(list);
    const UiWorldProjection& project = CurrentUiWorldProjection();
    for (Canvas* canvas : roots) {
        bool overlay = canvas->renderMode == Canvas::RenderMode::Overlay;
        Context ctx;
        ctx.world = overlay ? nullptr : &project;
        // Without a projection a world canvas is still laid out, only not drawn.
        ctx.draw = draw && (overlay || project);
        // World-space canvases never enter the hit list, so pointers reach overlay elements only.
        ctx.hit = overlay;
        Frame f = RootFrame(*canvas, true);
        Visit(canvas->gameObject(), Scan(canvas->gameObject()), f, ctx, out);
    }
}

// The rectangle and clip come from the last pass but the object's state and transform are read
// now, so an object destroyed or switched off since then is no longer hit.
bool HitAt(const HitTarget& hit, Vector2 p) {
    GameObject* o = hit.object.get();
    if (!o || !o->activeInHierarchy()) return false;
    if (hit.clipped && !hit.clip.Contains(p)) return false;
    // An element scaled to nothing (a pop-up at rest) covers nothing.
    const Vector3 scale = o->transform().lossyScale();
    // Also keeps the inverse transform below away from a scale it could not divide by.
    if (std::fabs(scale.x) < 1e-6f || std::fabs(scale.y) < 1e-6f) return false;
    Vector3 l = o->transform().InverseTransformPoint({p.x, p.y, 0});
    return hit.rect.Contains({l.x, l.y});
}

GameObject* TopmostHit(Vector2 p) {
    // Back to front through the list, so the element drawn last is asked first.
    for (auto it = g_hits.rbegin(); it != g_hits.rend(); ++it)
        if (HitAt(*it, p)) return it->object.get();
    return nullptr;
}

}  // namespace bw::ui
