#!/usr/bin/env python3
"""Builds the tank templates and the test-drive scene from builder parameters.

Each tank is described by builder dictionaries that carry the fields of the kit's builder
components (Create_SprocketWheel_CS, Create_IdlerWheel_CS, Create_RoadWheel_CS,
Create_SteeredWheel_CS, ...), starting from their construction defaults. From them this tool
lays out the tank's tree: the body with its rigid body and settings, wheel groups rolled 90
degrees about z (so that a wheel's local y is positive on the left), sprung and limited
suspension arms, wheels with rigid bodies, sphere colliders, axle hinges, drive and damage
parts, steering hubs, the turret, cannon and barrel parts and the AI object. The groups keep
their builder component as the record of how they were built.

Writes:
  data/templates/tanks/medium_tank.json   a tracked-layout medium tank on road wheels
  data/templates/tanks/armoured_car.json  a six-wheeled armoured car with steered front wheels
  data/scenes/vehicle_track.json          the test-drive ground (VehicleTrack)
  data/templates/tanks/tank_group_*.json  the wave spawner's tank group per battle map

Usage: python3 tools/tanks/build_tanks.py [--check]
  --check  writes nothing; fails when a file on disk differs from what would be written.
"""
import json
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "data")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from generated import write_or_check  # noqa: E402
G = 9.81

# ---- builder defaults (the components' construction defaults) ----
END_WHEEL = {"Static_Flag": False, "Radius_Offset": 0, "Arm_Flag": False, "Wheel_Distance": 2.7,
             "Wheel_Mass": 30, "Drive_Wheel": True, "Wheel_Resize": True, "ScaleDown_Size": 0.7,
             "Return_Speed": 0.05, "Wheel_Durability": 55000}
DEFAULTS = {
    "Create_SprocketWheel_CS": dict(END_WHEEL, Arm_Distance=2.2, Arm_Length=0.15, Arm_Angle=60, Wheel_Radius=0.375),
    "Create_IdlerWheel_CS": dict(END_WHEEL, Arm_Distance=2.11, Arm_Length=0.25, Arm_Angle=110, Wheel_Radius=0.35),
    "Create_RoadWheel_CS": {"Sus_Distance": 2.06, "Num": 6, "Spacing": 0.88, "Sus_Length": 0.5, "Sus_Angle": 0,
                            "Sus_Anchor": 0, "Sus_Mass": 30, "Sus_Spring": 900, "Sus_Damper": 20, "Sus_Target": 30,
                            "Sus_Forward_Limit": 30, "Sus_Backward_Limit": 30, "Reinforce_Radius": 0.5,
                            "Wheel_Distance": 2.7, "Wheel_Mass": 30, "Wheel_Radius": 0.3, "Drive_Wheel": True,
                            "Wheel_Resize": False, "ScaleDown_Size": 0.5, "Return_Speed": 0.05,
                            "Wheel_Durability": 55000, "RealTime_Flag": True},
    "Create_TrackBelt_CS": {"Rear_Flag": False, "SelectedAngle": 3600, "Angle_Rear": 4500, "Number_Straight": 17,
                            "Spacing": 0.3, "Distance": 2.7, "Track_Mass": 30, "SubJoint_Type": 1,
                            "Reinforce_Radius": 0.3, "Track_Durability": 55000, "BreakForce": 5000,
                            "RealTime_Flag": True, "Static_Flag": False, "Prefab_Flag": False},
    "Create_SteeredWheel_CS": {"Shaft_Mass": 300, "Shaft_Collider_Radius": 0.5, "Sus_Vertical_Range": 0.1,
                               "Sus_Vertical_Spring": 100000, "Sus_Vertical_Damper": 250, "Sus_Torsion_Range": 20,
                               "Sus_Torsion_Spring": 100000, "Sus_Torsion_Damper": 250, "Sus_Anchor_Offset_Y": 0,
                               "Sus_Anchor_Offset_Z": 0, "Hub_Distance": 1.4, "Hub_Offset_Y": 0, "Hub_Offset_Z": 0,
                               "Hub_Mass": 50, "Hub_Spring": 2000, "Hub_Collider_Radius": 0.15,
                               "Wheel_Distance": 1.64, "Wheel_Radius": 0.41, "Wheel_Offset_Y": 0,
                               "Wheel_Offset_Z": 0, "Wheel_Mass": 50, "Steer_Flag": True, "Reverse_Flag": False,
                               "Max_Angle": 35, "Rotation_Speed": 45, "Drive_Wheel": False,
                               "Wheel_Durability": 30000},
}
# The medium tank's drive (Drive_Control_CS): 500 N m per wheel pivots it at about 45 degrees a
# second on its loaded road wheels; the wheels' spin cap holds it at 10 m/s.
DRIVE = {"Torque": 500, "Max_Speed": 10}
# Wheels are heavy (steel road wheels 120 kg, the car's wheels 150 kg): the physics caps a
# locked wheel's spin after each solve, so a braked vehicle on a slope creeps at a speed set by
# its wheels' inertia; with these it stays below the parking brake's 0.5 m/s on a 20 degree
# slope, parks and holds.

ARM_DAMPER = 400          # N m s / rad on every suspension arm
# Arms are laid on their wheels' line (Sus_Distance = Wheel_Distance): an arm set inboard of its
# wheel carries the wheel's load on a lever about the forward axis, which the joints give way to
# (the wheels camber, roll sideways and steer the tank off its line).
ARM_DROP = 20             # degrees a trailing arm hangs below level (when Sus_Angle is 0)


def r6(x):
    return round(x, 6) if isinstance(x, float) else x


def vec(*v):
    return [r6(float(a)) for a in v]


def builder(kind, params):
    """The builder's parameters with defaults filled in, and the overrides to record."""
    full = dict(DEFAULTS[kind])
    full.update(params)
    recorded = {k: v for k, v in params.items() if DEFAULTS[kind].get(k) != v}
    return full, dict({"type": kind}, **recorded)


def mat(name, color, texture=None):
    m = {"name": name, "color": list(color)}
    if texture:
        m["texture"] = texture
    return m


PAINT = {"medium": mat("Tank_Olive", (0.33, 0.37, 0.22, 1), "camouflage"),
         "car": mat("Car_Sand", (0.62, 0.56, 0.4, 1), "camouflage")}
DARK = mat("Tank_Running_Gear", (0.16, 0.16, 0.15, 1))
STEEL = mat("Tank_Steel", (0.3, 0.31, 0.3, 1))
TYRE = mat("Car_Tyre", (0.1, 0.1, 0.1, 1))


def shape(kind, size, material, renderer=True):
    comps = [{"type": "MeshFilter", "shape": kind, "size": vec(*size)}]
    if renderer:
        comps.append({"type": "MeshRenderer", "materials": [material]})
    return comps


def node(name, position=None, rotation=None, components=None, children=None, layer=None, tag=None, scale=None):
    n = {"name": name}
    if tag:
        n["tag"] = tag
    if layer is not None:
        n["layer"] = layer
    if position is not None:
        n["position"] = vec(*position)
    if rotation is not None:
        n["rotation"] = vec(*rotation)
    if scale is not None:
        n["scale"] = vec(*scale)
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    return n


# ---- frames ----
# Wheel groups are rolled +90 degrees about z: group x is the body's up, group y the body's
# left (-x), group z the body's forward. A body-local point (x, y, z) is (y, -x, z) in a group.
def in_group(x, y, z):
    return (y, -x, z)


SIDES = (("L", -1.0), ("R", 1.0))
# A left wheel keeps local Euler z exactly 0; a right wheel is turned over (z 180), which also
# points its own y axis (the axle) to the body's right.
WHEEL_ROLL = {"L": (0, 0, 0), "R": (0, 0, 180)}


def wheel_node(name, pos, radius, width, mass, connected, material, durability, drive=True, resize=None,
               friction=1.0, stabilise=True, rotation=None):
    comps = [{"type": "Rigidbody", "mass": mass, "angularDrag": 0, "solverIterations": 14},
             {"type": "SphereCollider", "radius": r6(radius), "material": {"dynamicFriction": friction,
                                                                            "staticFriction": friction}},
             {"type": "HingeJoint", "connectedBody": connected, "axis": [0, 1, 0]}]
    comps += shape("cylinder", (2 * radius, width, 2 * radius), material)
    if drive:
        comps.append({"type": "Drive_Wheel_CS", "Radius": r6(radius)})
    if stabilise:
        comps.append({"type": "Stabilizer_CS"})
    if resize:
        comps.append({"type": "Wheel_Resize_CS", "ScaleDown_Size": resize[0], "Return_Speed": resize[1]})
    comps.append({"type": "Damage_Control_CS", "Type": 8, "Durability": durability})
    side = name.split("_")[1] if "_" in name else "L"
    return node(name, pos, rotation if rotation is not None else WHEEL_ROLL[side], comps, layer=9, tag="Tank")


def arm_node(name, pos, length, mass, connected, spring, target, limits, axis=(0, -1, 0), anchor=None):
    """A suspension arm on a hinge about the body's x axis ((0, -1, 0) in a rolled group)."""
    comps = [{"type": "Rigidbody", "mass": mass, "solverIterations": 14},
             {"type": "BoxCollider", "size": vec(0.1, 0.1, length)},
             {"type": "HingeJoint", "connectedBody": connected, "anchor": vec(*(anchor or (0, 0, length / 2))),
              "axis": vec(*axis), "useSpring": True,
              "spring": {"spring": spring, "damper": ARM_DAMPER, "targetPosition": r6(target)},
              "useLimits": True, "limits": {"min": -limits[1], "max": limits[0]}}]
    comps += shape("box", (0.12, 0.12, length), DARK)
    return node(name, pos, None, comps, layer=10)


