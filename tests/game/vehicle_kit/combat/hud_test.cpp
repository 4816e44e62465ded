// The kit's HUD: the AI state lines, the position markers (placement, colour rule, one marker
// per tank from the scene's one, the current tank's own hidden), the fading message queue
// and the canvas key.
#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/ui_ai_state.h"
#include "game/vehicle_kit/combat/ui_canvas_control.h"
#include "game/vehicle_kit/combat/ui_pos_marker.h"
#include "game/vehicle_kit/combat/ui_text_control.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;
using State = UI_AIState_Control_CS::State;

class Hud : public ::testing::Test {
protected:
    Engine engine;
    Game_Controller_CS* controller = nullptr;
    GameObject* canvas = nullptr;
    Camera* camera = nullptr;
    static constexpr float kDt = 0.0625f;  // 16 frames a second, exact in binary

    Hud() {
        InstallPhysics(engine);
        InstallInput(engine);
        InstallRenderer(engine, RenderMode::Headless);
        InstallUi(engine);
        Screen::SetSize(1280, 720);
        controller = GameObject::Create("GameController")->AddComponent<Game_Controller_CS>();
        canvas = GameObject::Create("HUD");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        GameObject* eye = GameObject::Create("Player_Camera");
        eye->SetTag("MainCamera");
        camera = eye->AddComponent<Camera>();
    }
    ~Hud() override { InputInjector::Clear(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kDt);
    }
    GameObject* Element(const std::string& name) {
        GameObject* o = GameObject::Create(name, &canvas->transform());
        o->AddComponent<RectTransform>()->sizeDelta = {40, 40};
        return o;
    }
    /// An AI-less car from the kit's templates, registered next frame with `id` and `relationship`.
    GameObject* Car(int id, int relationship, const Vector3& at) {
        TemplateRef t = TemplateRef::Load("templates/tanks/armoured_car.json");
        EXPECT_TRUE(t);
        GameObject* car = t.Instantiate(at, Quaternion::identity());
        auto* identity = car->GetComponent<Tank_ID_Control_CS>();
        identity->Tank_ID = id;
        identity->Relationship = relationship;
        identity->Marker_Name = "Pos_Marker";
        return car;
    }
    std::vector<UI_PosMarker_Control_CS*> Markers() const {
        std::vector<UI_PosMarker_Control_CS*> out;
        for (Transform* c : canvas->transform().children())
            if (auto* m = c->gameObject().GetComponent<UI_PosMarker_Control_CS>(); m && !m->isDestroying()) out.push_back(m);
        return out;
    }
    static UI_PosMarker_Control_CS* MarkerOf(const std::vector<UI_PosMarker_Control_CS*>& all, GameObject* tank) {
        for (UI_PosMarker_Control_CS* m : all)
            if (m->Tank().topScript.get() == tank->GetComponent<Tank_ID_Control_CS>()) return m;
        return nullptr;
    }
};

TEST(AIStateLine, Table) {
    struct Row {
        int action;
        bool detect;
        float losing;
        const char* text;
        State state;
    };
    const Row rows[] = {
        {0, false, 20, "Tiger = Search", State::Search},
        {0, true, 3, "Tiger = Search", State::Search},
        {1, true, 20, "Tiger = Attack", State::Attack},
        {1, false, 3.2f, "Tiger = Lost : 4", State::Lost},
        {1, false, 0.5f, "Tiger = Lost : 1", State::Lost},
        {1, false, 20, "Tiger = Lost : 20", State::Lost},
        {1, false, 0, "Tiger = Lost : 0", State::Lost},
    };
    for (const Row& r : rows) {
        const auto line = UI_AIState_Control_CS::Line_For("Tiger", r.action, r.detect, r.losing);
        EXPECT_EQ(line.text, r.text);
        EXPECT_EQ(line.state, r.state) << r.text;
    }
}

