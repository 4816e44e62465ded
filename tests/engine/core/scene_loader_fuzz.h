#pragma once
#include <cstddef>
#include <cstdint>

namespace bw::test {
/// Compiles the bytes as a scene and as a template and builds whatever compiles.
/// Must never crash, leak or hang, whatever the input.
void FuzzSceneLoader(const uint8_t* data, size_t size);
}  // namespace bw::test
