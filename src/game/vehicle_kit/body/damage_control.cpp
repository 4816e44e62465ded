/*
 * Takes hits on the parts of a tank and spreads the breakage that follows. A hit enters through
 * Breaker, which compares its energy with the part's two thresholds, marks the tank dead and calls
 * Penetration or Start_Trouble. Penetration breaks the part according to its type and sends named
 * messages up the tree, where the handlers of other parts carry the chain on. isLiving keeps a
 * part from breaking twice, and isDeath on the health bar keeps a tank from being counted twice.
 */
#include "game/vehicle_kit/body/damage_control.h"

#include "game/progression/enemy_spawn.h"
#include "game/vehicle_kit/body/drive_wheel.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/stabilizer.h"
#include "game/vehicle_kit/body/tank_health_ui.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"

#include <algorithm>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr float kThrowForce = 3500;
constexpr float kLooseSeconds = 20;
constexpr float kObstacleMoveThreshold = 1;

// Zero levels gives the object of t itself; a tree with fewer ancestors than asked for gives null,
// not the root.
GameObject* Parent_Object(const Transform& t, int up) {
    const Transform* p = &t;
    for (int i = 0; i < up && p; ++i) p = p->parent();
    return p ? &p->gameObject() : nullptr;
}
}  // namespace

void Damage_Control_CS::Start() {
    if (Type == Part_Track_Hit_Box) {
        if (auto* c = GetComponent<Collider>()) c->isTrigger = true;
        if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
        const Transform* parent = transform().parent();
        // The type is looked up by name, so no header is needed for it; if it is not registered,
        // the side comes from the x test below.
        const TypeInfo* staticTrack = TypeRegistry::Find("Static_Track_CS");
        const bool onStaticTrack = parent && staticTrack && parent->gameObject().GetComponent(*staticTrack);
        // The side is read from a different axis under a static track: there a positive local y is
        // left, elsewhere a negative local x. A position of exactly 0 counts as right in both
        // cases.
        if (onStaticTrack) Direction = transform().localPosition().y > 0 ? Side_Left : Side_Right;
        else Direction = transform().localPosition().x < 0 ? Side_Left : Side_Right;
    } else if (Type == Part_Armour) {
        if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
    }
    // This overwrites any value that the registered health field was given before Start.
    health = Full_Health;
    // Called for its side effect: the top object is remembered while the part still hangs in its
    // tank.
    Tank_Top();
}

GameObject* Damage_Control_CS::Tank_Top() {
    if (!tankTop) {
        // The top object carries the tank's identity or its health bar; walking up from the
        // part finds it wherever the tank sits (at the root, below a spawn point).
        if (auto* id = GetComponentInParent<Tank_ID_Control_CS>(true)) tankTop = ObjectRef(id->gameObject());
        else if (auto* ui = GetComponentInParent<TankHealthUI>(true)) tankTop = ObjectRef(ui->gameObject());
    }
    return tankTop.get();
}

TankHealthUI* Damage_Control_CS::Health_UI() {
    GameObject* top = Tank_Top();
    return top ? top->GetComponent<TankHealthUI>() : nullptr;
}

bool Damage_Control_CS::IsDeath() {
    const TankHealthUI* ui = Health_UI();
    return ui && ui->isDeath;
}

void Damage_Control_CS::SetMaterial() {
    if (GameObject* top = Tank_Top())
        if (auto* id = top->GetComponent<Tank_ID_Control_CS>()) id->SetMaterial();
}

