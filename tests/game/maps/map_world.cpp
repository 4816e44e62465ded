/*
 * Builds one map inside its own engine and answers questions about where things stand in it. The
 * constructor fills root, nav and error once; after that the lookups find markers by path below
 * the root, and the angle helper measures from the post along its flattened forward.
 */
#include "map_world.h"

#include "platform/physics.h"

#include <cmath>

namespace bw::maptest {

LoadedMap::LoadedMap(const MapFile& file, const std::function<void(Engine&)>& installFirst) {
    if (installFirst) installFirst(engine);
    InstallPhysics(engine);
    InstallNavigation(engine);
    auto* navigation = engine.GetSystem<NavigationSystem>();
    navigation->SetCacheEnabled(false);  // bake from the geometry every time
    TemplateRef t = TemplateRef::Load(file.path, &error);
    // On failure root stays null, error holds the reason and nav keeps its defaults, so callers
    // check root first.
    if (!t) return;
    root = t.Instantiate();
    nav = navigation->Build();
    // After the objects exist, so that rays cast before the first frame meet the colliders in
    // place.
    Physics::SyncTransforms();
}

Transform* LoadedMap::Marker(const std::string& path) const { return root ? root->transform().Find(path) : nullptr; }

std::vector<Transform*> LoadedMap::Group(const std::string& name) const {
    Transform* g = Marker(name);
    return g ? g->children() : std::vector<Transform*>{};
}

Vector3 LoadedMap::post() const {
    Transform* p = Marker("PlayerPost");
    return p ? p->position() : Vector3{0, 0, 0};
}

Vector3 LoadedMap::forward() const {
    Transform* p = Marker("PlayerPost");
    Vector3 f = p ? p->forward() : Vector3::forward();
    f.y = 0;
    return f.normalized();
}

float Flat(const Vector3& a, const Vector3& b) { return Vector2::Distance({a.x, a.z}, {b.x, b.z}); }

float AngleFromForward(const LoadedMap& map, const Vector3& p) {
    Vector3 d = p - map.post();
    d.y = 0;
    return Vector3::Angle(map.forward(), d);
}

}  // namespace bw::maptest
