/*
 * Shifts groups of mesh vertices by the travel of the wheels they belong to. Start takes the
 * object's own mesh, checks the prepared lists against it and removes the component when they do
 * not fit, so Update can index them without checks. Each visible frame begins again from the
 * undeformed positions, so shifts do not add up over time.
 */
#include "game/vehicle_kit/body/track_deform.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "platform/system.h"

#include <string>

namespace Ferrowin::AVK {

using namespace bw;

void Track_Deform_CS::Get_MainScript(ComponentRef script) {
    mainScript = Ref<MainBody_Setting_CS>(dynamic_cast<MainBody_Setting_CS*>(script.get()));
}

void Track_Deform_CS::Start() {
    if (!mainScript) mainScript = GetComponentInParent<MainBody_Setting_CS>(true);  // woken after the body
    if (auto* filter = GetComponent<MeshFilter>()) thisMesh = filter->ownMesh();
    bool missing = false;
    for (const ObjectRef& anchor : Anchor_Array)
        if (!anchor) {
            Log::Error("Anchor Wheel is not assigned in " + gameObject().name());
            missing = true;
        }
    if (missing || !Prepared()) {
        // Dropped as well, because Update tests the mesh and so does nothing should it still run
        // before the component is gone.
        thisMesh.reset();
        Destroy(this);
    }
}

bool Track_Deform_CS::Prepared() {
    // Lists that do not fit the mesh would write outside it: the track stays as it is.
    const auto refuse = [&](const std::string& why) {
        Log::Error("Track_Deform_CS in " + gameObject().name() + ": " + why);
        return false;
    };
    if (!thisMesh) return refuse("there is no mesh to bend");
    if (Initial_Vertices.size() != thisMesh->positions.size())
        return refuse(std::to_string(Initial_Vertices.size()) + " initial vertices for a mesh of " +
                      std::to_string(thisMesh->positions.size()));
    // Longer lists pass, since Update reads only as many entries as there are anchors.
    if (Initial_Pos_Array.size() < Anchor_Array.size() || Movable_Vertices_List.size() < Anchor_Array.size())
        return refuse("each anchor wheel needs its initial position and its list of vertices");
    for (const IntArray& list : Movable_Vertices_List)
        for (int i : list.intArray)
            if (i < 0 || size_t(i) >= Initial_Vertices.size())
                return refuse("vertex " + std::to_string(i) + " is not in the mesh");
    return true;
}

void Track_Deform_CS::Update() {
    if (!thisMesh || !mainScript || !mainScript->Visible_Flag) return;
    vertices = Initial_Vertices;
    for (size_t i = 0; i < Anchor_Array.size(); ++i) {
        const Transform* anchor = Anchor_Array[i].transform();
        if (!anchor) continue;  // a wheel that is gone no longer bends the track
        // Travel along the wheel's local x becomes a shift in the mesh's y: an anchor prepared at
        // 0.50 and now at 0.45 moves its vertices by -0.05. A vertex listed under two anchors gets
        // both shifts.
        const float d = anchor->localPosition().x - Initial_Pos_Array[i];
        for (int v : Movable_Vertices_List[i].intArray) vertices[size_t(v)].y += d;
    }
    thisMesh->SetPositions(vertices);
}

REGISTER_RECORD(IntArray, Fields(intArray));
REGISTER_COMPONENT(Track_Deform_CS,
                   Fields(Anchor_Num, Anchor_Array, Width_Array, Height_Array, Initial_Pos_Array, Initial_Vertices,
                          Movable_Vertices_List, Is_Prepared),
                   Operations(Get_MainScript));

}  // namespace Ferrowin::AVK