def preload(load, length, drop_deg, spring):
    """Spring target (degrees) that holds a trailing arm at its built angle under `load` newtons."""
    return -load * length * math.cos(math.radians(drop_deg)) / spring * 180 / math.pi


# ---- the medium tank ----
MEDIUM = {
    "name": "Medium_Tank", "paint": "medium", "body_mass": 1600, "hull": (2.1, 0.9, 6.4),
    "sprocket": {"Wheel_Radius": 0.375, "Wheel_Distance": 2.7},
    "idler": {"Wheel_Radius": 0.35, "Wheel_Distance": 2.7},
    "road": {"Num": 6, "Spacing": 0.88, "Sus_Distance": 2.7, "Sus_Length": 0.45, "Sus_Angle": 20, "Sus_Spring": 4000,
             "Sus_Damper": 400, "Sus_Forward_Limit": 25, "Sus_Backward_Limit": 25, "Wheel_Radius": 0.35,
             "Wheel_Mass": 120},
    # Road-wheel axles below the hull's centre (the body's origin); sprocket and idler raised.
    "axle_y": -0.45, "end_z": 3.0, "end_lift": 0.25,
}


# ---- damage and identity: the health bar, the top object ----
def health_canvas(height):
    """The body's world-space "Canvas": its first child is the bar's fill image (health over
    full health), then the dead mark shown while the tank is counted dead."""
    full = rect((0, 0), (1, 1))
    return node("Canvas", (0, height, 0), None, [rect((0.5, 0.5), (0.5, 0.5), size=(300, 36)),
                                                 {"type": "Canvas", "renderMode": 1}], [
        node("Health_Bar", None, None, [full, {"type": "Image", "color": [0.85, 0.15, 0.1, 1], "fillMethod": 1,
                                               "raycastTarget": False}]),
        dict(node("Dead_Mark", (0, 60, 0), None, [rect((0.5, 0.5), (0.5, 0.5), size=(60, 60)),
                                                  {"type": "Image", "sprite": "hitmarker", "color": [0, 0, 0, 1],
                                                   "raycastTarget": False}]), active=False),
    ], scale=(0.012, 0.012, 0.012))


def tank_top(name, prefab, body):
    """The top object: identity (its own template respawns it; it asks the scene's
    "Pos_Marker" for an edge-of-screen marker) and the health bar component."""
    return node(name, None, None, [{"type": "Tank_ID_Control_CS", "Prefab_Path": prefab, "ReSpawn_Flag": True},
                                   {"type": "TankHealthUI"}], [body])


def ai_object(top, length):
    """The AI: its navigation agent (tank clearance; it only plans, the drive moves the tank),
    the eye above the roof and the hand, a trigger box just ahead of the bow. The cannon takes
    sight of the target as a clear line of fire (Direct_Fire off): the battle's player stands
    behind the post's parapet, which a line from the muzzle to the aim point mostly meets, so
    with the check the tanks would never count as able to hit and would drive on to the post's
    foot instead of holding at their approach distance."""
    return node("AI_Object", (0, 0, 0), None, [
        {"type": "NavMeshAgent", "enabled": False, "radius": 2, "height": 2.5, "speed": DRIVE["Max_Speed"],
         "updatePosition": False, "updateRotation": False},
        {"type": "AI_CS", "Direct_Fire": False}], [
        node("AI_Eye", (0, top + 1.2, 0)),
        node("AI_Hand", (0, 0, length / 2 + 1.1), None,
             [{"type": "BoxCollider", "size": vec(2.6, 0.8, 1.0), "isTrigger": True}, {"type": "AI_Hand_CS"}],
             layer=2),
    ])


def medium_tank(with_ai=True, track_mass=0.0):
    t = MEDIUM
    root = t["name"]
    body_path = root + "/MainBody"
    paint = PAINT[t["paint"]]
    sprocket, sprocket_rec = builder("Create_SprocketWheel_CS", t["sprocket"])
    idler, idler_rec = builder("Create_IdlerWheel_CS", t["idler"])
    road, road_rec = builder("Create_RoadWheel_CS", t["road"])

    wheel_count = 2 * (2 + road["Num"])
    total = t["body_mass"] + wheel_count * road["Wheel_Mass"] + 2 * road["Num"] * road["Sus_Mass"] + track_mass
    load = total * G / (2 * road["Num"])
    drop = road["Sus_Angle"] or ARM_DROP
    target = preload(load, road["Sus_Length"], drop, road["Sus_Spring"])

    def end_group(name, label, params, rec, z):
        kids = []
        for side, sx in SIDES:
            wx = sx * params["Wheel_Distance"] / 2
            pos = in_group(wx, t["axle_y"] + t["end_lift"], z)
            resize = (params["ScaleDown_Size"], params["Return_Speed"]) if params["Wheel_Resize"] else None
            kids.append(wheel_node("%s_%s" % (label, side), pos, params["Wheel_Radius"], 0.3,
                                   params["Wheel_Mass"], body_path, DARK, params["Wheel_Durability"],
                                   drive=params["Drive_Wheel"], resize=resize))
        return node(name, (0, 0, 0), (0, 0, 90), [rec], kids)

    road_kids = []
    span = road["Spacing"] * (road["Num"] - 1)
    for side, sx in SIDES:
        wx = sx * road["Wheel_Distance"] / 2
        ax = sx * road["Sus_Distance"] / 2
        for i in range(road["Num"]):
            z = span / 2 - road["Spacing"] * i
            axle = (t["axle_y"], z)
            pivot = (t["axle_y"] + road["Sus_Length"] * math.sin(math.radians(drop)),
                     z + road["Sus_Length"] * math.cos(math.radians(drop)))
            mid = ((axle[0] + pivot[0]) / 2, (axle[1] + pivot[1]) / 2)
            arm_name = "Suspension_%s_%d" % (side, i + 1)
            arm_pos = in_group(ax, mid[0], mid[1])
            arm = arm_node(arm_name, arm_pos, road["Sus_Length"], road["Sus_Mass"], body_path, road["Sus_Spring"],
                           target, (road["Sus_Forward_Limit"], road["Sus_Backward_Limit"]))
            # The arm lies along the line from the axle to the pivot.
            arm["rotation"] = vec(0, 0, 0)
            arm["components"][1]["size"] = vec(0.1, 0.1, road["Sus_Length"])
            arm["components"][2]["anchor"] = vec(pivot[0] - mid[0], 0, pivot[1] - mid[1])
            road_kids.append(arm)
            resize = (road["ScaleDown_Size"], road["Return_Speed"]) if road["Wheel_Resize"] else None
            road_kids.append(wheel_node("RoadWheel_%s_%d" % (side, i + 1), in_group(wx, axle[0], axle[1]),
                                        road["Wheel_Radius"], 0.3, road["Wheel_Mass"],
                                        "%s/Road_Wheels/%s" % (body_path, arm_name), DARK,
                                        road["Wheel_Durability"], drive=road["Drive_Wheel"], resize=resize))

    hw, hh, hl = t["hull"]
    top = hh / 2
    turret = node("Turret_Objects", (0, 0, 0), None, None, [
        node("Turret_Base", (0, top, -0.3), children=[
            node("Turret", (0, 0.32, 0), None,
                 [{"type": "BoxCollider", "size": vec(1.9, 0.64, 2.5)}] + shape("box", (1.9, 0.64, 2.5), paint) +
                 [{"type": "Damage_Control_CS", "Type": 2}], layer=11, tag="Tank"),
            node("Cupola", (-0.45, 0.74, -0.5), None, shape("cylinder", (0.55, 0.22, 0.55), paint), layer=11),
            node("Bustle", (0, 0.3, -1.55), None, shape("box", (1.5, 0.5, 0.6), paint), layer=11),
        ]),
        node("Cannon_Base", (0, top + 0.34, 0.95), children=[
            node("Cannon", (0, 0, 0.12), None,
                 [{"type": "BoxCollider", "size": vec(0.7, 0.42, 0.34)}] + shape("box", (0.7, 0.42, 0.34), paint) +
                 [{"type": "Damage_Control_CS", "Type": 3}], layer=11, tag="Tank"),
        ]),
        node("Barrel_Base", (0, top + 0.34, 0.95), children=[
            node("Barrel", (0, 0, 1.75), (90, 0, 0),
                 [{"type": "BoxCollider", "size": vec(0.18, 3.2, 0.18)}] + shape("cylinder", (0.18, 3.2, 0.18), STEEL) +
                 [{"type": "Damage_Control_CS", "Type": 4}], layer=11, tag="Tank"),
        ]),
    ])

    body_children = [
        node("Glacis", (0, 0.05, hl / 2 + 0.25), (-35, 0, 0), shape("box", (hw, 0.12, 0.9), paint), layer=11),
        node("Fender_L", (-(hw / 2 + 0.3), top - 0.02, 0), None, shape("box", (0.62, 0.06, hl - 0.3), paint), layer=11),
        node("Fender_R", (hw / 2 + 0.3, top - 0.02, 0), None, shape("box", (0.62, 0.06, hl - 0.3), paint), layer=11),
        node("Engine_Deck", (0, top + 0.05, -hl / 2 + 0.9), None, shape("box", (hw - 0.3, 0.1, 1.4), DARK), layer=11),
        node("Armour_Collider_Front", (0, 0, hl / 2 - 0.1), None,
             [{"type": "BoxCollider", "size": vec(hw, hh, 0.2)}] + shape("box", (hw, hh, 0.2), paint) +
             [{"type": "Damage_Control_CS", "Type": 1}], layer=11, tag="Tank"),
        end_group("Sprocket_Wheels", "SprocketWheel", sprocket, sprocket_rec, -t["end_z"]),
        end_group("Idler_Wheels", "IdlerWheel", idler, idler_rec, t["end_z"]),
        node("Road_Wheels", (0, 0, 0), (0, 0, 90), [road_rec], road_kids),
        turret,
    ]
    if with_ai:
        body_children.append(ai_object(top, hl))

    body = node("MainBody", (0, 0, 0), None, [
        {"type": "Rigidbody", "mass": t["body_mass"], "angularDrag": 0.05},
        {"type": "BoxCollider", "size": vec(hw, hh, hl)},
    ] + shape("box", (hw, hh, hl), paint) + [
        # Enemy AIs sight and aim at the turret's middle (the body's origin is the hull's centre).
        {"type": "MainBody_Setting_CS", "Body_Mass": t["body_mass"], "AI_Upper_Offset": r6(top + 0.32)},
        {"type": "Damage_Control_CS", "Type": 5},
        {"type": "Drive_Control_CS", "Torque": DRIVE["Torque"], "Max_Speed": DRIVE["Max_Speed"]},
    ], body_children, layer=11, tag="Tank")
    body["children"].append(health_canvas(top + 2.2))
    return with_weapons(with_sound(tank_top(root, "templates/tanks/medium_tank.json", body)), WEAPONS["medium"])


