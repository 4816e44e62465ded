/*
 * Spreads a barrage over many frames with a coroutine. Fire fixes the aim point and starts
 * Barrage, which waits out random intervals and calls Drop for the shells due; Drop builds a
 * falling shell whose Bullet_Control_CS handles the impact. isFiring spans the whole run, while
 * created ends the loop and stays readable until the next barrage resets it.
 */
#include "game/vehicle_kit/combat/artillery_fire.h"

#include "game/vehicle_kit/combat/bullet_control.h"
#include "platform/physics.h"

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr float kShellRadius = 0.3f;  // metres: the falling shell's sphere
}

void Artillery_Fire_CS::Fire(GameObject* target, int num) {
    if (isFiring || !target) return;
    isFiring = true;
    const Rigidbody* body = target->GetComponentInChildren<Rigidbody>(true);
    // The position is taken once, so the shells keep falling around this spot even if the target
    // moves away or disappears.
    const Vector3 aim = body ? body->transform().position() : target->transform().position();
    StartCoroutine(Barrage(aim, num));
}

Routine Artillery_Fire_CS::Barrage(Vector3 aim, int num) {
    Random& random = GlobalRandom();
    created = 0;
    float interval = random.Range(Interval_Min, Interval_Max);
    float count = 0;
    while (created <= num) {
        count += Time::deltaTime();
        if (count > interval) {
            // Whole salvos due in this frame, never past the barrage's count.
            const int due = interval > 0 ? int(count / interval) : 1;
            // With 0.5 s counted against an interval of 0.2 s, two shells are due; the remainder
            // is lost when count is cleared.
            for (int i = 0; i < due && created <= num; ++i) {
                Drop(aim);
                // Stopping at num leaves the extra shell to a later salvo: with num 3, the third
                // shell ends its salvo and the fourth falls alone.
                if (created >= num) break;
            }
            count = 0;
            interval = random.Range(Interval_Min, Interval_Max);
        }
        co_await NextFrame{};
    }
    isFiring = false;
}

void Artillery_Fire_CS::Drop(const Vector3& aim) {
    Random& random = GlobalRandom();
    const float r1 = random.Range(0.0f, Radius);
    const float a1 = random.Range(0.0f, 2 * Mathf::PI);
    const float r2 = random.Range(0.0f, Radius);
    const float a2 = random.Range(0.0f, 2 * Mathf::PI);
    GameObject* shell = GameObject::Create("Artillery_Shell");
    shell->transform().SetPosition({aim.x + r1 * Mathf::Cos(a1), aim.y + Height, aim.z + r2 * Mathf::Sin(a2)});
    auto* body = shell->AddComponent<Rigidbody>();
    // A Mass of zero or less keeps the rigid body's own default.
    if (Mass > 0) body->mass = Mass;
    shell->AddComponent<SphereCollider>()->radius = kShellRadius;
    auto* control = shell->AddComponent<Bullet_Control_CS>();
    control->Type = Shell_HE;
    control->Delete_Time = Delete_Time;
    control->Explosion_Force = Explosion_Force;
    control->Explosion_Radius = Explosion_Radius;
    control->Explosion_Object = Explosion_Object;
    created++;
}

REGISTER_COMPONENT(Artillery_Fire_CS, Fields(Interval_Min, Interval_Max, Radius, Height, Mass, Delete_Time,
                                              Explosion_Force, Explosion_Radius, Explosion_Object));

}  // namespace Ferrowin::AVK
