// Objects, transforms, activation, look-ups, handles and messages.
#include "engine/core/template.h"
#include "probe.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <vector>

namespace bw::test {
namespace {

class Objects : public ::testing::Test {
protected:
    // The call list is a function static shared by the whole program, so entries from an earlier
    // test would otherwise show up in the comparisons.
    void SetUp() override { Calls().clear(); }
    Engine engine;
};

TEST_F(Objects, LifecycleRunsInFrameOrder) {
    GameObject* g = GameObject::Create("A");
    g->AddComponent<Probe>();
    // Awake and OnEnable run inside AddComponent, before it returns; Start waits for the next
    // frame.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
    Calls().clear();
    engine.Frame(0.02f);  // exactly one fixed step
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}))
        << "a new component starts before the frame's fixed steps";
    Calls().clear();
    engine.Frame(0.02f);
    // Start is gone from the second frame, since it runs once per component.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.FixedUpdate", "A.Update", "A.LateUpdate"}));
    Calls().clear();
    Destroy(g);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.OnDisable", "A.OnDestroy"})) << "outside a frame: at once";
}

TEST_F(Objects, DeactivatingAParentDisablesChildrenAndAwakeWaitsForActivation) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C", &parent->transform());
    parent->SetActive(false);
    // The component exists and can be used through its pointer although it has not woken yet.
    auto* probe = child->AddComponent<Probe>();
    EXPECT_TRUE(Calls().empty()) << "no Awake on an inactive object";
    EXPECT_FALSE(probe->isActiveAndEnabled());
    parent->SetActive(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    Calls().clear();
    // The child's own switch stays on while its parent is off, which is why activeSelf and
    // activeInHierarchy differ below.
    parent->SetActive(false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"C.OnDisable"}));
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    Calls().clear();
    // The object is inactive here and the probe has already had its OnDisable, so this switch logs
    // nothing; neither does the activation that follows.
    probe->SetEnabled(false);
    parent->SetActive(true);
    EXPECT_TRUE(Calls().empty()) << "a disabled component is not enabled by its object";
}

// Covers both kinds of handle: one to the destroyed object, and one to a component that goes down
// with it.
TEST_F(Objects, HeldReferencesToADestroyedTargetCountAsNone) {
    GameObject* g = GameObject::Create("Doomed");
    auto* p = g->AddComponent<Probe>();
    GameObject* holder = GameObject::Create("Holder");
    auto* h = holder->AddComponent<Probe>();
    h->target = g;
    h->peer = p;
    Destroy(g);  // outside a frame: at once
    EXPECT_FALSE(h->target);
    EXPECT_FALSE(h->peer);
    EXPECT_EQ(h->peer.get(), nullptr);
}

/// Destroys its target in Update and records how the rest of the frame sees it.
class DestroyTargetInUpdate : public Behaviour {
public:
    ObjectRef target;
    Ref<Probe> targetProbe;
    // These start at the opposite of what the test expects, so an Update that never got past its
    // early return would fail the checks.
    bool handleSet = true, componentSet = true, found = true, childFound = true, destroying = false;
    void Update() override {
        // The raw pointer is taken before Destroy, because the handle gives nothing afterwards.
        // The null check also makes Update do nothing until the test sets a target.
        GameObject* t = target.get();
        if (!t) return;
        Destroy(t);
        handleSet = bool(target);
        componentSet = bool(targetProbe);
        found = GameObject::Find("Victim") != nullptr;
        // Counts probes in the whole scene, so the test may have none outside the victim and its
        // child.
        childFound = GameObject::FindObjectsOfType<Probe>().size() > 0;
        destroying = t->isDestroying();  // the memory stays valid until the frame's end
        // Goes through the raw pointer, past the emptied handle. A Ping that got through would add
        // an entry to the call list.
        t->SendMessage("Ping");
        t->BroadcastMessage("Ping", {}, true);
    }
};
REGISTER_COMPONENT(DestroyTargetInUpdate, Fields(target));