// The line follows its AI after every frame in the state's colour, and keeps "Dead" in black
// once the AI is gone.
TEST_F(Hud, TheStateLineFollowsItsAIAndKeepsDead) {
    GameObject* line = Element("State_1");
    Text* text = line->AddComponent<Text>();
    text->color = Color::white();
    auto* state = line->AddComponent<UI_AIState_Control_CS>();
    // An AI that never starts (its object is off): the test sets what it reports.
    GameObject* aiObject = GameObject::Create("AI");
    aiObject->SetActive(false);
    AI_CS* ai = aiObject->AddComponent<AI_CS>();
    ai->Tank_Name = "Panzer";
    state->Get_AI(ComponentRef(ai));
    struct Step {
        int action;
        bool detect;
        float losing;
        const char* text;
        Color color;
    };
    for (const Step& s : {Step{0, false, 20, "Panzer = Search", Color::white()},
                          Step{1, true, 20, "Panzer = Attack", Color::red()},
                          Step{1, false, 3.2f, "Panzer = Lost : 4", Color::magenta()},
                          Step{0, false, 20, "Panzer = Search", Color::white()}}) {
        ai->Action_Type = s.action;
        ai->Detect_Flag = s.detect;
        ai->Losing_Count = s.losing;
        Frames(1);
        EXPECT_EQ(text->text, s.text);
        EXPECT_EQ(text->color, s.color) << s.text;
    }
    line->SendMessage("Dead");
    Destroy(aiObject);
    Frames(3);
    EXPECT_EQ(text->text, "Panzer = Dead");
    EXPECT_EQ(text->color, Color::black());
}

TEST_F(Hud, MarkerPlacementTable) {
    UI_PosMarker_Control_CS* m = Element("Pos_Marker")->AddComponent<UI_PosMarker_Control_CS>();
    const float W = 1280, H = 720;
    struct Row {
        Vector3 screen;
        float distance;
        Vector3 at;
        float roll;
    };
    const Row rows[] = {
        {{600, 300, 40}, 40, {600, H - 14, 40}, 0},                       // in view: above it
        {{-50, 300, 100}, 100, {28, 0.34f * H, 100}, -90},                // off to the left
        {{1400, 300, 100}, 100, {W - 28, 0.34f * H, 100}, 90},            // off to the right
        {{900, 300, -250}, 250, {28, 0.55f * H, -250}, -90},              // behind, right of centre
        {{200, 300, -250}, 250, {W - 28, 0.55f * H, -250}, 90},           // behind, left of centre
        {{-10, 300, 5}, 0, {28, 0.2f * H, 5}, -90},                       // near: low
        {{-10, 300, 5}, 500, {28, 0.9f * H, 5}, -90},                     // far: high
        {{-10, 300, 5}, 2000, {28, 0.9f * H, 5}, -90},                    // and no higher
    };
    for (const Row& r : rows) {
        const auto p = m->Place(r.screen, r.distance, W, H);
        EXPECT_NEAR(p.position.x, r.at.x, 1e-3f);
        EXPECT_NEAR(p.position.y, r.at.y, 1e-2f);
        EXPECT_FLOAT_EQ(p.position.z, r.at.z);
        EXPECT_FLOAT_EQ(p.roll, r.roll);
    }
}

TEST_F(Hud, MarkerColourRuleTable) {
    using View = UI_PosMarker_Control_CS::Tank_View;
    const Color friendFaint{0, 0, 1, 0.7f}, hostileHalf{1, 0, 0, 0.5f};
    struct Row {
        const char* what;
        View view;
        bool showAll;
        bool shown;
        float alpha;
    };
    const Row rows[] = {
        {"current", {true, false, 0, false, false, false}, true, false, 0},
        {"broken", {false, true, 1, false, false, false}, true, false, 0},
        {"friend, no AI: its alpha", {false, false, 0, false, false, false}, false, true, 0.7f},
        {"friend chasing", {false, false, 0, true, true, false}, false, true, 1},
        {"friend searching", {false, false, 0, true, false, false}, false, true, 0.2f},
        {"hostile, no AI: as it is", {false, false, 1, false, false, false}, false, true, 0.5f},
        {"hostile chasing, in sight", {false, false, 1, true, true, true}, false, true, 1},
        {"hostile chasing, lost", {false, false, 1, true, true, false}, false, true, 0.2f},
        {"hostile searching", {false, false, 1, true, false, false}, false, false, 0},
        {"hostile searching, show all", {false, false, 1, true, false, false}, true, true, 0.2f},
        {"neither", {false, false, 2, false, false, false}, true, false, 0},
    };
    for (const Row& r : rows) {
        UI_PosMarker_Control_CS m;
        m.Friend_Color = friendFaint;
        m.Hostile_Color = hostileHalf;
        m.Show_All = r.showAll;
        EXPECT_EQ(m.Visibility(r.view), r.shown) << r.what;
        if (!r.shown) continue;
        const Color base = r.view.relationship == 0 ? friendFaint : hostileHalf;
        const Color shown = m.Marker_Color();
        EXPECT_EQ(shown.r, base.r) << r.what;
        EXPECT_EQ(shown.b, base.b) << r.what;
        EXPECT_FLOAT_EQ(shown.a, r.alpha) << r.what;
        EXPECT_FLOAT_EQ((r.view.relationship == 0 ? m.Friend_Color : m.Hostile_Color).a, r.alpha) << "kept: " << r.what;
    }
}

