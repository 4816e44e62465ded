#pragma once
// Engine-internal lists of the render components that are alive (awoken and not destroyed).
// They live outside the render system so that visibility maths, Camera::main and the particle
// state work in tests that never install it.
#include "platform/render.h"

#include <vector>

namespace bw::render {

struct Registry {
    std::vector<Renderer*> renderers;   // unordered (swap-removed by slot)
    std::vector<Camera*> cameras;       // registration order
    std::vector<Light*> lights;         // registration order
    std::vector<CullingGroup*> cullingGroups;
    uint32_t staticGeneration = 1;      // bumped when static geometry must be rebuilt
    bool staticMemberRemoved = false;   // a renderer of the visibility pass's static grid went
    uint32_t passes = 0;                // visibility passes run
};

Registry& Reg();
void AddRenderer(Renderer* r);
void RemoveRenderer(Renderer* r);

/// Frustum planes (normals inward) of a view-projection matrix, OpenGL clip conventions.
void ExtractPlanes(const Matrix4x4& viewProjection, Plane out[6]);
/// True when the box touches the inside of all six planes.
bool BoxInFrustum(const Plane planes[6], const Bounds& b);
/// True when the sphere touches the inside of all six planes.
bool SphereInFrustum(const Plane planes[6], const Vector3& centre, float radius);
/// World-space bounds of a local box under a matrix.
Bounds TransformBounds(const Matrix4x4& m, const Bounds& local);

/// The visibility pass: renderers against enabled cameras, then culling groups. Returns the
/// number of renderers visible after it. Headless (`everyRenderer` false) it tests only the
/// renderers something reads (see render.h).
int RunVisibility(bool everyRenderer);

}  // namespace bw::render