bool Damage_Control_CS::Breaker(float hitEnergy) {
    TankHealthUI* ui = Health_UI();
    // The bar is only ever lowered here, so it shows the worst part. With health at 1000000 the
    // share is 0.5: a fill of 0.8 drops to 0.5, but a fill of 0.3 left by another part stays.
    if (ui && ui->Fill() > health / Full_Health) ui->ChangeImage(std::max(health, 0.0f), Full_Health);
    // A break may remove this part (and a wave's end its object): what follows it works from
    // handles only.
    const ObjectRef top(Tank_Top());
    const ObjectRef self(gameObject());
    // The test is strictly below zero. The branches further down set health to exactly 0, so a
    // later hit on such a part is again judged by its energy.
    if (health < 0) {
        // Small-arms fire took the part below zero; its caller counted the tank.
        const bool newlyDead = Mark_Dead();
        Start_Trouble();
        Penetration();
        if (newlyDead) Finish_Tank(top);
        return false;
    }
    // With the default thresholds, a hit of 130000 penetrates, one of 110000 only causes trouble,
    // and one of 90000 changes neither the part nor its health.
    if (hitEnergy >= Durability) {
        health = 0;
        if (ui) ui->ChangeImage(0, Full_Health);
        // The mark is set before the break, so whatever the break sets off already finds the tank
        // dead.
        const bool newlyDead = Mark_Dead();
        Penetration();
        if (newlyDead) {
            Finish_Tank(top);
            // Counting comes last because it can end the wave, which may remove this part's
            // object.
            Count_Kill(top, self);
        }
        return true;
    }
    // A disabling hit also costs the tank its life in the count, yet the result stays false
    // because the part was not penetrated. This holds for types that Start_Trouble ignores, such
    // as the hull.
    if (hitEnergy >= Sub_Durability) {
        health = 0;
        if (ui) ui->ChangeImage(0, Full_Health);
        const bool newlyDead = Mark_Dead();
        Start_Trouble();
        if (newlyDead) {
            Finish_Tank(top);
            Count_Kill(top, self);
        }
    }
    return false;
}

bool Damage_Control_CS::Mark_Dead() {
    TankHealthUI* ui = Health_UI();
    if (!ui) return true;  // no bar: nothing remembers the tank as counted
    // Testing the flag before setting it lets only the first caller see true, until something
    // clears the flag again.
    if (ui->isDeath) return false;
    ui->SetDeath(true);
    return true;
}

void Damage_Control_CS::Count_Kill(const ObjectRef& top, const ObjectRef& part) {
    if (GameObject* t = top.get())
        if (auto* id = t->GetComponent<Tank_ID_Control_CS>()) id->SetMaterial();
    EnemySpawn* spawn = EnemySpawn::m_Instance.get();
    if (!spawn) return;
    spawn->numberTankInLevel--;
    spawn->m_int_number_AI--;
    // The last tank ends the wave, for example when the count goes from 1 to 0, but not while the
    // time scale is below 0.1.
    if (spawn->m_int_number_AI <= 0 && Time::timeScale() >= 0.1f) spawn->EndWave(part.get());
}

void Damage_Control_CS::Finish_Tank(const ObjectRef& top) {
    // The first child of the top object is taken as the tank's body, so the order of children in
    // the template matters.
    Transform* body = top ? top->transform().GetChild(0) : nullptr;
    if (!body || body->gameObject().isDestroying()) return;
    // If the hull was the part just broken, its isLiving is already false and it is skipped.
    for (Damage_Control_CS* part : body->gameObject().GetComponents<Damage_Control_CS>())
        if (part->Type == Part_Hull && part->isLiving && !part->isDestroying()) part->Hull_Break();
}

void Damage_Control_CS::Start_Trouble() {
    GameObject* base = nullptr;
    // The receivers sit one level above a turret or cannon part and two above a barrel; other
    // types leave base null and get no trouble.
    if (Type == Part_Turret || Type == Part_Cannon) base = Parent_Object(transform(), 1);
    else if (Type == Part_Barrel) base = Parent_Object(transform(), 2);
    if (!base) return;
    bool started = false;
    // Trouble stands left of the || on purpose: the other way round, receivers after the first
    // success would never be called.
    for (Trouble_Receiver* r : base->GetComponents<Trouble_Receiver>()) started = r->Trouble(Trouble_Time) || started;
    // A base that is already in trouble reports false, so repeated hits do not stack effects.
    if (!started || !Trouble_Effect_Object) return;
    GameObject* effect = Trouble_Effect_Object.Instantiate(base->transform().position(), base->transform().rotation(),
                                                           &base->transform());
    if (effect) Deliver(*effect, Msg::Set_Delete_Count, Trouble_Time);
}