def audio_source(clip, loop):
    return {"type": "AudioSource", "clip": clip, "loop": loop, "playOnAwake": False, "spatialBlend": 1,
            "minDistance": 8, "maxDistance": 300}


def with_sound(tank):
    """The tank's sounds: hull impacts on the body, the engine on a child of the body, the
    turret and cannon motors on their bases (volume from the traverse and elevation rates)."""
    body = tank["children"][0]
    body["components"] += [audio_source("impact_metal", False), {"type": "Sound_Control_CS", "Type": 1}]
    body["children"].append(node("Engine_Sound", (0, 0, -1), None,
                                 [audio_source("tank_engine", True), {"type": "Sound_Control_CS", "Type": 0}]))
    for child in body["children"]:
        if child["name"] != "Turret_Objects":
            continue
        for base in child["children"]:
            kind = {"Turret_Base": 2, "Cannon_Base": 3}.get(base["name"])
            if kind:
                base.setdefault("components", [])
                base["components"] += [audio_source("turret_motor", True), {"type": "Sound_Control_CS", "Type": kind}]
    return tank


# ---- turret, gun and cannon ----
# Traverse and elevation rates, elevation limits, reload and shells per vehicle. The gun's 20
# degrees of elevation reach the City's rooftop post from the square below it; the battle's AI
# tanks fire high-explosive shells, whose bursts the player sees and hears coming.
EFFECTS = {"muzzle": "templates/tanks/tank_muzzle_fire.json", "explosion": "templates/tanks/tank_shell_explosion.json",
           "ricochet": "templates/tanks/tank_ricochet.json", "trouble": "templates/tanks/tank_trouble_smoke.json"}
SHELL = mat("Tank_Shell", (0.72, 0.6, 0.28, 1))
TRACER = {"name": "Tank_Tracer", "color": [1, 0.78, 0.4, 0.8], "texture": "soft", "lit": False, "transparent": True,
          "additive": True}
WEAPONS = {
    "medium": {
        "turret": {"Speed_Mag": 20, "Buffer_Angle": 5, "Acceleration_Time": 0.5, "Deceleration_Time": 0.1,
                   "Aim_Marker_Name": ""},
        "cannon": {"Max_Elevation": 20, "Max_Depression": 7, "Speed_Mag": 10},
        "fire": {"Reload_Time": 8, "Recoil_Force": 3000},
        "shell": {"Bullet_Force": 250, "Bullet_Force_HE": 250, "Explosion_Force": 60000, "Explosion_Radius": 12,
                  "Bullet_Type": 1},
        "muzzle": 3.4,          # metres from the barrel base to the muzzle
        "turret_part": {"Turret_Mass": 200, "Durability": 130000, "Sub_Durability": 110000, "Trouble_Time": 20},
        "cannon_part": {"Durability": 150000, "Sub_Durability": 100000, "Trouble_Time": 20},
        "barrel_part": {"Sub_Durability": 100000, "Trouble_Time": 20, "Barrel_Type": 0},
    },
    "car": {
        "turret": {"Speed_Mag": 30, "Buffer_Angle": 5, "Acceleration_Time": 0.3, "Deceleration_Time": 0.1,
                "Aim_Marker_Name": ""},
        "cannon": {"Max_Elevation": 25, "Max_Depression": 8, "Speed_Mag": 15},
        "fire": {"Reload_Time": 3, "Recoil_Force": 2000},
        "shell": {"Bullet_Force": 300, "Bullet_Force_HE": 300, "Bullet_Mass": 2, "Bullet_Mass_HE": 2,
                  "Explosion_Force": 30000, "Explosion_Radius": 8, "Bullet_Type": 0},
        "muzzle": 1.9,
        "turret_part": {"Turret_Mass": 120, "Durability": 100000, "Sub_Durability": 80000, "Trouble_Time": 15},
        "cannon_part": {"Durability": 110000, "Sub_Durability": 80000, "Trouble_Time": 15},
        "barrel_part": {"Sub_Durability": 80000, "Trouble_Time": 15, "Barrel_Type": 0},
    },
}
# JSON has no infinity: a barrel that is never penetrated carries the largest float.
NEVER_PENETRATED = 3.4e38


def with_weapons(tank, w):
    """The turret container assembles its tree at start; the turret base traverses, the cannon
    base elevates and fires, the barrel base recoils and launches the shells from its muzzle.
    The parameter holders record the parts' values, which the damage parts carry."""
    body = tank["children"][0]
    container = next(c for c in body["children"] if c["name"] == "Turret_Objects")
    container["components"] = [{"type": "Turret_Finishing_CS"}]
    bases = {b["name"]: b for b in container["children"]}
    effects = {"Trouble_Effect_Object": EFFECTS["trouble"]}

    def damage_part(base, values):
        part = next(comp for child in base["children"] for comp in child.get("components", [])
                    if comp["type"] == "Damage_Control_CS")
        part.update({k: v for k, v in values.items() if k in ("Durability", "Sub_Durability", "Trouble_Time")})
        part.update(effects)
        if "Turret_Mass" in values:
            part["Mass"] = values["Turret_Mass"]
        return part

    turret, cannon, barrel = bases["Turret_Base"], bases["Cannon_Base"], bases["Barrel_Base"]
    damage_part(turret, w["turret_part"])
    damage_part(cannon, w["cannon_part"])
    damage_part(barrel, dict(w["barrel_part"], Durability=NEVER_PENETRATED))
    turret.setdefault("components", [])
    turret["components"] = [dict({"type": "Turret_Base_CS"}, **w["turret_part"]),
                            dict({"type": "Turret_Horizontal_CS"}, **w["turret"])] + turret["components"]
    cannon.setdefault("components", [])
    cannon["components"] = [dict({"type": "Cannon_Base_CS"}, **w["cannon_part"]),
                            dict({"type": "Cannon_Vertical_CS"}, **w["cannon"]),
                            dict({"type": "Cannon_Fire_CS"}, **w["fire"])] + cannon["components"]
    shell = dict({"Bullet_Material": SHELL, "Bullet_Material_HE": SHELL, "Trail_Flag": True, "Trail_Flag_HE": True,
                  "Trail_Material": TRACER, "Trail_Material_HE": TRACER, "Trail_Start_Width": 0.12,
                  "Trail_End_Width": 0.02, "Trail_Time": 0.15, "Trail_Start_Width_HE": 0.12,
                  "Trail_End_Width_HE": 0.02, "Trail_Time_HE": 0.15, "MuzzleFire_Object": EFFECTS["muzzle"],
                  "MuzzleFire_Object_HE": EFFECTS["muzzle"], "Ricochet_Object": EFFECTS["ricochet"],
                  "Explosion_Object": EFFECTS["explosion"], "Offset": w["muzzle"] + 0.1}, **w["shell"])
    # The barrel holder goes last: when it tells its object's components the barrel type, the
    # generator and the recoil beside it have already woken.
    barrel.setdefault("components", [])
    barrel["components"] += [dict({"type": "Bullet_Generator_CS"}, **shell), {"type": "Recoil_Brake_CS"},
                             dict({"type": "Barrel_Base_CS"}, **w["barrel_part"])]
    # The AI hands the generator its shell type at start: it carries the vehicle's.
    for child in body["children"]:
        for comp in child.get("components", []):
            if comp["type"] == "AI_CS" and w["shell"]["Bullet_Type"] != 0:
                comp["Bullet_Type"] = w["shell"]["Bullet_Type"]
    return tank


def effect(name, particles, light=None, sound=None, children=None):
    """An effect object run by Particle_Control_CS: particles, an optional flash and sound."""
    comps = [{"type": "ParticleSystem", "loop": False, "simulationSpace": 1, "playOnAwake": True, **particles},
             {"type": "ParticleSystemRenderer", "materials": [{"name": name + "_Particles", "texture": "soft",
                                                                "lit": False, "transparent": True,
                                                                "additive": particles.get("additive", False)}]}]
    comps[0].pop("additive", None)
    if light:
        comps.append({"type": "Light", "lightType": 1, "color": [1, 0.7, 0.35, 1], "enabled": False, **light})
    if sound:
        comps.append({"type": "AudioSource", "clip": sound, "playOnAwake": False, "spatialBlend": 1,
                      "minDistance": 10, "maxDistance": 400})
    comps.append({"type": "Particle_Control_CS"})
    return node(name, None, None, comps, children)


