#!/usr/bin/env python3
"""Writes the start menu scene, data/scenes/menu.json: the coin balance, the sound toggle,
the rate link, the gift offer, the ads controller with the first visit's interstitial and the
showpiece it reveals, the shop (its own template, opened over the menu with a close button),
Play with the map choice pop-up and each map's level grid with its pages, marker and locks,
and the grid's Play into the battle. Also the gift's earned-coins panel (data/ui/earn_coin.json)
and the level upgrade's pop-up (data/ui/add_plus.json).

Each level grid is one content rectangle holding the level buttons directly (child k is the
button of level k + 1; child 2 of a button is its lock). The content scrolls a page at a
time: page p shows when its x is 7584 - p * 1517.

Usage: python3 tools/scenes/build_menu_scene.py [--check]
"""
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "data")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from generated import write_or_check  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tools", "shop"))
import catalogue  # noqa: E402  the profile's level steps

OUT = "scenes/menu.json"
MENU = "MenuCanvas"
PAGES, PER_PAGE, COLUMNS = 10, 10, 5
FIRST_PAGE_X, PAGE_WIDTH = 7584, 1517
MAPS = [("City", "City", (0.3, 0.42, 0.6, 1)), ("Desert_Complete", "Desert", (0.7, 0.55, 0.3, 1))]


