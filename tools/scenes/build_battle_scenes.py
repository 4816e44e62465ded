#!/usr/bin/env python3
"""Writes the two battle scenes, data/scenes/city.json and data/scenes/desert.json, and the
settings screen they open from the pause panel, data/ui/settings_panel.json.

Each scene puts together the map (a template with its named markers), the player's rig,
the battle screen and the battle's own objects: the profile (so the scene also works when
started directly), the wave spawner with its soldier registry, the object pool, the wave
banner, the HUD texts and the game-over panel. References to markers are paths into the
map instance, so the lists follow whatever the map holds.

Usage: python3 tools/scenes/build_battle_scenes.py [--check]
"""
import json
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "data")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from generated import write_or_check  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tools", "shop"))
import catalogue  # noqa: E402  the shop's guns and the profile's level steps

MAPS = {
    # "turret": where the bought support turret stands, beside the player's post.
    # "guard": the move points the patrolling guard walks, in order (it starts at the first).
    "City": {"file": "scenes/city.json", "map": "templates/maps/city_world.json", "turret": [3.0, 7.0, -0.8],
             "guard": ["Move_04", "Move_02", "Move_05"], "tanks": "templates/tanks/tank_group_city.json"},
    "Desert_Complete": {"file": "scenes/desert.json", "map": "templates/maps/desert_world.json",
                        "turret": [2.6, 2.8, -0.6], "guard": ["Move_10", "Move_08", "Move_09"],
                        "tanks": "templates/tanks/tank_group_desert.json"},
}

# Uniforms dark and saturated enough to stand out against the pale city stone and the sand.
UNIFORMS = {
    "City": [("Uniform_Rust", [0.55, 0.16, 0.1, 1]), ("Uniform_Navy", [0.1, 0.13, 0.3, 1]),
             ("Uniform_Olive", [0.22, 0.27, 0.1, 1])],
    "Desert_Complete": [("Uniform_Green", [0.16, 0.3, 0.12, 1]), ("Uniform_Navy", [0.1, 0.13, 0.3, 1]),
                        ("Uniform_Maroon", [0.42, 0.1, 0.12, 1])],
}


