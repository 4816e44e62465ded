// The UI atlas: a white block, the procedural sprites and a shelf packer for glyphs.
#include "engine/ui/atlas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace bw::ui {
namespace {

constexpr int kSpriteBand = 272;  // rows below this hold the white block and two rows of sprites

struct Placed {
    int x, y, size;
    float borderPx = 0;
};

struct AtlasState {
    std::shared_ptr<ImageData> image;
    std::map<std::string, Placed, std::less<>> sprites;
    std::map<std::string, std::shared_ptr<const ImageData>, std::less<>> textures;
    int shelfX = 0, shelfY = kSpriteBand, shelfHeight = 0;
    uint32_t epoch = 1;
};

// Paints a sprite of `size` pixels at (x0, y0) from a coverage test in sprite space (u, v in
// 0..1, v up), 4x4 supersampled.
void Paint(ImageData& img, int x0, int y0, int size, const std::function<bool(float, float)>& inside) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside((float(x) + (float(sx) + 0.5f) / 4) / float(size),
                                   (float(y) + (float(sy) + 0.5f) / 4) / float(size));
            uint8_t* p = &img.rgba[(size_t(y0 + y) * kAtlasSize + size_t(x0 + x)) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(hits * 255 / 16);
        }
}

float Sq(float v) { return v * v; }

bool RoundedRect(float u, float v) {
    const float r = 0.25f;  // 16 of 64 pixels
    float dx = std::max(std::fabs(u - 0.5f) - (0.5f - r), 0.0f);
    float dy = std::max(std::fabs(v - 0.5f) - (0.5f - r), 0.0f);
    return dx * dx + dy * dy <= r * r;
}
bool Circle(float u, float v) { return Sq(u - 0.5f) + Sq(v - 0.5f) <= Sq(0.49f); }
bool Ring(float u, float v) {
    float d = Sq(u - 0.5f) + Sq(v - 0.5f);
    return d <= Sq(0.49f) && d >= Sq(0.37f);
}
bool Crosshair(float u, float v) {
    float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
    bool vertical = du <= 0.035f && dv >= 0.12f && dv <= 0.48f;
    bool horizontal = dv <= 0.035f && du >= 0.12f && du <= 0.48f;
    return vertical || horizontal || Sq(du) + Sq(dv) <= Sq(0.035f);
}
// The crosshair's strokes widened on every side, drawn dark under it so it reads on light
// and dark ground alike.
bool CrosshairOutline(float u, float v) {
    const float w = 0.035f + 0.03f;
    float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
    bool vertical = du <= w && dv >= 0.12f - 0.03f && dv <= 0.48f + 0.015f;
    bool horizontal = dv <= w && du >= 0.12f - 0.03f && du <= 0.48f + 0.015f;
    return vertical || horizontal || Sq(du) + Sq(dv) <= Sq(w);
}
// Four short diagonal strokes around an empty centre (a shot that landed).
bool HitMarker(float u, float v) {
    float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
    float along = (du + dv) * 0.70710678f, across = std::fabs(du - dv) * 0.70710678f;
    return across <= 0.04f && along >= 0.18f && along <= 0.46f;
}
// A medical cross.
bool Plus(float u, float v) {
    float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
    return (du <= 0.14f && dv <= 0.42f) || (dv <= 0.14f && du <= 0.42f);
}
// The top part of a ring (70 degrees wide), thick in the middle and thin at its ends: turned
// about the centre it points at where a hit came from.
bool Arc(float u, float v) {
    float x = u - 0.5f, y = v - 0.5f;
    if (y <= 0) return false;
    float r = std::sqrt(x * x + y * y);
    float off = std::fabs(std::atan2(x, y));  // radians from straight up
    const float half = 0.61f;                 // 35 degrees
    if (off > half) return false;
    float thick = 0.05f * (1 - off / half) + 0.01f;
    return std::fabs(r - 0.43f) <= thick;
}
bool Arrow(float u, float v) {
    float du = std::fabs(u - 0.5f);
    bool head = v >= 0.5f && v <= 0.95f && du <= (0.95f - v) * 0.9f;
    bool stem = v >= 0.05f && v < 0.5f && du <= 0.12f;
    return head || stem;
}