TEST_F(Objects, DestroyInsideAFrameTakesEffectAtOnceAndFreesAtItsEnd) {
    GameObject* killer = GameObject::Create("Killer");
    auto* k = killer->AddComponent<DestroyTargetInUpdate>();
    GameObject* victim = GameObject::Create("Victim");
    GameObject* child = GameObject::Create("Child", &victim->transform());
    auto* vp = victim->AddComponent<Probe>();
    child->AddComponent<Probe>();
    // Set directly, as this handle is not among the registered fields; it lets Update check a
    // component handle as well as an object handle.
    k->targetProbe = vp;
    ObjectRef childRef(child);
    // The target is still unset, so the killer's Update returns early and the victims get their
    // Start out of the way before the list is cleared.
    engine.Frame(0.02f);  // everything starts
    k->target = victim;
    Calls().clear();
    engine.Frame(0.02f);
    EXPECT_FALSE(k->handleSet) << "the handle reads empty from the Destroy call on";
    EXPECT_FALSE(k->componentSet);
    EXPECT_FALSE(k->found) << "look-ups skip it";
    EXPECT_FALSE(k->childFound) << "and its descendants";
    EXPECT_TRUE(k->destroying);
    EXPECT_FALSE(childRef);
    // The victims take their fixed step, then the killer's Update destroys them before their own
    // Update comes. Parent and child both get OnDisable before either gets OnDestroy.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Victim.FixedUpdate", "Child.FixedUpdate", "Victim.OnDisable",
                                                 "Child.OnDisable", "Victim.OnDestroy", "Child.OnDestroy"}))
        << "no message, no late step after the Destroy call; OnDisable and OnDestroy at the frame's end";
    // The killer is the one object left.
    EXPECT_EQ(engine.stats().liveObjects, 1);
}

TEST_F(Objects, DelayedDestructionOfObjectAndComponent) {
    GameObject* g = GameObject::Create("G");
    auto* p = g->AddComponent<Probe>();
    // A second component of the same type shows that the delayed destroy is tied to the instance
    // and not to the type.
    auto* q = g->AddComponent<Probe>();
    Ref<Probe> pref(p), qref(q);
    Destroy(p, 0.5f);
    engine.Run(20, 0.02f);  // 0.4 s
    EXPECT_TRUE(pref);
    // Six more frames bring the time to 0.52 s, past the 0.5 s delay.
    engine.Run(6, 0.02f);
    EXPECT_FALSE(pref);
    EXPECT_TRUE(qref) << "only the one component goes";
    EXPECT_EQ(g->GetComponents<Probe>().size(), 1u);
}

TEST_F(Objects, TransformsComposeAndReparentKeepsWorldPose) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B", &a->transform());
    a->transform().SetLocalPosition({1, 0, 0});
    a->transform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
    a->transform().SetLocalScale({2, 2, 2});
    b->transform().SetLocalPosition({0, 0, 1});
    // The offset (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0), then moved by the parent's
    // (1, 0, 0) to give (3, 0, 0).
    Vector3 p = b->transform().position();
    // Yaw 90 turns +Z to +X; scale 2 doubles the offset.
    EXPECT_NEAR(p.x, 3, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    EXPECT_NEAR(b->transform().forward().x, 1, 1e-5);
    // Keeping the world pose moves the parent's share into the local values, so the local scale
    // becomes 2 although it was never set on this object.
    b->transform().SetParent(nullptr, true);
    EXPECT_NEAR(b->transform().position().x, 3, 1e-5);
    EXPECT_NEAR(b->transform().localScale().x, 2, 1e-5);
    // With false the local numbers stay as they are, and the object moves in the world instead.
    b->transform().SetParent(&a->transform(), false);
    EXPECT_NEAR(b->transform().localPosition().x, 3, 1e-5) << "local pose kept";
    // Going to world space and back must return the same point, through offset, turn and scale
    // together.
    Vector3 back = a->transform().InverseTransformPoint(a->transform().TransformPoint({0.5f, 2, -1}));
    EXPECT_NEAR(back.x, 0.5f, 1e-5);
    EXPECT_NEAR(back.y, 2, 1e-5);
    EXPECT_NEAR(back.z, -1, 1e-5);
    // B is a child of A at this point, so accepting A under B would close a loop.
    a->transform().SetParent(&b->transform());
    EXPECT_EQ(a->transform().parent(), nullptr) << "a parent cycle is refused";
}

