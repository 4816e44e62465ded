#pragma once
// The soldier's integer health as both soldier controllers read it at creation. The hit
// points that bullets lower live in the kit's health component on the same object.
#include "platform/scene.h"

namespace bw {

/// What a soldier controller may ask of a health source.
class IHealthCallbacks {
public:
    virtual ~IHealthCallbacks() = default;
    /// Lowers the health by `damage`.
    virtual void TakeDamage(int damage) = 0;
    virtual int Health() const = 0;
    virtual void SetHealth(int value) = 0;
    virtual int MaxHealth() const = 0;
    virtual void SetMaxHealth(int value) = 0;
    /// True while the health is above 0.
    virtual bool IsAlive() const = 0;
};

class AIHealth : public Behaviour, public IHealthCallbacks {
public:
    int health = 0;
    int maxHealth = 0;

    /// Subtracts `damage` with no floor.
    void TakeDamage(int damage) override { health -= damage; }
    int Health() const override { return health; }
    void SetHealth(int value) override { health = value; }
    int MaxHealth() const override { return maxHealth; }
    void SetMaxHealth(int value) override { maxHealth = value; }
    bool IsAlive() const override { return health > 0; }
    /// Death is handled by the kit's health component; this one does nothing.
    void Die() {}
};

}  // namespace bw
