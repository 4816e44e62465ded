#pragma once
// Static_Track_Setting_CS: an authoring aid on a physical track piece. While a belt settles
// round a held body it records the piece's neighbours (from the pieces' numbered names) and
// whether it touches a road wheel; Set_Static_Track_Value then turns the piece into a static-
// track piece (anchored on the wheel it touches, dynamic beside an anchored piece, else
// static) and strips its physics.
//
// Piece names are a 12-character prefix and a number from 1; the pieces of both sides are
// numbered in one run under one parent (the left side first), each side a closed loop.
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

class Static_Track_Setting_CS : public bw::Behaviour {
public:
    /// Converts the piece (called by the authoring tool once the belt has settled).
    void Set_Static_Track_Value();

    int Recorded_Type() const { return type; }
    const std::string& Anchor_Name() const { return anchorName; }
    const std::string& Anchor_Parent_Name() const { return anchorParentName; }
    bw::GameObject* Front() const { return frontTransform.get(); }
    bw::GameObject* Rear() const { return rearTransform.get(); }

    void Start() override;
    void OnCollisionStay(const bw::Collision& collision) override;
    void OnCollisionExit(const bw::Collision& collision) override;

private:
    bool Touches_Anchor(const bw::GameObject* neighbour) const;

    bw::ObjectRef frontTransform, rearTransform;
    int type = 0;
    std::string anchorName, anchorParentName;
};

}  // namespace Ferrowin::AVK
