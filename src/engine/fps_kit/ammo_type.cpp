// Named ammunition types, shared for the whole run.
#include "platform/fps_kit.h"

#include <map>
#include <memory>

namespace bw::fps {
namespace {
// The map is built on the first call, so a look-up made while other globals are still being
// initialised finds it ready. std::less<> lets a string_view be searched for without building a
// string.
std::map<std::string, std::unique_ptr<AmmoType>, std::less<>>& Types() {
    static std::map<std::string, std::unique_ptr<AmmoType>, std::less<>> types;
    return types;
}
}  // namespace

// Creates the type on its first request. Each one sits behind a unique_ptr, so the reference stays
// good as the map grows, until ClearAll.
AmmoType& AmmoType::Get(std::string_view name) {
    auto& types = Types();
    auto it = types.find(name);
    if (it == types.end()) it = types.emplace(std::string(name), std::make_unique<AmmoType>(std::string(name))).first;
    return *it->second;
}

AmmoType* AmmoType::Find(std::string_view name) {
    auto& types = Types();
    auto it = types.find(name);
    return it == types.end() ? nullptr : it->second.get();
}

void AmmoType::ClearAll() { Types().clear(); }

}  // namespace bw::fps
