#pragma once
// A battle map loaded the way the game loads it: an engine with physics and navigation, the
// map's template built, and the navigation mesh baked from it.
#include "platform/loop.h"
#include "platform/navigation.h"

#include <functional>
#include <string>
#include <vector>

namespace bw::maptest {

/// One map under test: its template and the screenshot name.
struct MapFile {
    const char* path;
    const char* shot;
};
inline constexpr MapFile kCity{"templates/maps/city_world.json", "city"};
inline constexpr MapFile kDesert{"templates/maps/desert_world.json", "desert"};

inline constexpr float kEyeHeight = 1.6f;  ///< what the player rig adds to the post

class LoadedMap {
public:
    /// Builds the map. `installFirst` adds systems before physics and navigation (the renderer).
    explicit LoadedMap(const MapFile& file, const std::function<void(Engine&)>& installFirst = {});

    Engine engine;
    GameObject* root = nullptr;
    std::string error;         ///< why the template did not load (empty when it did)
    NavMeshBuildInfo nav;

    /// A marker below the map root by path ("PlayerPost", "TankSpawns/TankSpawn_0"); null when missing.
    Transform* Marker(const std::string& path) const;
    /// The children of a marker group in order (empty when the group is missing).
    std::vector<Transform*> Group(const std::string& name) const;
    Vector3 post() const;
    Vector3 eye() const { return post() + Vector3{0, kEyeHeight, 0}; }
    /// The post's forward on the ground plane (unit).
    Vector3 forward() const;
};

/// Horizontal distance.
float Flat(const Vector3& a, const Vector3& b);
/// Angle in degrees between the post's forward and the direction from the post to `p` (horizontal).
float AngleFromForward(const LoadedMap& map, const Vector3& p);

}  // namespace bw::maptest