def rect(anchor_min, anchor_max, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def centred(pos, size):
    return rect((0.5, 0.5), (0.5, 0.5), pos, size)


def text(value, size, color=(1, 1, 1, 1), align=4, bold=False):
    t = {"type": "Text", "text": value, "fontSize": size, "alignment": align, "color": list(color),
         "raycastTarget": False}
    if bold:
        t["fontStyle"] = 1
    return t


def call(operation, component="StartScene", target=MENU, **arg):
    binding = {"target": target, "component": component, "operation": operation}
    binding.update(arg)
    return binding


def show(path, on):
    return {"target": path, "component": "GameObject", "operation": "SetActive", "argumentKind": "bool",
            "boolArgument": on}


def button(name, pos, size, color, label, clicks, label_size=44, anchors=((0.5, 0.5), (0.5, 0.5)), pivot=(0.5, 0.5)):
    return {"name": name, "components": [rect(anchors[0], anchors[1], pos, size, pivot),
                                         {"type": "Image", "sprite": "rounded", "color": list(color)},
                                         {"type": "Button", "onClick": clicks}],
            "children": [{"name": "Label", "components": [rect((0, 0), (1, 1)), text(label, label_size, bold=True)]}]}


def level_button(level, grid_path):
    k = level - 1
    page, j = divmod(k, PER_PAGE)
    row, col = divmod(j, COLUMNS)
    x = -FIRST_PAGE_X + page * PAGE_WIDTH + (col - 2) * 270
    y = 130 - row * 260
    b = button("Level_%d" % level, (x, y), (220, 220), (0.22, 0.25, 0.3, 1), str(level),
               [call("Click_Level_Select", component="UiStart", argumentKind="int", intArgument=level)], label_size=72)
    b["children"] += [
        {"name": "Caption", "components": [centred((0, -75), (200, 50)), text("Level", 30, (0.75, 0.78, 0.82, 1))]},
        {"name": "Lock", "active": False,
         "components": [rect((0, 0), (1, 1)), {"type": "Image", "sprite": "rounded", "color": [0.05, 0.05, 0.07, 0.8],
                                                "raycastTarget": False}],
         "children": [{"name": "Label", "components": [rect((0, 0), (1, 1)), text("Locked", 36, (0.7, 0.7, 0.72, 1))]}]},
    ]
    return b


def level_panel(map_name, title):
    panel = "%s/Levels_%s" % (MENU, title)
    content = panel + "/Viewport/Content"
    content_arg = {"argumentKind": "component", "componentArgument": {"ref": content, "type": "RectTransform"}}
    marker = {"name": "Marker_%s" % title,
              "components": [centred((0, 0), (250, 250)),
                             {"type": "Image", "sprite": "rounded", "color": [1, 0.82, 0.2, 0.45], "raycastTarget": False}]}
    grid = {"name": "Content",
            "components": [centred((FIRST_PAGE_X, 0), (PAGE_WIDTH, 560)),
                           {"type": "PrintAwake", "m_isDesert": map_name == "Desert_Complete"}],
            "children": [level_button(n, content) for n in range(1, PAGES * PER_PAGE + 1)] + [marker]}
    return {"name": "Levels_%s" % title, "active": False,
            "components": [rect((0, 0), (1, 1)), {"type": "Image", "color": [0.08, 0.09, 0.12, 0.97]}],
            "children": [
                {"name": "Title", "components": [centred((0, 400), (1200, 110)), text(title + ": choose a level", 68, bold=True)]},
                {"name": "Viewport", "components": [centred((0, 20), (1460, 580)), {"type": "RectMask2D"}],
                 "children": [grid]},
                button("Left", (-820, 20), (130, 200), (0.3, 0.34, 0.42, 1), "<",
                       [call("Click_Left_Select", component="UiStart", **content_arg)], label_size=80),
                button("Right", (820, 20), (130, 200), (0.3, 0.34, 0.42, 1), ">",
                       [call("Click_Right_Select", component="UiStart", **content_arg)], label_size=80),
                button("Back", (-400, -400), (360, 120), (0.45, 0.45, 0.5, 1), "Back", [show(panel, False)]),
                button("Play", (400, -400), (420, 130), (0.25, 0.6, 0.3, 1), "Play", [call("OnClick_Button_StartBattle")],
                       label_size=60),
            ]}


def map_button(map_name, title, color, x):
    panel = "%s/Levels_%s" % (MENU, title)
    content = panel + "/Viewport/Content"
    clicks = [call("Click_Select_Type_Scene", component="UiStart", argumentKind="string", stringArgument=map_name),
              show(panel, True),
              call("Click_ChooseScene", component="UiStart", argumentKind="component",
                   componentArgument={"ref": content, "type": "RectTransform"})]
    return button("Map_" + title, (x, -20), (520, 380), color, title, clicks, label_size=80)


POPUP = MENU + "/PlayPopup"


def toggle_popup():
    """Play and the pop-up's Back: the pop-up's animation opens it or closes it."""
    return call("OnClick_Button_Play", argumentKind="component", componentArgument={"ref": POPUP, "type": "Animator"})


def play_popup():
    """The map choice, popped up over the menu by Play (it rests at scale 0 until then)."""
    return {"name": "PlayPopup", "scale": [0, 0, 1],
            "components": [centred((0, -20), (1300, 760)), {"type": "Image", "sprite": "rounded", "color": [0.13, 0.15, 0.2, 0.98]},
                           {"type": "Animator", "controller": "animation/popup_game_select.json"}],
            "children": [
                {"name": "Title", "components": [centred((0, 300), (1100, 100)), text("Choose a map", 64, bold=True)]},
                *[map_button(m, t, c, x) for (m, t, c), x in zip(MAPS, (-300, 300))],
                button("Back", (0, -300), (360, 110), (0.45, 0.45, 0.5, 1), "Back", [toggle_popup()]),
            ]}


def showcase():
    """The menu's showpiece: a rifle turning slowly under the title, seen by the menu camera.
    It appears once the first visit's interstitial is over."""
    steel, grip = [0.46, 0.48, 0.53, 1], [0.55, 0.36, 0.2, 1]
    parts = [("Receiver", (0, 0, 0), (0.7, 0.16, 0.12), steel), ("Barrel", (0.62, 0.03, 0), (0.6, 0.05, 0.05), steel),
             ("Stock", (-0.55, -0.04, 0), (0.45, 0.14, 0.1), grip), ("Magazine", (0.1, -0.18, 0), (0.12, 0.24, 0.08), steel),
             ("Grip", (-0.16, -0.15, 0), (0.08, 0.18, 0.08), grip), ("Scope", (0.05, 0.14, 0), (0.34, 0.07, 0.07), steel)]
    children = [{"name": n, "position": list(p),
                 "components": [{"type": "MeshFilter", "shape": "box", "size": list(size)},
                                {"type": "MeshRenderer", "materials": [{"name": "Showcase" + n, "color": c}], "castShadows": False}]}
                for n, p, size, c in parts]
    return {"name": "Showcase", "active": False, "position": [0, 0.18, 2.7], "rotation": [0, 0, -8],
            "components": [{"type": "GunAutoRotate", "speed": 30}], "children": children}


def menu_canvas():
    ui = {"type": "UiStart",
          "m_cointText": {"ref": MENU + "/Header/Coins", "type": "Text"},
          "m_rectChooseCity": {"ref": MENU + "/Levels_City/Viewport/Content/Marker_City", "type": "RectTransform"},
          "m_rectChooseDesert": {"ref": MENU + "/Levels_Desert/Viewport/Content/Marker_Desert", "type": "RectTransform"},
          "m_parentCity": {"ref": MENU + "/Levels_City/Viewport/Content", "type": "RectTransform"},
          "m_parentDesert": {"ref": MENU + "/Levels_Desert/Viewport/Content", "type": "RectTransform"}}
    start = {"type": "StartScene",
             "m_AddPlus": "ui/add_plus.json",
             "m_canvasParent": MENU,
             "m_CoinText": {"ref": MENU + "/Header/Coins", "type": "Text"},
             "m_objGift": MENU + "/Gift",
             "m_ClampButton": MENU + "/Gift",
             "m_imageSound": {"ref": MENU + "/Header/Sound", "type": "Image"},
             "m_storePackageId": "com.bulwark.game",
             "m_Object_ImageLoading": "ui/loading_screen.json"}
    sound = button("Sound", (40, -30), (300, 110), (0.3, 0.34, 0.42, 1), "Sound on",
                   [call("ClickChangeMusic", argumentKind="component",
                         componentArgument={"ref": MENU + "/Header/Sound", "type": "Image"})],
                   label_size=40, anchors=((0, 1), (0, 1)), pivot=(0, 1))
    header = {"name": "Header", "components": [rect((0, 1), (1, 1), (0, 0), (0, 170), (0.5, 1))],
              "children": [
                  sound,
                  button("Rate", (380, -30), (220, 110), (0.3, 0.34, 0.42, 1), "Rate", [call("OnClick_Button_Rate")],
                         label_size=40, anchors=((0, 1), (0, 1)), pivot=(0, 1)),
                  {"name": "CoinsLabel", "components": [rect((1, 1), (1, 1), (-330, -40), (220, 90), (1, 1)),
                                                         text("Coins", 40, (0.85, 0.88, 0.9, 1), align=5)]},
                  {"name": "Coins", "components": [rect((1, 1), (1, 1), (-40, -40), (280, 90), (1, 1)),
                                                    text("0", 56, (1, 0.85, 0.2, 1), align=5, bold=True)]},
              ]}
    gift = {"name": "Gift", "active": False,
            "components": [centred((680, -400), (460, 120)), {"type": "Image", "sprite": "rounded", "color": [0.8, 0.55, 0.15, 1]},
                           {"type": "Button", "onClick": [call("OnClick_Button_Reward200Coin")]}],
            "children": [{"name": "Label", "components": [rect((0, 0), (1, 1)), text("Free 100 coins", 44, bold=True)]}]}
    # The canvas has no backdrop of its own: the camera's clear colour is the menu's ground, so
    # the showpiece shows between the title and Play.
    return {"name": MENU,
            "components": [rect((0, 0), (1, 1)), {"type": "Canvas", "sortingOrder": 5, "expand": True},
                           start, ui, {"type": "UIMng"}],
            "children": [
                {"name": "Title", "components": [centred((0, 330), (1400, 160)), text("BULWARK", 130, bold=True)]},
                {"name": "Subtitle", "components": [centred((0, 230), (1400, 70)),
                                                    text("Hold the line", 48, (0.8, 0.83, 0.88, 1))]},
                header,
                button("Play", (0, -250), (520, 150), (0.25, 0.6, 0.3, 1), "Play", [toggle_popup()], label_size=72),
                button("OpenShop", (-680, -400), (340, 120), (0.55, 0.4, 0.7, 1), "Shop",
                       [show("Shop", True), show("ShopClose", True)]),
                gift,
                play_popup(),
                *[level_panel(m, t) for m, t, _ in MAPS],
            ]}


def shop_close():
    """The shop's close button, drawn over the shop (the shop template is a screen of its own)."""
    close = button("Close", (-40, -40), (240, 110), (0.55, 0.3, 0.3, 1), "Close",
                   [show("Shop", False), show("ShopClose", False)], anchors=((1, 1), (1, 1)), pivot=(1, 1))
    return {"name": "ShopClose", "active": False,
            "components": [rect((0, 0), (1, 1)), {"type": "Canvas", "sortingOrder": 11, "expand": True}],
            "children": [close]}


def scene():
    return {"name": "Menu", "objects": [
        {"name": "ItemData", "components": [dict({"type": "ItemData"}, **catalogue.profile_steps())]},
        {"name": "GameManager", "components": [{"type": "GameManager", "m_typeSceneActive": "City"}]},
        {"name": "Main Camera", "tag": "MainCamera",
         "components": [{"type": "Camera", "clearFlags": 1, "backgroundColor": [0.1, 0.12, 0.16, 1]}]},
        {"name": "Light", "rotation": [35, -30, 0],
         "components": [{"type": "Light", "lightType": 0, "color": [1, 0.95, 0.88], "intensity": 1.1}]},
        # The ads controller lives on across scene loads from its first menu.
        {"name": "AdsController", "components": [{"type": "AdsController", "m_Canvas_EarnCoin": "ui/earn_coin.json"}]},
        {"name": "FirstVisit", "components": [{"type": "ShowAdsIfLoadComplete", "obj3D": "Showcase"}]},
        showcase(),
        menu_canvas(),
        {"name": "Shop", "template": "templates/shop.json", "active": False},
        shop_close(),
    ]}


def earn_coin():
    """The panel the gift's reward opens: the coins earned and Close."""
    return {"name": "EarnCoin",
            "components": [rect((0, 0), (1, 1)), {"type": "Canvas", "sortingOrder": 30, "expand": True},
                           {"type": "Image", "color": [0, 0, 0, 0.6]}, {"type": "EarnCanvas"}],
            "children": [
                {"name": "Frame", "components": [centred((0, 0), (900, 520)),
                                                 {"type": "Image", "sprite": "rounded", "color": [0.16, 0.18, 0.22, 0.97]}]},
                {"name": "Title", "components": [centred((0, 150), (800, 100)), text("Gift received", 64, bold=True)]},
                {"name": "Amount", "components": [centred((0, 20), (800, 110)),
                                                  text("+100 coins", 80, (1, 0.85, 0.2, 1), bold=True)]},
                button("Close", (0, -160), (360, 120), (0.25, 0.6, 0.3, 1), "Close",
                       [call("Click_Close", component="EarnCanvas", target="EarnCoin")]),
            ]}


def add_plus():
    """The pop-up a menu level upgrade floats up from the control pressed (text, then image)."""
    return {"name": "AddPlus",
            "components": [centred((0, 0), (220, 90)), {"type": "AddEvent", "speed": 160}],
            "children": [
                {"name": "Text", "components": [rect((0, 0), (1, 1)), text("+1", 56, (1, 0.85, 0.2, 1), bold=True)]},
                {"name": "Image", "components": [centred((-100, 0), (60, 60)),
                                                 {"type": "Image", "sprite": "circle", "color": [1, 0.85, 0.2, 1],
                                                  "raycastTarget": False}]},
            ]}


def main():
    write_or_check(DATA, {OUT: scene(), "ui/earn_coin.json": earn_coin(), "ui/add_plus.json": add_plus()},
                   "tools/scenes/build_menu_scene.py")


if __name__ == "__main__":
    main()
