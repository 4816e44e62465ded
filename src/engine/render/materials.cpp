// Materials: the reflected description and the shared objects renderers point at.
#include "engine/render/registry.h"
#include "platform/system.h"

#include <cstdio>
#include <map>
#include <string>

namespace bw {

REGISTER_RECORD(Material, Fields(name, color, texture, textureOffset, textureScale, lit, transparent, additive));

namespace {

bool IsMainTexture(std::string_view property) { return property.empty() || property == "_MainTex"; }

void WarnUnknownProperty(std::string_view property) {
    static std::map<std::string, bool, std::less<>> warned;
    if (warned.emplace(std::string(property), true).second)
        Log::Warning("Material has no texture property \"" + std::string(property) + "\"; only _MainTex exists");
}

/// A text that is equal for equal descriptions (the key of unnamed shared materials).
std::string ContentKey(const Material& m) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%a,%a,%a,%a|%a,%a|%a,%a|%d%d%d|", m.color.r, m.color.g, m.color.b, m.color.a,
                  m.textureOffset.x, m.textureOffset.y, m.textureScale.x, m.textureScale.y, int(m.lit),
                  int(m.transparent), int(m.additive));
    return buf + m.texture;
}

struct MaterialCache {
    std::map<std::string, std::weak_ptr<Material>, std::less<>> named;
    std::map<std::string, std::weak_ptr<Material>> unnamed;
    size_t sinceSweep = 0;

    // Expired entries are dropped now and then so the maps stay as large as what is in use.
    void Sweep() {
        if (++sinceSweep < 256) return;
        sinceSweep = 0;
        for (auto it = named.begin(); it != named.end();) it = it->second.expired() ? named.erase(it) : std::next(it);
        for (auto it = unnamed.begin(); it != unnamed.end();) it = it->second.expired() ? unnamed.erase(it) : std::next(it);
    }
};

MaterialCache& Cache() {
    static MaterialCache c;
    return c;
}

}  // namespace

void Material::SetTextureOffset(std::string_view property, const Vector2& offset) {
    if (IsMainTexture(property)) textureOffset = offset;
    else WarnUnknownProperty(property);
}

void Material::SetTextureScale(std::string_view property, const Vector2& scale) {
    if (IsMainTexture(property)) textureScale = scale;
    else WarnUnknownProperty(property);
}

Vector2 Material::GetTextureOffset(std::string_view property) const {
    return IsMainTexture(property) ? textureOffset : Vector2{0, 0};
}

namespace Materials {

MaterialPtr Shared(const Material& description) {
    MaterialCache& c = Cache();
    c.Sweep();
    if (!description.name.empty()) {
        auto& slot = c.named[description.name];
        // The first description of a name wins (code may since have changed it on purpose).
        if (MaterialPtr m = slot.lock()) return m;
        auto m = std::make_shared<Material>(description);
        slot = m;
        return m;
    }
    auto& slot = c.unnamed[ContentKey(description)];
    if (MaterialPtr m = slot.lock()) return m;
    auto m = std::make_shared<Material>(description);
    slot = m;
    return m;
}

MaterialPtr Find(std::string_view name) {
    auto& named = Cache().named;
    auto it = named.find(name);
    return it == named.end() ? nullptr : it->second.lock();
}

MaterialPtr Copy(const Material& m) { return std::make_shared<Material>(m); }

}  // namespace Materials

}  // namespace bw
