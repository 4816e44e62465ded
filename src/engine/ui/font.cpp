// Text layout and glyph baking: glyphs are baked at a few pixel sizes into the UI atlas on
// first use and scaled to the size drawn.
#include "engine/ui/font.h"
#include "engine/ui/atlas.h"
#include "platform/system.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace bw::ui {
namespace {

const char* const kFontFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
// Must stay ascending, because BakeSize takes the first entry that is large enough, and below 256,
// because GetGlyph's key gives the size eight bits.
const int kBakeSizes[] = {10, 14, 18, 24, 32, 40, 48, 64, 80, 96, 128};

// `info` keeps a pointer into the bytes of `data`. Moving a Face keeps that buffer in place, but
// copying one would leave the copy's `info` pointing into the original's bytes.
struct Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool ok = false;
    int ascent = 0, descent = 0, lineGap = 0;
};

Face LoadFace(const char* path) {
    Face f;
    std::ifstream in(path, std::ios::binary);
    f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A missing file reads as no bytes and is caught before stb_truetype sees it. Failure is
    // logged and leaves `ok` false, which GetFace checks.
    if (!f.data.empty() && stbtt_InitFont(&f.info, f.data.data(), stbtt_GetFontOffsetForIndex(f.data.data(), 0))) {
        f.ok = true;
        stbtt_GetFontVMetrics(&f.info, &f.ascent, &f.descent, &f.lineGap);
    } else {
        Log::Error(std::string("UI: cannot load the font ") + path);
    }
    return f;
}

// Bold falls back to the regular face when its file is missing.
const Face* GetFace(int bold) {
    // Both files are loaded once, on the first call. The result is null when the regular face
    // failed and no loaded bold face was asked for.
    static Face faces[2] = {LoadFace(kFontFiles[0]), LoadFace(kFontFiles[1])};
    if (bold && faces[1].ok) return &faces[1];
    return faces[0].ok ? &faces[0] : nullptr;
}

struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;  // atlas pixels (y up)
    int x0 = 0, y0 = 0;              // bitmap box offset at the bake size (stb: y down)
    // Stays true for characters without pixels, such as a space: they are cached and advance the
    // pen but take no atlas room and give no quad.
    bool empty = true;
};

struct GlyphCache {
    std::unordered_map<uint64_t, Glyph> glyphs;
    uint32_t epoch = 0;
};

GlyphCache& Cache() {
    static GlyphCache c;
    // Atlas positions hold for one glyph epoch only. Once the epoch has moved on, every entry is
    // dropped and glyphs are baked again as they are needed.
    if (c.epoch != GlyphEpoch()) {
        c.glyphs.clear();
        c.epoch = GlyphEpoch();
    }
    return c;
}

// Rounds up so that glyphs are normally shrunk when drawn: 15 pixels uses the 18 bake. Anything
// above 128 uses 128 and is enlarged.
int BakeSize(float pixels) {
    for (int s : kBakeSizes)
        if (float(s) >= pixels) return s;
    return kBakeSizes[std::size(kBakeSizes) - 1];
}

