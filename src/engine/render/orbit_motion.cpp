// OrbitMotion: moves its object on a circle around where it started (gallery scenes, trails,
// turning lights). {"type": "OrbitMotion", "radius": 6, "degreesPerSecond": 90}.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {

class OrbitMotion : public Behaviour {
public:
    float radius = 5;                 ///< metres
    float degreesPerSecond = 90;
    Vector3 axis{0, 1, 0};            ///< the circle's axis (world)
    float phase = 0;                  ///< starting angle, degrees

    void Start() override {
        centre_ = transform().position();
        angle_ = phase;
        Place();
    }
    void Update() override {
        angle_ += degreesPerSecond * Time::deltaTime();
        Place();
    }

private:
    void Place() {
        Vector3 n = axis.normalized();
        if (n.sqrMagnitude() == 0) n = Vector3::up();
        // Any direction across the axis starts the circle.
        Vector3 across = Vector3::Cross(n, Mathf::Abs(n.y) < 0.9f ? Vector3::up() : Vector3::forward()).normalized();
        transform().SetPosition(centre_ + Quaternion::AngleAxis(angle_, n) * across * radius);
    }
    Vector3 centre_;
    float angle_ = 0;
};

REGISTER_COMPONENT(OrbitMotion, Fields(radius, degreesPerSecond, axis, phase));

}  // namespace bw