void Damage_Control_CS::Penetration() {
    switch (Type) {
    case Part_Armour:
        if (!isLiving) return;
        // Cleared before the message goes out, so if the break comes back to this part it finds it
        // already dead.
        isLiving = false;
        if (Transform* p = transform().parent()) Deliver(p->gameObject(), Msg::Penetration);
        Destroy(&gameObject());
        return;
    case Part_Turret: Turret_Break(); return;
    case Part_Cannon:
    case Part_Barrel:
        // This is one level above the base used in Start_Trouble, and only a part of type turret
        // reacts to the message.
        if (GameObject* base = Parent_Object(transform(), Type == Part_Cannon ? 2 : 3))
            Deliver(*base, Msg::Turret_Broken);
        Destroy(this);
        return;
    case Part_Hull: Hull_Break(); return;
    case Part_Track_Piece:
        if (!isLiving) return;
        isLiving = false;
        if (auto* hinge = GetComponent<HingeJoint>()) Destroy(hinge);
        // The side travels with the message, so hit boxes and pieces of the other track ignore it
        // in TrackBroken_Linkage.
        Deliver(transform().root()->gameObject(), Msg::TrackBroken_Linkage, Direction);
        return;
    case Part_Wheel: {
        if (!isLiving) return;
        isLiving = false;
        if (auto* hinge = GetComponent<HingeJoint>()) Destroy(hinge);
        if (auto* drive = GetComponent<Drive_Wheel_CS>()) Destroy(drive);
        if (auto* stabilizer = GetComponent<Stabilizer_CS>()) Destroy(stabilizer);
        if (auto* body = GetComponent<Rigidbody>()) body->SetAngularDrag(0.05f);
        std::vector<MeshCollider*> meshes = GetComponents<MeshCollider>();
        // The sphere goes only when mesh colliders can take over; a wheel without them keeps it
        // and still has something to rest on.
        if (!meshes.empty()) {
            if (auto* sphere = GetComponent<SphereCollider>()) Destroy(sphere);
            for (MeshCollider* m : meshes) m->SetEnabled(true);
        }
        gameObject().SetLayer(0);
        Drop_Off(kLooseSeconds);
        return;
    }
    case Part_Track_Hit_Box:
        if (!isLiving) return;
        isLiving = false;
        Deliver(transform().root()->gameObject(), Msg::TrackBroken_Linkage, Direction);
        if (GameObject* piece = Linked_Transform.get()) Deliver(*piece, Msg::Start_Breaking);
        Destroy(&gameObject());
        return;
    default: return;
    }
}

void Damage_Control_CS::Drop_Off(float seconds) {
    // Detached first, so the piece lies free of the tank and is not removed along with it during
    // the delay.
    transform().SetParent(nullptr);
    Destroy(&gameObject(), seconds);
}

void Damage_Control_CS::Turret_Break() {
    // A turret can be reached by its own hit, by its gun and by the hull's loss, so repeated calls
    // must end here.
    if (Type != Part_Turret || !isLiving || isDestroying()) return;
    isLiving = false;
    Transform* base = transform().parent();
    if (!base) {
        Destroy(this);
        return;
    }
    // The body is expected two levels above the turret's base; without it the effect and the
    // hull's turret count are skipped, but the turret still breaks.
    GameObject* body = Parent_Object(*base, 2);
    if (Damage_Effect_Object && body)
        Damage_Effect_Object.Instantiate(base->position(), base->rotation(), &body->transform());
    Deliver(base->gameObject(), Msg::TurretBroken_Linkage);
    if (Coming_Off) {
        Rigidbody* rb = base->gameObject().GetComponent<Rigidbody>();
        // A base that already has a Rigidbody keeps its mass; Mass applies only to a body added
        // here.
        if (!rb) {
            rb = base->gameObject().AddComponent<Rigidbody>();
            rb->SetMass(Mass);
        }
        Random& rng = GlobalRandom();
        const float r1 = rng.Range(-10.0f, 10.0f), r2 = rng.Range(-10.0f, 10.0f);
        // The upward part is 10 * 3500 = 35000, and each sideways part falls between -35000 and
        // 35000.
        rb->AddForce(Vector3{r1, 10, r2} * kThrowForce, ForceMode::Force);
        if (body && body->transform().parent()) base->SetParent(body->transform().parent());
    }
    if (!isChildTurret && body) Deliver(*body, Msg::Reduce_Turret_Number);
    Destroy(this);
}

