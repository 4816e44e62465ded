#include "game/combat/bullet.h"

#include "platform/audio.h"
#include "platform/physics.h"

namespace bw {

namespace {
constexpr float kBulletSeconds = 2.5f;
}

void Bullet::OnEnable() { Invoke("CallDisable", kBulletSeconds); }

// A bullet put back early must not be cut short on its next use by the old timer.
void Bullet::OnDisable() { CancelInvoke("CallDisable"); }

void Bullet::CallDisable() { gameObject().SetActive(false); }

void Bullet::OnCollisionEnter(const Collision& c) {
    if (AudioSource* source = audioSource.get()) source->Play();
    if (!m_effectDestroy || c.contacts.empty()) return;
    const ContactPoint& contact = c.contacts.front();
    m_effectDestroy.Instantiate(contact.point, Quaternion::FromToRotation(Vector3::up(), contact.normal));
}

REGISTER_COMPONENT(Bullet, Fields(m_effectDestroy, audioSource), Operations(CallDisable));

}  // namespace bw
