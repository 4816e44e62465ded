#pragma once
#include <string>
#include <string_view>

namespace bw::test {
/// Compiles the bytes as a scene and as a template and builds whatever compiles; answers
/// what each gave ("scene: N objects" or the error). Must never crash, leak or hang.
std::string SceneLoaderAnswer(std::string_view bytes);
}  // namespace bw::test
