/*
 * Sets the listed cameras' viewports anew in each LateUpdate, so a resized or rotated screen needs
 * no separate handling.
 */
#include "game/frontend/view_letterbox.h"

#include "platform/input.h"
#include "platform/render.h"

namespace bw {

Rect ViewLetterbox::Band(int width, int height, float minAspect, float aimY) {
    if (width <= 0 || height <= 0 || minAspect <= 0 || float(width) >= minAspect * float(height)) return {0, 0, 1, 1};
    const float h = float(width) / minAspect / float(height);  // band height, fraction of the screen
    // At 1080 x 1920 with the defaults, h is about 0.42 and y about 0.28.
    return {0, aimY * (1 - h), 1, h};
}

void ViewLetterbox::LateUpdate() {
    const Rect r = Band(UiScreen::width(), UiScreen::height(), minAspect, aimY);
    for (Ref<Camera>& c : cameras)
        if (Camera* cam = c.get()) cam->rect = CameraRect(r);
}

REGISTER_COMPONENT(ViewLetterbox, Fields(cameras, minAspect, aimY));

}  // namespace bw
