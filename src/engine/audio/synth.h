#pragma once
// The clip synthesiser: layers of oscillators and noise, each shaped by an envelope, an
// optional sweeping filter and amplitude modulation, mixed and normalised.
#include "platform/audio.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace bw::synth {

/// Renders the clip described by `settings`; null with `error` set ("<source>: <what>").
AudioClipPtr Render(const std::string& name, const nlohmann::json& settings, const std::string& source,
                    std::string* error);

}  // namespace bw::synth