TEST_F(Objects, WorldPoseReadsAndChangeFlagsFollowEveryMove) {
    // Root -> Mid -> Leaf, turned, offset and scaled at every level.
    GameObject* root = GameObject::Create("Root");
    GameObject* mid = GameObject::Create("Mid", &root->transform());
    GameObject* leaf = GameObject::Create("Leaf", &mid->transform());
    Transform* chain[] = {&root->transform(), &mid->transform(), &leaf->transform()};
    for (int i = 0; i < 3; ++i) {
        // The values differ from level to level, for example x is 0.37, 0.74 and 1.11, so a pose
        // taken from the wrong level can't match by chance.
        chain[i]->SetLocalPositionAndRotation({0.37f * float(i + 1), -1.3f, 2.9f / float(i + 1)},
                                              Quaternion::Euler({11.0f * float(i), 97.0f + float(i), -33.0f}));
        chain[i]->SetLocalScale({1.5f, 0.75f, 1.25f});
    }
    // The pose read without the matrix is the matrix's, bit for bit, on a dirty transform and a clean one.
    for (int pass = 0; pass < 2; ++pass)
        for (Transform* t : chain) {
            Vector3 p;
            Quaternion q;
            // This read comes before position() and rotation(), so that in the first pass it meets
            // the transform before those calls can bring it up to date.
            t->GetPositionAndRotation(p, q);
            EXPECT_EQ(p, t->position()) << t->gameObject().name() << " pass " << pass;
            EXPECT_EQ(q, t->rotation()) << t->gameObject().name() << " pass " << pass;
        }
    // A flag cleared while this transform or those above it were dirty comes back with the next
    // move of any of them (the marking stops at transforms already dirty).
    for (int cleared = 0; cleared < 3; ++cleared)
        for (int dirtied = 0; dirtied < 3; ++dirtied)
            for (int moved = 0; moved <= cleared; ++moved) {
                SCOPED_TRACE(testing::Message() << "cleared " << cleared << " dirtied " << dirtied << " moved " << moved);
                // Gives each combination the same start, with no flag left over from the one
                // before.
                for (Transform* t : chain) t->ClearChanged();
                // Writes back the value it already has: this marks the transform as dirty without
                // moving it.
                chain[dirtied]->SetLocalPosition(chain[dirtied]->localPosition());
                // The other two flags are raised by hand, so the cleared transform sits among ones
                // that already count as changed.
                for (int i = 0; i < 3; ++i)
                    if (i != cleared) chain[i]->hasChanged = true;
                chain[cleared]->ClearChanged();
                // moved is never greater than cleared, so this is the cleared transform or one
                // above it. With cleared 2, dirtied 1 and moved 0, the root turns, and the news
                // must reach the leaf although Mid was already dirty.
                chain[moved]->SetLocalRotation(chain[moved]->localRotation() * Quaternion::Euler({0, 1, 0}));
                EXPECT_TRUE(chain[cleared]->hasChanged);
                // The leaf is below or equal to whatever moved, so its flag must be up in each
                // combination.
                EXPECT_TRUE(leaf->transform().hasChanged);
            }
    // And so does a child whose reader cleared its flag by hand, below a parent cleared while dirty.
    mid->transform().SetLocalPosition(mid->transform().localPosition());
    // Writes the field directly instead of calling ClearChanged, so the transform itself gets no
    // chance to react.
    leaf->transform().hasChanged = false;
    mid->transform().ClearChanged();
    root->transform().SetLocalPosition({1, 2, 3});
    EXPECT_TRUE(leaf->transform().hasChanged);
}

