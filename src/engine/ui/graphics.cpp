// Images and texts: what they draw in their rectangle.
#include "engine/ui/atlas.h"
#include "engine/ui/font.h"
#include "engine/ui/mesh_builder.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace bw {

namespace detail {
// The inputs of the last layout beside the quads it gave. Colour is left out because it is applied
// when the quads are emitted, so a colour change costs no new layout.
struct TextMeshCache {
    std::string text;
    int fontSize = 0, style = 0, alignment = 0, bake = 0;
    float lineSpacing = 0;
    bool wrap = false;
    Rect rect{};
    // The uvs in `quads` are good for this glyph epoch only.
    uint32_t epoch = 0;
    std::vector<ui::GlyphQuad> quads;
};
}  // namespace detail

namespace {

void ReportUnknownSprite(const std::string& name) {
    static std::set<std::string> reported;
    // insert reports true only for a new name, so a sprite missing on every draw is logged once.
    if (reported.insert(name).second) Log::Warning("UI: unknown sprite \"" + name + "\"");
}

Vector2 UvAt(const Rect& r, const Rect& uv, Vector2 p) {
    // Maps a point to the same relative place in the uv rectangle; an axis without extent maps to
    // its start.
    float fx = r.width != 0 ? (p.x - r.x) / r.width : 0;
    float fy = r.height != 0 ? (p.y - r.y) / r.height : 0;
    return {uv.x + fx * uv.width, uv.y + fy * uv.height};
}

// Nine patches: corners keep their size, edges and centre stretch.
void Sliced(detail::UiMeshBuilder& out, const Rect& r, const ui::SpriteRef& s, const Color& c) {
    // The border is held to half the side so that opposite corners meet instead of crossing. A
    // width of 20 with a border of 16 gives two columns of 10 and an empty middle, which the loop
    // skips.
    float bx = std::min(s.borderUnits, std::fabs(r.width) * 0.5f);
    float by = std::min(s.borderUnits, std::fabs(r.height) * 0.5f);
    // The uv border is not reduced along with it, so corners in a small rectangle are squeezed,
    // not cropped.
    float ub = s.border * s.uv.width, vb = s.border * s.uv.height;
    float xs[4] = {r.xMin(), r.xMin() + bx, r.xMax() - bx, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + by, r.yMax() - by, r.yMax()};
    float us[4] = {s.uv.x, s.uv.x + ub, s.uv.x + s.uv.width - ub, s.uv.x + s.uv.width};
    float vs[4] = {s.uv.y, s.uv.y + vb, s.uv.y + s.uv.height - vb, s.uv.y + s.uv.height};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
            out.Quad(Rect::MinMaxRect(xs[i], ys[j], xs[i + 1], ys[j + 1]),
                     Rect::MinMaxRect(us[i], vs[j], us[i + 1], vs[j + 1]), c);
        }
}

// A pie from the centre, starting at the edge named by `origin` and sweeping `amount` of a
// turn. Points are placed at the sweep's ends and at the corners it passes, so the fan
// covers the rectangle exactly.
void Radial(detail::UiMeshBuilder& out, const Rect& r, const Rect& uv, const Color& c, float amount, int origin,
            bool clockwise) {
    const float twoPi = 6.28318531f;
    // With y up, origin 0 starts at the bottom, 1 at the right, 2 at the top and 3 at the left.
    const Vector2 starts[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    Vector2 start = starts[std::clamp(origin, 0, 3)];
    float a0 = std::atan2(start.y, start.x);
    float dir = clockwise ? -1.0f : 1.0f;
    float sweep = amount * twoPi;
    Vector2 centre = r.center();
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    // Angles here are measured from the start edge in the direction of the sweep, so both
    // directions share the same sorting and range test.
    std::vector<float> phis = {0, sweep};
    const Vector2 corners[4] = {{hw, hh}, {-hw, hh}, {-hw, -hh}, {hw, -hh}};
    for (Vector2 k : corners) {
        float phi = dir * (std::atan2(k.y, k.x) - a0);
        // fmod keeps the sign, so a turn is added and the remainder taken again: a quarter turn
        // back becomes three quarters forward. On a square, a clockwise quarter from the top
        // passes one corner, at an eighth of a turn, and the fan gets two triangles.
        phi = std::fmod(std::fmod(phi, twoPi) + twoPi, twoPi);
        if (phi > 0 && phi < sweep) phis.push_back(phi);
    }
    std::sort(phis.begin(), phis.end());
    auto boundary = [&](float phi) {
        float a = a0 + dir * phi;
        Vector2 d{std::cos(a), std::sin(a)};
        // Distance along the ray to the vertical sides, then to the horizontal ones; the nearer is
        // the edge. With half sizes 50 and 25 at 45 degrees these are about 70.7 and 35.4, so the
        // point is (25, 25) from the centre. A ray parallel to a side gets a huge distance there.
        float tx = std::fabs(d.x) > 1e-6f ? std::fabs(hw) / std::fabs(d.x) : 1e30f;
        float ty = std::fabs(d.y) > 1e-6f ? std::fabs(hh) / std::fabs(d.y) : 1e30f;
        return centre + d * std::min(tx, ty);
    };
    uint32_t mid = out.Vertex(centre, UvAt(r, uv, centre), c);
    Vector2 prev = boundary(phis[0]);
    uint32_t prevIndex = out.Vertex(prev, UvAt(r, uv, prev), c);
    for (size_t i = 1; i < phis.size(); ++i) {
        Vector2 p = boundary(phis[i]);
        uint32_t index = out.Vertex(p, UvAt(r, uv, p), c);
        // The last two vertices swap with the direction, so the triangles wind the same way for
        // both sweeps.
        if (clockwise) out.Triangle(mid, prevIndex, index);
        else out.Triangle(mid, index, prevIndex);
        prevIndex = index;
    }
}

// Shrinks one side and keeps the centre: 200 by 100 with aspect 1 becomes 100 by 100. A rectangle
// without height, or an aspect that is not positive, is returned as it is.
Rect FitAspect(const Rect& r, float aspect) {
    if (aspect <= 0 || r.height == 0) return r;
    float current = r.width / r.height;
    if (current > aspect) {
        float w = r.height * aspect;
        return {r.center().x - w * 0.5f, r.y, w, r.height};
    }
    float h = r.width / aspect;
    return {r.x, r.center().y - h * 0.5f, r.width, h};
}

}  // namespace

