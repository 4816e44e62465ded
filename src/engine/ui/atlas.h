#pragma once
// Engine-internal: the UI atlas (procedural sprites, a white texel and baked glyphs in one
// image, so most of a UI draws in one batch) and the registered texture sprites.
#include "engine/ui/ui_draw.h"

#include <memory>
#include <string>
#include <string_view>

namespace bw::ui {

constexpr int kAtlasSize = 1024;

/// Where a sprite's pixels are: its image, its UV rectangle, and its 9-slice border as a
/// fraction of its size (0 for sprites that stretch).
struct SpriteRef {
    std::shared_ptr<const ImageData> image;
    Rect uv{0, 0, 1, 1};
    float border = 0;        // UV border fraction on each side (sliced sprites)
    float borderUnits = 0;   // border size in reference units when drawn
    bool plain = false;      // untextured
};

/// The sprite of a name ("" and "none" are plain); false when the name is unknown.
bool FindSprite(std::string_view name, SpriteRef& out);
/// UV of the atlas's white texel.
Vector2 WhiteUv();
std::shared_ptr<ImageData> Atlas();

/// A rectangle of the atlas reserved for glyphs (atlas pixels, y up). False when full.
bool AllocateGlyphSpace(int width, int height, int& x, int& y);
/// Forgets every glyph (keeps the sprites); bumps the epoch.
void ResetGlyphSpace();
/// Changes whenever glyph space was reset: cached text meshes of an older epoch are stale.
uint32_t GlyphEpoch();

void RegisterTextureSprite(std::string_view name, std::shared_ptr<const ImageData> image);

}  // namespace bw::ui