void Damage_Control_CS::Hull_Break() {
    if (Type != Part_Hull || !isLiving || isDestroying()) return;
    isLiving = false;
    // Turrets answer this by breaking and may send Reduce_Turret_Number back; isLiving is already
    // false, so the hull does not break a second time.
    if (Transform* top = transform().parent()) Deliver(top->gameObject(), Msg::MainBodyBroken_Linkage);
    if (!GetComponent<NavMeshObstacle>()) {
        // The wreck cuts its own outline out of the navigation mesh, not a default box.
        auto* obstacle = gameObject().AddComponent<NavMeshObstacle>();
        obstacle->shape = NavMeshObstacleShape::Box;
        if (auto* box = GetComponent<BoxCollider>()) {
            obstacle->center = box->center;
            obstacle->size = box->size;
        } else if (auto* anyCollider = GetComponent<Collider>()) {
            const Bounds b = anyCollider->bounds();
            // Bounds are in world space, while the obstacle's center is local like the box's,
            // hence the conversion.
            obstacle->center = transform().InverseTransformPoint(b.center);
            obstacle->size = b.size();
        }
        obstacle->carving = true;
        obstacle->moveThreshold = kObstacleMoveThreshold;
        // Settings take effect when it registers: switch it off and on again.
        obstacle->SetEnabled(false);
        obstacle->SetEnabled(true);
    }
    StartCoroutine(Release_Constraints());
}

Routine Damage_Control_CS::Release_Constraints() {
    co_await WaitForFixedUpdate{};
    // If the parking brake of Drive_Control_CS froze this body, that component removes itself on
    // the hull's message and can no longer lift the freeze.
    if (auto* rb = GetComponent<Rigidbody>()) rb->ReleaseConstraints();
    Destroy(this);
}

void Damage_Control_CS::OnJointBreak(float) {
    // A joint torn by physics skips Breaker, so it breaks the track without marking the tank dead.
    if (Type == Part_Track_Piece) Penetration();
}

void Damage_Control_CS::Turret_Broken() {
    if (Type == Part_Turret) Turret_Break();
}

void Damage_Control_CS::TurretBroken_Linkage() {
    if (!isLiving) return;
    if (Type == Part_Armour) {
        isLiving = false;
        Destroy(&gameObject());
    } else if (Type == Part_Cannon || Type == Part_Barrel) {
        isLiving = false;
        Destroy(this);
    }
}

void Damage_Control_CS::Reduce_Turret_Number() {
    if (Type != Part_Hull || !isLiving) return;
    // With two turrets, the first loss leaves 1 and the hull stands; the second reaches 0 and
    // breaks it.
    if (--Turret_Number <= 0) Hull_Break();
}

void Damage_Control_CS::MainBodyBroken_Linkage() {
    if (!isLiving) return;
    if (Type == Part_Turret) {
        Turret_Break();
    } else if (Type == Part_Armour) {
        isLiving = false;
        Destroy(&gameObject());
    }
}

void Damage_Control_CS::TrackBroken_Linkage(int side) {
    if (side != Direction || !isLiving) return;
    if (Type == Part_Track_Hit_Box) {
        isLiving = false;
        Destroy(&gameObject());
    } else if (Type == Part_Track_Piece) {
        isLiving = false;
        // Pieces fall off and linger, whereas a hit box of the same side vanishes at once.
        Drop_Off(kLooseSeconds);
    }
}

// The message named Breaker is bound to Breaker_Message, which drops the bool result.
REGISTER_COMPONENT(Damage_Control_CS,
                   Fields(Type, Mass, Direction, Durability, health, Sub_Durability, Trouble_Time, Coming_Off,
                          Damage_Effect_Object, Trouble_Effect_Object, Turret_Number, Linked_Transform),
                   Operations(Penetration, Turret_Broken, TurretBroken_Linkage, Reduce_Turret_Number,
                              MainBodyBroken_Linkage, TrackBroken_Linkage, Set_ChildTurret, SetMaterial),
                   b.template Op<&Self::Breaker_Message>(Msg::Breaker););

}  // namespace Ferrowin::AVK
