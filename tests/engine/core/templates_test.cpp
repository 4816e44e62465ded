// Templates: compiling scene and template text, building copies, loader errors.
#include "engine/core/template.h"
#include "probe.h"
#include "platform/scenes.h"

#include <gtest/gtest.h>

namespace bw::test {
namespace {

class Templates : public ::testing::Test {
protected:
    // The probes' call log is shared by the whole process. Clearing it here is what lets a test
    // count the calls made by its own objects.
    void SetUp() override { Calls().clear(); }
    Engine engine;
};

// Reference paths start at the root's name, Soldier. The gun's probe is disabled and the Muzzle
// inactive, so the copies can be checked for both kinds of switched-off state.
const char* kSoldier = R"({
  "name": "Soldier", "tag": "AI", "layer": 3,
  "components": [{"type": "Probe", "value": 5, "target": "Soldier/Gun/Muzzle", "peer": "Soldier/Gun",
                  "targets": ["Soldier", "Soldier/Gun"], "numbers": [1, 2, 3], "tint": "#ff000080"}],
  "children": [
    {"name": "Gun", "position": [0, 1, 0.5], "rotation": [0, 90, 0],
     "components": [{"type": "Probe", "label": "gun", "enabled": false}],
     "children": [{"name": "Muzzle", "active": false}]}
  ]
})";

TEST_F(Templates, CopiesRemapInternalReferences) {
    std::string err;
    // The false asks for a template, which is a single root object, instead of a scene with its
    // list of objects.
    auto t = CompileTemplate(kSoldier, "soldier.json", false, &err);
    ASSERT_TRUE(t) << err;
    TemplateRef ref(t);
    // Two copies come from one compiled template, so a reference that pointed into the template or
    // into the other copy would show up in the comparisons below.
    GameObject* a = ref.Instantiate({10, 0, 0}, Quaternion::identity());
    GameObject* b = ref.Instantiate({20, 0, 0}, Quaternion::identity());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name(), "Soldier(Clone)");
    EXPECT_EQ(a->tag(), "AI");
    EXPECT_EQ(a->layer(), 3);
    auto* pa = a->GetComponent<Probe>();
    auto* pb = b->GetComponent<Probe>();
    EXPECT_EQ(pa->value, 5);
    EXPECT_EQ(pa->numbers, (std::vector<int>{1, 2, 3}));
    // The last two hex digits of the colour are the alpha: 80 in hex is 128, and 128 / 255 is
    // about 0.502.
    EXPECT_NEAR(pa->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(&pa->target->transform(), a->transform().Find("Gun/Muzzle")) << "references point into the copy";
    EXPECT_EQ(&pb->target->transform(), b->transform().Find("Gun/Muzzle"));
    // The path names the object Gun, but the field holds a Probe, so the loader looks up the
    // matching component on that object.
    EXPECT_EQ(pa->peer.get(), a->transform().Find("Gun")->gameObject().GetComponent<Probe>());
    ASSERT_EQ(pa->targets.size(), 2u);
    EXPECT_EQ(pa->targets[0].get(), a);
    Transform* gun = a->transform().Find("Gun");
    // With an unrotated root at (10, 0, 0), the gun's local (0, 1, 0.5) becomes (10, 1, 0.5) in
    // the world.
    EXPECT_NEAR(gun->position().x, 10, 1e-5);
    EXPECT_NEAR(gun->position().z, 0.5f, 1e-5);
    EXPECT_FALSE(gun->gameObject().GetComponent<Probe>()->enabled());
    EXPECT_FALSE(a->transform().Find("Gun/Muzzle")->gameObject().activeSelf());
    // Awake runs once the whole copy exists; the disabled gun probe is awoken but not enabled.
    int awakes = 0, enables = 0;
    for (auto& c : Calls()) {
        awakes += c.find(".Awake") != std::string::npos;
        enables += c.find(".OnEnable") != std::string::npos;
    }
    // Each copy has two probes, one on the root and one on the gun, so two copies give 4 awakes.
    // Only the root's probe is enabled, which leaves 2 enables.
    EXPECT_EQ(awakes, 4);
    EXPECT_EQ(enables, 2);
}

