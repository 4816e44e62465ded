/*
 * Animates a track as a chain of pieces without physics, and turns one side into hinged rigid
 * bodies when it breaks. One class serves as both track parent and piece, chosen by Type. The
 * parent's Update turns reference wheel spin into rateL and rateR; each piece's LateUpdate then
 * reads its side's rate and places itself between its own pose and that of the piece behind.
 * Pieces read each other's invisible pose, not the displayed transform, so one piece's scroll
 * offset does not feed into the next. Start_Breaking on a piece adds the physics and has the
 * parent's object pass on the order to detach.
 */
#include "game/vehicle_kit/body/static_track.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/messages.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/system.h"

#include <cmath>

namespace Ferrowin::AVK {

using namespace bw;

float Mesh_Radius(const GameObject& object) {
    MeshFilter* filter = object.GetComponent<MeshFilter>();
    if (!filter || !filter->mesh()) return 0;
    // extents is half the size of the bounds, so a wheel mesh 1 unit wide gives 0.5.
    return filter->mesh()->bounds.extents.x;
}

namespace {
/// The object below `root` at "parent/name", when both names are given.
Transform* Find_Below(const Transform* root, const std::string& parentName, const std::string& name) {
    if (!root || parentName.empty() || name.empty()) return nullptr;
    return root->Find(parentName + "/" + name);
}

/// Adds the wrapped spin of one reference wheel to a side's rate; returns the spin.
float Advance(const Transform& wheel, float& previous, float angRate, float& rate) {
    const float current = wheel.localEulerAngles().y;
    // The difference is the shortest signed turn, so passing 360 makes no jump: from 350 to 10 it
    // is -20, not 340. This holds while the wheel turns less than half a turn between calls.
    const float delta = Mathf::DeltaAngle(current, previous);
    previous = current;
    // fmod keeps the step between -1 and 1, so a single correction brings the rate back into
    // range. With angRate 40, a delta of 10 adds 0.25 and takes 0.9 to 1.15, then 0.15; a delta of
    // -20 takes 0.2 to -0.3, then 0.7.
    rate += std::fmod(delta / angRate, 1.0f);
    if (rate > 1) rate -= 1;
    if (rate < 0) rate += 1;
    return delta;
}
}  // namespace

void Static_Track_CS::Get_MainScript(ComponentRef script) { mainScript = Ref<MainBody_Setting_CS>(dynamic_cast<MainBody_Setting_CS*>(script.get())); }

void Static_Track_CS::Start() {
    thisTransform = &transform();
    // "Get_MainScript" reaches only components awake when the body wakes: a tree built from a
    // template wakes the body first.
    if (!mainScript) mainScript = GetComponentInParent<MainBody_Setting_CS>(true);
    switch (Type) {
        case Static_Piece:
        case Dynamic_Piece: Initial_Settings(); break;
        case Anchored_Piece: Initial_Settings(); Find_Anchor(); break;
        case Track_Parent: Parent_Settings(); break;
        default: break;
    }
}

void Static_Track_CS::Initial_Settings() {
    invisiblePos = thisTransform->localPosition();
    invisibleAngY = thisTransform->localEulerAngles().y;
    isLeft = invisiblePos.y > 0;
    // The arctangent in Piece_Angle only covers -90 to 90 degrees, so a piece that starts out
    // facing the other way needs half a turn added back.
    invertValue = invisibleAngY > 90 && invisibleAngY < 270 ? 180.0f : 0.0f;
    if (Front_Transform) frontScript = Front_Transform->GetComponent<Static_Track_CS>();
    if (Rear_Transform) rearScript = Rear_Transform->GetComponent<Static_Track_CS>();
    if (Transform* parent = thisTransform->parent()) parentScript = parent->gameObject().GetComponent<Static_Track_CS>();
    if (parentScript) halfLength = parentScript->Length * 0.5f;
}

void Static_Track_CS::Find_Anchor() {
    // An anchor set directly wins over the names. Otherwise the search starts two levels up,
    // beside the track parent, where the wheel's parent is expected.
    if (!Anchor_Transform) {
        const Transform* parent = thisTransform->parent();
        if (Transform* found = Find_Below(parent ? parent->parent() : nullptr, Anchor_Parent_Name, Anchor_Name))
            Anchor_Transform = ObjectRef(found);
    }
    if (Anchor_Transform) {
        // Both starting positions are kept so that the piece follows only the wheel's travel and
        // retains its own offset from it.
        initialPosX = thisTransform->localPosition().x;
        anchorInitialPosX = Anchor_Transform.transform()->localPosition().x;
    } else {
        // Without an anchor the piece keeps its recorded pose and still scrolls.
        Type = Static_Piece;
    }
}

void Static_Track_CS::Parent_Settings() {
    const Transform* body = thisTransform->parent();
    if (!Reference_L)
        if (Transform* t = Find_Below(body, Reference_Parent_Name_L, Reference_Name_L)) Reference_L = ObjectRef(t);
    if (!Reference_R)
        if (Transform* t = Find_Below(body, Reference_Parent_Name_R, Reference_Name_R)) Reference_R = ObjectRef(t);
    if (Length <= 0) {
        // A piece length of zero or less makes every rate infinite: the track stays still.
        Log::Error("'Length' of Static_Track must be above 0 (it is " + std::to_string(Length) + ") in " +
                   thisTransform->root()->gameObject().name() + "/" + gameObject().name() +
                   "; the track does not move.");
        SetEnabled(false);
    } else if (Reference_L && Reference_R) {
        Reference_Radius_L = Mesh_Radius(*Reference_L) + Radius_Offset;
        // Degrees of wheel spin that move the track by one piece. With radius 0.5 and Length 0.157
        // the circumference holds 20 pieces, so the result is 18 degrees.
        leftAngRate = 360.0f / (Reference_Radius_L * 2.0f * Mathf::PI / Length);
        Reference_Radius_R = Mesh_Radius(*Reference_R) + Radius_Offset;
        rightAngRate = 360.0f / (Reference_Radius_R * 6.28f / Length);
        // Starting from the present angles makes the first Update count only the spin since now,
        // not the wheel's whole angle.
        leftPreviousAng = Reference_L.transform()->localEulerAngles().y;
        rightPreviousAng = Reference_R.transform()->localEulerAngles().y;
    } else {
        Log::Error("'Reference Wheels' for Static_Track cannot be found. " + thisTransform->root()->gameObject().name());
        SetEnabled(false);
    }
    // Sent after the reference wheels are looked up, because the engine sound reads them from this
    // component.
    if (body) Deliver(body->gameObject(), Msg::Get_Static_Track, ComponentRef(this));
    // The search counts this component too, hence the -1, and both sides are taken to have equally
    // many pieces: 201 found gives 100 a side.
    piecesCount = (int(GetComponentsInChildren<Static_Track_CS>(true).size()) - 1) / 2;
}

bool Static_Track_CS::Visible() const { return mainScript && mainScript->Visible_Flag; }

void Static_Track_CS::Update() {
    if (Type != Track_Parent || !Visible() || !Reference_L || !Reference_R) return;
    Delta_Ang_L = Advance(*Reference_L.transform(), leftPreviousAng, leftAngRate, rateL);
    Delta_Ang_R = Advance(*Reference_R.transform(), rightPreviousAng, rightAngRate, rateR);
}

void Static_Track_CS::Piece_Angle() {
    if (!frontScript || !rearScript) return;
    const float ar = rearScript->invisibleAngY * Mathf::Deg2Rad, af = frontScript->invisibleAngY * Mathf::Deg2Rad;
    // The gap to fill runs from the front end of the piece behind to the rear end of the piece in
    // front, each half a piece from its centre along its heading.
    const Vector3 rearEnd = rearScript->invisiblePos + Vector3{std::sin(ar), 0, std::cos(ar)} * halfLength;
    const Vector3 frontEnd = frontScript->invisiblePos - Vector3{std::sin(af), 0, std::cos(af)} * halfLength;
    // Only a dynamic piece moves to the middle of the gap; an anchored one has its position from
    // the wheel and takes just the angle.
    if (Type == Dynamic_Piece) invisiblePos = (rearEnd + frontEnd) * 0.5f;
    // With dx and dz both -0.1 the arctangent gives 45 degrees, and an invertValue of 180 makes it
    // 225, the true heading.
    invisibleAngY = std::atan((frontEnd.x - rearEnd.x) / (frontEnd.z - rearEnd.z)) * Mathf::Rad2Deg + invertValue;
}

void Static_Track_CS::LateUpdate() {
    // A parent that disabled itself for lack of a usable Length or reference wheels holds its
    // pieces still here.
    if (Type == Track_Parent || !Visible() || !parentScript || !parentScript->enabled()) return;
    if (Type == Anchored_Piece && Anchor_Transform) {
        invisiblePos.x = initialPosX + (Anchor_Transform.transform()->localPosition().x - anchorInitialPosX);
        Piece_Angle();
    } else if (Type == Dynamic_Piece) {
        Piece_Angle();
    }
    if (!rearScript) return;
    const float r = isLeft ? parentScript->rateL : parentScript->rateR;
    // At rate 0 the piece is at its own pose, at 0.25 a quarter of the way to the one behind. When
    // the rate wraps, each piece jumps back by one place, which does not show while the pieces
    // look alike.
    thisTransform->SetLocalPosition(Vector3::Lerp(invisiblePos, rearScript->invisiblePos, r));
    thisTransform->SetLocalEulerAngles({0, Mathf::LerpAngle(invisibleAngY, rearScript->invisibleAngY, r), 270});
}

void Static_Track_CS::Give_Physics(float mass) {
    GameObject& object = gameObject();
    // An existing body is kept, so a piece reached twice by the walk in Start_Breaking gets only
    // one.
    if (!object.GetComponent<Rigidbody>()) object.AddComponent<Rigidbody>()->mass = mass;
    if (BoxCollider* box = object.GetComponent<BoxCollider>()) box->SetEnabled(true);
}

void Static_Track_CS::Start_Breaking() {
    // Pieces of a side that is already breaking are disabled, so a second break of that side ends
    // here.
    if (!enabled() || !parentScript) return;
    parentScript->rateL = parentScript->rateR = 0;
    const int count = parentScript->piecesCount;
    Give_Physics(Mass);
    Static_Track_CS* piece = this;
    // The pieces may form a closed loop, so the count ends the walk as well as a missing front
    // piece.
    for (int i = 0; i < count && piece->frontScript; ++i) {
        piece = piece->frontScript.get();
        piece->Give_Physics(piece->Mass);
    }
    // Hinges come in a second pass because each needs the next piece's body to exist. The first
    // hinge starts at the piece in front of this one: with four pieces A to D and a break at A,
    // the joints are B-C, C-D and D-A, and the belt opens between A and B.
    piece = this;
    for (int i = 0; i < count - 1 && piece->frontScript; ++i) {
        Static_Track_CS* front = piece->frontScript.get();
        Static_Track_CS* next = front->frontScript.get();
        if (!next) break;
        HingeJoint* joint = front->gameObject().AddComponent<HingeJoint>();
        joint->connectedBody = next->gameObject().GetComponent<Rigidbody>();
        const BoxCollider* box = front->gameObject().GetComponent<BoxCollider>();
        // The hinge sits at the front edge of the piece's box, or at its origin when there is no
        // box.
        joint->anchor = {0, 0, box ? box->size.z * 0.5f : 0.0f};
        joint->axis = {1, 0, 0};
        piece = front;
    }
    Deliver(parentScript->gameObject(), Msg::Disable_and_Destroy, isLeft);
}

void Static_Track_CS::Disable_and_Destroy(bool left) {
    if (Type == Track_Parent || left != isLeft) return;
    // Once disabled, the piece no longer writes its pose over the motion that physics gives it.
    SetEnabled(false);
    Invoke("Detach", 1.0f);
}

void Static_Track_CS::Detach() {
    // Leaving the hierarchy keeps the fallen piece from being carried along by the tank.
    thisTransform->SetParent(nullptr);
    Destroy(&gameObject(), 20.0f);
}

REGISTER_COMPONENT(Static_Track_CS,
                   Fields(Type, Front_Transform, Rear_Transform, Anchor_Name, Anchor_Parent_Name, Anchor_Transform,
                          Reference_L, Reference_R, Reference_Name_L, Reference_Name_R, Reference_Parent_Name_L,
                          Reference_Parent_Name_R, Length, Radius_Offset, Mass, Reference_Radius_L,
                          Reference_Radius_R, Delta_Ang_L, Delta_Ang_R),
                   Operations(Get_MainScript, Start_Breaking, Disable_and_Destroy, Detach));

}  // namespace Ferrowin::AVK