// Bakes (or finds) a glyph; false when the atlas is full.
bool GetGlyph(const Face& face, int bold, int bake, uint32_t cp, Glyph& out) {
    GlyphCache& cache = Cache();
    // The code point fills the low 32 bits, the bake size the next eight, and the bold flag sits
    // at bit 40.
    uint64_t key = (uint64_t(bold) << 40) | (uint64_t(bake) << 32) | cp;
    if (auto it = cache.glyphs.find(key); it != cache.glyphs.end()) {
        out = it->second;
        return true;
    }
    float scale = stbtt_ScaleForMappingEmToPixels(&face.info, float(bake));
    Glyph g;
    int x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&face.info, int(cp), scale, scale, &g.x0, &g.y0, &x1, &y1);
    g.w = x1 - g.x0;
    g.h = y1 - g.y0;
    if (g.w > 0 && g.h > 0) {
        // Nothing is cached on failure, so a retry after the atlas is reset allocates this glyph
        // anew.
        if (!AllocateGlyphSpace(g.w, g.h, g.x, g.y)) return false;
        std::vector<unsigned char> bitmap(size_t(g.w) * size_t(g.h));
        stbtt_MakeCodepointBitmap(&face.info, bitmap.data(), g.w, g.h, g.w, scale, scale, int(cp));
        ImageData& atlas = *Atlas();
        for (int r = 0; r < g.h; ++r)
            for (int c = 0; c < g.w; ++c) {
                // stb_truetype writes the top row first while atlas y runs up, so bitmap row 0
                // lands in row g.y + g.h - 1. The pixels are white with the coverage in alpha,
                // which leaves the text colour out of the atlas.
                uint8_t* p = &atlas.rgba[(size_t(g.y + g.h - 1 - r) * kAtlasSize + size_t(g.x + c)) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = bitmap[size_t(r) * size_t(g.w) + size_t(c)];
            }
        atlas.version++;
        g.empty = false;
    }
    cache.glyphs.emplace(key, g);
    out = g;
    return true;
}

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte tell how many bytes follow; -1 marks a stray continuation
        // byte or an invalid lead.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the string, or broken further on, yields one U+FFFD and
        // skips a single byte, so decoding picks up again at the next valid lead byte.
        if (extra < 0 || (extra > 0 && i + size_t(extra) >= s.size())) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, leaving 3, and (3
        // << 6) | 0x29 gives 0xE9.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((n & 0xC0) != 0x80) { bad = true; break; }
            cp = (cp << 6) | (n & 0x3F);
        }
        if (bad) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// The scale comes from fontSize and not from the bake size, so line breaks and widths do not shift
// when a glyph is baked at another size.
struct Metrics {
    const Face* face;
    float scale;  // font units to reference units
    float LineHeight(float spacing) const {
        // The font's descent is normally negative, so subtracting it adds the depth below the
        // baseline.
        return float(face->ascent - face->descent + face->lineGap) * scale * spacing;
    }
};

// A `next` of 0 means nothing follows, and no kerning is applied.
float Advance(const Metrics& m, uint32_t cp, uint32_t next) {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&m.face->info, int(cp), &adv, &lsb);
    float a = float(adv) * m.scale;
    if (next) a += float(stbtt_GetCodepointKernAdvance(&m.face->info, int(cp), int(next))) * m.scale;
    return a;
}

float Width(const Metrics& m, const std::vector<uint32_t>& line) {
    size_t n = line.size();
    while (n > 0 && line[n - 1] == ' ') --n;  // trailing spaces take no room
    float w = 0;
    for (size_t i = 0; i < n; ++i) w += Advance(m, line[i], i + 1 < n ? line[i + 1] : 0);
    return w;
}

std::vector<std::vector<uint32_t>> BreakLines(const Metrics& m, const std::vector<uint32_t>& cps, bool wrap, float width) {
    // Starts with one line, so even empty input returns one and callers can take size() - 1
    // without wrapping round.
    std::vector<std::vector<uint32_t>> lines(1);
    for (uint32_t cp : cps) {
        if (cp == '\n') {
            lines.emplace_back();
            continue;
        }
        if (cp == '\r') continue;
        auto& cur = lines.back();
        cur.push_back(cp);
        // The whole line is measured again after each character. A space never causes a break,
        // since Width ignores trailing ones.
        if (!wrap || width <= 0 || cp == ' ' || Width(m, cur) <= width) continue;
        auto space = std::find(cur.rbegin(), cur.rend(), uint32_t(' '));
        if (space == cur.rend()) continue;  // one long word: let it run over
        // Turns the reverse iterator into an index. In "ab cd" the space gives at = 2: the line
        // keeps "ab", `rest` gets "cd" and the space itself is dropped.
        size_t at = size_t(cur.rend() - space) - 1;
        std::vector<uint32_t> rest(cur.begin() + ptrdiff_t(at) + 1, cur.end());
        cur.resize(at);
        // This may reallocate `lines` and leave `cur` dangling, so it has to be the last step.
        lines.push_back(std::move(rest));
    }
    return lines;
}