TEST_F(Objects, FindByNamePathAndTag) {
    GameObject* root = GameObject::Create("Canvas");
    GameObject* panel = GameObject::Create("Panel", &root->transform());
    GameObject* text = GameObject::Create("Kill_Text", &panel->transform());
    text->SetTag("Finish");
    EXPECT_EQ(GameObject::Find("Kill_Text"), text);
    EXPECT_EQ(GameObject::Find("Canvas/Panel/Kill_Text"), text);
    // A path searched from a transform starts at its children and leaves out its own name, unlike
    // the scene-wide path above.
    EXPECT_EQ(root->transform().Find("Panel/Kill_Text"), &text->transform());
    EXPECT_EQ(root->transform().Find("Panel/Nope"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Finish"), text);
    // Switches off the parent of the text. The text's own switch stays on, so the look-ups must go
    // by the state of the whole chain.
    panel->SetActive(false);
    EXPECT_EQ(GameObject::Find("Kill_Text"), nullptr) << "inactive objects are not found";
    EXPECT_EQ(GameObject::FindWithTag("Finish"), nullptr);
    EXPECT_EQ(root->transform().Find("Panel/Kill_Text"), &text->transform()) << "child paths reach inactive children";
}

TEST_F(Objects, ComponentLookupsWithAndWithoutInactive) {
    GameObject* root = GameObject::Create("Root");
    GameObject* mid = GameObject::Create("Mid", &root->transform());
    GameObject* leaf = GameObject::Create("Leaf", &mid->transform());
    auto* deep = leaf->AddComponent<Probe>();
    auto* rec = root->AddComponent<Receiver>();
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), deep);
    EXPECT_EQ(leaf->GetComponentInParent<Receiver>(), rec);
    // GetComponent looks at the one object and does not reach down to the leaf.
    EXPECT_EQ(root->GetComponent<Probe>(), nullptr);
    // The leaf becomes inactive through its parent; from here the probe is found only when
    // inactive objects are asked for.
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(true), deep);
    EXPECT_EQ(root->GetComponentsInChildren<Probe>(true).size(), 1u);
    EXPECT_EQ(GameObject::FindObjectsOfType<Probe>().size(), 0u);
    EXPECT_EQ(GameObject::FindObjectsOfType<Probe>(true).size(), 1u);
}

TEST_F(Objects, MessagesReachOneObjectOrATreeWithNoReceiverRequired) {
    GameObject* top = GameObject::Create("Top");
    GameObject* a = GameObject::Create("A", &top->transform());
    GameObject* b = GameObject::Create("B", &a->transform());
    GameObject* off = GameObject::Create("Off", &top->transform());
    auto* pt = top->AddComponent<Probe>();
    auto* pb = b->AddComponent<Probe>();
    auto* po = off->AddComponent<Probe>();
    // Switched off after its probe has woken, which is why the broadcast that includes inactive
    // objects can still reach it.
    off->SetActive(false);
    // Capturing starts before the first message, so the empty log checked further down covers the
    // unanswered one too.
    LogCapture log;
    top->SendMessage("Ping");
    EXPECT_EQ(pt->received, 1);
    EXPECT_EQ(pb->received, 0);
    top->BroadcastMessage("Ping");
    EXPECT_EQ(pt->received, 2);
    EXPECT_EQ(pb->received, 1);
    EXPECT_EQ(po->received, 0) << "inactive objects are skipped";
    top->BroadcastMessage("Ping", {}, true);
    EXPECT_EQ(po->received, 1);
    top->BroadcastMessage("Nobody_Answers", 3);
    top->BroadcastMessage("SetValue", 7);
    EXPECT_EQ(pb->value, 7);
    // The conversion cuts the fraction off: 2.9 becomes 2 and is not rounded to 3.
    top->BroadcastMessage("SetValue", 2.9f);
    EXPECT_EQ(pb->value, 2) << "a float argument converts to an int parameter";
    top->SendMessage("SetLabel", std::string("x"));
    EXPECT_EQ(pt->label, "x");
    // The handle is turned into the GameObject pointer that SetTarget takes.
    top->SendMessage("SetTarget", ObjectRef(b));
    EXPECT_EQ(pt->target.get(), b);
    EXPECT_TRUE(log.lines().empty());
    // An int does not convert to a string, so the label stays "x" and one line is logged.
    top->SendMessage("SetLabel", 5);
    EXPECT_EQ(pt->label, "x") << "a mismatched argument calls nothing";
    EXPECT_EQ(log.lines().size(), 1u);
}

/// Destroys its own object when it hears "Ping".
class SelfDestroyOnPing : public Behaviour {
public:
    void Ping() { Destroy(&gameObject()); }
};
REGISTER_COMPONENT(SelfDestroyOnPing, Operations(Ping));

TEST_F(Objects, ABroadcastReachesEverySiblingWhenAReceiverDestroysItsOwnObject) {
    // Outside a frame a destroyed object would be freed at once and its siblings shift.
    GameObject* top = GameObject::Create("Top");
    // Handles, because raw pointers to these objects could not be used after the broadcast.
    std::vector<ObjectRef> gone;
    for (int i = 0; i < 3; ++i) {
        GameObject* g = GameObject::Create("Doomed", &top->transform());
        g->AddComponent<SelfDestroyOnPing>();
        gone.emplace_back(g);
    }
    // Sits behind three siblings that vanish during the walk, where a list that shifted under it
    // would lose it.
    auto* last = GameObject::Create("Last", &top->transform())->AddComponent<Probe>();
    top->BroadcastMessage("Ping");
    for (const ObjectRef& g : gone) EXPECT_FALSE(g);
    EXPECT_EQ(last->received, 1);
    EXPECT_EQ(top->transform().childCount(), 1);
}

