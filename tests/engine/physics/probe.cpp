/*
 * Counts the physics callbacks its object receives and keeps a log of the enters and exits with
 * the other object's name, so a test can check order as well as number; stays are counted but not
 * logged.
 */
#include "physics_fixture.h"

namespace bw::test {

void ContactProbe::OnCollisionEnter(const Collision& c) {
    // The post-increment tests the old count, so later enters leave the first time alone.
    if (enters++ == 0) firstEnterTime = Time::fixedTime();
    lastEnter = c;
    log.push_back("enter:" + c.collider->gameObject().name());
}
void ContactProbe::OnCollisionStay(const Collision&) { stays++; }
void ContactProbe::OnCollisionExit(const Collision& c) {
    exits++;
    log.push_back("exit:" + c.collider->gameObject().name());
}
void ContactProbe::OnTriggerEnter(Collider& other) {
    triggerEnters++;
    log.push_back("tenter:" + other.gameObject().name());
}
void ContactProbe::OnTriggerStay(Collider&) { triggerStays++; }
void ContactProbe::OnTriggerExit(Collider& other) {
    triggerExits++;
    log.push_back("texit:" + other.gameObject().name());
}
void ContactProbe::OnJointBreak(float force) {
    jointBreaks++;
    breakForce = force;
}

REGISTER_COMPONENT(ContactProbe, Fields(enters, exits));

}  // namespace bw::test
