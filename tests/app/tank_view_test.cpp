// Tanks in a battle leave the player's view and hearing alone: even a battle tank that holds
// tank ID 1 while ID 1 is current takes neither the camera nor the listener, and the master
// volume stays where the player set it. Each tank that comes in gets its own edge-of-screen
// marker from the battle's one.
#include "app/systems.h"
#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ui_pos_marker.h"
#include "platform/audio.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

namespace bw::app {
namespace {

using namespace Ferrowin::AVK;

std::vector<UI_PosMarker_Control_CS*> Markers() {
    std::vector<UI_PosMarker_Control_CS*> out;
    for (Transform* c : GameObject::Find("TankMarkers")->transform().children())
        if (auto* m = c->gameObject().GetComponent<UI_PosMarker_Control_CS>(); m && m->Is_Following()) out.push_back(m);
    return out;
}

TEST(BattleTanks, TankIdOneBeingCurrentTakesNeitherThePlayersCameraNorTheListener) {
    Settings::OpenInMemory();
    {
        Engine engine;
        InstallHeadless(engine);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60);
        Camera* playerView = Camera::main();
        AudioListener* playerEars = AudioListener::current();
        ASSERT_TRUE(playerView && playerEars);
        AudioListener::SetVolume(0);  // the player muted the game

        // The battle's tank group, its spawn points set to hand out tank ID 1 (current).
        TemplateRef group = TemplateRef::Load("templates/tanks/tank_group_city.json");
        ASSERT_TRUE(group);
        GameObject* copy = group.Instantiate();
        for (Transform* point : copy->transform().children()) {
            point->gameObject().GetComponent<Event_Controller_CS>()->Tank_ID = 1;
            point->gameObject().SetActive(true);
        }
        for (int i = 0; i < 120; ++i) engine.Frame(1.0f / 60);
        std::vector<Tank_ID_Control_CS*> tanks = GameObject::FindObjectsOfType<Tank_ID_Control_CS>();
        ASSERT_EQ(tanks.size(), 2u);
        bool oneIsCurrent = false;
        for (Tank_ID_Control_CS* t : tanks) oneIsCurrent = oneIsCurrent || (t->Tank_ID == 1 && t->Is_Current);
        EXPECT_TRUE(oneIsCurrent) << "a battle tank holds the current ID";
        EXPECT_EQ(Camera::main(), playerView);
        EXPECT_EQ(AudioListener::current(), playerEars);
        EXPECT_EQ(AudioListener::volume(), 0) << "still muted";

        // Each tank has a marker of its own; the tank that is "current" shows none.
        std::vector<UI_PosMarker_Control_CS*> markers = Markers();
        ASSERT_EQ(markers.size(), 2u);
        for (UI_PosMarker_Control_CS* m : markers)
            EXPECT_EQ(m->GetComponent<Image>()->enabled(), !m->Tank().topScript->Is_Current);
        AudioListener::SetVolume(1);
    }
    Settings::Close();
}

// In a real battle the tanks take ID 0 (never current): both show their markers, faintly
// while they search.
TEST(BattleTanks, EveryTankThatComesInShowsAMarker) {
    Settings::OpenInMemory();
    {
        Engine engine;
        InstallHeadless(engine);
        ASSERT_TRUE(SceneManager::LoadScene("Desert_Complete"));
        engine.Frame(1.0f / 60);
        TemplateRef group = TemplateRef::Load("templates/tanks/tank_group_desert.json");
        ASSERT_TRUE(group);
        GameObject* copy = group.Instantiate();
        for (Transform* point : copy->transform().children()) point->gameObject().SetActive(true);
        for (int i = 0; i < 60; ++i) engine.Frame(1.0f / 60);
        std::vector<UI_PosMarker_Control_CS*> markers = Markers();
        ASSERT_EQ(markers.size(), 2u);
        for (UI_PosMarker_Control_CS* m : markers) {
            Image* image = m->GetComponent<Image>();
            EXPECT_TRUE(image->enabled());
            EXPECT_FLOAT_EQ(image->color.a, 0.2f) << "searching: faint";
        }
    }
    Settings::Close();
}

}  // namespace
}  // namespace bw::app