/// Moves its object to the root when pinged (as a camera pivot leaving a broken turret does).
class LeaveOnPing : public Behaviour {
public:
    int received = 0;
    void Ping() {
        ++received;
        transform().SetParent(nullptr);
    }
};
REGISTER_COMPONENT(LeaveOnPing, Operations(Ping));

// When Leaver moves out, Next slides from index 1 to index 0. A walk by index over the live list
// would go on to 1 and miss it.
TEST_F(Objects, ABroadcastReachesTheSiblingAfterAReceiverThatLeavesItsParent) {
    GameObject* top = GameObject::Create("Top");
    auto* leaver = GameObject::Create("Leaver", &top->transform())->AddComponent<LeaveOnPing>();
    auto* next = GameObject::Create("Next", &top->transform())->AddComponent<Probe>();
    top->BroadcastMessage("Ping");
    EXPECT_EQ(leaver->received, 1);
    EXPECT_EQ(next->received, 1);
    EXPECT_EQ(leaver->transform().parent(), nullptr);
}

TEST_F(Objects, MessagesCallOnlyWokenLiveComponentsOnActiveObjects) {
    struct Case {
        const char* what;
        // The first three values describe the set-up, and the next three say which kinds of
        // delivery should arrive.
        bool objectActive, componentEnabled, wokeBefore;
        bool bySend, byBroadcast, byBroadcastInactive;
    };
    const Case cases[] = {
        {"active and enabled", true, true, true, true, true, true},
        {"disabled component", true, false, true, true, true, true},
        {"object switched off after waking", false, true, true, false, false, true},
        {"object never active: not woken", false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* top = GameObject::Create("Top");
        GameObject* g = GameObject::Create("G", &top->transform());
        // Switched off before the probe is added, so the probe never gets its Awake. Switching off
        // further down happens after waking, and that difference decides whether the inactive
        // broadcast arrives.
        if (!c.wokeBefore) g->SetActive(false);
        auto* p = g->AddComponent<Probe>();
        // On an active object the probe has already woken inside AddComponent; disabling it now
        // does not stop messages.
        p->SetEnabled(c.componentEnabled);
        if (!c.objectActive) g->SetActive(false);
        int sent = 0, broadcast = 0, all = 0;
        {
            // Measures how much received grows during one delivery, since the probe's counter
            // keeps running across all three.
            auto count = [&](int& into, auto&& deliver) {
                int before = p->received;
                deliver();
                into = p->received - before;
            };
            count(sent, [&] { g->SendMessage("Ping"); });
            count(broadcast, [&] { top->BroadcastMessage("Ping"); });
            count(all, [&] { top->BroadcastMessage("Ping", {}, true); });
        }
        EXPECT_EQ(sent, c.bySend ? 1 : 0);
        EXPECT_EQ(broadcast, c.byBroadcast ? 1 : 0);
        EXPECT_EQ(all, c.byBroadcastInactive ? 1 : 0);
        // Removes the tree at once, so the next case starts without it.
        DestroyImmediate(top);
    }
}

// Has no REGISTER_COMPONENT on purpose: the death test below needs a type the registry does not
// know.
class NeverRegistered : public Behaviour {};

TEST(TypeRegistryDeathTest, AskingForAnUnregisteredTypeStopsWithItsName) {
    // The statement runs in a child process, and the pattern is matched against what that process
    // writes to its error output.
    EXPECT_DEATH(TypeRegistry::Of<NeverRegistered>(), "NeverRegistered.*is not registered");
}

TEST_F(Objects, OrderedHandshakeArrivesInSendOrder) {
    GameObject* top = GameObject::Create("Tank");
    GameObject* body = GameObject::Create("Body", &top->transform());
    auto* r1 = body->AddComponent<Receiver>();
    auto* r2 = top->AddComponent<Receiver>();
    // Three broadcasts reach two receivers, so each name appears twice in a row, and no later
    // message overtakes an earlier one.
    Calls().clear();
    top->BroadcastMessage("Set_Input_Type", 4);
    top->BroadcastMessage("Set_Tank_ID", 3);
    // The input type is 4 and not 10, so current depends on the ID: 3 must equal the stored 3.
    // Sent before Set_Tank_ID, it would meet the initial -1 and leave current false.
    top->BroadcastMessage("Receive_Current_ID", 3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Set_Input_Type", "Set_Input_Type", "Set_Tank_ID", "Set_Tank_ID",
                                                 "Receive_Current_ID", "Receive_Current_ID"}));
    EXPECT_TRUE(r1->current);
    EXPECT_TRUE(r2->current);
}

