#pragma once
// An engine with the navigation system and a private cache folder per test.
#include "nav_scenes.h"
#include "platform/loop.h"
#include "platform/navigation.h"

#include <gtest/gtest.h>

#include <functional>

namespace bw::navtest {

class NavTest : public ::testing::Test {
protected:
    NavTest() {
        InstallNavigation(engine);
        nav = engine.GetSystem<NavigationSystem>();
    }
    /// Runs frames of 1/60 s until `done` or `seconds` of game time passed.
    bool RunFor(float seconds, const std::function<bool()>& done = [] { return false; }) {
        return engine.RunUntil(done, seconds, 1.0f / 60.0f);
    }

    ScopedCacheDir cache;
    Engine engine;
    NavigationSystem* nav = nullptr;
};

/// Horizontal distance.
inline float Flat(const Vector3& a, const Vector3& b) { return Vector2::Distance({a.x, a.z}, {b.x, b.z}); }

}  // namespace bw::navtest