def tank_effects():
    fire = {"duration": 0.2, "startLifetime": 0.25, "startSpeed": 14, "startSpeedVariation": 0.5, "startSize": 0.9,
            "startSizeVariation": 0.4, "endSize": 2.2, "rateOverTime": 0, "bursts": [{"time": 0, "count": 24}],
            "shape": 0, "shapeAngle": 12, "shapeRadius": 0.15, "startColor": [1, 0.8, 0.35, 1],
            "endColor": [1, 0.3, 0.05, 0], "randomSeed": 31, "additive": True}
    muzzle = effect("Tank_Muzzle_Fire", fire, {"intensity": 4, "range": 12}, "cannon", [
        node("Muzzle_Smoke", None, None, [
            {"type": "ParticleSystem", "duration": 0.6, "loop": False, "startLifetime": 2.2, "startSpeed": 2.5,
             "startSpeedVariation": 0.6, "startSize": 1.4, "startSizeVariation": 0.3, "endSize": 3, "rateOverTime": 0,
             "bursts": [{"time": 0, "count": 14}], "shape": 0, "shapeAngle": 20, "shapeRadius": 0.3,
             "gravityModifier": -0.03, "startColor": [0.55, 0.53, 0.5, 0.7], "endColor": [0.7, 0.7, 0.7, 0],
             "simulationSpace": 1, "randomSeed": 32},
            {"type": "ParticleSystemRenderer", "materials": [{"name": "Tank_Muzzle_Smoke", "texture": "soft",
                                                               "lit": False, "transparent": True}]}])])
    # The smoke column outlasts the flash: it runs the effect's life.
    smoke = {"duration": 1.2, "startLifetime": 3.2, "startSpeed": 3, "startSpeedVariation": 0.5, "startSize": 3,
             "startSizeVariation": 0.3, "endSize": 2.4, "rateOverTime": 10, "bursts": [{"time": 0, "count": 24}],
             "shape": 1, "shapeRadius": 1.2, "gravityModifier": -0.05, "startColor": [0.2, 0.19, 0.17, 0.9],
             "endColor": [0.45, 0.44, 0.42, 0], "randomSeed": 33}
    explosion = effect("Tank_Shell_Explosion", smoke, {"intensity": 6, "range": 18}, "explosion", [
        node("Blast_Fire", None, None, [
            {"type": "ParticleSystem", "duration": 0.4, "loop": False, "startLifetime": 0.7, "startSpeed": 10,
             "startSpeedVariation": 0.6, "startSize": 2.4, "startSizeVariation": 0.4, "endSize": 1.6,
             "rateOverTime": 0, "bursts": [{"time": 0, "count": 50}], "shape": 1, "shapeRadius": 0.8,
             "startColor": [1, 0.75, 0.25, 1], "endColor": [0.9, 0.2, 0.05, 0], "simulationSpace": 1,
             "randomSeed": 34},
            {"type": "ParticleSystemRenderer", "materials": [{"name": "Tank_Blast_Fire", "texture": "soft",
                                                               "lit": False, "transparent": True, "additive": True}]}])])
    sparks = {"duration": 0.2, "startLifetime": 0.4, "startSpeed": 9, "startSpeedVariation": 0.6, "startSize": 0.25,
              "endSize": 0.5, "rateOverTime": 0, "bursts": [{"time": 0, "count": 30}], "shape": 1, "shapeRadius": 0.2,
              "gravityModifier": 0.6, "startColor": [1, 0.9, 0.6, 1], "endColor": [1, 0.5, 0.1, 0], "randomSeed": 35,
              "additive": True}
    ricochet = effect("Tank_Ricochet", sparks, {"intensity": 2, "range": 6}, "impact_metal")
    # Trouble smoke keeps rising until the part's trouble time is up ("Set_Delete_Count").
    trouble = effect("Tank_Trouble_Smoke", {"duration": 2, "loop": True, "startLifetime": 2.5, "startSpeed": 1.5,
                                            "startSpeedVariation": 0.4, "startSize": 1.2, "startSizeVariation": 0.3,
                                            "endSize": 2.6, "rateOverTime": 8, "shape": 0, "shapeAngle": 15,
                                            "shapeRadius": 0.4, "gravityModifier": -0.04,
                                            "startColor": [0.12, 0.12, 0.12, 0.8], "endColor": [0.35, 0.35, 0.35, 0],
                                            "randomSeed": 36})
    return {EFFECTS["muzzle"]: muzzle, EFFECTS["explosion"]: explosion, EFFECTS["ricochet"]: ricochet,
            EFFECTS["trouble"]: trouble}


# ---- physical tracks ----
# A closed chain of rigid pieces per side on hinges, laid round the sprocket, road wheels and
# idler, with the belt's clearance the engine's tracked rig holds 64-piece chains together with
# at full torque. The chain is the largest cost of a physics step, in proportion to its pieces
# and their joints' velocity iterations: 48 pieces a side (links of about 0.30 m, the
# builder's default spacing, each as heavy as 56 pieces of 0.25 m would be) cost about an
# eighth less than 56. The engine solves a belt's pivot rows as one loop in each velocity
# iteration and its pivots whole after every step: over a minute at full drive the widest hinge
# gap stays near a millimetre, and 8 velocity iterations drive the tank as far as 16 (376 m
# against 378 m; 4 of them, 355 m). The 24 position passes only polish what the pivots' solve
# leaves (mostly the hinge axes).
TRACK_BELT = {"Track_Mass": 17.5, "Number_Straight": 48, "BreakForce": 500000, "Spacing": 0.0}
TRACK_PIECE_ITERATIONS = 24
TRACK_PIECE_VELOCITY_ITERATIONS = 8
TRACK_LAYER = 12          # pieces meet the ground and the wheels, not each other, the hull or the arms
TRACK_THICKNESS = 0.08
TRACK_WIDTH = 0.5


def belt_path(circles, extra):
    """The belt round circles (z, y, r) in the body's side plane, walked along the bottom toward
    +z and back along the top: a function from arc length to (y, z), and the belt's length."""
    c = [(z, y, r + extra) for z, y, r in circles]
    n = len(c)
    out, inn = [0.0] * n, [0.0] * n
    for i in range(n):
        (az, ay, ar), (bz, by, br) = c[i], c[(i + 1) % n]
        dz, dy = bz - az, by - ay
        ln = math.hypot(dz, dy)
        ux, uy = dz / ln, dy / ln
        px, py = uy, -ux
        ca = (ar - br) / ln
        sa = math.sqrt(max(0.0, 1 - ca * ca))
        out[i] = math.atan2(uy * ca + py * sa, ux * ca + px * sa)
        inn[(i + 1) % n] = out[i]
    parts, total = [], 0.0
    for i in range(n):
        az, ay, ar = c[i]
        bz, by, br = c[(i + 1) % n]
        sweep = math.fmod(out[i] - inn[i] + 4 * math.pi, 2 * math.pi)
        if sweep > 2 * math.pi - 1e-4:
            sweep = 0.0
        f = (az + ar * math.cos(out[i]), ay + ar * math.sin(out[i]))
        t = (bz + br * math.cos(out[i]), by + br * math.sin(out[i]))
        seg = math.hypot(t[0] - f[0], t[1] - f[1])
        parts.append((az, ay, ar, inn[i], sweep, f, t, seg))
        total += ar * sweep + seg

    def at(s):
        s = math.fmod(math.fmod(s, total) + total, total)
        for az, ay, ar, frm, sweep, f, t, seg in parts:
            if s <= ar * sweep:
                a = frm + s / ar
                return ay + ar * math.sin(a), az + ar * math.cos(a)
            s -= ar * sweep
            if s <= seg:
                k = s / seg if seg > 0 else 0
                return f[1] + (t[1] - f[1]) * k, f[0] + (t[0] - f[0]) * k
            s -= seg
        return at(0)
    return at, total


def chain_points(at, total, n):
    """n hinge points round the belt with equal chords that close on the first."""
    def march(pitch, out=None):
        s, p = 0.0, at(0)
        for _ in range(n):
            if out is not None:
                out.append(p)
            lo, hi = s, s + pitch * 1.6
            for _ in range(40):
                mid = (lo + hi) / 2
                q = at(mid)
                if math.hypot(q[0] - p[0], q[1] - p[1]) < pitch:
                    lo = mid
                else:
                    hi = mid
            s = (lo + hi) / 2
            p = at(s)
        return s
    lo, hi = total / n * 0.9, total / n * 1.1
    for _ in range(50):
        mid = (lo + hi) / 2
        if march(mid) < total:
            lo = mid
        else:
            hi = mid
    points = []
    march((lo + hi) / 2, points)
    return points


def track_belt(tank, circles, track_x, belt):
    """Adds the belt group (rolled like the wheel groups) with both sides' pieces to the body."""
    root = tank["name"]
    group_path = root + "/MainBody/Track_Belt"
    at, total = belt_path(circles, TRACK_THICKNESS / 2 + 0.005)
    points = chain_points(at, total, belt["Number_Straight"])
    n = len(points)
    pitch = math.hypot(points[1][0] - points[0][0], points[1][1] - points[0][1])
    pieces = []
    for side_index, (side, sx) in enumerate(SIDES):
        for i in range(n):
            (ay, az), (by, bz) = points[i], points[(i + 1) % n]
            number = side_index * n + i + 1
            front = side_index * n + (i + 1) % n + 1
            # Turned about the axle (group y) so that the piece's z runs from this hinge to the next.
            ang = math.degrees(math.atan2(by - ay, bz - az)) % 360
            comps = [{"type": "Rigidbody", "mass": belt["Track_Mass"], "solverIterations": TRACK_PIECE_ITERATIONS,
                      "solverVelocityIterations": TRACK_PIECE_VELOCITY_ITERATIONS, "maxAngularVelocity": 100},
                     {"type": "BoxCollider", "size": vec(TRACK_WIDTH, TRACK_THICKNESS, pitch * 0.9),
                      "material": {"dynamicFriction": 0.8, "staticFriction": 0.8}},
                     {"type": "HingeJoint", "connectedBody": "%s/Track_Piece_%d" % (group_path, front),
                      "anchor": vec(0, 0, pitch / 2), "axis": [1, 0, 0], "breakForce": belt["BreakForce"]}]
            comps += shape("box", (TRACK_WIDTH, TRACK_THICKNESS, pitch * 0.95), DARK)
            comps += [{"type": "Damage_Control_CS", "Type": 6, "Durability": belt["Track_Durability"]},
                      {"type": "Stabilizer_CS"}]
            pos = in_group(sx * track_x, (ay + by) / 2, (az + bz) / 2)
            pieces.append(node("Track_Piece_%d" % number, pos, (0, ang, 270), comps, layer=TRACK_LAYER, tag="Tank"))
    tank["children"][0]["children"].append(node("Track_Belt", (0, 0, 0), (0, 0, 90), [belt["record"]], pieces))
    tank["components"].append({"type": "LayerCollisionRules", "ignore": [
        {"a": TRACK_LAYER, "b": TRACK_LAYER}, {"a": TRACK_LAYER, "b": 11}, {"a": TRACK_LAYER, "b": 10}]})
    return tank