TEST_F(Objects, HandlesOfRecycledSlotsDoNotAlias) {
    GameObject* a = GameObject::Create("A");
    ObjectRef ra(a);
    Destroy(a);
    // If B takes over A's slot, the old handle must still read empty and must not compare equal to
    // a handle to B.
    GameObject* b = GameObject::Create("B");  // likely reuses the slot
    EXPECT_FALSE(ra);
    EXPECT_TRUE(ObjectRef(b));
    EXPECT_FALSE(ra == ObjectRef(b));
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

TEST(Fields, ReadAndWriteReflectedFieldsByName) {
    Engine engine;
    GameObject* g = GameObject::Create("G");
    auto* p = g->AddComponent<Probe>();
    auto* other = GameObject::Create("Other")->AddComponent<Probe>();
    EXPECT_TRUE(SetField(*p, "value", 3));
    EXPECT_EQ(p->value, 3);
    // An int is accepted for a float field.
    EXPECT_TRUE(SetField(*p, "speed", 2));
    EXPECT_FLOAT_EQ(p->speed, 2);
    EXPECT_TRUE(SetField(*p, "peer", ComponentRef(other)));
    EXPECT_EQ(p->peer.get(), other);
    // The refused write must also leave the old peer in place, which the next check confirms.
    EXPECT_FALSE(SetField(*p, "peer", ComponentRef(g->AddComponent<Receiver>()))) << "a Receiver is no Probe";
    EXPECT_EQ(p->peer.get(), other);
    EXPECT_FALSE(SetField(*p, "label", 5)) << "wrong kind";
    EXPECT_FALSE(SetField(*p, "nope", 5));
    MessageArg v;
    // An ASSERT, because std::get below would throw if v held no int.
    ASSERT_TRUE(GetField(*p, "value", v));
    EXPECT_EQ(std::get<int>(v), 3);
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

// Destroys itself from Awake, which is to say while the engine is still in the middle of creating
// it.
class SelfRemover : public Behaviour {
public:
    bool wholeObject = false;
    void Awake() override {
        if (wholeObject) Destroy(&gameObject());
        else Destroy(this);
    }
};
// Registered as a field so that a template can set it. The value has to be in place before Awake,
// which reads it.
REGISTER_COMPONENT(SelfRemover, Fields(wholeObject));

TEST(Destruction, ComponentsThatRemoveThemselvesWhileWakingLeaveNothingDangling) {
    Engine engine;
    GameObject* g = GameObject::Create("G");
    // Awake runs inside AddComponent, so the component is already gone when the call returns, and
    // the caller gets null instead of a stale pointer.
    EXPECT_EQ(g->AddComponent<SelfRemover>(), nullptr) << "it removed itself while waking";
    EXPECT_TRUE(g->components().empty());
    std::string err;
    // The child with a Probe is there to show that destroying the root while it wakes takes the
    // rest of the copy along.
    auto t = CompileTemplate(R"({"name": "Dup", "components": [{"type": "SelfRemover", "wholeObject": true}],
                                 "children": [{"name": "Child", "components": [{"type": "Probe"}]}]})",
                             "dup.json", false, &err);
    ASSERT_TRUE(t) << err;
    EXPECT_EQ(TemplateRef(t).Instantiate(), nullptr) << "the copy destroyed itself while waking";
    EXPECT_EQ(GameObject::Find("Dup(Clone)"), nullptr);
    // Inactive objects are included, so a child left behind in a switched-off state would be found
    // too.
    EXPECT_EQ(GameObject::FindObjectsOfType<Probe>(true).size(), 0u);
}

}  // namespace
}  // namespace bw::test
