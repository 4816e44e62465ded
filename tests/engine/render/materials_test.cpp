// Materials: sharing by name and by description, per-renderer copies, texture offsets, the
// data form, and what copies of live objects carry.
#include "platform/loop.h"
#include "platform/mesh.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace bw::test {
namespace {

// Sets the name and colour alone; the other fields keep their defaults, so two calls with equal
// arguments give equal descriptions, which is what the sharing tests compare.
Material Described(const char* name, Color c) {
    Material m;
    m.name = name;
    m.color = c;
    return m;
}

class Materials_ : public ::testing::Test {
protected:
    // Builds a new object for each call, so renderers that turn out to share a material can do so
    // only through its name or description, never through a common owner.
    MeshRenderer* Body(const Material& m) {
        GameObject* o = GameObject::Create("Body");
        o->AddComponent<MeshFilter>();
        auto* r = o->AddComponent<MeshRenderer>();
        r->materials = {m};  // set after AddComponent: read on first use
        return r;
    }
    // The fixture is built anew for each test, so the engine is up before the first object is
    // created and no test sees the objects of another.
    Engine engine;
};

TEST_F(Materials_, NamedAndIdenticalDescriptionsShareOneObject) {
    MeshRenderer* a = Body(Described("TankBody", Color::green()));
    MeshRenderer* b = Body(Described("TankBody", Color::green()));
    // With an empty name the description itself decides: two reds meet in one object, and blue
    // gets a second one.
    MeshRenderer* c = Body(Described("", Color::red()));
    MeshRenderer* d = Body(Described("", Color::red()));
    MeshRenderer* e = Body(Described("", Color::blue()));
    EXPECT_EQ(a->sharedMaterial(), b->sharedMaterial());
    EXPECT_EQ(c->sharedMaterial(), d->sharedMaterial());
    EXPECT_NE(c->sharedMaterial(), e->sharedMaterial());
    EXPECT_EQ(Materials::Find("TankBody"), a->sharedMaterial());
    // Changing the shared object changes every renderer that uses it.
    a->sharedMaterial()->SetColor(Color::black());
    EXPECT_EQ(b->sharedMaterial()->color, Color::black());
}

TEST_F(Materials_, MaterialGivesARendererItsOwnCopy) {
    MeshRenderer* a = Body(Described("Track", Color::white()));
    MeshRenderer* b = Body(Described("Track", Color::white()));
    // Holds the shared material from outside the renderers. It is needed below, once b has
    // switched to a copy and no renderer uses "Track" any more.
    MaterialPtr track = b->sharedMaterial();
    MaterialPtr own = a->material();
    EXPECT_NE(own, b->sharedMaterial());
    EXPECT_EQ(a->material(), own) << "made once";
    EXPECT_EQ(own->name, "Track (Instance)");
    own->SetTextureOffset("_MainTex", {0.25f, 0});
    EXPECT_EQ(own->GetTextureOffset("_MainTex"), (Vector2{0.25f, 0}));
    EXPECT_EQ(b->sharedMaterial()->textureOffset, (Vector2{0, 0})) << "the others keep theirs";
    // From here b's sharedMaterial() returns b's new copy, which is why it reads red while the
    // material held in track stays white.
    b->SetColor(Color::red());
    EXPECT_EQ(b->sharedMaterial()->color, Color::red());
    EXPECT_EQ(track->color, Color::white()) << "SetColor works on the copy";
    b->SetSharedMaterial(track);
    EXPECT_EQ(b->sharedMaterial(), Materials::Find("Track"));
    // Both remaining users must let go before Find returns null: this handle and renderer b.
    // Renderer a doesn't count, as it draws with its own "Track (Instance)".
    track.reset();
    b->SetSharedMaterial(nullptr);
    EXPECT_EQ(Materials::Find("Track"), nullptr) << "a named material lives while something uses it";

    // Capture starts here so that the count covers just the two calls below. Neither of them may
    // touch the main texture's offset, which stays at 0.25.
    LogCapture log;
    own->SetTextureOffset("_BumpMap", {1, 1});
    own->SetTextureOffset("_BumpMap", {2, 2});
    EXPECT_EQ(own->textureOffset, (Vector2{0.25f, 0}));
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1u) << "an unknown property is named once";
}

TEST_F(Materials_, ARendererWithoutMaterialsDrawsTheDefaults) {
    GameObject* o = GameObject::Create("Plain");
    // No material is assigned, yet the list has one entry, so callers can read sharedMaterial()
    // without checking for an empty renderer first.
    auto* mr = o->AddComponent<MeshRenderer>();
    ASSERT_EQ(mr->sharedMaterials().size(), 1u);
    EXPECT_TRUE(mr->sharedMaterial()->lit);
    auto* ps = GameObject::Create("Fx")->AddComponent<ParticleSystem>();
    MaterialPtr pm = ps->GetComponent<ParticleSystemRenderer>()->sharedMaterial();
    EXPECT_FALSE(pm->lit);
    EXPECT_TRUE(pm->transparent);
    EXPECT_EQ(pm->texture, "soft");
}

TEST_F(Materials_, DataDescribesMaterialsAndCopiesCarryThem) {
    const char* scene = R"({"objects": [{"name": "Wall", "components": [
        {"type": "MeshFilter", "shape": "box", "size": [4, 2, 0.5]},
        {"type": "MeshRenderer", "isStatic": true, "materials": [
            {"name": "Bricks", "texture": "brick", "textureScale": [4, 2], "color": "#c08070"}]}]}]})";
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("bulwark-materials-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the scene is loaded.
    std::ofstream(dir / "scenes/wall.json") << scene;
    std::string data = DataDirectory();
    SetDataDirectory(dir.string());
    std::string error;
    bool loaded = SceneManager::LoadSceneFile("scenes/wall.json", &error);
    // The old data directory comes back, and the files go, before the ASSERT: a failed ASSERT
    // leaves the test at once and would skip both.
    SetDataDirectory(data);
    fs::remove_all(dir);
    ASSERT_TRUE(loaded) << error;
    GameObject* wall = GameObject::Find("Wall");
    ASSERT_TRUE(wall);
    auto* r = wall->GetComponent<MeshRenderer>();
    EXPECT_TRUE(r->isStatic);
    MaterialPtr m = r->sharedMaterial();
    EXPECT_EQ(m->texture, "brick");
    EXPECT_EQ(m->textureScale, (Vector2{4, 2}));
    EXPECT_NEAR(m->color.r, 0xc0 / 255.0f, 1e-4);
    GameObject* copy = Instantiate(*wall);
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->sharedMaterial(), m) << "the copy shares the named material";
    // The box is 4 wide, so its half extent is 2. This shows that the copy took the MeshFilter's
    // size along with the material.
    EXPECT_NEAR(copy->GetComponent<MeshRenderer>()->bounds().extents.x, 2, 1e-4);
}

}  // namespace
}  // namespace bw::test
