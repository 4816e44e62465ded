/*
 * Claims a marker for each registering tank, then every frame reads that tank's record, decides
 * whether and in which colour to show it, and places the image on a screen edge. Registration only
 * stores the tank; LateUpdate does the rest, passing a Tank_View to Visibility and a screen point
 * to Place. The following flag tells whether this marker is taken, and isCopy decides its fate
 * when the tank goes.
 */
#include "game/vehicle_kit/combat/ui_pos_marker.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace Ferrowin::AVK {

using namespace bw;

void UI_PosMarker_Control_CS::Awake() {
    thisImage = GetComponent<Image>();
    // An unclaimed marker has to be hidden here, since LateUpdate returns early while it follows
    // nothing.
    if (!following) Hide();
}

void UI_PosMarker_Control_CS::Hide() {
    if (Image* image = thisImage.get()) image->SetEnabled(false);
}

void UI_PosMarker_Control_CS::Follow(const TankProp& tank) {
    tankProp = tank;
    following = true;
}

void UI_PosMarker_Control_CS::Create_PosMarker(const TankProp& tank) {
    if (!following) return Follow(tank);
    GameObject* copy = Instantiate(gameObject(), transform().parent());
    copy->SetName(gameObject().name());
    copy->transform().SetLocalPosition({0, 0, 0});
    copy->transform().SetLocalRotation(Quaternion::identity());
    auto* marker = copy->GetComponent<UI_PosMarker_Control_CS>();
    if (!marker) return;
    // Lets LateUpdate destroy this object when its tank goes, whereas the scene's own marker is
    // only hidden and freed for reuse.
    marker->isCopy = true;
    marker->Follow(tank);
}

bool UI_PosMarker_Control_CS::Visibility(const Tank_View& tank) {
    if (tank.current || tank.finished) return false;
    switch (tank.relationship) {
        case Relationship_Friendly:
            // Without an AI the alpha is left as the colour field last held it.
            if (tank.hasAI) Friend_Color.a = tank.chasing ? 1.0f : 0.2f;
            shownColor = Friend_Color;
            return true;
        case Relationship_Hostile:
            // A hostile AI that is not chasing stays hidden unless Show_All is set; one without an
            // AI is shown.
            if (tank.hasAI) {
                if (tank.chasing) Hostile_Color.a = tank.inSight ? 1.0f : 0.2f;
                else if (Show_All) Hostile_Color.a = 0.2f;
                else return false;
            }
            shownColor = Hostile_Color;
            return true;
        default: return false;
    }
}

UI_PosMarker_Control_CS::Placement UI_PosMarker_Control_CS::Place(const Vector3& screen, float distance, float width,
                                                                  float height) const {
    // Far tanks sit higher up the side edges.
    const float side = Mathf::Lerp(0.2f, 0.9f, distance / 500) * height;
    // On a 1080-high screen a tank 250 away gives side = 0.55 * 1080 = 594.
    const Placement left{{Side_Offset, side, screen.z}, leftRot};
    const Placement right{{width - Side_Offset, side, screen.z}, rightRot};
    // Only x is tested in front of the camera, so a tank above or below the view still gets the
    // top edge.
    if (screen.z > 0) {
        if (screen.x < 0) return left;
        if (screen.x > width) return right;
        return {{screen.x, height - Upper_Offset, screen.z}, 0};
    }
    // Behind the camera the picture is mirrored: a tank seen right of centre is on the left.
    return screen.x > width / 2 ? left : right;
}

void UI_PosMarker_Control_CS::LateUpdate() {
    if (!following) return;
    Tank_ID_Control_CS* top = tankProp.topScript.get();
    if (!top) {
        // Clearing the flag lets the next Create_PosMarker call take this marker instead of
        // copying it.
        following = false;
        tankProp = {};
        if (isCopy) Destroy(&gameObject());
        else Hide();
        return;
    }
    // The tank's own record follows it through respawns (a new body and AI).
    const TankProp& record = top->Stored_TankProp;
    const Transform* body = record.bodyTransform.transform();
    Camera* camera = Camera::main();
    Image* image = thisImage.get();
    if (!image) return;
    const AI_CS* ai = dynamic_cast<const AI_CS*>(record.aiScript.get());
    Tank_View view;
    view.current = top->Is_Current;
    view.finished = top->transform().root()->gameObject().CompareTag("Finish");
    view.relationship = top->Relationship;
    view.hasAI = ai != nullptr;
    view.chasing = ai && ai->Action_Type == 1;
    view.inSight = ai && ai->Detect_Flag;
    // Hides for this frame only: the marker keeps following, so it returns once body, camera and
    // rule allow. Visibility also sets the shownColor used next.
    if (!body || !camera || !Visibility(view)) return Hide();
    image->color = shownColor;
    image->SetEnabled(true);
    const Vector3 at = body->position();
    const Placement p = Place(camera->WorldToScreenPoint(at), Vector3::Distance(camera->transform().position(), at),
                              float(Screen::width()), float(Screen::height()));
    transform().SetPosition(p.position);
    transform().SetRotation(Quaternion::Euler({0, 0, p.roll}));
}

REGISTER_COMPONENT(UI_PosMarker_Control_CS, Fields(Show_All, Friend_Color, Hostile_Color, Upper_Offset, Side_Offset));

}  // namespace Ferrowin::AVK