// A scope seen through: dark outside the lens, a thin reticle with a gap at the centre inside.
bool Scope(float u, float v) {
    float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
    if (Sq(du) + Sq(dv) > Sq(0.47f)) return true;
    bool vertical = du <= 0.006f && dv >= 0.025f;
    bool horizontal = dv <= 0.006f && du >= 0.025f;
    return vertical || horizontal;
}
bool Blank(float, float) { return false; }

AtlasState Build() {
    AtlasState s;
    s.image = std::make_shared<ImageData>();
    s.image->width = s.image->height = kAtlasSize;
    s.image->rgba.assign(size_t(kAtlasSize) * kAtlasSize * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::fill_n(&s.image->rgba[(size_t(y) * kAtlasSize + size_t(x)) * 4], 4, uint8_t(255));
    struct Shape { const char* name; int x, y, size; bool (*inside)(float, float); float border; };
    const Shape shapes[] = {{"rounded", 8, 0, 64, RoundedRect, 16},
                            {"circle", 80, 0, 128, Circle, 0},
                            {"ring", 216, 0, 128, Ring, 0},
                            {"crosshair", 352, 0, 128, Crosshair, 0},
                            {"arrow", 488, 0, 128, Arrow, 0},
                            {"scope", 624, 0, 128, Scope, 0},
                            {"blank", 760, 0, 8, Blank, 0},
                            {"hitmarker", 776, 0, 128, HitMarker, 0},
                            {"crosshair_outline", 0, 136, 128, CrosshairOutline, 0},
                            {"plus", 136, 136, 128, Plus, 0},
                            {"arc", 272, 136, 128, Arc, 0}};
    for (const Shape& sh : shapes) {
        Paint(*s.image, sh.x, sh.y, sh.size, sh.inside);
        s.sprites[sh.name] = {sh.x, sh.y, sh.size, sh.border};
    }
    return s;
}

AtlasState& State() {
    static AtlasState s = Build();
    return s;
}

}  // namespace

std::shared_ptr<ImageData> Atlas() { return State().image; }

Vector2 WhiteUv() { return {2.0f / kAtlasSize, 2.0f / kAtlasSize}; }

bool FindSprite(std::string_view name, SpriteRef& out) {
    AtlasState& s = State();
    out = SpriteRef{};
    out.image = s.image;
    if (name.empty() || name == "none") {
        out.plain = true;
        out.uv = {WhiteUv().x, WhiteUv().y, 0, 0};
        return true;
    }
    if (auto it = s.sprites.find(name); it != s.sprites.end()) {
        const Placed& p = it->second;
        const float k = 1.0f / kAtlasSize;
        out.uv = {(float(p.x) + 0.5f) * k, (float(p.y) + 0.5f) * k, (float(p.size) - 1) * k, (float(p.size) - 1) * k};
        out.border = p.borderPx / float(p.size);
        out.borderUnits = p.borderPx;
        return true;
    }
    if (auto it = s.textures.find(name); it != s.textures.end()) {
        out.image = it->second;
        return true;
    }
    out.plain = true;
    out.uv = {WhiteUv().x, WhiteUv().y, 0, 0};
    return false;
}

bool AllocateGlyphSpace(int w, int h, int& x, int& y) {
    AtlasState& s = State();
    const int pad = 1;
    if (w + pad > kAtlasSize || h + pad > kAtlasSize - kSpriteBand) return false;
    if (s.shelfX + w + pad > kAtlasSize) {
        s.shelfY += s.shelfHeight + pad;
        s.shelfX = 0;
        s.shelfHeight = 0;
    }
    if (s.shelfY + h + pad > kAtlasSize) return false;
    x = s.shelfX;
    y = s.shelfY;
    s.shelfX += w + pad;
    s.shelfHeight = std::max(s.shelfHeight, h);
    return true;
}

void ResetGlyphSpace() {
    AtlasState& s = State();
    std::fill(s.image->rgba.begin() + ptrdiff_t(size_t(kSpriteBand) * kAtlasSize * 4), s.image->rgba.end(), uint8_t(0));
    s.shelfX = 0;
    s.shelfY = kSpriteBand;
    s.shelfHeight = 0;
    s.epoch++;
    s.image->version++;
}

uint32_t GlyphEpoch() { return State().epoch; }

void RegisterTextureSprite(std::string_view name, std::shared_ptr<const ImageData> image) {
    State().textures[std::string(name)] = std::move(image);
}

}  // namespace bw::ui
