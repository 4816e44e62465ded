#include "kit_fixture.h"

#include "game/vehicle_kit/body/game_controller.h"

#include "platform/input.h"
#include "platform/mesh.h"

namespace bw::test {

using namespace Ferrowin::AVK;

void Order_Giver::Start() {
    if (Transform* parent = transform().parent()) Deliver(parent->gameObject(), Msg::Get_AI, ComponentRef(this));
}
REGISTER_COMPONENT(Order_Giver);

KitTest::KitTest() {
    InstallPhysics(engine);
    InstallInput(engine);
    Time::SetFixedDeltaTime(kDt);
    // The battle controller every kit scene holds (tanks register with it).
    GameObject::Create("GameController")->AddComponent<Ferrowin::AVK::Game_Controller_CS>();
}

void KitTest::Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kDt);
}

// Adding a half before truncating rounds to the nearest step: 0.5 s is 25 frames even if the
// division lands just under 25.
void KitTest::Run(float seconds) { Frames(int(seconds / kDt + 0.5f)); }

GameObject* KitTest::Ground(float size) {
    GameObject* g = GameObject::Create("Ground");
    g->transform().SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {size, 1, size};
    return g;
}

GameObject* KitTest::Slope(float angle, float length, float width) {
    GameObject* s = GameObject::Create("Slope");
    const float a = angle * Mathf::Deg2Rad;
    // Top face from (0, 0, 0) up along +z; the box is 1 m thick below it.
    Vector3 up{0, std::cos(a), -std::sin(a)};
    Vector3 along{0, std::sin(a), std::cos(a)};
    // Half the length along the slope and half the thickness against its normal put the lower edge
    // of the top face exactly on the origin.
    s->transform().SetPosition(along * (length / 2) - up * 0.5f);
    s->transform().SetRotation(Quaternion::Euler(-angle, 0, 0));
    s->AddComponent<BoxCollider>()->size = {width, 1, length};
    return s;
}

GameObject* KitTest::Tank(const std::string& file, const Vector3& position, float yaw, bool keepAI) {
    std::string error;
    TemplateRef t = TemplateRef::Load("templates/tanks/" + file, &error);
    EXPECT_TRUE(t) << error;
    if (!t) return nullptr;
    GameObject* tank = t.Instantiate(position, Quaternion::Euler(0, yaw, 0));
    // These tanks are driven by hand or by the stand-in: the template's own AI goes before it starts.
    if (!keepAI)
        if (auto* ai = tank->GetComponentInChildren<Ferrowin::AVK::AI_Drive_Orders>(true))
            Destroy(&dynamic_cast<Component*>(ai)->gameObject());
    return tank;
}

Order_Giver* KitTest::GiveAI(GameObject* tank) {
    // The parent has to be the body itself, because Order_Giver::Start sends its message to its
    // direct parent.
    GameObject* ai = GameObject::Create("AI_Object", &Body(tank)->transform());
    return ai->AddComponent<Order_Giver>();
}

Drive_Control_CS* KitTest::Drive(GameObject* tank) { return Body(tank)->GetComponent<Drive_Control_CS>(); }
Rigidbody* KitTest::Hull(GameObject* tank) { return Body(tank)->GetComponent<Rigidbody>(); }

}  // namespace bw::test
