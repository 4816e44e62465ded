#pragma once
// Small helpers shared by the static batches and the frame preparation.
#include "platform/render.h"

namespace bw::render {

/// True when any of the renderer's materials is transparent (it is drawn sorted, never batched).
inline bool HasTransparent(const Renderer& r) {
    for (const MaterialPtr& m : r.sharedMaterials())
        if (m->transparent) return true;
    return false;
}

}  // namespace bw::render