// One scene marker gives every registered tank its own; the current tank's is hidden, a
// marker goes with its tank, and the scene's marker outlives the first tank it marked.
TEST_F(Hud, OneMarkerPerTankFromTheScenesOne) {
    GameObject* markerObject = Element("Pos_Marker");
    markerObject->AddComponent<Image>()->sprite = "arrow";
    GameObject* one = Car(1, 0, {0, 1, 40});
    GameObject* two = Car(2, 1, {-30, 1, 60});
    GameObject* three = Car(3, 1, {0, 1, -250});
    Frames(2);
    std::vector<UI_PosMarker_Control_CS*> all = Markers();
    ASSERT_EQ(all.size(), 3u);
    for (UI_PosMarker_Control_CS* m : all) EXPECT_EQ(m->gameObject().name(), "Pos_Marker");
    EXPECT_EQ(MarkerOf(all, one)->gameObject().handle(), markerObject->handle()) << "the first takes the scene's";
    const auto image = [](UI_PosMarker_Control_CS* m) { return m->GetComponent<Image>(); };
    EXPECT_FALSE(image(MarkerOf(all, one))->enabled()) << "the current tank shows no marker of its own";
    UI_PosMarker_Control_CS* hostile = MarkerOf(all, two);
    ASSERT_TRUE(hostile);
    EXPECT_TRUE(image(hostile)->enabled());
    EXPECT_EQ(image(hostile)->color, Color::red());
    EXPECT_EQ(MarkerOf(all, three)->transform().position().x, 1280 - 28) << "behind, left of centre: right edge";
    // Tank 2 becomes current: its marker hides and tank 1's shows, in the friend's blue.
    controller->Select_Current_ID(2);
    Frames(1);
    EXPECT_FALSE(image(hostile)->enabled());
    EXPECT_TRUE(image(MarkerOf(all, one))->enabled());
    EXPECT_EQ(image(MarkerOf(all, one))->color, Color::blue());
    // The first marked tank goes: the scene's marker hides and waits; the others stay.
    controller->Select_Current_ID(3);
    Destroy(one);
    Frames(2);
    ASSERT_TRUE(ObjectRef(markerObject));
    EXPECT_FALSE(markerObject->GetComponent<UI_PosMarker_Control_CS>()->Is_Following());
    EXPECT_FALSE(image(markerObject->GetComponent<UI_PosMarker_Control_CS>())->enabled());
    EXPECT_EQ(Markers().size(), 3u);
    // A tank that comes later still gets a marker; a copy goes with its tank.
    GameObject* four = Car(4, 1, {30, 1, 80});
    Destroy(two);
    Frames(2);
    all = Markers();
    EXPECT_EQ(all.size(), 2u);
    ASSERT_TRUE(MarkerOf(all, four));
    EXPECT_TRUE(image(MarkerOf(all, four))->enabled());
    for (UI_PosMarker_Control_CS* m : all) EXPECT_TRUE(m->Tank().topScript) << "no marker outlives its tank";
}

