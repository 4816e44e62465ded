#pragma once
// A small UI built in code: a canvas and rectangles with images, at a chosen screen size.
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

namespace bw::test {

struct Box {
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vector2 position{0, 0}, size{100, 100};
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { UiScreen::SetSize(1280, 720); }

    GameObject* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0);
    /// A child rectangle with an opaque white image (a raycast target).
    GameObject* Element(GameObject* parent, const std::string& name, const Box& box, bool image = true);
    Button* MakeButton(GameObject* parent, const std::string& name, const Box& box);
    void Frames(int n) { engine.Run(n, 1.0f / 60.0f); }
    /// Centre of an element on screen.
    static Vector2 Centre(GameObject* o) { return o->GetComponent<RectTransform>()->screenCenter(); }

    Engine engine;
};

/// Records pointer events it receives, by object name.
class PointerProbe : public Behaviour,
                     public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler,
                     public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    void OnPointerDown(const PointerEventData& e) override { Log("down", e); }
    void OnPointerUp(const PointerEventData& e) override { Log("up", e); }
    void OnPointerClick(const PointerEventData& e) override { Log("click", e); }
    void OnBeginDrag(const PointerEventData& e) override { Log("begin", e); }
    void OnDrag(const PointerEventData& e) override { Log("drag", e); dragged += e.delta; }
    void OnEndDrag(const PointerEventData& e) override { Log("end", e); }
    Vector2 dragged;

    static std::vector<std::string>& Events();
private:
    void Log(const char* what, const PointerEventData& e);
};

}  // namespace bw::test
