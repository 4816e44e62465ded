#pragma once
// Engine-internal: graphics emit triangles in their element space; the builder moves them to
// the screen with the element's matrix, applies colour and clipping, and batches them.
#include "engine/ui/ui_draw.h"

#include <memory>

namespace bw::detail {

class UiMeshBuilder {
public:
    explicit UiMeshBuilder(UiDrawList& list) : list_(list) {}

    /// Starts a graphic: element-to-screen matrix, colour multiplier, clip (zero size: none).
    void Begin(const Matrix4x4& toScreen, const Color& tint, const Rect& clip);
    /// Starts a graphic of a world-space canvas: element-to-world matrix, then `project`
    /// takes each vertex to the screen (it must accept every corner of the element).
    void BeginWorld(const Matrix4x4& toWorld, const Color& tint, const UiWorldProjection* project);
    /// Selects the image the next triangles sample (nullptr: untextured).
    void SetImage(const std::shared_ptr<const ImageData>& image);
    /// Adds a vertex in element space; returns its index for Triangle.
    uint32_t Vertex(Vector2 local, Vector2 uv, const Color& color);
    void Triangle(uint32_t a, uint32_t b, uint32_t c);
    /// An axis-aligned rectangle in element space with its UV rectangle.
    void Quad(const Rect& local, const Rect& uv, const Color& color);
    const Color& tint() const { return tint_; }
    /// Screen pixels per element unit (the vertical scale of the element's matrix).
    float pixelsPerUnit() const;

private:
    UiBatch& Batch();
    UiDrawList& list_;
    Matrix4x4 m_ = Matrix4x4::identity();
    Color tint_{1, 1, 1, 1};
    Rect clip_{};
    const UiWorldProjection* project_ = nullptr;
    std::shared_ptr<const ImageData> image_;
};

}  // namespace bw::detail
