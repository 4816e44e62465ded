#!/usr/bin/env python3
"""Writes the shop and the weapons it sells:

- data/templates/weapons/<model>.json: the nine weapon models the player can carry, each a
  gun ("<Family>Transform") with its muzzle flash ("<Family>MuzzleFlash") as a child;
- data/templates/shop.json: the shop screen (gun rows with their upgrade panels, health boxes,
  the support turret, the level upgrades), a template the start menu places on its canvas;
- data/scenes/shop.json: a scene that shows the shop on its own.

The guns, prices and tracks come from catalogue.py. Layouts are in 1080-high reference units
and fit any screen from 4:3 (1440 wide) to 19.5:9.

Usage: python3 tools/shop/build_shop.py [--check]
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue as cat  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "data")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from generated import write_or_check  # noqa: E402

WHITE = [1, 1, 1, 1]
GOLD = [1, 0.84, 0.25, 1]
GREY_TAB = [0.6666667, 0.6666667, 0.6666667, 1]
PANEL = [0.13, 0.15, 0.19, 0.96]
CARD = [0.19, 0.22, 0.27, 1]
BUY = [0.2, 0.55, 0.3, 1]
UPGRADE = [0.22, 0.42, 0.7, 1]

# ---------------------------------------------------------------------------------------
# Weapon models
# ---------------------------------------------------------------------------------------

STEEL = {"name": "GunSteel", "color": [0.16, 0.16, 0.18, 1]}
GRIP = {"name": "GunGrip", "color": [0.1, 0.1, 0.1, 1]}
WOOD = {"name": "GunWood", "color": [0.36, 0.24, 0.14, 1]}
FIRE = {"name": "MuzzleFire", "color": [1, 0.82, 0.35, 1], "lit": False}

# Per model: body size, finish, and the family's parts scaled to it.
LOOKS = {
    "pistol_1": {"body": [0.05, 0.08, 0.24], "finish": STEEL},
    "pistol_2": {"body": [0.055, 0.09, 0.3], "finish": {"name": "GunChrome", "color": [0.55, 0.56, 0.6, 1]}},
    "pistol_3": {"body": [0.055, 0.09, 0.34], "finish": {"name": "GunOlive", "color": [0.24, 0.27, 0.2, 1]}},
    "shotgun_1": {"body": [0.08, 0.1, 0.62], "finish": WOOD},
    "shotgun_2": {"body": [0.08, 0.1, 0.7], "finish": {"name": "GunWalnut", "color": [0.25, 0.15, 0.09, 1]}},
    "shotgun_3": {"body": [0.085, 0.11, 0.66], "finish": {"name": "GunPolymer", "color": [0.12, 0.13, 0.12, 1]}},
    "rifle_1": {"body": [0.07, 0.11, 0.72], "finish": STEEL},
    "rifle_2": {"body": [0.07, 0.12, 0.76], "finish": {"name": "GunTan", "color": [0.55, 0.47, 0.33, 1]}},
    "rifle_3": {"body": [0.075, 0.12, 0.84], "finish": {"name": "GunForest", "color": [0.2, 0.26, 0.2, 1]}},
}


def part(name, shape, size, material, position, rotation=None):
    node = {"name": name, "layer": 8, "position": position,
            "components": [{"type": "MeshFilter", "shape": shape, "size": size},
                           {"type": "MeshRenderer", "materials": [material], "castShadows": False}]}
    if rotation:
        node["rotation"] = rotation
    return node


def family(model):
    return model.split("_")[0].capitalize()


def weapon_template(model):
    look = LOOKS[model]
    stats = cat.MODEL_STATS[model]
    w, h, length = look["body"]
    fam = family(model)
    root = fam + "Transform"
    if fam == "Pistol":
        parts = [part("Grip", "box", [w * 0.9, 0.12, 0.06], GRIP, [0, -0.08, -length * 0.25], [-15, 0, 0])]
        position, muzzle = [0, 0.02, -0.1], [0, 0.03, length / 2 + 0.01]
        zoom = 50
    elif fam == "Shotgun":
        parts = [part("Barrel", "cylinder", [0.045, length * 0.58, 0.045], STEEL, [0, 0.03, length * 0.65], [90, 0, 0]),
                 part("Pump", "cylinder", [0.06, 0.14, 0.06], GRIP, [0, -0.04, length * 0.48], [90, 0, 0])]
        position, muzzle = [0, 0, 0], [0, 0.03, length * 0.97]
        zoom = 45
    else:
        parts = [part("Barrel", "cylinder", [0.03, length * 0.42, 0.03], STEEL, [0, 0.02, length * 0.62], [90, 0, 0]),
                 part("Magazine", "box", [0.05, 0.16, 0.07], GRIP, [0, -0.12, 0.08], [-12, 0, 0]),
                 part("Stock", "box", [w * 0.86, 0.13, 0.22], WOOD, [0, -0.03, -length * 0.58])]
        position, muzzle = [0, 0, 0], [0, 0.02, length * 0.92]
        zoom = 0  # the rifles zoom through their scope
    flash_size = {"Pistol": 0.08, "Shotgun": 0.16, "Rifle": 0.1}[fam]
    flash = {"name": fam + "MuzzleFlash", "layer": 8, "position": muzzle,
             "components": [{"type": "MeshFilter", "shape": "sphere", "size": [flash_size] * 3},
                            {"type": "MeshRenderer", "materials": [FIRE], "castShadows": False},
                            {"type": "MuzzleFlash", "duration": 0.05}]}
    shooter = {"type": "WeaponStatsShooter", "m_NameGun": model, "fireInterval": stats["fire"],
               "projectile": "templates/fps/bullet.json", "spread": stats["spread"], "ammoType": model,
               "magazineSize": stats["mag"], "reloadDuration": stats["reload"],
               "recoilKick": {"Pistol": [2, 0.5, 0], "Shotgun": [4, 1, 0], "Rifle": [1.2, 0.4, 0]}[fam],
               "muzzleFlash": root + "/" + flash["name"], "fireSound": stats["sound"], "dryFireSound": "empty_click"}
    if stats["pellets"] > 1:
        shooter["projectileCount"] = stats["pellets"]
    return {"name": root, "layer": 8, "position": position,
            "components": [{"type": "MeshFilter", "shape": "box", "size": look["body"]},
                           {"type": "MeshRenderer", "materials": [look["finish"]], "castShadows": False},
                           {"type": "AudioSource", "playOnAwake": False},
                           dict({"type": "FirstPersonWeapon", "number": 0}, **({"zoomFieldOfView": zoom} if zoom else {})),
                           *([{"type": "SniperScript", "xFOV": 22}] if fam == "Rifle" else []),
                           shooter],
            "children": parts + [flash]}


# ---------------------------------------------------------------------------------------
# UI pieces
# ---------------------------------------------------------------------------------------

def rect(anchor_min=(0.5, 0.5), anchor_max=(0.5, 0.5), pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def text(value, size, color=WHITE, align=4, bold=False, wrap=True):
    t = {"type": "Text", "text": value, "fontSize": size, "alignment": align, "color": list(color),
         "raycastTarget": False}
    if not wrap:
        t["wrap"] = False
    if bold:
        t["fontStyle"] = 1
    return t


def image(color, sprite="rounded", raycast=False):
    return {"type": "Image", "sprite": sprite, "color": list(color), "raycastTarget": raycast}


def node(name, components, children=None, active=True):
    n = {"name": name, "components": components}
    if children:
        n["children"] = children
    if not active:
        n["active"] = False
    return n


def call(target, component, operation, **arg):
    b = {"target": target, "component": component, "operation": operation}
    b.update(arg)
    return b


def button(name, pos, size, color, label, font, bindings, anchor=(0.5, 0.5), interactable=True):
    btn = {"type": "Button", "onClick": bindings}
    if not interactable:
        btn["interactable"] = False
    return node(name, [rect(anchor, anchor, pos, size), image(color, raycast=True), btn],
                [node("Label", [rect((0, 0), (1, 1)), text(label, font, bold=True)])])


def slider(path, name, pos, size):
    return node(name, [rect(pos=pos, size=size),
                       {"type": "Slider", "interactable": False, "fillRect": path + "/" + name + "/Fill Area/Fill"}],
                [node("Background", [rect((0, 0), (1, 1)), image([0.08, 0.09, 0.11, 1])]),
                 node("Fill Area", [rect((0, 0), (1, 1), size=(-4, -4))],
                      [node("Fill", [rect((0, 0), (1, 1)), image([0.35, 0.75, 1, 1])])])])


# ---------------------------------------------------------------------------------------
# The shop
# ---------------------------------------------------------------------------------------

SHOP = "Shop"
CARD_W, CARD_H, GAP = 330, 800, 24
TRACKS = [("Fire rate", "m_slider_fireRate", "Func_Update_FireRate"),
          ("Damage", "m_slider_dame", "Func_Update_Dame"),
          ("Magazine", "m_slider_armor", "Func_Update_Armor")]


def gun_picture(model):
    """A flat side view of the gun, scaled to its box: stock, body, barrel and grip."""
    look = LOOKS[model]
    colour = [min(1, c * 1.6 + 0.12) for c in look["finish"]["color"][:3]] + [1]
    fam = family(model)
    length = look["body"][2]
    stock = 0 if fam == "Pistol" else 50
    barrel = 0 if fam == "Pistol" else 40 + length * 50
    body = 100 + length * 150
    scale = min(1.0, 250 / (stock + body + barrel))
    stock, body, barrel = stock * scale, body * scale, barrel * scale
    left = -(stock + body + barrel) / 2
    shapes = []
    if stock:
        shapes.append(node("Stock", [rect(pos=(left + stock / 2, -2), size=(stock, 36)), image(colour, "")]))
    shapes.append(node("Body", [rect(pos=(left + stock + body / 2, 6), size=(body, 32)), image(colour, "")]))
    if barrel:
        shapes.append(node("Barrel", [rect(pos=(left + stock + body + barrel / 2, 12), size=(barrel, 10)),
                                      image([0.75, 0.76, 0.8, 1], "")]))
    shapes.append(node("Grip", [rect(pos=(left + stock + body * 0.3, -28), size=(22, 42)), image([0.1, 0.1, 0.1, 1], "")]))
    return node("Picture", [rect(pos=(0, 270), size=(290, 120)), image([0.1, 0.12, 0.15, 1])], shapes)


def upgrade_panel(path, gun):
    me = path + "/Upgrades"
    fields = cat.upgrade_fields(gun)
    subs = []
    for i, (title, slider_field, op) in enumerate(TRACKS):
        sub = me + "/Track%d" % i
        fields[slider_field] = {"ref": sub + "/Bar", "type": "Slider"}
        subs.append(node("Track%d" % i, [rect(pos=(0, 150 - i * 150), size=(300, 140)), image([0.15, 0.17, 0.21, 1])], [
            button("Upgrade", (0, -30), (270, 72), UPGRADE, "Upgrade\n400", 26, [call(me, "UpgradeButton", op)]),
            node("Title", [rect(pos=(0, 46), size=(280, 36)), text(title, 26, align=3)]),
            slider(sub, "Bar", (0, 18), (276, 14)),
        ]))
    return node("Upgrades", [rect(pos=(0, -165), size=(310, 450)), dict({"type": "UpgradeButton"}, **fields)], subs)


def gun_entry(row_path, index, gun):
    path = "%s/Entry%d" % (row_path, index)
    free = gun["price"] == 0
    return node("Entry%d" % index, [rect(pos=((index - 1.5) * (CARD_W + GAP), 0), size=(CARD_W, CARD_H)), image(CARD)], [
        button("Button", (0, 110), (270, 80), BUY, "Equip" if free else "Buy", 34,
               [call(SHOP, "ShopCanvas", "Click_Button_Sellect_Gun", intArgument=gun["id"], argumentKind="int")]),
        node("Name", [rect(pos=(0, 365), size=(310, 50)), text(gun["title"], 34, bold=True)]),
        gun_picture(gun["model"]),
        node("PriceTag", [rect(pos=(0, 178), size=(210, 50)), image([0.1, 0.1, 0.12, 1])],
             [node("Money_Text", [rect((0, 0), (1, 1)), text("" if free else cat.format_price(gun["price"]), 32, GOLD, bold=True)])],
             active=not free),
        upgrade_panel(path, gun),
    ])


def gun_page(key, entries):
    path = SHOP + "/Pages/" + key
    return node(key, [rect((0, 0), (1, 1))], [gun_entry(path, i, g) for i, g in enumerate(entries)])


def item_card(name, pos, size, title, lines, children):
    return node(name, [rect(pos=pos, size=size), image(CARD)], [
        node("Title", [rect((0, 1), (1, 1), (0, -45), (-40, 60)), text(title, 40, bold=True)]),
        node("About", [rect((0, 1), (1, 1), (0, -110), (-40, 60)), text(lines, 26, [0.8, 0.84, 0.9, 1])]),
    ] + children)


def items_page():
    path = SHOP + "/Pages/Items"
    health = item_card("HealthBox", (-480, 120), (420, 460), "Health box", "Full health, once, in battle", [
        node("Owned", [rect(pos=(0, 20), size=(360, 50)), text("Owned: 0", 32)]),
        button("Buy", (0, -120), (300, 110), BUY, "Buy\n" + cat.format_price(cat.HEALTH_BOX_PRICE), 34,
               [call(SHOP, "ShopCanvas", "Func_Click_Button_HealthBox", intArgument=cat.HEALTH_BOX_PRICE, argumentKind="int")]),
    ])
    support = item_card("Support", (0, 120), (420, 460), "Support turret", "Fights beside you every battle", [
        node("Upgrades", [rect(pos=(0, 20), size=(360, 50)), text("Each upgrade: +1 shot, +1 damage", 24, [0.8, 0.84, 0.9, 1])]),
        button("Buy", (0, -120), (300, 110), BUY, "Buy\n" + cat.format_price(cat.SUPPORT_PRICE), 34,
               [call(SHOP, "ShopCanvas", "Func_Click_Button_Support", intArgument=cat.SUPPORT_PRICE, argumentKind="int")]),
    ])
    rows = []
    for i, (key, title, _, step) in enumerate(cat.LEVELS):
        rows.append(node(key, [rect(pos=(0, 140 - i * 125), size=(380, 112)), image([0.15, 0.17, 0.21, 1])], [
            node("Title", [rect(pos=(-77, 22), size=(215, 40)), text(title, 23, align=3, wrap=False)]),
            node("Level", [rect(pos=(-77, -22), size=(215, 40)), text("", 26, GOLD, align=3)]),
            button("Upgrade", (110, 0), (150, 90), UPGRADE, "+%d" % step, 24,
                   [call(SHOP, "ShopCanvas", "Click_Button_LevelUpgrade", stringArgument=key, argumentKind="string")]),
        ]))
    levels = item_card("Levels", (480, 0), (420, 700), "Training", "Better for good, in every battle", rows)
    page = node("Items", [rect((0, 0), (1, 1))], [health, support, levels], active=False)
    return page, path


def tab(i, label, pages):
    me = "%s/Tabs/Tab%d" % (SHOP, i)
    bindings = [call(SHOP, "ShopCanvas", "Click_Button_Gun",
                     componentArgument={"ref": me + "/Label", "type": "Text"}, argumentKind="component")]
    bindings += [call(SHOP + "/Pages/" + p, "GameObject", "SetActive", boolArgument=(j == i), argumentKind="bool")
                 for j, p in enumerate(pages)]
    return node("Tab%d" % i, [rect(pos=((i - 1.5) * 300, 0), size=(280, 80)), image([0.22, 0.25, 0.31, 1], raycast=True),
                              {"type": "Button", "onClick": bindings}],
                [node("Label", [rect((0, 0), (1, 1)), text(label, 32, WHITE if i == 0 else GREY_TAB, bold=True)])])


def shop_template():
    pages = [key for key, _, _ in cat.ROWS] + ["Items"]
    titles = [title for _, title, _ in cat.ROWS] + ["Items"]
    gun_pages = [gun_page(key, entries) for key, _, entries in cat.ROWS]
    for p in gun_pages[1:]:
        p["active"] = False
    items, items_path = items_page()
    levels = [{"keySet": key, "m_textLevel": {"ref": items_path + "/Levels/%s/Level" % key, "type": "Text"},
               "m_textCost": {"ref": items_path + "/Levels/%s/Upgrade/Label" % key, "type": "Text"}}
              for key, _, _, _ in cat.LEVELS]
    shop = {"type": "ShopCanvas",
            "m_Transform_Content_Button": SHOP + "/Tabs",
            "m_Transform_MainGun": SHOP + "/Pages/MainGun",
            "m_Transform_SecondGun": SHOP + "/Pages/SecondGun",
            "m_Transform_ThirdGun": SHOP + "/Pages/ThirdGun",
            "m_Button_BuySupport": {"ref": items_path + "/Support/Buy", "type": "Button"},
            "m_Text_Effect": SHOP + "/Effect",
            "m_Text_Coin": {"ref": SHOP + "/Header/Coins", "type": "Text"},
            "m_Text_HealthBox": {"ref": items_path + "/HealthBox/Owned", "type": "Text"},
            "m_List_Level": levels}
    # The panels load each gun's stored upgrades before the first purchase.
    panels = [{"ref": "%s/Pages/%s/Entry%d/Upgrades" % (SHOP, key, i), "type": "UpgradeButton"}
              for key, _, entries in cat.ROWS for i in range(len(entries))]
    loader = {"type": "SetupUpgradeStart", "m_List_Upgrade": panels}
    return node(SHOP, [rect((0, 0), (1, 1)), {"type": "Canvas", "sortingOrder": 10}, image(PANEL, ""), shop, loader], [
        node("Header", [rect((0, 1), (1, 1), (0, -60), (0, 120))], [
            node("Title", [rect((0.5, 0.5), (0.5, 0.5), (-480, 0), (400, 90)), text("Shop", 64, bold=True, align=3)]),
            node("Coins", [rect((0.5, 0.5), (0.5, 0.5), (480, 0), (400, 90)), text("0$", 56, GOLD, bold=True, align=5)]),
        ]),
        node("Tabs", [rect((0.5, 1), (0.5, 1), (0, -170), (1300, 90))], [tab(i, t, pages) for i, t in enumerate(titles)]),
        node("Pages", [rect((0.5, 0), (0.5, 0), (0, 440), (1400, CARD_H))], gun_pages + [items]),
        node("Effect", [rect(size=(400, 80)), text("", 52, GOLD, bold=True), {"type": "TextSetActive"}], active=False),
    ])


def shop_scene():
    return {"name": "Shop", "objects": [
        {"name": "ItemData", "components": [dict({"type": "ItemData"}, **cat.profile_steps())]},
        {"name": "GameManager", "components": [{"type": "GameManager"}]},
        {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "Shop", "template": "templates/shop.json"},
    ]}


def outputs():
    files = {"templates/weapons/%s.json" % m: weapon_template(m) for m in cat.MODELS}
    files["templates/shop.json"] = shop_template()
    files["scenes/shop.json"] = shop_scene()
    return files


def rig_gun_table_stale():
    """The player rig (kept by hand) must list the catalogue's guns for its loadout."""
    with open(os.path.join(DATA, "templates/player_rig.json")) as f:
        rig = json.load(f)
    loadout = next((c for c in rig["components"] if c["type"] == "SetupWeaponOnStart"), {})
    return loadout.get("m_List_GunModel") != cat.gun_models()


def main():
    problems = []
    if rig_gun_table_stale():
        problems.append(os.path.join(DATA, "templates/player_rig.json") + " (its m_List_GunModel differs from catalogue.py)")
    write_or_check(DATA, outputs(), "tools/shop/build_shop.py", problems)


if __name__ == "__main__":
    main()
