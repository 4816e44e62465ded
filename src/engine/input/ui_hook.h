#pragma once
// Engine-internal: how InputInjector finds UI elements by path. The UI system installs a
// locator; without one, the UI injection calls fail with a warning.
#include "platform/math.h"

#include <functional>
#include <string>
#include <string_view>

namespace bw::input {

/// Finds the screen point to press for the element at `path`; on failure fills `problem`.
using UiLocator = std::function<bool(std::string_view path, Vector2& point, std::string& problem)>;
void SetUiLocator(UiLocator locator);

}  // namespace bw::input
