// The start-up handshake of a generated tank: what every receiver in the tree hears, in which
// order, at start and again after a respawn; the message table; refused tank IDs.
#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/steer_wheel.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "kit_fixture.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/system.h"

#include <algorithm>
#include <map>
#include <set>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

/// Records the kit messages its object receives (object name and message, with the int argument).
class Message_Probe : public Behaviour {
public:
    // Static, so that probes made by AddComponent need no setup of their own. Note dereferences it
    // without a check, so it must point at a live map whenever a probe can receive a message. The
    // Handshake fixture sets it in its constructor and clears it in its destructor.
    static inline std::map<std::string, std::vector<std::string>>* heard = nullptr;
    // Entries are keyed by object name, so two objects with the same name share one list, in the
    // order the messages arrive.
    void Note(const std::string& m) { (*heard)[gameObject().name()].push_back(m); }
    void Get_MainScript(ComponentRef) { Note("Get_MainScript"); }
    void Get_Drive_Control(ComponentRef) { Note("Get_Drive_Control"); }
    void Get_AI(ComponentRef) { Note("Get_AI"); }
    void Set_Input_Type(int v) { Note("Set_Input_Type " + std::to_string(v)); }
    void Set_Turn_Type(int v) { Note("Set_Turn_Type " + std::to_string(v)); }
    void Set_Tank_ID(int v) { Note("Set_Tank_ID " + std::to_string(v)); }
    void Receive_Current_ID(int v) { Note("Receive_Current_ID " + std::to_string(v)); }
};
// Names the seven message handlers. Note is left out because it is only their shared helper.
REGISTER_COMPONENT(Message_Probe, Operations(Get_MainScript, Get_Drive_Control, Get_AI, Set_Input_Type, Set_Turn_Type,
                                             Set_Tank_ID, Receive_Current_ID));

// Owns the record the probes write to and offers two views of it: Settings for the order of the
// settings messages, Count for how often one exact message arrived.
class Handshake : public KitTest {
protected:
    std::map<std::string, std::vector<std::string>> heard;
    Handshake() { Message_Probe::heard = &heard; }
    // Runs before the member map is destroyed, so the static pointer never refers to a dead map.
    ~Handshake() override { Message_Probe::heard = nullptr; }
    // Adds a probe to this object and, by recursion, to every descendant present at the time of
    // the call. Objects attached later are not recorded, so call it once the tree is complete and
    // before the frame that sends the messages.
    static void Probe(Transform& t) {
        t.gameObject().AddComponent<Message_Probe>();
        for (Transform* c : t.children()) Probe(*c);
    }
    /// The settings messages one object heard, in order.
    std::vector<std::string> Settings(const std::string& name) {
        // A search with rfind from position 0 is a prefix test, so the Get_ messages are dropped
        // here. A name that heard nothing gives an empty list, which then fails the comparison
        // with the expected one.
        std::vector<std::string> out;
        for (const std::string& m : heard[name])
            if (m.rfind("Set_", 0) == 0 || m.rfind("Receive_", 0) == 0) out.push_back(m);
        return out;
    }
    // Compares the whole text, so a message with an argument must be given with its number, as in
    // "Set_Tank_ID 2". An unknown name counts as 0.
    int Count(const std::string& name, const std::string& message) {
        return int(std::count(heard[name].begin(), heard[name].end(), message));
    }
};

// The length of `expected` is also used as a flag: four entries mean the turn type is sent, three
// mean it is not.
struct HandshakeCase {
    int inputType;
    bool withAI;
    std::vector<std::string> expected;  // what every object of the tank hears, in order
};