TEST_F(Hud, MessagesFadeInHoldAndFadeOut) {
    GameObject* line = Element("Message");
    Text* text = line->AddComponent<Text>();
    auto* queue = line->AddComponent<UI_Text_Control_CS>();
    queue->Receive_Text("Contact ahead", Color::yellow(), 2);
    std::vector<float> alpha;
    for (int i = 0; i < 100; ++i) {
        Frames(1);
        alpha.push_back(text->color.a);
    }
    EXPECT_EQ(text->text, "Contact ahead");
    EXPECT_FLOAT_EQ(text->color.r, Color::yellow().r);
    // 16 frames in (0 .. 15/16), 33 at full alpha (the end of the fade-in, 32 held, the start
    // of the fade-out), 16 out, then 0.
    EXPECT_FLOAT_EQ(alpha[0], 0);
    EXPECT_FLOAT_EQ(alpha[8], 0.5f);
    EXPECT_FLOAT_EQ(alpha[15], 15.0f / 16);
    for (int i = 16; i <= 48; ++i) EXPECT_FLOAT_EQ(alpha[size_t(i)], 1) << i;
    EXPECT_FLOAT_EQ(alpha[56], 0.5f);
    EXPECT_FLOAT_EQ(alpha[64], 0);
    EXPECT_FLOAT_EQ(alpha[99], 0);
    EXPECT_FALSE(queue->Is_Displaying());
    EXPECT_EQ(queue->Queued(), 0u);
}

// Frames of full alpha each message gets, in order of showing.
std::vector<int> Holds(Text* text, const std::function<void(int)>& atFrame, int frames = 400) {
    std::vector<int> holds;
    std::string shown;
    for (int i = 0; i < frames; ++i) {
        atFrame(i);
        Engine::current().Frame(0.0625f);
        if (text->text != shown) {
            shown = text->text;
            holds.push_back(0);
        }
        if (text->color.a == 1) holds.back()++;
    }
    return holds;
}

TEST_F(Hud, ANewMessageCutsTheHoldShort) {
    Text* text = Element("Message")->AddComponent<Text>();
    auto* queue = text->gameObject().AddComponent<UI_Text_Control_CS>();
    const auto send = [&](const char* s) { queue->Receive_Text(s, Color::white(), 3); };
    // The second arrives during the first one's hold: the first fades out at once; the second
    // gets its full 3 s (48 frames, and the frames either side at full alpha: 49).
    EXPECT_EQ(Holds(text, [&](int f) {
                  if (f == 0) send("first");
                  if (f == 30) send("second");
              }),
              (std::vector<int>{15, 49}));
    // Arriving during the fade-in: the first is held no longer at all.
    EXPECT_EQ(Holds(text, [&](int f) {
                  if (f == 0) send("third");
                  if (f == 5) send("fourth");
              }),
              (std::vector<int>{1, 49}));
    // Two queued in the same frame before either shows: both held in full.
    EXPECT_EQ(Holds(text, [&](int f) {
                  if (f == 0) {
                      send("fifth");
                      send("sixth");
                  }
              }),
              (std::vector<int>{49, 49}));
    // Arriving during the fade-out: the flag waits for the next hold, which it ends at once.
    EXPECT_EQ(Holds(text, [&](int f) {
                  if (f == 0) send("seventh");
                  if (f == 70) send("eighth");
              }),
              (std::vector<int>{49, 1}));
}

TEST_F(Hud, TheDeleteKeyHidesAndShowsTheCanvas) {
    auto* key = canvas->AddComponent<UI_Canvas_Control_CS>();
    Frames(1);
    Canvas* c = canvas->GetComponent<Canvas>();
    EXPECT_TRUE(key->Is_Enabled());
    InputInjector::KeyPress("delete");
    Frames(2);
    EXPECT_FALSE(c->enabled());
    InputInjector::KeyPress("delete");
    Frames(2);
    EXPECT_TRUE(c->enabled());
}

// A message event shows its text through the message line (added to the text when missing).
TEST_F(Hud, AMessageEventShowsOnTheMessageLine) {
    Text* text = Element("Event_Text")->AddComponent<Text>();
    GameObject* e = GameObject::Create("Welcome");
    e->SetActive(false);
    auto* event = e->AddComponent<Event_Controller_CS>();
    event->Event_Type = 1;
    event->Trigger_Type = 0;
    event->Event_Text = ComponentRef(text);
    event->Event_Message = "Welcome to the range";
    event->Event_Message_Color = Color::green();
    event->Event_Message_Time = 2;
    e->SetActive(true);
    Frames(25);
    EXPECT_EQ(text->text, "Welcome to the range");
    EXPECT_EQ(text->color, Color::green());
    ASSERT_TRUE(text->gameObject().GetComponent<UI_Text_Control_CS>());
}

}  // namespace
}  // namespace bw::test
