#pragma once
// Helpers shared by the kit's components (not part of the public header).
#include "platform/fps_kit.h"

#include <string_view>

namespace bw {
class Collider;
struct RaycastHit;
}

namespace bw::fps::detail {

/// Slack on the shot clock so that float time never costs a frame.
constexpr float kClockSlack = 1e-4f;

/// The player's event handler in the scene: the one on the object tagged "Player", else the
/// first one found.
PlayerEventHandler* FindScenePlayer();
/// The health component hit through `collider`: on its object, else on its rigid body's.
DamageHandler* HealthOf(Collider& collider);
/// The damage call of a shot fired by `owner`: when it took health off, the owner's player
/// (if it is one) notes the landed shot for its hit marker.
void DamageFromShot(DamageHandler& victim, float damage, const ObjectRef& owner);
/// True when `collider` belongs to `owner`'s tree.
bool BelongsTo(const Collider& collider, const ObjectRef& owner);
/// Plays a clip once at a position on a short-lived object of its own, so the sound outlives
/// whatever made it. Nothing for an empty name.
void PlayClipAt(std::string_view clip, const Vector3& position);
/// Plays a clip once on the object's AudioSource when it has an enabled one.
void PlayOnSource(const GameObject& object, std::string_view clip);

}  // namespace bw::fps::detail

namespace bw::fps::detail {
/// Nearest collider hit along the segment, skipping the trees of `owner` and `self` and
/// trigger colliders.
bool CastPast(const Vector3& origin, const Vector3& direction, float distance, int layerMask, const ObjectRef& owner,
              const ObjectRef& self, RaycastHit& hit);
/// An instant shot: the first collider on the ray (not the owner's) takes `damage`.
/// Returns whether something was hit.
bool InstantShot(const Vector3& origin, const Vector3& direction, float range, int layerMask,
                 const ObjectRef& owner, float damage);
}  // namespace bw::fps::detail