void Image::Populate(detail::UiMeshBuilder& out, const Rect& area) {
    ui::SpriteRef s;
    // An unknown sprite is reported but drawing goes on with what `s` holds.
    if (!ui::FindSprite(sprite, s)) ReportUnknownSprite(sprite);
    out.SetImage(s.image);
    Rect r = area;
    if (preserveAspect && !s.plain) {
        // Sprites inside the atlas count as square, because the size of the whole atlas says
        // nothing about the shape of one sprite.
        float aspect = 1;
        if (s.image && s.image != ui::Atlas() && s.image->height > 0) aspect = float(s.image->width) / float(s.image->height);
        r = FitAspect(r, aspect);
    }
    float amount = Mathf::Clamp01(fillAmount);
    const Rect& uv = s.uv;
    switch (fillMethod) {
        case FillMethod::None:
            // Borders are honoured only without a fill; the fill methods below stretch the whole
            // sprite.
            if (s.border > 0) Sliced(out, r, s, color);
            else out.Quad(r, uv, color);
            break;
        case FillMethod::Horizontal: {
            if (amount <= 0) break;
            // Rectangle and uv are cut by the same share, so the picture is uncovered rather than
            // squeezed. Width 200 at 0.25 from origin 1 draws the last 50 units with the last
            // quarter of the uv.
            float w = r.width * amount, uw = uv.width * amount;
            if (fillOrigin == 1) out.Quad({r.x + r.width - w, r.y, w, r.height}, {uv.x + uv.width - uw, uv.y, uw, uv.height}, color);
            else out.Quad({r.x, r.y, w, r.height}, {uv.x, uv.y, uw, uv.height}, color);
            break;
        }
        case FillMethod::Vertical: {
            if (amount <= 0) break;
            // The same cut along y, where origin 1 fills from the top down.
            float h = r.height * amount, vh = uv.height * amount;
            if (fillOrigin == 1) out.Quad({r.x, r.y + r.height - h, r.width, h}, {uv.x, uv.y + uv.height - vh, uv.width, vh}, color);
            else out.Quad({r.x, r.y, r.width, h}, {uv.x, uv.y, uv.width, vh}, color);
            break;
        }
        case FillMethod::Radial360:
            if (amount > 0) Radial(out, r, uv, color, amount, fillOrigin, fillClockwise);
            break;
    }
}

namespace {
ui::TextStyle StyleOf(const Text& t, float pixelsPerUnit) {
    ui::TextStyle s;
    s.fontSize = float(t.fontSize);
    s.bold = t.fontStyle == Text::FontStyle::Bold ? 1 : 0;
    s.alignment = t.alignment;
    s.lineSpacing = t.lineSpacing;
    s.wrap = t.wrap;
    s.pixelsPerUnit = pixelsPerUnit;
    return s;
}
}  // namespace

// Measuring does not depend on pixelsPerUnit, so 1 will do. Wrapping is ignored: this is the width
// of the longest line as written.
float Text::preferredWidth() const { return ui::MeasureText(text, StyleOf(*this, 1)).x; }
float Text::preferredHeight() const { return ui::MeasureText(text, StyleOf(*this, 1)).y; }

void Text::Populate(detail::UiMeshBuilder& out, const Rect& r) {
    ui::TextStyle style = StyleOf(*this, out.pixelsPerUnit());
    // Serves only as a cache key. Because the bake sizes are whole numbers, rounding up never
    // hides a change of bake size, while small scale changes below a pixel often keep the layout.
    int bake = int(std::ceil(style.fontSize * style.pixelsPerUnit));
    if (!cache_) cache_ = std::make_shared<detail::TextMeshCache>();
    detail::TextMeshCache& c = *cache_;
    bool stale = c.epoch != ui::GlyphEpoch() || c.text != text || c.fontSize != fontSize || c.style != style.bold ||
                 c.alignment != int(alignment) || c.lineSpacing != lineSpacing || c.wrap != wrap || !(c.rect == r) ||
                 c.bake != bake;
    if (stale) {
        ui::LayoutText(text, style, r, c.quads);
        c.text = text;
        c.fontSize = fontSize;
        c.style = style.bold;
        c.alignment = int(alignment);
        c.lineSpacing = lineSpacing;
        c.wrap = wrap;
        c.rect = r;
        c.bake = bake;
        // Read after LayoutText, which may itself reset the glyph space; an epoch taken before it
        // would make this text look stale on the next draw.
        c.epoch = ui::GlyphEpoch();
    }
    out.SetImage(ui::Atlas());
    for (const auto& q : c.quads) out.Quad(q.position, q.uv, color);
}

}  // namespace bw