TEST_F(Templates, LiveCopyRemapsInsideAndKeepsOutsideReferences) {
    GameObject* outside = GameObject::Create("Outside");
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child", &root->transform());
    auto* p = root->AddComponent<Probe>();
    // The child belongs to the tree that is copied, so the copy's target must become its own
    // Child. The object in targets lies outside the tree and must stay the very same object.
    p->target = child;
    p->targets = {ObjectRef(outside)};
    p->label = "changed at run time";
    // This copies an object as it stands now, including values set after it was created, and no
    // template text is involved.
    GameObject* copy = Instantiate(*root);
    auto* cp = copy->GetComponent<Probe>();
    EXPECT_EQ(copy->name(), "Root(Clone)");
    EXPECT_EQ(&cp->target->transform(), copy->transform().Find("Child"));
    EXPECT_NE(cp->target.get(), child);
    EXPECT_EQ(cp->targets[0].get(), outside);
    EXPECT_EQ(cp->label, "changed at run time");
}

// One text and a part of the error it must give. An entry without an expected part must compile,
// which guards against a loader that refuses too much.
struct BadCase {
    const char* text;
    const char* expectInError;
};

TEST_F(Templates, BadDataNamesFileObjectAndField) {
    // Each text is compiled as a scene under the name scene.json, hence the prefix. An error then
    // gives the object's path, such as A/B for a child, the component with its field, and for
    // lists the index counted from 0, as in numbers[1].
    const BadCase cases[] = {
        {R"({"objects": [ {"name": "A" ])", "not valid JSON"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "scene.json: A: Nope: unknown component type"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Probe", "valu": 1}]}]}]})",
         "scene.json: A/B: Probe.valu: unknown field"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "value": "five"}]}]})",
         "scene.json: A: Probe.value: expected an integer"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "value": 1.5}]}]})", "Probe.value: expected an integer"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "target": "A/Missing"}]}]})",
         "scene.json: A: Probe.target: reference to \"A/Missing\" names no object"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "peer": "A"}]}, {"name": "B"}]})", ""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "peer": "B"}]}, {"name": "B"}]})",
         "Probe.peer: object \"B\" has no matching component"},
        {R"({"objects": [{"name": "A", "layer": 40}]})", "scene.json: A: layer: expected an integer 0..31"},
        {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "scene.json: A: position"},
        {R"({"objects": [{"name": "A", "colour": 1}]})", "unknown key \"colour\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "spawn": "../../etc/passwd"}]}]})",
         "must be relative and stay inside the data folder"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "tint": [1, 2]}]}]})", "Probe.tint"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "numbers": [1, "x"]}]}]})",
         "Probe.numbers[1]: expected an integer"},
        {R"([])", "a scene file holds"},
    };
    for (const BadCase& c : cases) {
        std::string err;
        auto t = CompileTemplate(c.text, "scene.json", true, &err);
        if (*c.expectInError == 0) {
            EXPECT_TRUE(t) << c.text << " -> " << err;
            continue;
        }
        EXPECT_FALSE(t) << c.text;
        // Only a part of the message is compared, so an entry can pin down just the words it is
        // about.
        EXPECT_NE(err.find(c.expectInError), std::string::npos) << "got: " << err;
    }
    // The text is 5000 opening brackets and is never closed, so it is broken JSON as well. The
    // message shows that the depth limit stops the parser before it gets to the missing end.
    std::string deep(5000, '[');
    std::string err;
    EXPECT_FALSE(CompileTemplate(deep, "deep.json", true, &err));
    EXPECT_NE(err.find("nested too deep"), std::string::npos);
}

}  // namespace
}  // namespace bw::test
