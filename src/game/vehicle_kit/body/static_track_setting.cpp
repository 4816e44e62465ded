/*
 * Records, while a track piece still has its physics, which pieces lie in front of and behind it
 * and which road wheel it rests on, then converts it into an animated piece. Start works out the
 * neighbours from the names, and the collision callbacks keep the type and anchor names current.
 * Set_Static_Track_Value copies what they left, so it has to run after them.
 */
#include "game/vehicle_kit/body/static_track_setting.h"

#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/stabilizer.h"
#include "game/vehicle_kit/body/static_track.h"
#include "platform/physics.h"

#include <charconv>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
constexpr size_t Prefix_Length = 12;
}  // namespace

void Static_Track_Setting_CS::Start() {
    const std::string& name = gameObject().name();
    const Transform* parent = transform().parent();
    if (!parent || name.size() <= Prefix_Length) return;
    const std::string prefix = name.substr(0, Prefix_Length);
    int n = 0;
    std::from_chars(name.data() + Prefix_Length, name.data() + name.size(), n);
    // Each side is its own loop: the last piece of a side links to that side's first.
    const int perSide = std::max(1, parent->childCount() / 2);
    // With 200 siblings perSide is 100, so piece 150 gets first 101 and last 200. At the ends the
    // links wrap: the front of 200 is 101 and the rear of 101 is 200.
    const int first = (n - 1) / perSide * perSide + 1, last = first + perSide - 1;
    const auto sibling = [&](int number) -> ObjectRef {
        const Transform* t = parent->Find(prefix + std::to_string(number));
        return t ? ObjectRef(t) : ObjectRef();
    };
    frontTransform = sibling(n + 1 <= last ? n + 1 : first);
    rearTransform = sibling(n - 1 >= first ? n - 1 : last);
}

void Static_Track_Setting_CS::OnCollisionStay(const Collision& collision) {
    const GameObject* other = collision.gameObject;
    if (!other || !other->transform().parent()) return;
    const std::string& name = other->name();
    // Only the first nine characters are compared, so names with a suffix such as "RoadWheel_L"
    // match too.
    if (name.size() > 8 && name.compare(0, 9, "RoadWheel") == 0) {
        anchorName = name;
        anchorParentName = other->transform().parent()->gameObject().name();
        type = 1;
    }
}

// The end of any contact clears the record, not just that of the wheel; if the wheel still
// touches, the next OnCollisionStay fills it in again.
void Static_Track_Setting_CS::OnCollisionExit(const Collision&) {
    type = 0;
    anchorName.clear();
    anchorParentName.clear();
}

bool Static_Track_Setting_CS::Touches_Anchor(const GameObject* neighbour) const {
    if (!neighbour) return false;
    // A neighbour converted before this piece has no recorder left: its track piece tells.
    if (const auto* recorder = neighbour->GetComponent<Static_Track_Setting_CS>()) return recorder->type == 1;
    const auto* piece = neighbour->GetComponent<Static_Track_CS>();
    return piece && piece->Type == Anchored_Piece;
}

void Static_Track_Setting_CS::Set_Static_Track_Value() {
    GameObject& object = gameObject();
    Static_Track_CS* piece = object.AddComponent<Static_Track_CS>();
    piece->Front_Transform = frontTransform;
    piece->Rear_Transform = rearTransform;
    if (type == 1) {
        piece->Type = Anchored_Piece;
        piece->Anchor_Name = anchorName;
        piece->Anchor_Parent_Name = anchorParentName;
    } else {
        piece->Type = Touches_Anchor(frontTransform.get()) || Touches_Anchor(rearTransform.get()) ? Dynamic_Piece
                                                                                                 : Static_Piece;
    }
    // The new piece stays disabled, so it does not animate while the old parts are being removed.
    piece->SetEnabled(false);
    // The hinges go before the body, since a joint depends on the body it is attached to.
    for (HingeJoint* j : object.GetComponents<HingeJoint>()) Destroy(j);
    if (Rigidbody* body = object.GetComponent<Rigidbody>()) Destroy(body);
    if (Damage_Control_CS* damage = object.GetComponent<Damage_Control_CS>()) Destroy(damage);
    if (Stabilizer_CS* stabilizer = object.GetComponent<Stabilizer_CS>()) Destroy(stabilizer);
    // The box is only switched off, not removed: when the track breaks, Static_Track_CS switches
    // it on again and reads its size to place the hinges.
    if (BoxCollider* box = object.GetComponent<BoxCollider>()) box->SetEnabled(false);
    for (Transform* child : transform().children()) Destroy(&child->gameObject());
    Destroy(this);
}

REGISTER_COMPONENT(Static_Track_Setting_CS, Operations(Set_Static_Track_Value));

}  // namespace Ferrowin::AVK
