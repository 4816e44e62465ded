// Procedural textures. Each is grey-scale-ish so the material colour tints it; all tile.
#include "engine/render/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bw::render {

namespace {

// Unsigned arithmetic wraps by definition, so large products and negative coordinates still give a
// repeatable value.
uint32_t HashCell(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// C++ remainders keep the sign, hence the second modulo: with period 8, cell -1 becomes 7 and cell
// 8 becomes 0. This wrap makes the noise tile.
float CellValue(int x, int y, int period, uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return float(HashCell(x, y, seed) & 0xFFFF) / 65535.0f;
}
// The slope is zero at 0 and 1, which hides the cell edges; 0.25 maps to 0.156.
float Smooth(float t) { return t * t * (3 - 2 * t); }

/// Tiling value noise at the given number of cells across the texture.
float ValueNoise(float u, float v, int cells, uint32_t seed) {
    float x = u * float(cells), y = v * float(cells);
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = Smooth(x - float(x0)), fy = Smooth(y - float(y0));
    float a = CellValue(x0, y0, cells, seed), b = CellValue(x0 + 1, y0, cells, seed);
    float c = CellValue(x0, y0 + 1, cells, seed), d = CellValue(x0 + 1, y0 + 1, cells, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each octave doubles the cells and halves the weight. Dividing by the weight sum, 0.9375 for four
// octaves, keeps the result within 0 to 1. At least one octave is required.
float Fractal(float u, float v, int baseCells, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(u, v, baseCells << o, seed + uint32_t(o));
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

struct Rgb {
    float r, g, b;
};

// Gives the colour at one point. Results may pass 1, as asphalt can reach 1.03, and the caller
// clamps them.
Rgb Shade(std::string_view name, float u, float v) {
    if (name == "noise") {
        float n = 0.6f + 0.4f * Fractal(u, v, 8, 4, 11);
        return {n, n, n};
    }
    if (name == "asphalt") {
        float n = Fractal(u, v, 16, 4, 23);
        // Roughly 7 in 100 cells exceed 0.93 and become bright specks.
        float grit = CellValue(int(u * 256), int(v * 256), 256, 5) > 0.93f ? 0.18f : 0.0f;
        float g = 0.55f + 0.3f * n + grit;
        return {g, g, g * 1.02f};
    }
    if (name == "sand") {
        // Six whole waves fit along v, so the ripples meet at the edges, and the tiling noise only
        // bends them.
        float dunes = 0.5f + 0.5f * std::sin((v * 6 + Fractal(u, v, 4, 3, 31) * 2.5f) * 6.2831853f);
        float n = Fractal(u, v, 32, 3, 37);
        float g = 0.75f + 0.12f * dunes + 0.13f * n;
        return {g, g * 0.95f, g * 0.86f};
    }
    if (name == "camouflage") {
        float n = Fractal(u, v, 4, 4, 41);
        Rgb a{0.85f, 0.9f, 0.7f}, b{0.55f, 0.62f, 0.42f}, c{0.35f, 0.3f, 0.22f}, d{0.2f, 0.22f, 0.18f};
        // The cuts lie close together around 0.5, where the averaged octaves gather.
        return n < 0.42f ? a : n < 0.52f ? b : n < 0.6f ? c : d;
    }
    if (name == "brick") {
        const float rows = 8, cols = 4;
        float y = v * rows;
        int row = int(std::floor(y));
        // Odd rows are shifted by half a brick.
        float x = u * cols + (row % 2 ? 0.5f : 0.0f);
        float fx = x - std::floor(x), fy = y - float(row);
        // A brick spans 1/4 by 1/8 of the texture, so 0.04 and 0.08 both give joints 0.01 thick.
        bool mortar = fx < 0.04f || fx > 0.96f || fy < 0.08f || fy > 0.92f;
        if (mortar) return {0.85f, 0.85f, 0.82f};
        float tone = 0.75f + 0.25f * CellValue(int(std::floor(x)), row, 64, 53) + 0.1f * (Fractal(u, v, 32, 2, 59) - 0.5f);
        return {tone, tone * 0.55f, tone * 0.45f};
    }
    if (name == "checker") {
        // At u = 0.2, v = 0.3 the cells are 1 and 2; their sum 3 is odd, so the darker grey is
        // used.
        bool odd = (int(u * 8) + int(v * 8)) % 2 != 0;
        float g = odd ? 0.55f : 1.0f;
        return {g, g, g};
    }
    return {1, 1, 1};
}

}  // namespace

bool IsKnownTexture(std::string_view name) {
    for (std::string_view n : {"none", "noise", "asphalt", "sand", "camouflage", "brick", "checker", "soft"})
        if (n == name) return true;
    return false;
}

TexturePixels GenerateTexture(std::string_view name, int size) {
    TexturePixels t;
    // Unknown names and sizes below 1 also end as a single white texel, which leaves the material
    // colour unchanged.
    if (name == "none" || !IsKnownTexture(name) || size < 1) {
        t.width = t.height = 1;
        t.rgba = {255, 255, 255, 255};
        return t;
    }
    if (name == "soft") size = std::min(size, 64);
    t.width = t.height = size;
    t.rgba.resize(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Sampling at texel centres keeps u and v strictly inside 0 to 1; with size 4 the
            // first is 0.125.
            float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            uint8_t* p = &t.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            if (name == "soft") {
                // White with a round falloff in alpha.
                float dx = u * 2 - 1, dy = v * 2 - 1;
                float a = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                p[0] = p[1] = p[2] = 255;
                // Eases the falloff at centre and rim: a = 0.5 gives 127.5, rounded to 128. The
                // corners lie beyond radius 1 and are fully transparent.
                p[3] = uint8_t(std::lround(255 * a * a * (3 - 2 * a)));
                continue;
            }
            Rgb c = Shade(name, u, v);
            p[0] = uint8_t(std::lround(255 * std::clamp(c.r, 0.0f, 1.0f)));
            p[1] = uint8_t(std::lround(255 * std::clamp(c.g, 0.0f, 1.0f)));
            p[2] = uint8_t(std::lround(255 * std::clamp(c.b, 0.0f, 1.0f)));
            p[3] = 255;
        }
    return t;
}

}  // namespace bw::render