TEST_F(Handshake, EveryReceiverHearsTheSettingsInTheirFixedOrderAtStartAndAfterARespawn) {
    const HandshakeCase cases[] = {
        {0, false, {"Set_Input_Type 0", "Set_Turn_Type 1", "Set_Tank_ID 2", "Receive_Current_ID 2"}},
        {1, false, {"Set_Input_Type 1", "Set_Turn_Type 1", "Set_Tank_ID 2", "Receive_Current_ID 2"}},
        {5, false, {"Set_Input_Type 5", "Set_Turn_Type 1", "Set_Tank_ID 2", "Receive_Current_ID 2"}},
        {2, false, {"Set_Input_Type 2", "Set_Tank_ID 2", "Receive_Current_ID 2"}},
        {4, false, {"Set_Input_Type 4", "Set_Tank_ID 2", "Receive_Current_ID 2"}},
        // Without an AI, 10 falls back to 4; with one, any type becomes 10.
        {10, false, {"Set_Input_Type 4", "Set_Tank_ID 2", "Receive_Current_ID 2"}},
        {0, true, {"Set_Input_Type 10", "Set_Tank_ID 2", "Receive_Current_ID 2"}},
    };
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE("input type " + std::to_string(c.inputType) + (c.withAI ? " with AI" : ""));
        // Object names repeat from case to case, so old entries would be put in front of the new
        // ones and break the exact list comparison.
        heard.clear();
        GameObject* car = Tank("armoured_car.json", {0, 1.1f, 0});
        ASSERT_TRUE(car);
        auto* id = car->GetComponent<Tank_ID_Control_CS>();
        // These fields have to be set before the first frame, because that is when the handshake
        // sends them on.
        id->Input_Type = c.inputType;
        id->Turn_Type = 1;
        id->Tank_ID = 2;
        // Makes ID 2 the current one, equal to this tank's own ID, so Is_Current holds below. The
        // probes are not attached yet, so this direct call is not recorded; the
        // "Receive_Current_ID 2" in the lists comes from the handshake itself.
        id->Receive_Current_ID(2);
        if (c.withAI) GiveAI(car);
        Probe(car->transform());
        Frames(1);
        const int expectedInput = c.withAI ? 10 : c.inputType == 10 ? 4 : c.inputType;
        // A sample from the top object, the body and parts below it, since the settings must reach
        // the whole tree and not just direct children.
        for (const char* receiver : {"Armoured_Car(Clone)", "MainBody", "SteeringHub_L", "SteeredWheel_R",
                                     "RoadWheel_L_1", "Turret_Base"}) {
            EXPECT_EQ(Settings(receiver), c.expected) << receiver;
        }
        // The drive's reference reaches the whole body; the AI's only when there is one.
        EXPECT_EQ(Count("SteeringHub_L", "Get_Drive_Control"), 1);
        EXPECT_EQ(Count("SprocketWheel_R", "Get_Drive_Control"), 1);
        EXPECT_EQ(Count("SteeringHub_R", "Get_AI"), c.withAI ? 1 : 0);
        Drive_Control_CS* drive = Drive(car);
        EXPECT_EQ(drive->Input_Type(), expectedInput);
        // Every case sets Turn_Type to 1 on the ID component, so a 0 here shows that the drive was
        // never told.
        EXPECT_EQ(drive->Turn_Type(), c.expected.size() == 4 ? 1 : 0) << "turn type only for 0, 1 and 5";
        EXPECT_TRUE(drive->Is_Current());
        auto* hub = Body(car)->transform().Find("Steered_Wheels/SteeringHub_L")->gameObject().GetComponent<Steer_Wheel_CS>();
        EXPECT_TRUE(hub->Is_Current());

        // Respawn: the top object gets a fresh body tree and sends its settings again.
        heard.clear();
        // Only the body goes. The top object keeps its ID component, its settings and its own
        // probe.
        DestroyImmediate(Body(car));
        // A whole second tank is built just to obtain a new body, taken as its first child. The
        // body must move to the old top object before the donor is destroyed, or it would be
        // destroyed along with it.
        GameObject* fresh = Tank("armoured_car.json", car->transform().position());
        Transform* newBody = fresh->transform().GetChild(0);
        newBody->SetParent(&car->transform());
        DestroyImmediate(fresh);
        if (c.withAI) GiveAI(car);
        // Starts at the new body, because the top object still has its probe from the first round.
        Probe(newBody->gameObject().transform());
        // The current ID is not given again, so the expected "Receive_Current_ID 2" must come from
        // what the component kept.
        id->Send_Settings();
        Frames(1);
        EXPECT_EQ(Settings("MainBody"), c.expected) << "after the respawn";
        EXPECT_EQ(Settings("SteeredWheel_L"), c.expected) << "after the respawn";
        // Looks the drive up again: `drive` and `hub` from before the respawn belonged to the
        // destroyed body.
        EXPECT_TRUE(Drive(car)->Is_Current());
        DestroyImmediate(car);
    }
}