def medium_tank_physical_track():
    """The medium tank on physical tracks round its sprocket, road wheels and idler."""
    full, record = builder("Create_TrackBelt_CS", TRACK_BELT)
    full["record"] = record
    circles, _, road = belt_circles()
    mass = 2 * full["Number_Straight"] * full["Track_Mass"]
    tank = medium_tank(track_mass=mass)
    tank["name"] = "Medium_Tank_Physical_Track"
    fix_paths(tank, "Medium_Tank", tank["name"])
    tank["components"][0]["Prefab_Path"] = "templates/tanks/medium_tank_physical_track.json"
    return track_belt(tank, circles, road["Wheel_Distance"] / 2, full)


def belt_circles():
    """The medium tank's sprocket, road wheels and idler as (z, y, r) in the body's side plane, and
    the road wheels' names."""
    t = MEDIUM
    road = dict(DEFAULTS["Create_RoadWheel_CS"], **t["road"])
    span = road["Spacing"] * (road["Num"] - 1)
    end_y = t["axle_y"] + t["end_lift"]
    roads = [(span / 2 - road["Spacing"] * i, t["axle_y"], road["Wheel_Radius"]) for i in range(road["Num"])]
    circles = [(-t["end_z"], end_y, t["sprocket"]["Wheel_Radius"])] + sorted(roads) + \
        [(t["end_z"], end_y, t["idler"]["Wheel_Radius"])]
    names = {z: "RoadWheel_%s_" + str(i + 1) for i, (z, _, _) in enumerate(roads)}
    return circles, names, road


def recorded_types(pieces, roads, names, side, pitch):
    """What recording a settled belt gives, by the recorder's own rule: a bottom piece resting on
    a road wheel (the wheel's lowest point under the piece) is anchored to it, a piece beside an
    anchored one is dynamic, the rest static."""
    anchors = []
    for mid_y, mid_z in pieces:
        hit = None
        for z, y, r in roads:
            if mid_y < y and abs(mid_z - z) <= pitch / 2:
                hit = names[z] % side
        anchors.append(hit)
    n = len(pieces)
    types = []
    for i in range(n):
        if anchors[i]:
            types.append(1)
        elif anchors[(i + 1) % n] or anchors[(i - 1) % n]:
            types.append(2)
        else:
            types.append(0)
    return types, anchors


def medium_tank_static_track():
    """The medium tank with a static track: the physical belt recorded into static pieces on a
    track parent that scrolls them from the sprockets' spin; the idlers turn as static wheels and
    the road wheels carry the tank on the track's thickness."""
    tank = medium_tank_physical_track()
    old = tank["name"]
    tank["name"] = "Medium_Tank_Static_Track"
    fix_paths(tank, old, tank["name"])
    tank["components"][0]["Prefab_Path"] = "templates/tanks/medium_tank_static_track.json"
    body = tank["children"][0]
    belt = next(c for c in body["children"] if c["name"] == "Track_Belt")
    group_path = "%s/MainBody/Track_Belt" % tank["name"]
    offset = TRACK_THICKNESS / 2 + 0.005
    circles, names, road = belt_circles()
    roads = circles[1:-1]
    per_side = len(belt["children"]) // 2
    first = belt["children"][0]
    pitch = first["components"][2]["anchor"][2] * 2
    for side_index, (side, _) in enumerate(SIDES):
        side_pieces = belt["children"][side_index * per_side:(side_index + 1) * per_side]
        mids = [(p["position"][0], p["position"][2]) for p in side_pieces]  # group x is the body's up
        types, anchors = recorded_types(mids, roads, names, side, pitch)
        for i, piece in enumerate(side_pieces):
            number = side_index * per_side + i + 1
            front = side_index * per_side + (i + 1) % per_side + 1
            rear = side_index * per_side + (i - 1) % per_side + 1
            keep = [c for c in piece["components"] if c["type"] in ("BoxCollider", "MeshFilter", "MeshRenderer")]
            for c in keep:
                if c["type"] == "BoxCollider":
                    c["enabled"] = False
            st = {"type": "Static_Track_CS", "Type": types[i],
                  "Front_Transform": "%s/Track_Piece_%d" % (group_path, front),
                  "Rear_Transform": "%s/Track_Piece_%d" % (group_path, rear), "Mass": TRACK_BELT["Track_Mass"]}
            if types[i] == 1:
                st.update({"Anchor_Name": anchors[i], "Anchor_Parent_Name": "Road_Wheels"})
            piece["components"] = keep + [st]
            assert piece["name"] == "Track_Piece_%d" % number
    belt["components"] = [belt["components"][0], {
        "type": "Static_Track_CS", "Type": 9, "Length": r6(pitch), "Radius_Offset": r6(offset),
        "Reference_Name_L": "SprocketWheel_L", "Reference_Name_R": "SprocketWheel_R",
        "Reference_Parent_Name_L": "Sprocket_Wheels", "Reference_Parent_Name_R": "Sprocket_Wheels"}]
    belt["children"] += track_hit_boxes(belt["children"], group_path, per_side, pitch)
    ride_on_track(body, {"type": "Static_Wheel_CS", "Radius_Offset": r6(offset)})
    return tank


HIT_BOXES = 8             # per side of a static track


