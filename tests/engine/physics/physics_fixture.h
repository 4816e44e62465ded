#pragma once
// A fresh engine with the physics system per test, object builders, and a probe component
// that records contact, trigger and joint-break calls.
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw::test {

/// Records every physics callback its object receives.
class ContactProbe : public Behaviour {
public:
    int enters = 0, stays = 0, exits = 0;
    int triggerEnters = 0, triggerStays = 0, triggerExits = 0;
    int jointBreaks = 0;
    float breakForce = 0;
    float firstEnterTime = -1;
    Collision lastEnter;
    std::vector<std::string> log;  // "enter:Other", "texit:Other", ...

    void OnCollisionEnter(const Collision& c) override;
    void OnCollisionStay(const Collision& c) override;
    void OnCollisionExit(const Collision& c) override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnJointBreak(float force) override;
};

class PhysicsTest : public ::testing::Test {
protected:
    Engine engine;
    PhysicsSystem& physics;

    PhysicsTest() : physics(InstallPhysics(engine)) {}

    /// Runs `n` frames of one fixed step each.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) engine.Frame(Time::fixedDeltaTime());
    }
    float dt() const { return Time::fixedDeltaTime(); }

public:
    static GameObject* Make(const std::string& name, const Vector3& pos, Transform* parent = nullptr) {
        GameObject* o = GameObject::Create(name, parent);
        if (parent) o->transform().SetLocalPosition(pos);
        else o->transform().SetPosition(pos);
        return o;
    }
    static BoxCollider* AddBox(GameObject* o, const Vector3& size, const Vector3& center = {0, 0, 0}) {
        auto* b = o->AddComponent<BoxCollider>();
        b->size = size;
        b->center = center;
        return b;
    }
    static SphereCollider* AddSphere(GameObject* o, float radius) {
        auto* s = o->AddComponent<SphereCollider>();
        s->radius = radius;
        return s;
    }
    static Rigidbody* AddBody(GameObject* o, float mass = 1) {
        auto* r = o->AddComponent<Rigidbody>();
        r->mass = mass;
        return r;
    }
    /// A static size x 1 x size slab whose top face is at y = 0.
    static GameObject* Ground(int layer = 0, float size = 100) {
        GameObject* g = Make("Ground", {0, -0.5f, 0});
        g->SetLayer(layer);
        AddBox(g, {size, 1, size});
        return g;
    }
    /// A dynamic box of the given size and mass.
    static Rigidbody* DynamicBox(const std::string& name, const Vector3& pos, const Vector3& size = {1, 1, 1},
                                 float mass = 1) {
        GameObject* o = Make(name, pos);
        AddBox(o, size);
        return AddBody(o, mass);
    }
};

}  // namespace bw::test
