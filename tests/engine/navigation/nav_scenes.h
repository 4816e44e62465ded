#pragma once
// Scenes for the navigation tests and benchmarks, built in code (floors, blocks, a city), and
// a private cache folder.
#include "platform/mesh.h"
#include "platform/navigation.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bw::navtest {

/// Points the navigation cache at a fresh folder for its lifetime.
class ScopedCacheDir {
public:
    ScopedCacheDir() {
        char pattern[] = "/tmp/bw-navcache-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp/bw-navcache";
        setenv("BULWARK_NAV_CACHE", path_.c_str(), 1);
    }
    ~ScopedCacheDir() {
        unsetenv("BULWARK_NAV_CACHE");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// A walkable floor of `size` (XZ) centred on `center`.
inline GameObject* Floor(const Vector3& center, const Vector2& size, int subdivisions = 1,
                         const std::string& name = "Floor") {
    GameObject* g = GameObject::Create(name);
    g->transform().SetPosition(center);
    g->AddComponent<MeshFilter>()->SetMesh(Meshes::Plane(size, subdivisions));
    g->AddComponent<NavMeshSource>();
    return g;
}

/// A box of `size` standing on y = `center.y - size.y / 2`; it only blocks unless walkable.
inline GameObject* Block(const Vector3& center, const Vector3& size, bool walkable = false,
                         const std::string& name = "Block") {
    GameObject* g = GameObject::Create(name);
    g->transform().SetPosition(center);
    g->AddComponent<MeshFilter>()->SetMesh(Meshes::Box(size));
    g->AddComponent<NavMeshSource>()->walkable = walkable;
    return g;
}

/// A city block `extent` metres square centred on the origin: a street grid of `street`
/// metres between square building blocks of `block` metres, 8 to 29 m tall.
inline int City(float extent = 200, float street = 8, float block = 20) {
    Floor({0, 0, 0}, {extent, extent}, 20, "Streets");
    const float pitch = street + block;
    const int n = int((extent - street) / pitch);
    const float start = -0.5f * (float(n) * pitch - street) + 0.5f * block;
    int count = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const float h = 8 + float((x * 7 + z * 13) % 22);
            Block({start + float(x) * pitch, h * 0.5f, start + float(z) * pitch}, {block, h, block}, false,
                  "Building" + std::to_string(count++));
        }
    return count;
}

}  // namespace bw::navtest