def track_hit_boxes(pieces, group_path, per_side, pitch):
    """The static track's hit boxes: per side, one trigger box round each run of consecutive
    pieces (in the track parent's frame, so that its side follows its local y), linked to the
    run's middle piece, which breaks that side when the box is shot through."""
    out = []
    run = per_side // HIT_BOXES
    pad = TRACK_THICKNESS + pitch / 2
    for side_index, (side, _) in enumerate(SIDES):
        for b in range(HIT_BOXES):
            first = side_index * per_side + b * run
            group = pieces[first:first + run]
            lo = [min(p["position"][i] for p in group) for i in range(3)]
            hi = [max(p["position"][i] for p in group) for i in range(3)]
            centre = [(a + c) / 2 for a, c in zip(lo, hi)]
            size = (hi[0] - lo[0] + pad, TRACK_WIDTH, hi[2] - lo[2] + pad)
            linked = group[run // 2]["name"]
            out.append(node("Track_Collider_%s_%d" % (side, b + 1), centre, None, [
                {"type": "BoxCollider", "isTrigger": True, "size": vec(*size)},
                {"type": "Damage_Control_CS", "Type": 9, "Durability": DEFAULTS["Create_TrackBelt_CS"]["Track_Durability"],
                 "Linked_Transform": "%s/%s" % (group_path, linked)}], layer=11, tag="Tank"))
    return out


# A scrolling run is a belt mesh (a box cut into slices along its length, u along the length):
# the lower runs bend over the road wheels in slices of this length.
RUN_SLICE = 0.1
LINK_LENGTH = 0.23        # metres of run per repeat of the link texture


def belt_vertices(size, slices):
    """The belt mesh's vertex positions in the engine's order: per ring (z from the back), top
    (-x, +x), bottom (-x, +x), left side (top, bottom), right side (top, bottom); then the back
    end's and the front end's four corners."""
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    out = []
    for k in range(slices + 1):
        z = -hz + size[2] * k / slices
        out += [(-hx, hy, z), (hx, hy, z), (-hx, -hy, z), (hx, -hy, z),
                (-hx, hy, z), (-hx, -hy, z), (hx, hy, z), (hx, -hy, z)]
    for z in (-hz, hz):
        out += [(-hx, -hy, z), (-hx, hy, z), (hx, hy, z), (hx, -hy, z)]
    return out


def track_deform(size, slices, run_z, wheels, spacing, height):
    """Track_Deform_CS for a lower run: each road wheel (path, local x, body z) moves the rings
    nearest it, up to half a wheel spacing away (the end corners with the end rings), by its
    travel along its local x (the body's up in the rolled wheel group)."""
    rings = slices + 1
    lists = []
    for _, _, wz in wheels:
        moved = []
        for k in range(rings):
            z = run_z - size[2] / 2 + size[2] * k / slices
            nearest = min(wheels, key=lambda w: abs(w[2] - z))
            if nearest[2] == wz and abs(z - wz) <= spacing / 2:
                moved += range(8 * k, 8 * k + 8)
                if k in (0, slices):
                    end = 8 * rings + (0 if k == 0 else 4)
                    moved += range(end, end + 4)
        lists.append({"intArray": moved})
    return {"type": "Track_Deform_CS", "Anchor_Num": len(wheels), "Anchor_Array": [w[0] for w in wheels],
            "Width_Array": [r6(spacing)] * len(wheels), "Height_Array": [r6(height)] * len(wheels),
            "Initial_Pos_Array": [r6(w[1]) for w in wheels],
            "Initial_Vertices": [vec(*v) for v in belt_vertices(size, slices)],
            "Movable_Vertices_List": lists, "Is_Prepared": True}


def medium_tank_scroll_track():
    """The medium tank with scrolling tracks: per side a lower and an upper run whose texture
    scrolls with the sprocket's spin (the upper run the other way), the lower run bent over the
    road wheels' travel; the idlers turn as static wheels and the road wheels carry the tank on
    the track's thickness."""
    tank = medium_tank()
    tank["name"] = "Medium_Tank_Scroll_Track"
    fix_paths(tank, "Medium_Tank", tank["name"])
    tank["components"][0]["Prefab_Path"] = "templates/tanks/medium_tank_scroll_track.json"
    body = tank["children"][0]
    circles, _, road = belt_circles()
    z0, z1 = circles[0][0], circles[-1][0]
    bottom = MEDIUM["axle_y"] - road["Wheel_Radius"] - TRACK_THICKNESS / 2
    top = MEDIUM["axle_y"] + MEDIUM["end_lift"] + MEDIUM["sprocket"]["Wheel_Radius"] + TRACK_THICKNESS / 2
    belt_mat = mat("Track_Links", (0.22, 0.22, 0.2, 1), "checker")
    # The links move as fast as the belt round the sprocket: a degree of spin is that arc of
    # belt, in repeats of the link texture.
    scroll_rate = (MEDIUM["sprocket"]["Wheel_Radius"] + TRACK_THICKNESS / 2) * math.pi / 180 / LINK_LENGTH
    group = next(g for g in body["children"] if g["name"] == "Road_Wheels")
    for side, sx in SIDES:
        x = sx * road["Wheel_Distance"] / 2
        ref = "%s/MainBody/Sprocket_Wheels/SprocketWheel_%s" % (tank["name"], side)
        wheels = [("%s/MainBody/Road_Wheels/%s" % (tank["name"], w["name"]), w["position"][0], w["position"][2])
                  for w in group["children"] if w["name"].startswith("RoadWheel_%s_" % side)]
        for run, y, z, length, turn in (("Lower", bottom, (z0 + z1) / 2 + 0.2, z1 - z0 - 0.4, 1),
                                        ("Upper", top, (z0 + z1) / 2, z1 - z0, -1)):
            size = (TRACK_WIDTH, TRACK_THICKNESS, length)
            slices = max(1, round(length / RUN_SLICE)) if run == "Lower" else 1
            comps = [{"type": "MeshFilter", "shape": "belt", "size": vec(*size), "segments": slices},
                     {"type": "MeshRenderer", "materials": [dict(belt_mat, textureScale=[r6(turn * length / LINK_LENGTH), 1])]},
                     {"type": "Track_Scroll_CS", "Reference_Wheel": ref, "Scroll_Rate": r6(scroll_rate)}]
            if run == "Lower":
                comps.append(track_deform(size, slices, z, wheels, road["Spacing"], TRACK_THICKNESS * 4))
            body["children"].append(node("Track_%s_%s" % (run, side), (x, y, z), None, comps, layer=11))
    ride_on_track(body, {"type": "Static_Wheel_CS"})
    return tank


def ride_on_track(body, static_wheel):
    """A track without physics: the idlers lose their physics and are turned by the track
    (`static_wheel`); the road wheels carry the tank on the track's thickness under them."""
    for group in body["children"]:
        for wheel in group.get("children", []):
            if group["name"] == "Idler_Wheels":
                wheel["components"] = [c for c in wheel["components"] if c["type"] not in
                                       ("Rigidbody", "HingeJoint", "Drive_Wheel_CS", "Stabilizer_CS",
                                        "Wheel_Resize_CS")] + [static_wheel]
            elif wheel["name"].startswith("RoadWheel"):
                for c in wheel["components"]:
                    if c["type"] == "SphereCollider":
                        c["radius"] = r6(c["radius"] + TRACK_THICKNESS)
                    if c["type"] == "Drive_Wheel_CS":
                        c["Radius"] = r6(c["Radius"] + TRACK_THICKNESS)


def fix_paths(tree, old, new):
    """Renames the root in every object path the tree's components hold."""
    for comp in tree.get("components", []):
        for k, v in comp.items():
            if isinstance(v, str) and v.startswith(old + "/"):
                comp[k] = new + v[len(old):]
    for child in tree.get("children", []):
        fix_paths(child, old, new)


def trailing_arm(name, frame, side_x, axle_y, axle_z, length, drop, mass, connected, spring, target, limits):
    """An arm from an axle up and forward to its pivot; frame "group" (rolled) or "body"."""
    pivot_y = axle_y + length * math.sin(math.radians(drop))
    pivot_z = axle_z + length * math.cos(math.radians(drop))
    mid_y, mid_z = (axle_y + pivot_y) / 2, (axle_z + pivot_z) / 2
    if frame == "group":
        return arm_node(name, in_group(side_x, mid_y, mid_z), length, mass, connected, spring, target, limits,
                        anchor=(pivot_y - mid_y, 0, pivot_z - mid_z))
    return arm_node(name, (side_x, mid_y, mid_z), length, mass, connected, spring, target, limits, axis=(1, 0, 0),
                    anchor=(0, pivot_y - mid_y, pivot_z - mid_z))


# ---- the armoured car ----
CAR = {
    "name": "Armoured_Car", "paint": "car", "body_mass": 1200, "hull": (2.1, 1.1, 5.6),
    "axle_y": -0.55, "arm_length": 0.5, "arm_drop": 20, "arm_spring": 9000, "limits": (25, 25),
    "steered": {"Hub_Distance": 2.6, "Wheel_Distance": 2.6, "Wheel_Radius": 0.45, "Hub_Mass": 50,
                "Hub_Spring": 20000, "Wheel_Mass": 150, "Drive_Wheel": True, "Max_Angle": 30,
                "Rotation_Speed": 60, "Sus_Anchor_Offset_Z": 1.9},
    "road": {"Num": 1, "Spacing": 0, "Sus_Distance": 2.6, "Wheel_Distance": 2.6, "Wheel_Radius": 0.45,
             "Wheel_Mass": 150, "Sus_Length": 0.5, "Sus_Angle": 20, "Sus_Spring": 9000, "Sus_Damper": 400,
             "Sus_Forward_Limit": 25, "Sus_Backward_Limit": 25},
    "sprocket": {"Arm_Flag": True, "Arm_Distance": 2.6, "Arm_Length": 0.5, "Arm_Angle": 20, "Wheel_Distance": 2.6,
                 "Wheel_Radius": 0.45, "Wheel_Mass": 150, "Wheel_Resize": False},
    "rear_z": -1.8, "drive": {"Torque": 500, "Max_Speed": 14},
}


def armoured_car():
    t = CAR
    root = t["name"]
    body_path = root + "/MainBody"
    paint = PAINT[t["paint"]]
    steered, steered_rec = builder("Create_SteeredWheel_CS", t["steered"])
    road, road_rec = builder("Create_RoadWheel_CS", t["road"])
    sprocket, sprocket_rec = builder("Create_SprocketWheel_CS", t["sprocket"])
    total = t["body_mass"] + 6 * steered["Wheel_Mass"] + 6 * 30 + 2 * steered["Hub_Mass"]
    load = total * G / 6
    target = preload(load, t["arm_length"], t["arm_drop"], t["arm_spring"])
    width = 0.4
    ay = t["axle_y"]

    steer_kids = []
    for side, sx in SIDES:
        arm_name = "SteeredArm_%s" % side
        z = steered["Sus_Anchor_Offset_Z"]
        steer_kids.append(trailing_arm(arm_name, "body", sx * steered["Hub_Distance"] / 2, ay, z, t["arm_length"],
                                       t["arm_drop"], 30, body_path, t["arm_spring"], target, t["limits"]))
        hub_name = "SteeringHub_%s" % side
        hub_path = "%s/Steered_Wheels/%s" % (body_path, hub_name)
        wheel = wheel_node("SteeredWheel_%s" % side, (0, 0, 0), steered["Wheel_Radius"], width,
                           steered["Wheel_Mass"], hub_path, TYRE, steered["Wheel_Durability"],
                           drive=steered["Drive_Wheel"], stabilise=False)
        # The hub is rolled like a wheel group, so its local x is the body's up: the steering axis.
        hub = node(hub_name, (sx * steered["Hub_Distance"] / 2, ay, z), (0, 0, 90), [
            {"type": "Rigidbody", "mass": steered["Hub_Mass"], "solverIterations": 14},
            {"type": "SphereCollider", "radius": steered["Hub_Collider_Radius"]},
            {"type": "HingeJoint", "connectedBody": "%s/Steered_Wheels/%s" % (body_path, arm_name), "axis": [1, 0, 0],
             "useSpring": True, "spring": {"spring": steered["Hub_Spring"], "damper": 2000, "targetPosition": 0},
             "useLimits": True, "limits": {"min": -steered["Max_Angle"] - 5, "max": steered["Max_Angle"] + 5}},
            {"type": "Steer_Wheel_CS", "Max_Angle": steered["Max_Angle"], "Rotation_Speed": steered["Rotation_Speed"],
             "Reverse": -1 if steered["Reverse_Flag"] else 1},
        ], [wheel], layer=10)
        steer_kids.append(hub)

    def sprung_group(group, label, arm_label, params, arm_distance, z, drive, durability):
        kids = []
        for side, sx in SIDES:
            arm_name = "%s_%s" % (arm_label, side)
            kids.append(trailing_arm(arm_name, "group", sx * arm_distance / 2, ay, z, t["arm_length"], t["arm_drop"], 30,
                                     body_path, t["arm_spring"], target, t["limits"]))
            kids.append(wheel_node(label % side, in_group(sx * params["Wheel_Distance"] / 2, ay, z),
                                   params["Wheel_Radius"], width, params["Wheel_Mass"],
                                   "%s/%s/%s" % (body_path, group, arm_name), TYRE, durability, drive=drive))
        return kids

    hw, hh, hl = t["hull"]
    top = hh / 2
    body_children = [
        node("Nose", (0, -0.1, hl / 2 + 0.3), (30, 0, 0), shape("box", (hw, 0.12, 0.9), paint), layer=11),
        node("Roof_Hatch", (0.4, top + 0.08, -0.6), None, shape("cylinder", (0.6, 0.16, 0.6), paint), layer=11),
        node("Steered_Wheels", (0, 0, 0), None, [steered_rec], steer_kids),
        node("Road_Wheels", (0, 0, 0), (0, 0, 90), [road_rec],
             sprung_group("Road_Wheels", "RoadWheel_%s_1", "Suspension", road, road["Sus_Distance"], 0.1, road["Drive_Wheel"],
                          road["Wheel_Durability"])),
        node("Sprocket_Wheels", (0, 0, 0), (0, 0, 90), [sprocket_rec],
             sprung_group("Sprocket_Wheels", "SprocketWheel_%s", "SprocketArm", sprocket, sprocket["Arm_Distance"], t["rear_z"],
                          sprocket["Drive_Wheel"], sprocket["Wheel_Durability"])),
        node("Turret_Objects", (0, 0, 0), None, None, [
            node("Turret_Base", (0, top, -0.4), children=[
                node("Turret", (0, 0.25, 0), None,
                     [{"type": "BoxCollider", "size": vec(1.2, 0.5, 1.4)}] + shape("box", (1.2, 0.5, 1.4), paint) +
                     [{"type": "Damage_Control_CS", "Type": 2}], layer=11, tag="Tank")]),
            node("Cannon_Base", (0, top + 0.28, 0.3), children=[
                node("Cannon", (0, 0, 0.1), None,
                     [{"type": "BoxCollider", "size": vec(0.4, 0.3, 0.25)}] + shape("box", (0.4, 0.3, 0.25), paint) +
                     [{"type": "Damage_Control_CS", "Type": 3}], layer=11, tag="Tank")]),
            node("Barrel_Base", (0, top + 0.28, 0.3), children=[
                node("Barrel", (0, 0, 1.0), (90, 0, 0),
                     [{"type": "BoxCollider", "size": vec(0.1, 1.8, 0.1)}] + shape("cylinder", (0.1, 1.8, 0.1), STEEL) +
                     [{"type": "Damage_Control_CS", "Type": 4}], layer=11, tag="Tank")]),
        ]),
    ]
    body = node("MainBody", (0, 0, 0), None, [
        {"type": "Rigidbody", "mass": t["body_mass"], "angularDrag": 0.05},
        {"type": "BoxCollider", "size": vec(hw, hh, hl)},
    ] + shape("box", (hw, hh, hl), paint) + [
        {"type": "MainBody_Setting_CS", "Body_Mass": t["body_mass"]},
        {"type": "Damage_Control_CS", "Type": 5},
        {"type": "Drive_Control_CS", "Torque": t["drive"]["Torque"], "Max_Speed": t["drive"]["Max_Speed"]},
    ], body_children, layer=11, tag="Tank")
    body["children"].append(health_canvas(hh / 2 + 2.2))
    return with_weapons(with_sound(tank_top(root, "templates/tanks/armoured_car.json", body)), WEAPONS["car"])


def drop_ai(tree):
    """The same tank without its AI object (driven by hand in the test drive)."""
    body = tree["children"][0]
    body["children"] = [c for c in body["children"] if c["name"] != "AI_Object"]
    return tree


# ---- the test-drive ground ----
GROUND = mat("Track_Grass", (0.4, 0.48, 0.3, 1), "noise")
CONCRETE = mat("Track_Concrete", (0.62, 0.62, 0.6, 1), "noise")
MARKER = mat("Track_Marker", (0.95, 0.45, 0.1, 1))
BRICK = mat("Track_Wall", (0.7, 0.42, 0.32, 1), "brick")


def solid(name, position, size, material, rotation=None):
    return node(name, position, rotation, [{"type": "BoxCollider", "size": vec(*size)},
                                           {"type": "MeshFilter", "shape": "box", "size": vec(*size)},
                                           {"type": "MeshRenderer", "isStatic": True, "materials": [material]}])


def hill(name, x, z0, angle, length, top=10.0, width=12.0, thickness=1.0):
    """A ramp up at `angle` degrees, a flat top and a ramp down, along +z from z0."""
    a = math.radians(angle)
    height = length * math.sin(a)
    run = length * math.cos(a)

    def ramp(part, start_z, up):
        s = 1 if up else -1
        cz = start_z + run / 2 + s * thickness / 2 * math.sin(a)
        cy = height / 2 - thickness / 2 * math.cos(a)
        return solid(part, (0, cy, cz), (width, thickness, length), CONCRETE, (-s * angle, 0, 0))

    up = ramp("Ramp_Up", z0, True)
    plateau = solid("Top", (0, height / 2, z0 + run + top / 2), (width, height, top), CONCRETE)
    down = ramp("Ramp_Down", z0 + run + top, False)
    for part in (up, plateau, down):
        part["position"][2] = r6(part["position"][2] - z0)
    return node(name, (x, 0, z0), None, None, [up, plateau, down])


def wall(name, position, nx, ny, block):
    bx, by, bz = block
    builder_fields = {"type": "Wall_Builder_CS", "X_Number": nx, "Y_Number": ny, "Z_Number": 1, "X_Spacing": bx,
                      "Y_Spacing": by, "Z_Spacing": bz, "Scale": vec(*block), "Block_Mass": 20,
                      "Block_Material": BRICK}
    blocks = []
    for j in range(ny):
        # Every other course is laid half a block over, as a mason would.
        shift = bx / 2 if j % 2 else 0
        for i in range(nx):
            x = (i - (nx - 1) / 2) * bx + shift
            blocks.append(node("Block_%d_%d" % (j + 1, i + 1), (x, by / 2 + j * (by + 0.002), 0), None, [
                {"type": "BoxCollider", "size": [1, 1, 1]},
                {"type": "MeshFilter", "shape": "box", "size": [1, 1, 1]},
                {"type": "MeshRenderer", "materials": [BRICK]},
                {"type": "Wall_Builder_Finishing_CS", "Mass": 20}], tag="Wall", scale=block))
    return node(name, position, None, [builder_fields], blocks)


def rect(anchor_min, anchor_max, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def child(tree, name):
    return next(c for c in tree.get("children", []) if c["name"] == name)


def camera_parts(fov, far=800):
    """A camera and a listener, both off: the kit's camera components switch them."""
    return [{"type": "Camera", "fieldOfView": fov, "farClipPlane": far, "enabled": False},
            {"type": "AudioListener", "enabled": False}]


def kit_cameras(tree, distance=16, tilt=9, gun=(0, 1.0, 1.0)):
    """The kit's camera rig on a tank's turret base: the look-at point (its frame looks along
    its -X, so it is turned 90 degrees to face the turret's front, and rolled `tilt` degrees
    to look down on the tank) with the main camera `distance` metres behind it, and the gun
    camera on the turret roof over the gun (the barrel stays below its view)."""
    base = child(child(tree["children"][0], "Turret_Objects"), "Turret_Base")
    base.setdefault("children", []).extend([
        # First person from the commander's hatch, clear below the tank's own health bar.
        node("Look_At_Point", (0, 1.1, -0.2), (0, 90, tilt), [{"type": "Look_At_Point_CS"}], [
            node("Main_Camera", (distance, 0, 0), None, camera_parts(30) + [{"type": "Camera_Distance_CS"}])]),
        node("Gun_Camera", gun, None, camera_parts(20) + [{"type": "Gun_Camera_CS"}]),
    ])
    return tree


# Where the sentries look for the player's tanks and aim at them: the turret (the default
# 1.5 m over the body's centre passes over these low tanks).
AIM_HEIGHT = 1.0


def place(tree, position, tank_id, input_type):
    tree["position"] = vec(*position)
    tree["components"][0].update({"Tank_ID": tank_id, "Input_Type": input_type})
    settings = next(c for c in tree["children"][0]["components"] if c["type"] == "MainBody_Setting_CS")
    settings["AI_Upper_Offset"] = AIM_HEIGHT
    return tree


def track_variants():
    """The medium tank on physical, static and scrolling tracks, beside the wheeled one (IDs 3 to 5)."""
    return [kit_cameras(place(drop_ai(tree), position, tank_id, 0))
            for tree, position, tank_id in ((medium_tank_physical_track(), (-12, 0.95, 0), 3),
                                            (medium_tank_static_track(), (12, 0.95, 0), 4),
                                            (medium_tank_scroll_track(), (21, 0.95, 0), 5))]


# The remote camera's posts: behind the start line, along the slalom, beside the slopes, at
# the wall and over the far field where the sentries stand.
RC_POSTS = [(-6, 7, -24), (-12, 4, 45), (12, 4, 85), (-48, 7, 45), (48, 7, 45), (14, 5, 122), (0, 9, 190)]
# Two hostile AI tanks that hold the far field. With no navigation mesh on the test ground
# they stay where they stand, watch, and turn their turrets on a tank that comes close.
SENTRIES = [("Sentry 1", (-40, 0.85, 210), 160), ("Sentry 2", (40, 0.85, 230), 200)]
SENTRY_SIGHT = 120
HUD_TEXT = (0.93, 0.95, 0.9, 1)


def text(value, size, color=HUD_TEXT, align=0, bold=False):
    return {"type": "Text", "text": value, "fontSize": size, "alignment": align, "color": list(color),
            "fontStyle": 1 if bold else 0, "raycastTarget": False}


def sentry(index, name, position, yaw):
    tank = medium_tank()
    tank["name"] = "Sentry_%d" % index
    fix_paths(tank, "Medium_Tank", tank["name"])
    tank["position"] = vec(*position)
    tank["rotation"] = vec(0, yaw, 0)
    # ID 0: not operable (the number keys never hand the controls to a sentry).
    tank["components"][0].update({"Tank_ID": 0, "Relationship": 1, "Input_Type": 10, "Tank_Name": name,
                                  "Visibility_Radius": SENTRY_SIGHT,
                                  "AI_State_Text": {"ref": "HUD/Enemy_Panel/State_%d" % index, "type": "Text"}})
    # The sentries watch, search and chase with their turrets on the test tanks, but hold
    # their fire: a battle tank's gun would end a test drive from the far field at once.
    hold_fire(tank)
    return tank


def hold_fire(tree):
    """Takes the fire control off a tank's cannon base (its turret and gun still aim)."""
    for child in tree.get("children", []):
        child["components"] = [comp for comp in child.get("components", []) if comp["type"] != "Cannon_Fire_CS"]
        if not child["components"]:
            del child["components"]
        hold_fire(child)


def message(name, text_ref, words, color, seconds, delay=None, volume=None):
    """A message event: after `delay` seconds, or when a friendly tank drives into `volume`
    (centre and size of a trigger box)."""
    fields = {"type": "Event_Controller_CS", "Event_Type": 1, "Event_Text": {"ref": text_ref, "type": "Text"},
              "Event_Message": words, "Event_Message_Color": list(color), "Event_Message_Time": seconds}
    if volume is None:
        fields.update({"Trigger_Type": 0, "Trigger_Time": delay})
        return node(name, None, None, [fields])
    centre, size = volume
    fields.update({"Trigger_Type": 2, "Trigger_Setting_Type": 2, "Trigger_Collider_Script": name + "/Volume"})
    return node(name, None, None, [fields], [
        node("Volume", centre, None, [{"type": "BoxCollider", "size": vec(*size)}, {"type": "Trigger_Collider_CS"}])])


def hud():
    """The test drive's screen: markers over every other tank, the sentries' state lines, the
    event messages, the gunner's sight and the help lines; Delete hides it all."""
    panel = node("Enemy_Panel", None, None, [rect((0, 1), (0, 1), (30, -170), (520, 150), (0, 1)),
                                              {"type": "Image", "sprite": "rounded", "color": [0.05, 0.07, 0.06, 0.6],
                                               "raycastTarget": False}], [
        node("Title", None, None, [rect((0, 1), (1, 1), (20, -12), (-40, 40), (0, 1)),
                                   text("SENTRIES", 26, (0.75, 0.8, 0.72, 1), bold=True)])] + [
        node("State_%d" % (i + 1), None, None, [rect((0, 1), (1, 1), (20, -56 - 42 * i), (-40, 40), (0, 1)),
                                                 text(name, 30, bold=True)])
        for i, (name, _, _) in enumerate(SENTRIES)])
    return node("HUD", None, None, [rect((0, 0), (1, 1)), {"type": "Canvas"}, {"type": "UI_Canvas_Control_CS"}], [
        # The gun sight: the whole screen in the gunner's full view (the lens drawn wide, so no
        # edge of the view shows undimmed), shrunk into the inset.
        node("Reticle", None, None, [rect((0, 0), (1, 1)),
                                     {"type": "Image", "sprite": "scope",
                                      "color": [0.02, 0.03, 0.02, 0.85], "raycastTarget": False, "enabled": False}]),
        # Turned upside down, the arrow points at its tank; the markers turn it to the sides.
        node("Pos_Marker", None, None, [rect((0.5, 0.5), (0.5, 0.5), size=(34, 44)),
                                        {"type": "Image", "sprite": "arrow", "raycastTarget": False,
                                         "enabled": False},
                                        # Show_All: the sentries show faintly while they watch.
                                        {"type": "UI_PosMarker_Control_CS", "Show_All": True,
                                         "Friend_Color": [0.35, 0.7, 1, 1],
                                         "Hostile_Color": [1, 0.25, 0.15, 1]}], scale=(1, -1, 1)),
        panel,
        # Messages under the row of markers, over the tanks' own health bars.
        node("Message", None, None, [rect((0.5, 1), (0.5, 1), (0, -100), (1600, 80), (0.5, 1)),
                                     text("", 48, align=4, bold=True), {"type": "UI_Text_Control_CS"}]),
        node("Camera_Help", None, None, [
            rect((0, 0), (0, 0), (30, 84), (1860, 40), (0, 0)),
            text("Tab remote camera, E/Q zoom (to first person), J/L/I/K look, R gunner's sight, F with arrows aims it. "
                 "Delete hides this.", 26, (0.85, 0.88, 0.82, 1))]),
        node("Help", None, None, [
            rect((0, 0), (0, 0), (30, 30), (1860, 50), (0, 0)),
            text("W/S or up/down drive, A/D or left/right turn, Z brake. Keys 1 to 5 switch tank.", 28),
            # Key I steps the current tank's input type; the text says which one is active.
            {"type": "Test_Drive_Help"}]),
    ])


def vehicle_track():
    tank = kit_cameras(place(drop_ai(medium_tank()), (-5, 0.85, 0), 1, 0))
    car = kit_cameras(place(armoured_car(), (5, 1.05, 0), 2, 0), distance=14, gun=(0, 0.75, 0.6))
    variants = track_variants()
    markers = [node("Marker_%d" % (i + 1), ((-3 if i % 2 else 3), 0.6, 25 + 12 * i), None,
                    shape("cone", (0.8, 1.2, 0.8), MARKER)) for i in range(8)]
    posts = node("RC_Posts", None, None, None, [node("Post_%d" % (i + 1), p) for i, p in enumerate(RC_POSTS)])
    say = "HUD/Message"
    objects = [
        node("Sun", None, (50, -30, 0), [{"type": "Light", "lightType": 0, "shadows": True}]),
        # The battle controller: tanks register with it; keys 1 to 5 choose the current tank.
        node("GameController", None, None, [{"type": "Game_Controller_CS"}]),
        solid("Ground", (0, -0.5, 60), (300, 1, 400), GROUND),
        hill("Slope_10", -30, 30, 10, 30),
        hill("Slope_20", 30, 30, 20, 20),
        node("Slalom", None, None, None, markers),
        wall("Wall", (0, 0, 135), 8, 4, (1.0, 0.5, 0.5)),
        tank,
        car,
    ] + variants + [sentry(i + 1, name, p, yaw) for i, (name, p, yaw) in enumerate(SENTRIES)] + [
        posts,
        # The remote camera watches the current tank from the nearest post; Tab hands the view
        # to the tank's own camera and back.
        node("RC_Camera", RC_POSTS[0], None, camera_parts(28) + [{"type": "RC_Camera_CS", "FOV": 28, "Position_Pack": "RC_Posts"}]),
        message("Welcome", say, "Test drive: the sentries hold the far field", (1, 0.85, 0.35, 1), 3, delay=1),
        message("Cameras", say, "Tab for your own camera, R for the gunner's sight", HUD_TEXT, 3, delay=7),
        message("Slope_Note", say, "20 degree slope: keep the throttle open", HUD_TEXT, 2,
                volume=((30, 2, 32), (12, 4, 4))),
        message("Wall_Note", say, "Brick wall: push it over", HUD_TEXT, 2, volume=((0, 2, 126), (16, 4, 4))),
        message("Field_Note", say, "Sentries ahead: they see 120 m", (1, 0.4, 0.3, 1), 3,
                volume=((0, 2, 150), (120, 4, 4))),
        hud(),
    ]
    return {"name": "VehicleTrack", "objects": objects}


# ---- the tank groups of the battle maps ----
GROUP_MAPS = {"city": "templates/maps/city_world.json", "desert": "templates/maps/desert_world.json"}
SPAWN_LIFT = 1.0   # metres above the marker: the tank settles onto the ground from there


APPROACH_DISTANCE = 60   # metres: the tanks hold there once their guns can hit the player


def tank_group(map_path, prefab="templates/tanks/medium_tank.json"):
    """The wave spawner's tank group for a map: a root at the origin with two inactive spawn
    points on the map's tank spawn markers. Each spawns one hostile, AI-driven medium tank
    facing the player's side of the map; the spawner hands them the map's waypoints, which
    they patrol until their AI sees the player, then close in to the approach distance. The
    tanks take ID 0 (not operable): no battle tank is ever the current tank, so manual input
    and the kit's cameras stay off them."""
    with open(os.path.join(DATA, map_path)) as f:
        world = json.load(f)
    markers = next(c for c in world["children"] if c["name"] == "TankSpawns")["children"][:2]
    points = []
    for marker in markers:
        x, y, z = marker.get("position", [0, 0, 0])
        points.append(dict(node(marker["name"], (x, y + SPAWN_LIFT, z), (0, 180, 0), [
            {"type": "Event_Controller_CS", "Trigger_Type": 0, "Event_Type": 0,
             "Prefab_Object": prefab, "Tank_ID": 0, "Relationship": 1,
             "Input_Type": 10, "Approach_Distance": APPROACH_DISTANCE}]), active=False))
    return node("Tank_Group", None, None, None, points)


def main():
    outputs = {
        "templates/tanks/medium_tank.json": medium_tank(),
        "templates/tanks/armoured_car.json": armoured_car(),
        "templates/tanks/medium_tank_physical_track.json": medium_tank_physical_track(),
        "templates/tanks/medium_tank_static_track.json": medium_tank_static_track(),
        "templates/tanks/medium_tank_scroll_track.json": medium_tank_scroll_track(),
        "scenes/vehicle_track.json": vehicle_track(),
    }
    outputs.update({"templates/tanks/tank_group_%s.json" % m: tank_group(path) for m, path in GROUP_MAPS.items()})
    outputs.update(tank_effects())
    # The benchmark's heavy battle: the City's tank group on static and on physical tracks.
    for track in ("static", "physical"):
        outputs["templates/tanks/tank_group_city_%s_track.json" % track] = tank_group(
            GROUP_MAPS["city"], "templates/tanks/medium_tank_%s_track.json" % track)
    write_or_check(DATA, outputs, "tools/tanks/build_tanks.py")


if __name__ == "__main__":
    main()
