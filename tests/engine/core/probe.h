#pragma once
// Small components that record what the engine calls on them.
#include "platform/loop.h"
#include "platform/scene.h"

#include <string>
#include <vector>

namespace bw::test {

/// Every lifecycle call, in order, as "<object>.<call>".
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

class Probe : public Behaviour {
public:
    int value = 0;
    float speed = 1.5f;
    std::string label = "probe";
    ObjectRef target;
    Ref<Probe> peer;
    std::vector<ObjectRef> targets;
    std::vector<int> numbers;
    TemplateRef spawn;
    Color tint{1, 1, 1, 1};

    int received = 0;
    MessageArg lastArg;

    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override { Log("Update"); }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

    void Ping() { received++; Log("Ping"); }
    void SetValue(int v) { value = v; Log("SetValue " + std::to_string(v)); }
    void SetLabel(const std::string& s) { label = s; }
    void SetTarget(GameObject* g) { target = g; }

    void Log(const std::string& what) { Calls().push_back(gameObject().name() + "." + what); }
};

/// Receivers of an ordered start-up handshake: each records the message it got.
class Receiver : public Behaviour {
public:
    int inputType = -1, id = -1;
    bool current = false;
    void Set_Input_Type(int t) { inputType = t; Calls().push_back("Set_Input_Type"); }
    void Set_Tank_ID(int v) { id = v; Calls().push_back("Set_Tank_ID"); }
    void Receive_Current_ID(int v) {
        // Decides from what it already holds: both must have arrived first.
        current = inputType == 10 || (id >= 0 && v == id);
        Calls().push_back("Receive_Current_ID");
    }
};

}  // namespace bw::test
