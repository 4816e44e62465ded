#pragma once
// A fresh engine with physics and input per test, the generated tank templates, ground and
// ramps, and a stand-in vehicle AI whose drive orders the test sets.
#include "game/vehicle_kit/body/drive_control.h"
#include "game/vehicle_kit/body/messages.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <string>

namespace bw::test {

/// Gives the tank drive orders as the vehicle AI does; broadcasts "Get_AI" from its parent at start.
class Order_Giver : public Behaviour, public Ferrowin::AVK::AI_Drive_Orders {
public:
    void Start() override;
};

class KitTest : public ::testing::Test {
protected:
    Engine engine;
    static constexpr float kDt = 0.02f;

    KitTest();
    /// Runs frames of one fixed step each for `seconds` of game time.
    void Run(float seconds);
    void Frames(int n);

    /// Static ground: a `size` square slab whose top is at y = 0.
    static GameObject* Ground(float size = 600);
    /// A static slope rising at `angle` degrees toward +z, its foot at z = 0 on the ground.
    static GameObject* Slope(float angle, float length = 80, float width = 30);
    /// Builds a tank from data/templates/tanks/<file>; fails the test when it does not load.
    /// Its own AI is removed before it starts unless `keepAI`.
    static GameObject* Tank(const std::string& file, const Vector3& position, float yaw = 0, bool keepAI = false);
    /// Adds the stand-in AI below the tank's body.
    static Order_Giver* GiveAI(GameObject* tank);
    static GameObject* Body(GameObject* tank) { return &tank->transform().GetChild(0)->gameObject(); }
    static Ferrowin::AVK::Drive_Control_CS* Drive(GameObject* tank);
    static Rigidbody* Hull(GameObject* tank);
};

}  // namespace bw::test