def rect(anchor_min, anchor_max, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def text(value, size, color=(1, 1, 1, 1), align=4, bold=False):
    t = {"type": "Text", "text": value, "fontSize": size, "alignment": align, "color": list(color),
         "raycastTarget": False}
    if bold:
        t["fontStyle"] = 1
    return t


def button(name, pos, size, color, label, operation, target="BattleHud", component="UseInput", **arg):
    binding = {"target": target, "component": component, "operation": operation}
    binding.update(arg)
    return {"name": name, "components": [rect((0.5, 0.5), (0.5, 0.5), pos, size),
                                         {"type": "Image", "sprite": "rounded", "color": list(color)},
                                         {"type": "Button", "onClick": [binding]}],
            "children": [{"name": "Label", "components": [rect((0, 0), (1, 1)), text(label, 44)]}]}


def canvas(order):
    """A screen canvas that keeps the whole 1920x1080 reference rectangle on screen at every
    aspect ratio (wide phones, 4:3 tablets, 800x480, portrait) and grows along the longer side."""
    return {"type": "Canvas", "sortingOrder": order, "expand": True}


def value_row(name, value, caption, y, color, bold=False):
    """A number of an end panel (left-aligned right of the centre line) and its caption
    (right-aligned left of it), for a parent centred on the panel."""
    number = {"name": name, "components": [rect((0.5, 0.5), (0.5, 0.5), (220, y), (400, 90)),
                                           text(value, 52, color, align=3, bold=bold)]}
    label = {"name": caption + "_Label", "components": [rect((0.5, 0.5), (0.5, 0.5), (-220, y), (400, 90)),
                                                        text(caption, 44, (0.8, 0.75, 0.75, 1), align=5)]}
    return number, label


# The sound under each map: a low city rumble, desert wind.
AMBIENCE = {"City": "ambience_city", "Desert_Complete": "ambience_desert"}


def battle_sound(name):
    """The battle's own sound, flat (not placed in the world): the click of every button, the
    music loop and the map's ambience. The music toggle mutes them with everything else."""
    return {"name": "Sound",
            "components": [{"type": "AudioSource", "playOnAwake": False}, {"type": "UiClickSound"}],
            "children": [
                # Tagged so that the settings' music volume reaches it, scaling its designed level.
                {"name": "Music", "tag": "Music",
                 "components": [{"type": "AudioSource", "clip": "music_battle", "loop": True, "volume": 0.35},
                                {"type": "MusicLevel", "volume": 0.35}]},
                {"name": "Ambience", "components": [{"type": "AudioSource", "clip": AMBIENCE[name], "loop": True,
                                                     "volume": 0.5}]}]}


def view_letterbox():
    """Portrait screens see the battle through a landscape band; the controls sit in the bars."""
    return {"name": "ViewLetterbox", "components": [
        {"type": "ViewLetterbox", "cameras": ["Player/HandOfGun/MainCamera", "Player/HandOfGun/MainCamera/WeaponCamera"]}]}


def markers(world, group):
    node = next(c for c in world["children"] if c["name"] == group)
    return ["World/%s/%s" % (group, c["name"]) for c in node.get("children", [])]


def marker_position(world, name):
    node = next(c for c in world["children"] if c["name"] == name)
    return node.get("position", [0, 0, 0])


def guard_post(world, names):
    """The patrolling guard with its points beside it (the guard takes its parent's
    "PatrolPoints" children when its own list is empty)."""
    moves = next(c for c in world["children"] if c["name"] == "MovePoints")["children"]
    at = {c["name"]: c.get("position", [0, 0, 0]) for c in moves}
    points = [{"name": "Point_%d" % i, "position": at[n]} for i, n in enumerate(names)]
    return {"name": "GuardPost",
            "children": [{"name": "PatrolPoints", "children": points},
                         {"name": "Guard", "template": "templates/guard.json", "position": at[names[0]]}]}


def game_over_canvas():
    """The game-over panel: child 2 holds Kill_Text (child 0), Reward_Text and, as child 3,
    the revive button; Home and the captions come after them."""
    kills, kills_label = value_row("Kill_Text", "0", "Kills", 110, (1, 1, 1, 1))
    reward, reward_label = value_row("Reward_Text", "0$", "Reward", 20, (1, 0.85, 0.2, 1), bold=True)
    panel = {"name": "GameOverPanel", "active": False,
             "components": [rect((0, 0), (1, 1)), {"type": "Image", "color": [0.15, 0, 0, 0.7]},
                            {"type": "EndCanvas", "m_button_Revive": "GameOverCanvas/GameOverPanel/Content/Revive",
                             "m_Text_Kill": {"ref": "GameOverCanvas/GameOverPanel/Content/Kill_Text", "type": "Text"},
                             "m_Text_Reward": {"ref": "GameOverCanvas/GameOverPanel/Content/Reward_Text", "type": "Text"},
                             "m_Object_ImageLoading": "ui/loading_screen.json"}],
             "children": [
                 {"name": "Frame", "components": [rect((0.5, 0.5), (0.5, 0.5), size=(1000, 640)),
                                                  {"type": "Image", "sprite": "rounded", "color": [0.2, 0.1, 0.1, 0.95]}]},
                 {"name": "Title", "components": [rect((0.5, 0.5), (0.5, 0.5), (0, 230), (900, 100)),
                                                  text("You were overrun", 64, bold=True)]},
                 {"name": "Content", "components": [rect((0.5, 0.5), (0.5, 0.5), size=(1000, 640))],
                  "children": [
                      kills,
                      reward,
                      button("Replay", (330, -200), (290, 110), (0.25, 0.5, 0.75, 1), "Replay", "Click_Replay",
                             target="GameOverCanvas/GameOverPanel", component="EndCanvas"),
                      button("Revive", (-330, -200), (290, 110), (0.8, 0.55, 0.15, 1), "Revive", "Click_Reward_Revive",
                             target="MainCanvas", component="MainCanvasScript"),
                      # Home leaves through the combat controls, after an interstitial when one is loaded.
                      button("Home", (0, -200), (290, 110), (0.55, 0.55, 0.6, 1), "Home", "OnClick_Button_Home",
                             argumentKind="string", stringArgument="Menu"),
                      kills_label,
                      reward_label,
                  ]},
             ]}
    return {"name": "GameOverCanvas",
            "components": [rect((0, 0), (1, 1)), canvas(20)],
            "children": [panel]}


def pause_canvas():
    """The pause panel over everything but the loading screen: Resume, Settings and Home. The
    PauseCanvas component stays on the active root so that a lost focus finds it."""
    target = {"target": "PauseCanvas", "component": "PauseCanvas"}
    panel = {"name": "Panel", "active": False,
             "components": [rect((0, 0), (1, 1)), {"type": "Image", "color": [0, 0, 0, 0.6]}],
             "children": [
                 {"name": "Frame", "components": [rect((0.5, 0.5), (0.5, 0.5), size=(760, 640)),
                                                  {"type": "Image", "sprite": "rounded", "color": [0.12, 0.13, 0.16, 0.95]}]},
                 {"name": "Title", "components": [rect((0.5, 0.5), (0.5, 0.5), (0, 220), (700, 100)),
                                                  text("Paused", 72, bold=True)]},
                 button("Resume", (0, 70), (440, 120), (0.25, 0.6, 0.3, 1), "Resume", "Click_Resume", **target),
                 button("Settings", (0, -70), (440, 120), (0.3, 0.4, 0.6, 1), "Settings", "Click_Settings", **target),
                 button("Home", (0, -210), (440, 120), (0.55, 0.55, 0.6, 1), "Home", "Click_Home", **target),
             ]}
    return {"name": "PauseCanvas",
            "components": [rect((0, 0), (1, 1)), {"type": "Canvas", "sortingOrder": 40},
                           {"type": "PauseCanvas", "m_panel": "PauseCanvas/Panel", "m_sceneHome": "Menu",
                            "m_Object_ImageLoading": "ui/loading_screen.json",
                            "m_Object_Setting": "ui/settings_panel.json"}],
            "children": [panel]}


SETTINGS_ROWS = [
    # (row name, label, value field, operations: (down, up) for a stepper, a single one for a switch)
    ("Sensitivity", "Look sensitivity", "m_Text_Sensitivity", ("Click_SensitivityDown", "Click_SensitivityUp")),
    ("InvertY", "Invert look", "m_Text_InvertY", ("Click_InvertY",)),
    ("LeftHanded", "Left-handed", "m_Text_LeftHanded", ("Click_LeftHanded",)),
    ("FrameRate", "Frame rate", "m_Text_FrameRate", ("Click_FrameRate",)),
    ("Music", "Music volume", "m_Text_Music", ("Click_MusicDown", "Click_MusicUp")),
    ("Effects", "Effects volume", "m_Text_Effects", ("Click_EffectsDown", "Click_EffectsUp")),
    ("OneHand", "One-hand fire", "m_Text_OneHand", ("Click_OneHand",)),
]


def settings_panel():
    """The settings screen template (data/ui/settings_panel.json): one row per setting, a
    stepper (- value +) or a switch (the value is the button), and Close."""
    target = {"target": "SettingsPanel", "component": "SettingsPanel"}
    rows, fields = [], {}
    for i, (row, label, field, ops) in enumerate(SETTINGS_ROWS):
        y = 300 - i * 95
        children = [{"name": "Label", "components": [rect((0.5, 0.5), (0.5, 0.5), (-230, 0), (480, 80)),
                                                     text(label, 44, align=3)]}]
        value = text("", 44, bold=True)
        if len(ops) == 2:
            children += [button("Down", (80, 0), (90, 80), (0.3, 0.35, 0.45, 1), "-", ops[0], **target),
                         {"name": "Value", "components": [rect((0.5, 0.5), (0.5, 0.5), (230, 0), (200, 80)), value]},
                         button("Up", (380, 0), (90, 80), (0.3, 0.35, 0.45, 1), "+", ops[1], **target)]
            fields[field] = {"ref": "SettingsPanel/Frame/%s/Value" % row, "type": "Text"}
        else:
            switch = button("Switch", (230, 0), (390, 80), (0.3, 0.35, 0.45, 1), "", ops[0], **target)
            switch["children"][0]["components"][1] = value
            children.append(switch)
            fields[field] = {"ref": "SettingsPanel/Frame/%s/Switch/Label" % row, "type": "Text"}
        rows.append({"name": row, "components": [rect((0.5, 0.5), (0.5, 0.5), (0, y), (1000, 90))],
                     "children": children})
    frame = {"name": "Frame", "components": [rect((0.5, 0.5), (0.5, 0.5), size=(1100, 1000)),
                                             {"type": "Image", "sprite": "rounded", "color": [0.12, 0.13, 0.16, 0.97]}],
             "children": [{"name": "Title", "components": [rect((0.5, 0.5), (0.5, 0.5), (0, 420), (900, 100)),
                                                           text("Settings", 64, bold=True)]},
                          *rows,
                          button("Close", (0, -400), (400, 110), (0.25, 0.6, 0.3, 1), "Close", "Click_Close", **target)]}
    return {"name": "SettingsPanel",
            "components": [rect((0, 0), (1, 1)), {"type": "Canvas", "sortingOrder": 50},
                           {"type": "Image", "color": [0, 0, 0, 0.5]},
                           dict({"type": "SettingsPanel"}, **fields)],
            "children": [frame]}


def pause_button():
    """The HUD's pause button, at the top between the health and the wave."""
    return {"name": "PauseButton", "components": [
        rect((0.5, 1), (0.5, 1), (-420, -20), (110, 110), (0.5, 1)),
        {"type": "Image", "sprite": "rounded", "color": [0.1, 0.1, 0.12, 0.6]},
        {"type": "Button", "onClick": [{"target": "PauseCanvas", "component": "PauseCanvas", "operation": "Pause"}]}],
        "children": [{"name": "Label", "components": [rect((0, 0), (1, 1)), text("II", 56, bold=True)]}]}


def loadout_objects():
    """The guns' stored upgrades, loaded at the start (magazine sizes included)."""
    panels = [{"name": "Upgrade_" + g["name"], "components": [dict({"type": "UpgradeButton"}, **catalogue.upgrade_fields(g))]}
              for g in catalogue.guns()]
    upgrades = {"name": "Upgrades", "components": [
        {"type": "SetupUpgradeStart", "m_List_Upgrade": [{"ref": "Upgrades/" + p["name"], "type": "UpgradeButton"}
                                                         for p in panels]}], "children": panels}
    return [upgrades]


def tank_markers():
    """The vehicle kit's edge-of-screen markers over the tanks: every tank that comes in asks
    the one "Pos_Marker" for a marker of its own. Show_All: a tank still searching shows
    faintly, one that has the player in sight in full red. Below the battle HUD; Delete hides
    them."""
    return {"name": "TankMarkers", "components": [rect((0, 0), (1, 1)), canvas(3), {"type": "UI_Canvas_Control_CS"}],
            "children": [{"name": "Pos_Marker", "scale": [1, -1, 1], "components": [
                # The arrow turned upside down points at its tank; the marker turns it at the sides.
                rect((0.5, 0.5), (0.5, 0.5), size=(34, 44)),
                {"type": "Image", "sprite": "arrow", "raycastTarget": False, "enabled": False},
                {"type": "UI_PosMarker_Control_CS", "Show_All": True, "Hostile_Color": [1, 0.25, 0.15, 1]}]}]}


def scene(name, spec):
    with open(os.path.join(DATA, spec["map"])) as f:
        world = json.load(f)
    post = marker_position(world, "PlayerPost")
    uniforms = [{"name": n, "color": c} for n, c in UNIFORMS[name]]
    objects = [
        {"name": "ItemData", "components": [dict({"type": "ItemData"}, **catalogue.profile_steps())]},
        {"name": "GameManager", "components": [{"type": "GameManager", "m_typeSceneActive": name}]},
        {"name": "World", "template": spec["map"]},
        # Soldiers live on layer 13 and their ragdoll bones on 14: the bones, kinematic while
        # the soldier lives, never need contacts with the body they sit in.
        {"name": "PhysicsRules", "components": [{"type": "LayerCollisionRules", "ignore": [{"a": 13, "b": 14}]}]},
        {"name": "Player", "template": "templates/player_rig.json", "position": post},
        *loadout_objects(),
        {"name": "BattleHud", "template": "templates/battle_hud.json"},
        # The support turret is child 0 of its holder, off until the loadout switches it on.
        {"name": "Support", "position": spec["turret"], "components": [{"type": "SetupTurret"}],
         "children": [{"name": "SupportTurret", "template": "templates/support_turret.json", "active": False}]},
        guard_post(world, spec["guard"]),
        view_letterbox(),
        battle_sound(name),
        {"name": "Pool", "components": [{"type": "ObjectPolling", "itemsToPool": [
            # At most 12 soldiers fight at once; the pool grows if a wave needs more.
            {"amountToPool": 12, "objectToPool": "templates/soldier.json", "shouldExpand": True},
            # 12 soldiers firing bursts of up to 5 with a 2.5 s bullet life.
            {"amountToPool": 40, "objectToPool": "templates/bullet_ai.json", "shouldExpand": True},
            # One blood burst per player hit at up to ~8 shots a second, 1 s each.
            {"amountToPool": 10, "objectToPool": "templates/blood.json", "shouldExpand": True}]}]},
        {"name": "EnemySpawn", "components": [
            {"type": "AIManager"},
            {"type": "EnemySpawn",
             "m_list_Material": uniforms,
             "m_listMove": markers(world, "MovePoints"),
             "m_listEnemy": "EnemySpawn",
             "m_listSpawnEnemy": markers(world, "SoldierSpawns"),
             "m_tankParent": spec["tanks"],
             "wayPoint": "World/TankWaypoints",
             "m_HelicopterPrefab": "templates/helicopter.json",
             "m_Plane_AttackPoint": "World/AttackPlane",
             "m_list_PointCreate_Helicopter": markers(world, "HelicopterSpawns"),
             "m_Target_Player": "Player"}]},
        # The vehicle kit's battle controller: the tanks register with it and it gives their AIs
        # the player as target (they close in to their approach distance and hold there). Its
        # debug keys stay off (keypad enter would undo the pause, backspace reload the battle).
        {"name": "GameController", "components": [{"type": "Game_Controller_CS", "Debug_Keys": False,
                                                   "Player_Target": True}]},
        tank_markers(),
        {"name": "MainCanvas", "components": [
            rect((0, 0), (1, 1)), canvas(5),
            {"type": "MainCanvasScript", "m_Object_ImageLoading": "ui/loading_screen.json"},
            {"type": "EndlessScene",
             "m_ContinuePanel": "BattleHud/ContinuePanel",
             "m_GameOverPanel": "GameOverCanvas/GameOverPanel",
             "m_textEnemy": {"ref": "MainCanvas/Kills", "type": "Text"},
             "m_textWave": {"ref": "MainCanvas/Wave", "type": "Text"},
             "m_textEffect": "MainCanvas/PayEffect"},
            {"type": "BattleHud", "player": {"ref": "Player", "type": "PlayerEventHandler"},
             "healthText": {"ref": "BattleHud/HealthText", "type": "Text"},
             "ammoText": {"ref": "BattleHud/InventoryNormalGun/AmmoText", "type": "Text"},
             "painImage": {"ref": "BattleHud/Pain", "type": "Image"},
             "gameOverObject": "GameOverCanvas/GameOverPanel"}],
         "children": [
             {"name": "Kills", "components": [rect((1, 1), (1, 1), (-40, -40), (200, 70), (1, 1)),
                                               text("0/0", 44, align=5, bold=True)]},
             {"name": "KillsLabel", "components": [rect((1, 1), (1, 1), (-250, -40), (160, 70), (1, 1)),
                                                    text("Kills", 36, (0.85, 0.88, 0.9, 1), align=5)]},
             {"name": "Wave", "components": [rect((0.5, 1), (0.5, 1), (0, -40), (500, 70), (0.5, 1)),
                                              text("Level 1", 48, bold=True)]},
             {"name": "PayEffect", "active": False,
              "components": [rect((0.5, 0.5), (0.5, 0.5), (0, 120), (600, 90)),
                             text("+0", 60, (1, 0.85, 0.2, 1), bold=True), {"type": "TextSetActive"}]},
             {"name": "WaveBanner", "components": [
                 rect((0.5, 0.5), (0.5, 0.5), (0, 180), (900, 140)),
                 {"type": "Image", "sprite": "rounded", "color": [0.1, 0.1, 0.12, 0.75], "raycastTarget": False},
                 {"type": "Animator", "controller": "animation/wave_banner.json"},
                 {"type": "WaveScript"}],
              "children": [{"name": "Text", "components": [rect((0, 0), (1, 1)), text("Incoming wave", 64, bold=True)]}]},
             pause_button(),
         ]},
        game_over_canvas(),
        pause_canvas(),
    ]
    return {"name": name, "objects": objects}


def main():
    outputs = {spec["file"]: scene(name, spec) for name, spec in MAPS.items()}
    outputs["ui/settings_panel.json"] = settings_panel()
    write_or_check(DATA, outputs, "tools/scenes/build_battle_scenes.py")


if __name__ == "__main__":
    main()
