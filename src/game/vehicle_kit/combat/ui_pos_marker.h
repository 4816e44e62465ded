#pragma once
// UI_PosMarker_Control_CS: an edge-of-screen marker for one tank (on an image element). The
// scene holds one marker; each tank that registers asks it for a marker (Create_PosMarker):
// the first tank takes the scene's marker itself, every further one a copy of it beside it.
// After every frame the marker sits above its tank along the top edge, or on the left or
// right edge (turned to point out) when the tank is off to that side or behind the camera,
// at a height that rises with distance: Lerp(0.2, 0.9, d / 500) of the screen. It shows
// friendly tanks in Friend_Color and hostile ones in Hostile_Color, faint while their AI
// searches or has lost sight of its target; it hides the current tank's own marker and
// the markers of broken tanks. A copy goes with its tank; the scene's own marker stays
// (hidden) for the next tank that registers, so markers never run out.
#include "game/vehicle_kit/body/game_controller.h"
#include "platform/scene.h"

namespace bw {
class Image;
}

namespace Ferrowin::AVK {

class UI_PosMarker_Control_CS : public bw::Behaviour {
public:
    bool Show_All = false;
    bw::Color Friend_Color = bw::Color::blue();
    bw::Color Hostile_Color = bw::Color::red();
    float Upper_Offset = 14;
    float Side_Offset = 28;

    /// Where a marker goes for a tank `distance` metres from the camera whose screen point
    /// is `screen` (pixels, z the depth) on a `width` x `height` screen; roll in degrees
    /// about the view axis (-90 on the left edge, +90 on the right, 0 along the top).
    struct Placement {
        bw::Vector3 position;
        float roll = 0;
    };
    Placement Place(const bw::Vector3& screen, float distance, float width, float height) const;

    /// What the marker shows of its tank this frame.
    struct Tank_View {
        bool current = false;    ///< it is the current tank
        bool finished = false;   ///< its root is tagged "Finish"
        int relationship = 0;
        bool hasAI = false;
        bool chasing = false;    ///< its AI chases a target (action type 1)
        bool inSight = false;    ///< ... and saw it at its last look
    };
    /// The visibility and colour rule: false hides the marker; true shows it in Marker_Color().
    /// The alpha it chooses is kept in the colour field.
    bool Visibility(const Tank_View& tank);
    const bw::Color& Marker_Color() const { return shownColor; }

    /// Makes a marker follow `tank`: this one when it follows none, else a copy of it.
    void Create_PosMarker(const TankProp& tank);

    bool Is_Following() const { return following; }
    const TankProp& Tank() const { return tankProp; }

    void Awake() override;
    void LateUpdate() override;

private:
    void Follow(const TankProp& tank);
    void Hide();

    TankProp tankProp;
    bool following = false;
    bool isCopy = false;
    bw::Ref<bw::Image> thisImage;
    bw::Color shownColor;
    static constexpr float leftRot = -90;
    static constexpr float rightRot = 90;
};

}  // namespace Ferrowin::AVK
