#pragma once
// Procedural textures: the named surfaces materials can use, generated on the CPU.
#include <cstdint>
#include <string_view>
#include <vector>

namespace bw::render {

struct TexturePixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // row 0 at the bottom
};

/// True for the names a material may use ("none" included).
bool IsKnownTexture(std::string_view name);
/// The pixels of a named texture (deterministic; "none" and unknown names give 1x1 white).
TexturePixels GenerateTexture(std::string_view name, int size = 256);

}  // namespace bw::render
