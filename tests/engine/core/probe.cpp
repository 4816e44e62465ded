/*
 * Registers the two recording components with the fields and operations that tests and templates
 * reach by name.
 */
#include "probe.h"

namespace bw::test {
REGISTER_COMPONENT(Probe, Fields(value, speed, label, target, peer, targets, numbers, spawn, tint),
                   Operations(Ping, SetValue, SetLabel, SetTarget));
REGISTER_COMPONENT(Receiver, Fields(inputType, id), Operations(Set_Input_Type, Set_Tank_ID, Receive_Current_ID));
}  // namespace bw::test