bool Emit(const std::vector<std::vector<uint32_t>>& lines, const Metrics& m, const TextStyle& st, int bake,
          const Rect& rect, std::vector<GlyphQuad>& out) {
    const Face& face = *m.face;
    float ascent = float(face.ascent) * m.scale, descent = float(face.descent) * m.scale;
    float lineH = m.LineHeight(st.lineSpacing);
    // The block runs from the first line's ascent to the last line's descent, so line spacing
    // counts only between lines.
    float blockH = float(lines.size() - 1) * lineH + (ascent - descent);
    // Alignment is a three by three grid read row by row from the top left: 5 gives row 1 and
    // column 2, the middle right.
    int row = int(st.alignment) / 3, col = int(st.alignment) % 3;
    float top = row == 0 ? rect.yMax() : row == 1 ? rect.center().y + blockH * 0.5f : rect.yMin() + blockH;
    // Converts bake pixels to reference units. Size 14 at two pixels per unit asks for 28, is
    // baked at 32, and is drawn at 14 / 32 = 0.4375 units per pixel.
    float toUnits = st.fontSize / float(bake);
    const float k = 1.0f / kAtlasSize;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        float w = Width(m, line);
        float pen = col == 0 ? rect.xMin() : col == 1 ? rect.center().x - w * 0.5f : rect.xMax() - w;
        float baseline = top - ascent - float(i) * lineH;
        for (size_t j = 0; j < line.size(); ++j) {
            Glyph g;
            // May leave `out` half filled; LayoutText clears it.
            if (!GetGlyph(face, st.bold, bake, line[j], g)) return false;
            if (!g.empty) {
                // Glyph boxes have y down, so they are subtracted from the baseline: y0 = -10 with
                // h = 12 reaches 10 bake pixels above it and 2 below.
                Rect pos = Rect::MinMaxRect(pen + float(g.x0) * toUnits, baseline - float(g.y0 + g.h) * toUnits,
                                            pen + float(g.x0 + g.w) * toUnits, baseline - float(g.y0) * toUnits);
                out.push_back({pos, {float(g.x) * k, float(g.y) * k, float(g.w) * k, float(g.h) * k}});
            }
            pen += Advance(m, line[j], j + 1 < line.size() ? line[j + 1] : 0);
        }
    }
    return true;
}

bool MetricsFor(const TextStyle& st, Metrics& m) {
    m.face = GetFace(st.bold);
    if (!m.face) return false;
    m.scale = stbtt_ScaleForMappingEmToPixels(&m.face->info, st.fontSize);
    return true;
}

}  // namespace

bool LayoutText(const std::string& text, const TextStyle& st, const Rect& rect, std::vector<GlyphQuad>& out) {
    out.clear();
    Metrics m;
    // The font is checked before the empty text, so a missing font returns false whatever the text
    // is.
    if (!MetricsFor(st, m)) return false;
    if (text.empty() || st.fontSize <= 0) return true;
    auto lines = BreakLines(m, DecodeUtf8(text), st.wrap, rect.width);
    int bake = BakeSize(st.fontSize * st.pixelsPerUnit);
    if (Emit(lines, m, st, bake, rect, out)) return true;
    // The atlas is full: start it afresh (other texts rebake on their next draw) and retry once.
    ResetGlyphSpace();
    // Quads from the first try point at atlas places that were just given up, so the whole text is
    // laid out again.
    out.clear();
    // A text too large even for a fresh atlas gets no quads at all rather than a part of them. The
    // result is still true, because false stands for a missing font.
    if (!Emit(lines, m, st, bake, rect, out)) out.clear();
    return true;
}

Vector2 MeasureText(const std::string& text, const TextStyle& st) {
    Metrics m;
    if (!MetricsFor(st, m) || text.empty()) return {};
    // Only newlines break lines here, and no glyph is baked, so measuring leaves the atlas alone.
    // Empty text has returned zero size above, not the height of one line.
    auto lines = BreakLines(m, DecodeUtf8(text), false, 0);
    float w = 0;
    for (const auto& l : lines) w = std::max(w, Width(m, l));
    float ascent = float(m.face->ascent) * m.scale, descent = float(m.face->descent) * m.scale;
    return {w, float(lines.size() - 1) * m.LineHeight(st.lineSpacing) + (ascent - descent)};
}

}  // namespace bw::ui
