#pragma once
// Track_Deform_CS: bends a scrolling track's mesh, vertex by vertex, with the suspension travel
// of chosen road wheels (only while the body is rendered). The mesh is the object's own copy,
// changed in place: the GPU receives only the vertices that moved.
#include "platform/math.h"
#include "platform/mesh.h"
#include "platform/scene.h"

#include <memory>
#include <vector>

namespace Ferrowin::AVK {

class MainBody_Setting_CS;

/// One int array (the vertex indices that one anchor wheel moves).
struct IntArray {
    BW_RECORD(IntArray)
    IntArray() = default;
    explicit IntArray(std::vector<int> array) : intArray(std::move(array)) {}
    std::vector<int> intArray;
};

class Track_Deform_CS : public bw::Behaviour {
public:
    int Anchor_Num = 0;
    std::vector<bw::ObjectRef> Anchor_Array;       ///< the road wheels
    std::vector<float> Width_Array, Height_Array;  ///< authoring: the box each anchor gathers its vertices in
    std::vector<float> Initial_Pos_Array;          ///< each anchor's starting local x (its travel axis)
    std::vector<bw::Vector3> Initial_Vertices;     ///< the undeformed mesh's vertex positions
    std::vector<IntArray> Movable_Vertices_List;   ///< per anchor, the vertices it moves in y
    bool Is_Prepared = false;                      ///< authoring: the lists above are filled

    // Messages.
    void Get_MainScript(bw::ComponentRef script);

    /// The mesh being bent (nullptr before start or without a mesh).
    const bw::MeshData* Mesh() const { return thisMesh.get(); }

    void Start() override;
    void Update() override;

private:
    bool Prepared();
    std::shared_ptr<bw::MeshData> thisMesh;
    bw::Ref<MainBody_Setting_CS> mainScript;
    std::vector<bw::Vector3> vertices;  // this frame's copy, kept to spare an allocation per frame
};

}  // namespace Ferrowin::AVK
