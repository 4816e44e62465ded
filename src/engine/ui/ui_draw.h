#pragma once
// The UI's output for the renderer: screen-space triangles in pixels (origin bottom-left),
// batched by image. Engine-internal: the UI module fills it each frame, the renderer draws it
// after the 3-D cameras, and headless runs simply do not draw it.
#include "platform/math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bw {

/// CPU pixels the renderer uploads once per version (font atlases, generated sprites).
struct ImageData {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  ///< width * height * 4, row 0 at the bottom
    uint32_t version = 1;       ///< bump after changing pixels
};

struct UiVertex {
    Vector2 position;  ///< pixels, origin bottom-left
    Vector2 uv;
    Color color;
};

struct UiBatch {
    std::shared_ptr<const ImageData> image;  ///< nullptr: untextured (white)
    uint32_t firstIndex = 0, indexCount = 0;
    Rect clip{0, 0, 0, 0};                   ///< scissor in pixels; zero size = none
};

struct UiDrawList {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiBatch> batches;
    void Clear() { vertices.clear(); indices.clear(); batches.clear(); }
};

/// The list the UI built this frame (empty when there is no UI).
UiDrawList& CurrentUiDrawList();

/// How world-space canvases reach the screen: the viewing camera's projection of a world
/// point to pixels (x, y, origin bottom-left) and depth in metres along its view (z). Set by
/// whoever owns the cameras; unset, world canvases are laid out but not drawn.
using UiWorldProjection = std::function<bool(const Vector3& world, Vector3& screen)>;
void SetUiWorldProjection(UiWorldProjection projection);
const UiWorldProjection& CurrentUiWorldProjection();

}  // namespace bw
