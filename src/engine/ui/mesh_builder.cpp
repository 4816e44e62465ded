// Screen-space triangles in batches of one image and one clip rectangle.
#include "engine/ui/mesh_builder.h"

#include <cmath>
#include <utility>

namespace bw {

namespace {
// One list and one projection serve the whole program; the pass clears the list before it draws,
// and the references handed out below stay valid throughout.
UiDrawList g_list;
UiWorldProjection g_projection;
}  // namespace
UiDrawList& CurrentUiDrawList() { return g_list; }
void SetUiWorldProjection(UiWorldProjection projection) { g_projection = std::move(projection); }
const UiWorldProjection& CurrentUiWorldProjection() { return g_projection; }

namespace detail {

void UiMeshBuilder::Begin(const Matrix4x4& toScreen, const Color& tint, const Rect& clip) {
    m_ = toScreen;
    tint_ = tint;
    clip_ = clip;
    project_ = nullptr;
}

void UiMeshBuilder::BeginWorld(const Matrix4x4& toWorld, const Color& tint, const UiWorldProjection* project) {
    m_ = toWorld;
    tint_ = tint;
    clip_ = {};
    // A null pointer and an empty function both end as nullptr, so Vertex has one pointer to test
    // before it calls the projection.
    project_ = project && *project ? project : nullptr;
}

// Length of the matrix's y axis on the x-y plane, so turning the element within that plane leaves
// it unchanged: a y scale of 2 gives 2.
float UiMeshBuilder::pixelsPerUnit() const { return std::sqrt(m_.m[4] * m_.m[4] + m_.m[5] * m_.m[5]); }

void UiMeshBuilder::SetImage(const std::shared_ptr<const ImageData>& image) { image_ = image; }

// Only the last batch is compared, which keeps the triangles in drawing order: images A, B, A make
// three batches, not two.
UiBatch& UiMeshBuilder::Batch() {
    if (list_.batches.empty() || list_.batches.back().image != image_ || !(list_.batches.back().clip == clip_)) {
        UiBatch b;
        b.image = image_;
        b.firstIndex = uint32_t(list_.indices.size());
        b.clip = clip_;
        list_.batches.push_back(std::move(b));
    }
    return list_.batches.back();
}

uint32_t UiMeshBuilder::Vertex(Vector2 p, Vector2 uv, const Color& color) {
    const float* m = m_.m;
    Vector2 s{m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]};
    // The projection's answer is not looked at here; the pass calls BeginWorld only after InView
    // has accepted all four corners.
    if (project_) {
        Vector3 world{s.x, s.y, m[2] * p.x + m[6] * p.y + m[14]};
        Vector3 screen;
        (*project_)(world, screen);
        s = {screen.x, screen.y};
    }
    list_.vertices.push_back({s, uv, color * tint_});
    return uint32_t(list_.vertices.size() - 1);
}

void UiMeshBuilder::Triangle(uint32_t a, uint32_t b, uint32_t c) {
    // Comes before the pushes because a new batch takes its firstIndex from the current size of
    // the index list.
    UiBatch& batch = Batch();
    list_.indices.push_back(a);
    list_.indices.push_back(b);
    list_.indices.push_back(c);
    batch.indexCount += 3;
}

// Corners run bottom-left, top-left, top-right, bottom-right, and both triangles share the
// diagonal a-c, so a quad costs four vertices and six indices.
void UiMeshBuilder::Quad(const Rect& r, const Rect& uv, const Color& color) {
    uint32_t a = Vertex({r.xMin(), r.yMin()}, {uv.x, uv.y}, color);
    uint32_t b = Vertex({r.xMin(), r.yMax()}, {uv.x, uv.y + uv.height}, color);
    uint32_t c = Vertex({r.xMax(), r.yMax()}, {uv.x + uv.width, uv.y + uv.height}, color);
    uint32_t d = Vertex({r.xMax(), r.yMin()}, {uv.x + uv.width, uv.y}, color);
    Triangle(a, b, c);
    Triangle(a, c, d);
}

}  // namespace detail
}  // namespace bw
