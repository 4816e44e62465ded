/*
 * Builds the players and targets that the kit's tests act on. LoadRig copies the player from a
 * JSON template and looks up its parts, while MakeRig assembles one in code so that a test can
 * choose the weapon numbers and the input type. LoadRig has already run one frame when it returns;
 * MakeRig has run none, so its callers step the engine themselves. SetUp clears the ammo types,
 * seeds the random numbers and installs physics before a test builds anything, and TearDown clears
 * the types again because that table is shared between tests.
 */
#include "rig.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/system.h"

namespace bw::fps::test {

WeaponShooter* Rig::shooter(int slot) const {
    // Null covers two cases: a rig whose template did not load has no weapon handler, and the slot
    // may hold no weapon.
    FirstPersonWeapon* w = weapons ? weapons->GetWeapon(slot) : nullptr;
    return w ? w->shooter() : nullptr;
}

void KitTest::SetUp() {
    AmmoType::ClearAll();
    SeedGlobalRandom(7);
    InstallPhysics(engine);
}

void KitTest::TearDown() { AmmoType::ClearAll(); }

Rig KitTest::LoadRig(const Vector3& position) {
    std::string err;
    TemplateRef t = TemplateRef::Load("templates/fps/test_player.json", &err);
    EXPECT_TRUE(t) << err;
    Rig rig;
    // EXPECT_TRUE records the failure but carries on, so this return keeps Instantiate from
    // running on an empty reference. The caller then gets a rig of null pointers.
    if (!t) return rig;
    rig.root = t.Instantiate(position, Quaternion::identity());
    rig.events = rig.root->GetComponent<PlayerEventHandler>();
    rig.input = rig.root->GetComponent<PlayerInput>();
    rig.weapons = rig.root->GetComponent<WeaponHandler>();
    rig.health = rig.root->GetComponent<PlayerDamageHandler>();
    rig.camera = rig.root->GetComponentInChildren<FirstPersonCamera>();
    engine.Frame(1.0f / 60);
    return rig;
}

CodeRig KitTest::MakeRig(const std::vector<int>& numbers, const TypeInfo* inputType) {
    CodeRig rig;
    rig.root = GameObject::Create("Player");
    rig.root->SetTag("Player");
    rig.root->SetActive(false);  // built whole, then woken, as a template copy would be
    rig.events = rig.root->AddComponent<PlayerEventHandler>();
    const TypeInfo& input = inputType ? *inputType : TypeRegistry::Of<PlayerInput>();
    rig.input = static_cast<PlayerInput*>(rig.root->AddComponent(input));
    rig.weapons = rig.root->AddComponent<WeaponHandler>();
    rig.health = rig.root->AddComponent<PlayerDamageHandler>();
    GameObject* cam = GameObject::Create("Camera", &rig.root->transform());
    cam->transform().SetLocalPosition({0, 1.6f, 0});
    cam->AddComponent<Camera>();
    rig.camera = cam->AddComponent<FirstPersonCamera>();
    GameObject* holder = GameObject::Create("Weapons", &cam->transform());
    rig.weapons->holder = holder;
    for (int n : numbers) {
        GameObject* w = GameObject::Create("Gun" + std::to_string(n), &holder->transform());
        w->AddComponent<FirstPersonWeapon>()->number = n;
        auto* s = w->AddComponent<WeaponShooter>();
        s->muzzleFlash = GameObject::Create("Flash" + std::to_string(n), &holder->transform());
        s->muzzleFlash->AddComponent<MuzzleFlash>();
        rig.shooters.push_back(s);
    }
    rig.root->SetActive(true);
    return rig;
}

DamageHandler* KitTest::MakeTarget(const Vector3& center, float health, const Vector3& size) {
    GameObject* t = GameObject::Create("Target");
    t->transform().SetPosition(center);
    t->AddComponent<BoxCollider>()->size = size;
    auto* h = t->AddComponent<DamageHandler>();
    h->maxHealth = h->currentHealth = health;
    return h;
}

}  // namespace bw::fps::test
