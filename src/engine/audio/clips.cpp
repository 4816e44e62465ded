// AudioClip and the clip library: registered clips, and clips synthesised from data/audio.
#include "engine/audio/synth.h"
#include "engine/system/data_file.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

namespace bw {

// Keeps one process-wide library of sound clips by name and makes missing ones on demand. Get
// looks in the library, then among the names that failed, and only then reads the clip's JSON
// settings and passes them through Synthesize to the renderer. Register adds ready-made clips to
// the same library, and LoadAll fills it in advance by calling Get for each settings file.
AudioClip::AudioClip(std::string name, int frequency, int channels, std::vector<float> samples)
    : name_(std::move(name)), frequency_(std::max(1, frequency)), channels_(std::clamp(channels, 1, 2)),
      data_(std::move(samples)) {
    // Cuts an incomplete last frame: 5 samples in 2 channels become 4, so the data holds whole
    // frames.
    data_.resize(data_.size() - data_.size() % size_t(channels_));
}

namespace {

std::map<std::string, AudioClipPtr, std::less<>>& Library() {
    static std::map<std::string, AudioClipPtr, std::less<>> clips;
    return clips;
}

// Names that failed once are not retried (and not logged again) until Clear.
std::map<std::string, bool, std::less<>>& Failed() {
    static std::map<std::string, bool, std::less<>> failed;
    return failed;
}

// Without dots or slashes, a name can only lead to a file directly inside the audio folder.
bool ValidName(std::string_view name) {
    return !name.empty() && name.size() < 128 &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-';
           });
}

AudioClipPtr LoadFile(const std::string& name, std::string* error) {
    std::string rel = "audio/" + name + ".json";
    std::string text;
    if (!ReadRegularFile(DataDirectory() + "/" + rel, text, error, rel)) return nullptr;
    return AudioClips::Synthesize(name, text, error, rel);
}

}  // namespace

namespace AudioClips {

AudioClipPtr Get(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& lib = Library();
    if (auto it = lib.find(name); it != lib.end()) return it->second;
    // Returns null quietly; the error was logged when the name first failed.
    if (Failed().count(name)) return nullptr;
    std::string error;
    AudioClipPtr clip;
    if (!ValidName(name)) error = "audio clip name '" + std::string(name) + "' is not a file name";
    else clip = LoadFile(std::string(name), &error);
    if (!clip) {
        Log::Error("Audio clip '" + std::string(name) + "' cannot be made: " + error);
        Failed().emplace(std::string(name), true);
        return nullptr;
    }
    lib.emplace(std::string(name), clip);
    return clip;
}

AudioClipPtr Synthesize(std::string_view name, std::string_view settingsJson, std::string* error,
                        std::string_view source) {
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(settingsJson, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = std::string(source) + ": not valid JSON";
        return nullptr;
    }
    return synth::Render(std::string(name), j, std::string(source), error);
}

int LoadAll() {
    namespace fs = std::filesystem;
    // With an error code, a missing folder gives an empty walk instead of an exception.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DataDirectory() + "/audio", ec))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting makes the loading and logging order repeatable.
    std::sort(names.begin(), names.end());
    int made = 0;
    for (const auto& n : names) made += Get(n) != nullptr;
    return made;
}

void Register(AudioClipPtr clip) {
    if (!clip) return;
    // A name that failed earlier becomes usable again once a clip is registered under it.
    Failed().erase(clip->name());
    Library()[clip->name()] = std::move(clip);
}

void Clear() {
    Library().clear();
    Failed().clear();
}

}  // namespace AudioClips
}  // namespace bw
