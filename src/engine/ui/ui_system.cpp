// The UI system's place in the frame, and the queries of the Ui namespace.
#include "engine/ui/ui_system.h"
#include "engine/input/ui_hook.h"
#include "engine/ui/atlas.h"
#include "engine/ui/layout.h"

#include <string>

namespace bw {
namespace {

// Puts each parent's name in front, which gives a path from the root down, such as
// "Canvas/Panel/Button".
std::string PathOf(const GameObject& o) {
    std::string path = o.name();
    for (const Transform* t = o.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

// Where InputInjector presses an element: its centre, when nothing else covers it there.
bool LocateElement(std::string_view path, Vector2& point, std::string& problem) {
    GameObject* o = Ui::FindElement(path);
    if (!o) {
        problem = "no active object has that path";
        return false;
    }
    Canvas* canvas = ui::RootCanvasOf(*o);
    // Only overlay canvases enter the hit list, so an element elsewhere could never be found by
    // the test further down.
    if (!canvas || !canvas->isActiveAndEnabled() || canvas->renderMode != Canvas::RenderMode::Overlay) {
        problem = "it is not on a shown screen canvas";
        return false;
    }
    // Positions and the hit list must be current before the centre is read and tested; the draw
    // list is left alone.
    ui::RunPass(false);
    auto* rt = o->GetComponent<RectTransform>();
    point = rt ? rt->screenCenter() : Vector2{o->transform().position().x, o->transform().position().y};
    GameObject* top = ui::TopmostHit(point);
    if (!top) {
        problem = "nothing there takes pointers";
        return false;
    }
    // Kinship in either direction is accepted: a label on top of the button belongs to it, and an
    // element that takes no pointers itself may let its parent receive the press.
    if (!top->transform().IsChildOf(o->transform()) && !o->transform().IsChildOf(top->transform())) {
        problem = "\"" + PathOf(*top) + "\" covers it";
        return false;
    }
    return true;
}

}  // namespace

UiSystem::UiSystem() {
    // The event state is static and outlives any one system, so it is cleared both here and in the
    // destructor to keep old presses from reaching a new system.
    ui::ResetEvents();
    input::SetUiLocator(LocateElement);
}

UiSystem::~UiSystem() {
    input::SetUiLocator(nullptr);
    ui::ResetEvents();
    CurrentUiDrawList().Clear();
}

void UiSystem::OnInput() {
    // Routing tests against the hit list, so layout has to run first or touches would meet last
    // frame's rectangles.
    ui::RunPass(false);
    ui::RoutePointers();
}

// Before any OnRender, so the renderer draws this frame's list whatever the install order.
void UiSystem::OnVisibility() {
    if (drawListWanted) ui::RunPass(true);
}

void InstallUi(Engine& engine) {
    // Calling this again is harmless: a second system is not added.
    if (!engine.GetSystem<UiSystem>()) engine.AddSystem<UiSystem>();
}

namespace Ui {

void LayoutNow() { ui::RunPass(false); }

GameObject* RaycastTopmost(Vector2 p) {
    ui::RunPass(false);
    return ui::TopmostHit(p);
}

std::vector<GameObject*> RaycastAll(Vector2 p) {
    ui::RunPass(false);
    std::vector<GameObject*> out;
    const auto& hits = ui::Hits();
    // Walks the list backwards, so the result starts with the topmost object.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (ui::HitAt(*it, p)) out.push_back(it->object.get());
    return out;
}

GameObject* FindElement(std::string_view path) {
    GameObject* o = GameObject::Find(path);
    // An object that exists but is inactive, itself or through a parent, counts as not found.
    return o && o->activeInHierarchy() ? o : nullptr;
}

bool SpriteExists(std::string_view name) {
    ui::SpriteRef s;
    return ui::FindSprite(name, s);
}

void RegisterSprite(std::string_view name, int width, int height, std::vector<uint8_t> rgba) {
    auto image = std::make_shared<ImageData>();
    image->width = width;
    image->height = height;
    // Fits the data to four bytes per pixel, so a 2 by 2 sprite holds exactly 16: missing bytes
    // become zero and extra ones are dropped. A negative side counts as 0.
    rgba.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
    image->rgba = std::move(rgba);
    ui::RegisterTextureSprite(name, std::move(image));
}

}  // namespace Ui
}  // namespace bw
