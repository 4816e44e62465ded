/*
 * Supplies controller data and an event receiver for animator tests. The JSON is parsed into a
 * controller and handed to an Animator, whose clip events then call methods of the EventLog on the
 * same object. Step, Half and Done append text that ends in the current frame number, so a test
 * can check both what was called and when. The other two methods switch their object off and leave
 * no entry.
 */
#pragma once
// A controller that exercises every kind of transition, and a receiver for its events.
#include "platform/animation.h"
#include "platform/loop.h"

#include <string>
#include <vector>

namespace bw::test {

inline const char* kSoldierJson = R"({
  "parameters": [
    {"name": "move", "type": "bool"}, {"name": "Death", "type": "trigger"}, {"name": "Fire", "type": "trigger"},
    {"name": "Speed", "type": "float", "default": 0.5}, {"name": "Reload", "type": "int"},
    {"name": "IK Left Foot", "type": "float"}
  ],
  "layers": [{
    "default": "Idle",
    "states": [
      {"name": "Idle", "length": 1, "loop": true, "pose": "idle",
       "events": [{"time": 0.5, "function": "Step", "argument": 1}],
       "curves": {"IK Left Foot": [[0, 1], [0.5, 0], [1, 1]]}},
      {"name": "Walk", "length": 1, "loop": true, "pose": "walk", "blendY": "Speed", "rootMotion": [0, 0, 2],
       "tag": "Moving"},
      {"name": "Shoot", "length": 0.5, "pose": "fire",
       "events": [{"time": 0.5, "function": "Half"}, {"time": 1, "function": "Done", "argument": "shot"}]},
      {"name": "Reload", "length": 1, "loop": true, "pose": "reload"},
      {"name": "Death", "length": 2, "pose": "death"}
    ],
    "transitions": [
      {"from": "Any State", "to": "Death", "conditions": [{"parameter": "Death", "mode": "If"}],
       "canTransitionToSelf": false},
      {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "move", "mode": "If"}], "duration": 0.2},
      {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "move", "mode": "IfNot"}], "duration": 0.2},
      {"from": "Idle", "to": "Shoot", "conditions": [{"parameter": "Fire", "mode": "If"}]},
      {"from": "Shoot", "to": "Idle", "hasExitTime": true, "exitTime": 1},
      {"from": "Idle", "to": "Reload", "conditions": [{"parameter": "Reload", "mode": "Equals", "threshold": 1}]},
      {"from": "Reload", "to": "Idle", "hasExitTime": true, "exitTime": 0.5,
       "conditions": [{"parameter": "Reload", "mode": "Less", "threshold": 0}]}
    ]
  }]
})";

/// Records each event with the frame it arrived in.
class EventLog : public Behaviour {
public:
    std::vector<std::string> calls;
    void Step(int n) { calls.push_back("Step " + std::to_string(n) + " @" + std::to_string(Time::frameCount())); }
    void Half() { calls.push_back("Half @" + std::to_string(Time::frameCount())); }
    void Done(const std::string& s) { calls.push_back("Done " + s + " @" + std::to_string(Time::frameCount())); }
    // Adds nothing to calls, so a test can require an empty log even after this event has run.
    void Hide() { gameObject().SetActive(false); }
    void SetActive() { gameObject().SetActive(false); }  // the text effect's answer
};

}  // namespace bw::test
