#pragma once
// Engine-internal: text layout and glyph baking with stb_truetype (DejaVu Sans).
#include "platform/ui.h"

#include <string>
#include <vector>

namespace bw::ui {

struct GlyphQuad {
    Rect position;  // element space, reference units
    Rect uv;
};

struct TextStyle {
    float fontSize = 14;         // reference units
    int bold = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool wrap = true;
    float pixelsPerUnit = 1;     // how large one reference unit is on screen (picks the bake size)
};

/// Lays the text out in `rect` (element space). Returns false when no font could be loaded.
bool LayoutText(const std::string& text, const TextStyle& style, const Rect& rect, std::vector<GlyphQuad>& out);
/// The unwrapped size of the text (reference units).
Vector2 MeasureText(const std::string& text, const TextStyle& style);

}  // namespace bw::ui