TEST_F(Handshake, ATankIDOutsideTheTableIsRefusedAndRunsAsNotOperable) {
    for (int bad : {11, -1, 1000}) {
        // Created anew for each value, so the count of exactly one error applies to that tank
        // alone.
        LogCapture log;
        GameObject* tank = Tank("medium_tank.json", {0, 1, 0});
        tank->GetComponent<Tank_ID_Control_CS>()->Tank_ID = bad;
        Frames(1);
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u) << bad;
        // The refused number is not passed on: the drive ends up with ID 0 and is not current.
        EXPECT_EQ(Drive(tank)->Tank_ID(), 0);
        EXPECT_FALSE(Drive(tank)->Is_Current());
        DestroyImmediate(tank);
    }
}

// The battle controller's time-scale keys: keypad plus and minus step it by 0.5 within 0..10,
// keypad enter brings back the scene's own scale.
TEST_F(Handshake, KeypadPlusAndMinusStepTheTimeScaleWithinZeroAndTen) {
    auto* controller = GameObject::FindWithTag("GameController")->GetComponent<Game_Controller_CS>();
    ASSERT_TRUE(controller);
    // One frame passes before the first key, so the controller is running when it arrives.
    Frames(1);
    struct Step {
        const char* key;
        int presses;
        float scale;  // after the presses
    };
    // The steps build on each other from a scale of 1. One plus gives 1.5; 24 more would give 13.5
    // but stop at 10; three minus give 8.5; enter returns to 1; five minus would give -1.5 but
    // stop at 0.
    const Step steps[] = {{"[+]", 1, 1.5f}, {"[+]", 24, 10}, {"[-]", 3, 8.5f}, {"enter", 1, 1}, {"[-]", 5, 0}};
    for (const Step& s : steps) {
        for (int i = 0; i < s.presses; ++i) {
            InputInjector::KeyPress(s.key);
            // Frames pass after each press so that presses count one by one. The last three minus
            // presses happen at scale 0, so the keys must keep working while game time stands
            // still.
            Frames(2);
        }
        EXPECT_FLOAT_EQ(Time::timeScale(), s.scale) << s.key << " x" << s.presses;
        EXPECT_FLOAT_EQ(controller->Current_Time_Scale(), s.scale);
    }
}

TEST_F(Handshake, TheMessageTableHoldsEveryMessageOnceWithItsScopeAndArgument) {
    std::set<std::string> names;
    // The `second` of insert is false when the name is already in the set, so a duplicate is
    // reported by name.
    for (const Message_Info& m : Message_Table()) EXPECT_TRUE(names.insert(m.name).second) << m.name;
    // Adding or removing a message means changing this count too.
    EXPECT_EQ(names.size(), 30u);
    struct Row {
        const char* name;
        Message_Scope scope;
        Message_Arg arg;
    };
    // A sample that covers both scopes and the argument kinds none, int, bool, float and object.
    for (Row r : {Row{"Receive_Current_ID", Message_Scope::Broadcast, Message_Arg::Int},
                  Row{"Reduce_Turret_Number", Message_Scope::Sent, Message_Arg::None},
                  Row{"TrackBroken_Linkage", Message_Scope::Broadcast, Message_Arg::Int},
                  Row{"Disable_and_Destroy", Message_Scope::Broadcast, Message_Arg::Bool},
                  Row{"Set_Delete_Count", Message_Scope::Sent, Message_Arg::Float},
                  Row{"AI_Set_Lock_On", Message_Scope::Broadcast, Message_Arg::Object},
                  Row{"Switch_View", Message_Scope::Sent, Message_Arg::Bool},
                  Row{"Breaker", Message_Scope::Sent, Message_Arg::Float}}) {
        const Message_Info* m = Find_Message(r.name);
        ASSERT_TRUE(m) << r.name;
        EXPECT_EQ(m->scope, r.scope) << r.name;
        EXPECT_EQ(m->argument, r.arg) << r.name;
    }
    // Nobody answering is fine: a sent message with no receiver is dropped.
    GameObject* lone = GameObject::Create("Lone");
    // There is nothing to compare: the test passes if both calls, one without an argument and one
    // with, return normally.
    Deliver(*lone, Msg::Penetration);
    Deliver(*lone, Msg::TrackBroken_Linkage, 1);
}

}  // namespace
}  // namespace bw::test
