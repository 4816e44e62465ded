#!/usr/bin/env python3
"""The static worlds of the two battle maps, written as object templates.

    tools/maps/build_maps.py           writes data/templates/maps/{city,desert}_world.json
    tools/maps/build_maps.py --check   exits 1 when the files on disk differ from a fresh build

Each map is made from a small vocabulary of pieces (streets, blocks, buildings with storeys and
windows, rubble, sandbags, crates, lamp posts, burnt cars; dunes, rocks, ruin walls, trees,
tents) placed by one layout function per map, plus the named markers the battle scene reads:
the player's post, soldier spawn and movement points, helicopter points, the attack plane and
the tanks' waypoints and spawns.

Deterministic: every random choice comes from the map's own seeded generator, numbers are
rounded to the centimetre (angles to a tenth of a degree), and the output is byte-identical
from run to run.

Engine conventions: metres and degrees, left-handed with +Y up and +Z forward, Euler angles
applied Z then X then Y, meshes centred on their object (a box of size s spans -s/2..s/2;
a cone's base sits at y = 0). Static colliders need no body. Non-walkable navigation sources
block the whole column they cover, so a building's roof is never floor.

While it builds, the generator keeps a coarse copy of every solid (boxes as footprints,
balls exactly) to keep props off the marker points and out of the player's lines
of sight, to decide which facades the player sees (only those get windows) and to check the
finished layout before writing it. The engine test (tests/game/maps) checks the real thing.
"""

import argparse
import json
import math
import os
import random
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT_DIR = os.path.join(ROOT, "data", "templates", "maps")

LIMIT = 1500        # objects per map
FIELD_BAG = (0.86, 0.26, 0.48)   # sandbags of the walls out in the field: seen from afar, fewer and larger
EYE_HEIGHT = 1.6      # the player rig adds this to the post
TARGET_LIFT = 0.3     # sight lines end this far above a movement point

# ---------------------------------------------------------------------------------------
# Numbers and transforms
# ---------------------------------------------------------------------------------------


def num(v, digits=2):
    v = round(float(v), digits)
    return 0.0 if v == 0 else v


def vec(v, digits=2):
    return [num(x, digits) for x in v]


def euler_matrix(euler):
    """R = Ry * Rx * Rz for Euler degrees (x, y, z)."""
    x, y, z = (math.radians(a) for a in euler)
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]
    return mat_mul(mat_mul(ry, rx), rz)


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mat_vec(m, v):
    return [m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] for i in range(3)]


IDENTITY = ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0.0, 0.0, 0.0])


def yaw_to(frm, to):
    """Yaw (degrees) that turns +Z from `frm` toward `to` (x, z pairs)."""
    return math.degrees(math.atan2(to[0] - frm[0], to[1] - frm[1]))


def rotate_xz(x, z, yaw):
    """A local (x, z) offset turned by `yaw` degrees."""
    c, s = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    return x * c + z * s, -x * s + z * c


# ---------------------------------------------------------------------------------------
# Objects and components
# ---------------------------------------------------------------------------------------


class Obj:
    """One scene object: a name, a local pose, components and children."""

    def __init__(self, name, pos=(0, 0, 0), rot=(0, 0, 0), scale=(1, 1, 1), components=None):
        self.name = name
        self.pos = list(pos)
        self.rot = list(rot)
        self.scale = list(scale)
        self.components = components or []
        self.children = []

    def add(self, *children):
        self.children.extend(children)
        return children[0] if len(children) == 1 else children

    def count(self):
        return 1 + sum(c.count() for c in self.children)

    def world(self, parent):
        """This object's world transform from its parent's (matrix with scale, position)."""
        m, t = parent
        local = euler_matrix(self.rot)
        local = [[local[i][j] * self.scale[j] for j in range(3)] for i in range(3)]
        p = mat_vec(m, self.pos)
        return mat_mul(m, local), [p[0] + t[0], p[1] + t[1], p[2] + t[2]]

    def header(self):
        d = {"name": self.name}
        if any(self.pos):
            d["position"] = vec(self.pos)
        if any(self.rot):
            d["rotation"] = vec(self.rot, 1)
        if self.scale != [1, 1, 1]:
            d["scale"] = vec(self.scale)
        if self.components:
            d["components"] = self.components
        return d

    def write(self, out, indent=0):
        pad = "  " * indent
        head = json.dumps(self.header(), separators=(", ", ": "))
        if not self.children:
            out.append(pad + head)
            return
        out.append(pad + head[:-1] + ', "children": [')
        for i, c in enumerate(self.children):
            c.write(out, indent + 1)
            if i + 1 < len(self.children):
                out[-1] += ","
        out.append(pad + "]}")


class Palette:
    """The map's named materials; renderers refer to them by name (the engine shares them)."""

    def __init__(self, **materials):
        self.materials = {}
        for name, m in materials.items():
            color = list(m[0]) + [1.0] * (4 - len(m[0]))
            d = {"name": name, "color": vec(color, 3), "texture": m[1]}
            if len(m) > 2 and m[2] != (1, 1):
                d["textureScale"] = vec(m[2], 3)
            if color[3] < 1:
                d["transparent"] = True
            self.materials[name] = d
        self.used = set()

    def __getitem__(self, name):
        self.used.add(name)
        return self.materials[name]


# Width, height and depth of the gunships' attack plane (metres).
ATTACK_PLANE_SIZE = (50, 1, 40)


def mesh_filter(shape, size, segments=None):
    c = {"type": "MeshFilter", "shape": shape, "size": vec(size)}
    if segments:
        c["segments"] = segments
    return c


def mesh_renderer(material, shadows=True):
    c = {"type": "MeshRenderer", "isStatic": True, "materials": [material]}
    if not shadows:
        c["castShadows"] = False
    return c


def collider(shape, size):
    if shape == "box":
        return {"type": "BoxCollider", "size": vec(size)}
    return {"type": "MeshCollider"}


def nav_source(walkable):
    return {"type": "NavMeshSource", "walkable": walkable}


# ---------------------------------------------------------------------------------------
# The coarse solid model (sight lines, clearances, facade visibility)
# ---------------------------------------------------------------------------------------


def local_bounds(shape, size):
    if shape == "box":
        return [-size[0] / 2, -size[1] / 2, -size[2] / 2], [size[0] / 2, size[1] / 2, size[2] / 2]
    if shape == "sphere":
        r = size[0] / 2
        return [-r, -r, -r], [r, r, r]
    if shape in ("cylinder", "capsule"):
        r, h = size[0] / 2, size[1] / 2
        return [-r, -h, -r], [r, h, r]
    if shape == "cone":
        r = size[0] / 2
        return [-r, 0, -r], [r, size[1], r]
    return [-size[0] / 2, 0, -size[2] / 2], [size[0] / 2, 0, size[2] / 2]


def convex_hull(points):
    pts = sorted(set((round(x, 4), round(z, 4)) for x, z in points))
    if len(pts) <= 2:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


class Solid:
    """A solid's footprint and height: a convex prism (boxes, cylinders, ...), or a ball."""

    def __init__(self, name, hull, top, bottom, walkable, ball=None):
        self.name = name
        self.hull = hull
        self.top = top
        self.bottom = bottom
        self.walkable = walkable
        self.ball = ball  # (cx, cy, cz, radius)
        xs = [p[0] for p in hull]
        zs = [p[1] for p in hull]
        self.box = (min(xs), min(zs), max(xs), max(zs))

    def height_at(self, x, z):
        """Top of the solid over (x, z), or None outside its footprint."""
        if self.ball:
            cx, cy, cz, r = self.ball
            q = r * r - (x - cx) ** 2 - (z - cz) ** 2
            return cy + math.sqrt(q) if q > 0 else None
        n = len(self.hull)
        for i in range(n):
            (ax, az), (bx, bz) = self.hull[i], self.hull[(i + 1) % n]
            if (bx - ax) * (z - az) - (bz - az) * (x - ax) < -1e-9:
                return None
        return self.top


def solid_of(obj, world):
    """The Solid of an object that carries a collider (None for the others)."""
    types = {c["type"] for c in obj.components}
    if not types & {"BoxCollider", "MeshCollider"}:
        return None
    mf = next(c for c in obj.components if c["type"] == "MeshFilter")
    walkable = any(c["type"] == "NavMeshSource" and c["walkable"] for c in obj.components)
    m, t = world
    lo, hi = local_bounds(mf["shape"], mf["size"])
    if mf["shape"] == "sphere":
        # The engine collides a sphere as a ball of its largest scaled axis: scale them evenly.
        axes = [math.sqrt(sum(m[i][j] ** 2 for i in range(3))) for j in range(3)]
        if max(axes) - min(axes) > 1e-6:
            raise SystemExit("%s: a solid sphere must be scaled evenly (it collides as a ball)" % obj.name)
        r = axes[0] * hi[0]
        hull = [(t[0] + r * math.cos(k * math.pi / 8), t[2] + r * math.sin(k * math.pi / 8)) for k in range(16)]
        return Solid(obj.name, convex_hull(hull), t[1] + r, t[1] - r, walkable, (t[0], t[1], t[2], r))
    corners = []
    for cx in (lo[0], hi[0]):
        for cy in (lo[1], hi[1]):
            for cz in (lo[2], hi[2]):
                p = mat_vec(m, [cx, cy, cz])
                corners.append((p[0] + t[0], p[1] + t[1], p[2] + t[2]))
    hull = convex_hull([(p[0], p[2]) for p in corners])
    return Solid(obj.name, hull, max(p[1] for p in corners), min(p[1] for p in corners), walkable)


def solids_of(obj, world=IDENTITY):
    w = obj.world(world)
    out = []
    s = solid_of(obj, w)
    if s:
        out.append(s)
    for c in obj.children:
        out.extend(solids_of(c, w))
    return out


def segment_box_range(p0, p1, box):
    """Parameter range [t0, t1] of the XZ segment p0..p1 inside the box (None when outside)."""
    t0, t1 = 0.0, 1.0
    for axis, lo, hi in ((0, box[0], box[2]), (2, box[1], box[3])):
        d = p1[axis] - p0[axis]
        if abs(d) < 1e-9:
            if p0[axis] < lo or p0[axis] > hi:
                return None
            continue
        a, b = (lo - p0[axis]) / d, (hi - p0[axis]) / d
        if a > b:
            a, b = b, a
        t0, t1 = max(t0, a), min(t1, b)
        if t0 > t1:
            return None
    return t0, t1


def blocks_sight(solid, eye, target, margin=0.1):
    """True when the solid rises above the straight line eye..target anywhere along it."""
    if solid.top < min(eye[1], target[1]) - margin:
        return False
    span = segment_box_range(eye, target, solid.box)
    if not span:
        return False
    length = math.hypot(target[0] - eye[0], target[2] - eye[2])
    steps = max(2, int((span[1] - span[0]) * length / 0.2) + 1)
    for i in range(steps + 1):
        t = span[0] + (span[1] - span[0]) * i / steps
        x = eye[0] + (target[0] - eye[0]) * t
        y = eye[1] + (target[1] - eye[1]) * t
        z = eye[2] + (target[2] - eye[2]) * t
        h = solid.height_at(x, z)
        if h is not None and h > y - margin:
            return True
    return False


def point_segment_distance(p, a, b):
    dx, dz = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / max(dx * dx + dz * dz, 1e-9)))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dz)


def near_segment(solid, a, b, half):
    """True when the solid's footprint comes within `half` of the segment a..b."""
    hull = solid.hull
    if len(hull) < 3:
        return min(point_segment_distance(p, a, b) for p in hull) < half
    if solid.height_at(a[0], a[1]) is not None or solid.height_at(b[0], b[1]) is not None:
        return True
    n = len(hull)
    gap = min(point_segment_distance(p, a, b) for p in hull)
    for i in range(n):
        e0, e1 = hull[i], hull[(i + 1) % n]
        gap = min(gap, point_segment_distance(a, e0, e1), point_segment_distance(b, e0, e1))
        # Proper crossing of the segment with this edge.
        d1 = (e1[0] - e0[0]) * (a[1] - e0[1]) - (e1[1] - e0[1]) * (a[0] - e0[0])
        d2 = (e1[0] - e0[0]) * (b[1] - e0[1]) - (e1[1] - e0[1]) * (b[0] - e0[0])
        d3 = (b[0] - a[0]) * (e0[1] - a[1]) - (b[1] - a[1]) * (e0[0] - a[0])
        d4 = (b[0] - a[0]) * (e1[1] - a[1]) - (b[1] - a[1]) * (e1[0] - a[0])
        if d1 * d2 < 0 and d3 * d4 < 0:
            return True
    return gap < half


def intrudes(solid, x, z, radius, floor_y):
    """True when a non-walkable solid stands higher than floor + 0.2 m within `radius` of (x, z)."""
    if solid.walkable or solid.top < floor_y + 0.2:
        return False
    b = solid.box
    if x + radius < b[0] or x - radius > b[2] or z + radius < b[1] or z - radius > b[3]:
        return False
    steps = max(2, int(radius / 0.25))
    for i in range(-steps, steps + 1):
        for j in range(-steps, steps + 1):
            dx, dz = radius * i / steps, radius * j / steps
            if dx * dx + dz * dz > radius * radius:
                continue
            h = solid.height_at(x + dx, z + dz)
            if h is not None and h > floor_y + 0.2:
                return True
    return False


# ---------------------------------------------------------------------------------------
# The map being built
# ---------------------------------------------------------------------------------------


class MapBuilder:
    def __init__(self, name, seed, palette):
        self.root = Obj(name)
        self.seed = seed
        self.rng = random.Random(seed)  # the layout's own choices (sizes, storeys, styles)
        self.pal = palette
        self.solids = []
        self.groups = {}
        self.keep_clear = []    # (x, z, radius): marker points props stay off
        self.keep_lanes = []    # ((x0, z0), (x1, z1), half width): corridors props stay out of (tank routes)
        self.sight = []         # (eye, target) lines props must not cut
        self.pending = []       # buildings waiting for their looks (CityBuilder.finish_buildings)
        self.markers = {}
        self.dropped = []       # props left out by place(), reported by --verbose

    def piece_rng(self, name):
        """The jitter of one piece: its own stream, so that changing a piece moves nothing else."""
        return random.Random(zlib.crc32(("%d/%s" % (self.seed, name)).encode()))

    def group(self, name):
        if name not in self.groups:
            self.groups[name] = self.root.add(Obj(name))
        return self.groups[name]

    def add(self, group, obj):
        """Adds a fixed piece (its layout was checked by hand and is checked again at the end)."""
        self.group(group).add(obj)
        self.solids.extend(solids_of(obj))
        return obj

    def place(self, group, obj):
        """Adds a prop unless it would stand on a marker, in a tank lane or across a sight line."""
        solids = solids_of(obj)
        for s in solids:
            if s.walkable:
                continue
            why = next(("on the marker at (%g, %g)" % (x, z) for x, z, r in self.keep_clear
                        if intrudes(s, x, z, r, 0.0)), None)
            why = why or next(("in the tank lane (%g, %g)-(%g, %g)" % (a + b) for a, b, half in self.keep_lanes
                               if s.top > 0.25 and near_segment(s, a, b, half)), None)
            why = why or next(("hiding (%g, %g)" % (t[0], t[2]) for eye, t in self.sight
                               if blocks_sight(s, eye, t)), None)
            if why:
                self.dropped.append("%s (%s %s)" % (obj.name, s.name, why))
                return False
        self.group(group).add(obj)
        self.solids.extend(solids)
        return True

    def lane(self, points, half):
        """Keeps props `half` metres off the polyline (where tanks drive)."""
        for a, b in zip(points, points[1:]):
            self.keep_lanes.append((a, b, half))

    def floor_at(self, x, z):
        """Height of the highest walkable surface at (x, z)."""
        best = None
        for s in self.solids:
            if s.walkable:
                h = s.height_at(x, z)
                if h is not None and (best is None or h > best):
                    best = h
        return best if best is not None else 0.0

    def top_at(self, x, z):
        """Height of the highest solid at (x, z) (0 when there is none)."""
        tops = [h for h in (s.height_at(x, z) for s in self.solids) if h is not None]
        return max(tops) if tops else 0.0

    def mat(self, name):
        return self.pal[name]

    # Pieces every map uses -------------------------------------------------------------

    def part(self, name, shape, size, mat, pos, rot=(0, 0, 0), scale=(1, 1, 1), solid=True, blocks=True,
             shadows=True, segments=None):
        """A visible piece; solid ones collide, and blocking ones cut the navigation mesh."""
        comps = [mesh_filter(shape, size, segments), mesh_renderer(self.mat(mat), shadows)]
        if solid:
            comps.append(collider(shape, size))
            if blocks:
                comps.append(nav_source(False))
        return Obj(name, pos, rot, scale, comps)

    def floor(self, name, size, mat, pos):
        """A walkable slab: drawn, collides, and is navigation floor."""
        return Obj(name, pos, components=[mesh_filter("box", size), mesh_renderer(self.mat(mat), False),
                                           collider("box", size), nav_source(True)])

    @staticmethod
    def volume(name, size, pos, rot=(0, 0, 0), nav=True):
        """An invisible solid box: the collider (and navigation blocker) of a group of visuals."""
        comps = [mesh_filter("box", size), collider("box", size)]
        if nav:
            comps.append(nav_source(False))
        return Obj(name, pos, rot, components=comps)

    @staticmethod
    def decal(name, size, mat, pos, rot=(0, 0, 0)):
        """A flat visual on a surface (road lines, stains): no collider."""
        return Obj(name, pos, rot, components=[mesh_filter("box", size), mesh_renderer(mat, False)])

    def lay_bags(self, rng, parent, length, courses, bag, base_y, along):
        """Courses of sandbags over `length` metres, every other course shifted half a bag;
        along(d) gives (x, z, yaw) in the parent's frame at distance d."""
        n = max(1, int(round(length / (bag[0] * 0.9))))
        step = length / n
        rise = bag[1] * 0.92
        for k in range(courses):
            shifted = k % 2 == 1 and n > 1
            for i in range(n - 1 if shifted else n):
                x, z, yaw = along(step * (i + (1.0 if shifted else 0.5)))
                s = rng.uniform(0.94, 1.06)
                parent.add(self.part("Bag", "sphere", (1, 1, 1), "Sandbag", (x, base_y + rise * k + bag[1] / 2, z),
                                     (0, yaw + rng.uniform(-6, 6), rng.uniform(-3, 3)),
                                     (step * 1.12 * s, bag[1], bag[2] * s), solid=False, segments=10))

    def sandbag_run(self, name, p0, p1, base_y, courses=3, nav=True, bag=(0.64, 0.23, 0.42)):
        """A straight sandbag wall from p0 to p1 (x, z): staggered courses of bags on one collider."""
        rng = self.piece_rng(name)
        length = math.hypot(p1[0] - p0[0], p1[1] - p0[1])
        height = courses * bag[1] * 0.92
        root = self.volume(name, (length, height, bag[2]), ((p0[0] + p1[0]) / 2, base_y + height / 2, (p0[1] + p1[1]) / 2),
                           (0, yaw_to(p0, p1) - 90, 0), nav)
        self.lay_bags(rng, root, length, courses, bag, -height / 2, lambda d: (d - length / 2, rng.uniform(-0.03, 0.03), 0))
        return root

    def sandbag_arc(self, name, centre, radius, a0, a1, base_y, courses=3, nav=True, bag=(0.64, 0.23, 0.42)):
        """A curved sandbag wall about centre (x, z) from angle a0 to a1 (degrees, 0 = +Z): bags
        laid along the arc, colliders along its chords."""
        root = Obj(name)
        height = courses * bag[1] * 0.92
        n = max(1, int(math.ceil(abs(a1 - a0) / 40.0)))
        pts = []
        for i in range(n + 1):
            a = math.radians(a0 + (a1 - a0) * i / n)
            pts.append((centre[0] + radius * math.sin(a), centre[1] + radius * math.cos(a)))
        for i in range(n):
            p0, p1 = pts[i], pts[i + 1]
            root.add(self.volume("Chord%d" % i, (math.hypot(p1[0] - p0[0], p1[1] - p0[1]), height, bag[2]),
                                 ((p0[0] + p1[0]) / 2, base_y + height / 2, (p0[1] + p1[1]) / 2),
                                 (0, yaw_to(p0, p1) - 90, 0), nav))

        def along(d):
            a = math.radians(a0) + d / radius
            return centre[0] + radius * math.sin(a), centre[1] + radius * math.cos(a), math.degrees(a)

        self.lay_bags(self.piece_rng(name), root, math.radians(abs(a1 - a0)) * radius, courses, bag, base_y, along)
        return root

    def cap(self, name, x, z, radius, height, mat, base_y=0.0, nav=False, segments=24):
        """A spherical cap: a uniform sphere sunk so that `height` of it stands over a circle of
        `radius` (mounds, heaps, dunes). Uniform, so its collider is exactly what is drawn.
        nav: True walkable, False blocking, None left out of navigation."""
        big = (radius * radius + height * height) / (2 * height)
        comps = [mesh_filter("sphere", (2 * big, 2 * big, 2 * big), segments), mesh_renderer(self.mat(mat)),
                 collider("sphere", None)]
        if nav is not None:
            comps.append(nav_source(nav))
        return Obj(name, (x, base_y + height - big, z), components=comps)

    def crate_stack(self, name, x, z, yaw, count, base_y=0.0):
        """One to three wooden crates: two side by side, a third on top."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, base_y, z), (0, yaw, 0))
        size = 1.1
        for i in range(count):
            lx = (i % 2) * 1.15 - 0.55 if count > 1 and i < 2 else 0
            ly = size / 2 + (size if i >= 2 else 0)
            root.add(self.part("Crate%d" % i, "box", (size, size, size), "Wood", (lx, ly, 0),
                               (0, rng.uniform(-8, 8), 0)))
        return root

    def burnt_car(self, name, x, z, yaw, base_y=0.0, wheels=True, flipped=False):
        """A burnt-out car: one collider volume, a hull, a cabin and its wheels (or, burnt down to
        the rims, none); flipped ones lie on their roof."""
        clearance = 0.25 if wheels else 0.04
        hull_top = clearance + 0.62
        height = hull_top - 0.05 + 0.58
        root = self.volume(name, (1.85, height, 4.3), (x, base_y + height / 2, z), (0, yaw, 180 if flipped else 0))

        def local(y):  # height above the car's base -> the volume's local y
            return y - height / 2

        root.add(self.part("Hull", "box", (1.85, 0.62, 4.3), "BurntMetal", (0, local(clearance + 0.31), 0),
                           (0, 0, 0 if wheels else 2.5), solid=False))
        root.add(self.part("Bonnet", "box", (1.7, 0.1, 1.2), "BurntMetal", (0, local(hull_top + 0.03), 1.5),
                           (-4, 0, 0), solid=False))
        root.add(self.part("Cabin", "box", (1.62, 0.58, 2.1), "Soot", (0, local(hull_top - 0.05 + 0.29), -0.25),
                           solid=False))
        if wheels:  # one drum per axle: its ends are the wheels
            for i, wz in enumerate((1.35, -1.35)):
                root.add(self.part("Axle%d" % i, "cylinder", (0.66, 1.96, 0.66), "Rubber", (0, local(0.33), wz),
                                   (0, 0, 90), solid=False, segments=12))
        return root

    def scorch(self, name, x, z, radius):
        """A blast mark on the ground (drawn only)."""
        rng = self.piece_rng(name)
        y = self.floor_at(x, z) + 0.012
        return Obj(name, (x, y, z), (0, rng.uniform(0, 180), 0), (1, 1, rng.uniform(0.7, 1.0)),
                   [mesh_filter("cylinder", (2 * radius, 0.02, 2 * radius), 14), mesh_renderer(self.mat("Scorch"), False)])

    def rubble_pile(self, name, x, z, radius, height, mats, base_y=0.0, key=None):
        """A heap of broken masonry: a low mound and tumbled chunks, each solid. `key` names its
        jitter when `name` is not unique in the map."""
        rng = self.piece_rng(key or name)
        root = Obj(name, (x, base_y, z))
        root.add(self.cap("Heap", 0, 0, radius, height, "Rubble", segments=16))
        for i in range(rng.randint(2, 4)):
            a = rng.uniform(0, 2 * math.pi)
            d = rng.uniform(0.2, 0.85) * radius
            s = (rng.uniform(0.5, 1.5), rng.uniform(0.3, 0.7), rng.uniform(0.5, 1.2))
            lx, lz = math.sin(a) * d, math.cos(a) * d
            ly = height * math.sqrt(max(0.0, 1 - (d / radius) ** 2)) * 0.8
            root.add(self.part("Chunk%d" % i, "box", s, rng.choice(mats), (lx, ly, lz),
                               (rng.uniform(-30, 30), rng.uniform(0, 180), rng.uniform(-30, 30))))
        return root

    # Markers ----------------------------------------------------------------------------

    def set_markers(self, post, look, spawns, moves, helis, attack, waypoints, tank_spawns):
        """Records the marker points (x, z, or x, y, z in the air) and what the layout must keep
        clear for them. The post faces the point `look` (x, z)."""
        self.markers = dict(post=post, look=look, spawns=spawns, moves=moves, helis=helis, attack=attack,
                            waypoints=waypoints, tank_spawns=tank_spawns)
        eye = (post[0], post[1] + EYE_HEIGHT, post[2])
        for x, z in spawns:
            self.keep_clear.append((x, z, 1.5))
        for x, z in moves:
            self.keep_clear.append((x, z, 1.5))
            self.sight.append((eye, (x, TARGET_LIFT, z)))
        for x, z in waypoints:
            self.keep_clear.append((x, z, 4.5))
        for x, z in tank_spawns:
            self.keep_clear.append((x, z, 4.5))

    def write_markers(self, sun_rotation, sun_color, sun_intensity, environment, nav_settings):
        """Adds the marker objects, the sun, the sky and fog, and the bake settings to the root."""
        mk = self.markers
        post = mk["post"]
        root = self.root
        root.components.append(dict({"type": "NavMeshSettings"}, **nav_settings))
        root.add(Obj("Environment", components=[{"type": "SceneEnvironment", "settings": environment}]))
        root.add(Obj("Sun", rot=sun_rotation, components=[
            {"type": "Light", "lightType": 0, "color": vec(sun_color, 3), "intensity": sun_intensity,
             "shadows": True}]))
        root.add(Obj("PlayerPost", post, (0, num(yaw_to((post[0], post[2]), mk["look"]), 1), 0)))
        face = (post[0], post[2])

        def points(group, prefix, pts, digits):
            g = root.add(Obj(group))
            for i, p in enumerate(pts):
                pos = (p[0], self.floor_at(p[0], p[1]), p[1]) if len(p) == 2 else p
                g.add(Obj(prefix + str(i).zfill(digits), pos, (0, num(yaw_to((pos[0], pos[2]), face), 1), 0)))

        points("SoldierSpawns", "Spawn_", mk["spawns"], 2)
        points("MovePoints", "Move_", mk["moves"], 2)
        points("HelicopterSpawns", "Heli_", mk["helis"], 1)
        # The gunships pick their attack points over the plane's renderer bounds; it is not drawn.
        root.add(Obj("AttackPlane", mk["attack"], (0, num(yaw_to((mk["attack"][0], mk["attack"][2]), face), 1), 0),
                     components=[mesh_filter("plane", ATTACK_PLANE_SIZE),
                                 {"type": "MeshRenderer", "enabled": False, "castShadows": False}]))
        points("TankWaypoints", "Waypoint_", mk["waypoints"], 1)
        g = root.add(Obj("TankSpawns"))
        for i, (x, z) in enumerate(mk["tank_spawns"]):
            heading = yaw_to((x, z), mk["waypoints"][0])
            g.add(Obj("TankSpawn_%d" % i, (x, self.floor_at(x, z), z), (0, num(heading, 1), 0)))

    # Checks -----------------------------------------------------------------------------

    def validate(self):
        """The marker rules and the sight lines on the coarse model; raises on the first fault."""
        mk = self.markers
        post = mk["post"]
        eye = (post[0], post[1] + EYE_HEIGHT, post[2])
        fwd = mk["look"]
        fwd_yaw = yaw_to((post[0], post[2]), fwd)

        def flat(p):
            return math.hypot(p[0] - post[0], p[-1] - post[2])

        def in_view(p, half=60):
            d = (yaw_to((post[0], post[2]), (p[0], p[-1])) - fwd_yaw + 540) % 360 - 180
            return abs(d) <= half

        def need(cond, what):
            if not cond:
                raise SystemExit("%s: %s" % (self.root.name, what))

        need(len(mk["spawns"]) >= 14, "fewer than 14 soldier spawns")
        need(len(mk["moves"]) >= 10, "fewer than 10 movement points")
        need(len(mk["helis"]) == 4, "helicopter spawns must be 4")
        need(6 <= len(mk["waypoints"]) <= 8, "tank waypoints must be 6 to 8")
        need(len(mk["tank_spawns"]) == 2, "tank spawns must be 2")
        for p in mk["spawns"]:
            need(30 <= flat(p) <= 45 and in_view(p), "spawn %s out of range or view" % (p,))
        for p in mk["moves"]:
            need(15 <= flat(p) <= 30 and in_view(p), "move point %s out of range or view" % (p,))
        for p in mk["waypoints"]:
            need(30 <= flat(p) <= 90 and in_view(p), "waypoint %s out of range or view" % (p,))
        for p in mk["helis"]:
            need(120 <= flat(p) <= 200 and 25 <= p[1] - self.top_at(p[0], p[2]) <= 40,
                 "helicopter spawn %s out of range" % (p,))
        a = mk["attack"]
        need(35 <= flat(a) <= 50 and 12 <= a[1] - self.top_at(a[0], a[2]) <= 20 and in_view(a, 30),
             "attack plane out of range")
        farthest = max(flat(p) for p in mk["waypoints"])
        for p in mk["tank_spawns"]:
            need(flat(p) > farthest + 20, "tank spawn %s is not beyond the route" % (p,))
        for x, z, r in self.keep_clear:
            floor_y = self.floor_at(x, z)
            for s in self.solids:
                need(not intrudes(s, x, z, r, floor_y), "%s stands on the marker point (%g, %g)" % (s.name, x, z))
        for x, z in mk["moves"]:
            target = (x, self.floor_at(x, z) + TARGET_LIFT, z)
            for s in self.solids:
                need(not blocks_sight(s, eye, target), "%s blocks the view to (%g, %g)" % (s.name, x, z))
        for s in self.solids:
            if s.walkable:
                continue
            h = s.height_at(post[0], post[2])
            need(h is None or h <= post[1] + 0.05, "%s covers the post" % s.name)
        need(self.root.count() <= LIMIT, "%d objects (limit %d)" % (self.root.count(), LIMIT))

    def text(self):
        """The template: one object per line, children indented under their parent."""
        out = []
        self.root.write(out)
        return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------
# City
# ---------------------------------------------------------------------------------------

CURB = 0.15       # sidewalk height
STOREY = 3.3      # floor to floor
BRICK_TILE = (1.6, STOREY / 4)   # metres one brick texture tile covers (8 rows of 4 bricks)
WIDTH_CLASSES = (8, 12, 16, 20)  # brick facades come in these widths so the bricks keep their size


def city_palette():
    mats = dict(
        Asphalt=((0.36, 0.36, 0.38), "asphalt", (50, 50)),
        Sidewalk=((0.63, 0.62, 0.6), "noise", (6, 6)),
        Paving=((0.62, 0.6, 0.56), "noise", (40, 32)),
        Joint=((0.36, 0.35, 0.33), "none"),
        Scorch=((0.08, 0.075, 0.07, 0.55), "noise"),
        RoadLine=((0.8, 0.78, 0.68), "none"),
        Plaster=((0.78, 0.72, 0.6), "noise", (2, 2)),
        PlasterGrey=((0.66, 0.66, 0.64), "noise", (2, 2)),
        Concrete=((0.58, 0.58, 0.57), "noise", (3, 3)),
        Trim=((0.74, 0.72, 0.68), "noise"),
        Glass=((0.17, 0.2, 0.24), "none"),
        WindowBurnt=((0.05, 0.045, 0.04), "none"),
        BurntMetal=((0.3, 0.22, 0.17), "noise", (2, 2)),
        Soot=((0.11, 0.1, 0.1), "noise"),
        Rubber=((0.07, 0.07, 0.07), "none"),
        Wood=((0.52, 0.38, 0.24), "noise", (1, 2)),
        Sandbag=((0.6, 0.56, 0.44), "noise", (2, 1)),
        Metal=((0.22, 0.23, 0.25), "none"),
        Rubble=((0.55, 0.52, 0.48), "noise", (3, 3)),
        Skyline=((0.5, 0.52, 0.56), "noise", (2, 4)),
    )
    for w in WIDTH_CLASSES:
        mats["Brick%d" % w] = ((0.78, 0.58, 0.5), "brick", (w / BRICK_TILE[0], STOREY / BRICK_TILE[1]))
    return Palette(**mats)


class CityBuilder(MapBuilder):
    def street_dashes(self, name, p0, p1, every=15.0, length=3.5):
        """A dashed centre line from p0 to p1 (drawn only)."""
        g = Obj(name)
        n = int(math.hypot(p1[0] - p0[0], p1[1] - p0[1]) // every)
        yaw = yaw_to(p0, p1)
        for i in range(n):
            t = (i + 0.5) / n
            x, z = p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t
            g.add(self.decal("Dash", (0.16, 0.02, length), self.mat("RoadLine"), (x, 0.01, z), (0, yaw, 0)))
        self.group("Streets").add(g)

    def crossing(self, name, x, z, yaw, width):
        """Zebra stripes across a street at (x, z), running along yaw."""
        g = Obj(name, (x, 0.01, z), (0, yaw, 0))
        n = int(width / 1.0)
        for i in range(n):
            g.add(self.decal("Stripe", (0.5, 0.02, 3.0), self.mat("RoadLine"), (-width / 2 + 0.5 + i * 1.0, 0, 0)))
        self.group("Streets").add(g)

    def block(self, name, x0, z0, x1, z1, sidewalk=3.0):
        """A city block: a raised sidewalk slab; returns the building area inside it."""
        self.add("Blocks", self.floor(name, (x1 - x0, CURB, z1 - z0), "Sidewalk",
                                     ((x0 + x1) / 2, CURB / 2, (z0 + z1) / 2)))
        return x0 + sidewalk, z0 + sidewalk, x1 - sidewalk, z1 - sidewalk

    def building(self, name, x0, z0, x1, z1, storeys, style, damaged=False, windows=True, roof=True):
        """A building on a block: its collider volume now, its looks once the layout is complete
        (finish_buildings), so that only what the player can see gets the detail."""
        full = storeys - (1 if damaged else 0)
        height = full * STOREY
        root = self.volume(name, (x1 - x0, height, z1 - z0), ((x0 + x1) / 2, CURB + height / 2, (z0 + z1) / 2))
        self.add("Buildings", root)
        self.pending.append(dict(root=root, box=(x0, z0, x1, z1), storeys=full, style=style, damaged=damaged,
                                 windows=windows, roof=roof))
        return root

    def finish_buildings(self, eye, forward_yaw):
        """Dresses every building: storeys, ledges, cornice, windows and damage where the player
        sees a facade; one plain body where nothing of it shows from the post."""
        blockers = [s for s in self.solids if not s.walkable and s.top > 3]
        for b in self.pending:
            faces = self.visible_faces(b, eye, blockers)
            if faces:
                self.dress(b)
                if b["damaged"]:
                    x0, z0, x1, z1 = b["box"]
                    x = self.piece_rng("Fallen" + b["root"].name).uniform(x0 + 2, x1 - 2)
                    self.place("Rubble", self.rubble_pile("Fallen" + b["root"].name, x,
                                                          z0 - 1.2, 2.0, 0.9, ["Concrete", "Brick8", "Trim"], CURB))
                if b["windows"]:
                    for face, first in faces:
                        angle = (yaw_to((eye[0], eye[2]), face["centre"]) - forward_yaw + 540) % 360 - 180
                        if abs(angle) <= 80:
                            self.window_grid(b, face, first)
            else:
                x0, z0, x1, z1 = b["box"]
                style = "PlasterGrey" if b["style"] == "brick" else b["style"]
                b["root"].add(self.part("Body", "box", (x1 - x0, b["storeys"] * STOREY, z1 - z0), style, (0, 0, 0),
                                        solid=False))

    @staticmethod
    def faces_of(b):
        x0, z0, x1, z1 = b["box"]
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        return (dict(normal=(0, -1), centre=(cx, z0), width=x1 - x0), dict(normal=(0, 1), centre=(cx, z1), width=x1 - x0),
                dict(normal=(-1, 0), centre=(x0, cz), width=z1 - z0), dict(normal=(1, 0), centre=(x1, cz), width=z1 - z0))

    def visible_faces(self, b, eye, blockers):
        """(face, lowest visible storey) for each facade a straight line from the eye reaches."""
        out = []
        name = b["root"].name
        for f in self.faces_of(b):
            nx, nz = f["normal"]
            cx, cz = f["centre"]
            if nx * (eye[0] - cx) + nz * (eye[2] - cz) <= 0.5 or math.hypot(cx - eye[0], cz - eye[2]) > 150:
                continue
            ux, uz = -nz, nx  # along the face
            for k in range(b["storeys"]):
                y = CURB + (k + 0.5) * STOREY
                seen = False
                for u in (-0.35, 0, 0.35):
                    p = (cx + ux * u * f["width"] + nx * 0.3, y, cz + uz * u * f["width"] + nz * 0.3)
                    if not any(blocks_sight(s, eye, p, 0.0) for s in blockers if s.name != name):
                        seen = True
                        break
                if seen:
                    out.append((f, k))
                    break
        return out

    def dress(self, b):
        """The looks of a building the player sees: brick storeys or a rendered body, ledges, a
        cornice, and a shelled top or some roof clutter."""
        rng = self.piece_rng(b["root"].name)
        root = b["root"]
        x0, z0, x1, z1 = b["box"]
        w, d = x1 - x0, z1 - z0
        full = b["storeys"]
        height = full * STOREY
        if b["style"] == "brick":
            wc = min(WIDTH_CLASSES, key=lambda c: abs(c - w))
            for k in range(full):
                root.add(self.part("Storey%d" % k, "box", (w, STOREY, d), "Brick%d" % wc,
                                   (0, -height / 2 + (k + 0.5) * STOREY, 0), solid=False))
        else:
            root.add(self.part("Body", "box", (w, height, d), b["style"], (0, 0, 0), solid=False))
        for k in range(1, full):
            root.add(self.part("Ledge%d" % k, "box", (w + 0.24, 0.2, d + 0.24), "Trim",
                               (0, -height / 2 + k * STOREY, 0), solid=False))
        root.add(self.part("Cornice", "box", (w + 0.4, 0.45, d + 0.4), "Trim", (0, height / 2 + 0.1, 0), solid=False))
        if b["damaged"]:
            self.broken_storey(root, w, d, height, b["style"])
        elif b["roof"] and rng.random() < 0.45:
            self.roof_clutter(root, w, d, height)

    def broken_storey(self, root, w, d, height, style):
        """The top storey of a shelled building: wall remnants of uneven height, each solid."""
        rng = self.piece_rng(root.name + "/broken")
        mat = "Brick%d" % min(WIDTH_CLASSES, key=lambda c: abs(c - w)) if style == "brick" else style
        n = max(2, int(w // 4))
        seg = w / n
        for i in range(n):
            h = rng.choice((0.6, 1.2, 1.8, 2.6, STOREY))
            if rng.random() < 0.25:
                continue
            root.add(self.part("Remnant%d" % i, "box", (seg, h, 0.4), mat,
                               (-w / 2 + seg * (i + 0.5), height / 2 + h / 2, -d / 2 + 0.2)))
        side = rng.choice((-1, 1))
        root.add(self.part("SideRemnant", "box", (0.4, 1.6, d * 0.6), mat,
                           (side * (w / 2 - 0.2), height / 2 + 0.8, -d * 0.2)))

    def roof_clutter(self, root, w, d, height):
        """A water tank or a stair hutch on the roof."""
        rng = self.piece_rng(root.name + "/roof")
        x = rng.uniform(-w / 4, w / 4)
        z = rng.uniform(0, d / 4)
        if rng.random() < 0.5:
            root.add(self.part("WaterTank", "cylinder", (1.6, 1.8, 1.6), "Metal", (x, height / 2 + 1.2, z), segments=12))
        else:
            root.add(self.part("Hutch", "box", (2.4, 2.2, 2.4), "Concrete", (x, height / 2 + 1.1, z)))

    def window_grid(self, b, face, first):
        """Shop fronts and doors on the ground floor, windows above, from the lowest storey seen."""
        rng = self.piece_rng(b["root"].name + str(face["normal"]))
        root = b["root"]
        nx, nz = face["normal"]
        cx, cz = face["centre"]
        x0, z0, x1, z1 = b["box"]
        ox, oz = (x0 + x1) / 2, (z0 + z1) / 2
        height = b["storeys"] * STOREY
        cols = max(1, int((face["width"] - 1.0) // 3.9))
        pitch = face["width"] / cols
        ux, uz = -nz, nx
        for k in range(first, b["storeys"]):
            for c in range(cols):
                u = -face["width"] / 2 + pitch * (c + 0.5)
                if k == 0:
                    ww, wh, sill = (1.2, 2.3, 0.0) if c % 2 else (2.4, 2.2, 0.45)  # doors between shop fronts
                else:
                    ww, wh, sill = 1.3, 1.7, 1.0
                wx = cx + ux * u + nx * 0.03 - ox
                wz = cz + uz * u + nz * 0.03 - oz
                wy = -height / 2 + k * STOREY + sill + wh / 2
                size = (ww, wh, 0.1) if nz else (0.1, wh, ww)
                mat = "WindowBurnt" if k == 0 or rng.random() < 0.3 else "Glass"
                root.add(self.part("Window", "box", size, mat, (wx, wy, wz), solid=False, shadows=False))

    def burnt_bus(self, name, x, z, yaw):
        """A burnt-out bus: one collider volume, body, blackened window band, roof and axles."""
        root = self.volume(name, (2.55, 3.0, 11.0), (x, 1.5, z), (0, yaw, 0))
        root.add(self.part("Body", "box", (2.55, 1.6, 11.0), "BurntMetal", (0, -0.5, 0), solid=False))
        root.add(self.part("Windows", "box", (2.5, 0.95, 10.8), "Soot", (0, 0.78, 0), solid=False))
        root.add(self.part("Roof", "box", (2.55, 0.22, 11.0), "BurntMetal", (0, 1.36, 0), (0, 0, 1.5), solid=False))
        for i, wz in enumerate((3.6, -3.4)):
            root.add(self.part("Axle%d" % i, "cylinder", (0.95, 2.5, 0.95), "Rubber", (0, -1.02, wz), (0, 0, 90),
                               solid=False, segments=12))
        return root

    def paving_joints(self, x0, z0, x1, z1, step):
        """The joints between the square's stone slabs (drawn only)."""
        g = Obj("Joints")
        y = 0.035
        z = z0 + step
        while z < z1 - 0.5:
            g.add(self.decal("JointX", (x1 - x0, 0.01, 0.14), self.mat("Joint"), ((x0 + x1) / 2, y, z)))
            z += step
        x = x0 + step
        while x < x1 - 0.5:
            g.add(self.decal("JointZ", (0.14, 0.01, z1 - z0), self.mat("Joint"), (x, y, (z0 + z1) / 2)))
            x += step
        self.group("Square").add(g)

    def lamp_post(self, name, x, z, arm_yaw):
        """A street lamp on the pavement, its arm reaching out along arm_yaw."""
        root = Obj(name, (x, self.floor_at(x, z), z), (0, arm_yaw, 0))
        root.add(self.part("Pole", "cylinder", (0.16, 6.0, 0.16), "Metal", (0, 3.0, 0), segments=8))
        root.add(self.part("Arm", "box", (0.22, 0.14, 1.6), "Metal", (0, 5.9, 0.75), (-4, 0, 0), solid=False))
        return root

    def dead_tree(self, name, x, z, height):
        """A leafless tree in a concrete planter."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, self.floor_at(x, z), z))
        root.add(self.part("Planter", "box", (2.0, 0.5, 2.0), "Concrete", (0, 0.25, 0)))
        root.add(self.part("Trunk", "cylinder", (0.32, height, 0.32), "Wood", (0, 0.5 + height / 2, 0), segments=8))
        for i in range(3):
            yaw = i * 120 + rng.uniform(-25, 25)
            lean = rng.uniform(30, 45)
            length = rng.uniform(1.4, 2.2)
            bx, bz = rotate_xz(0, math.sin(math.radians(lean)) * length / 2, yaw)
            root.add(self.part("Branch%d" % i, "cylinder", (0.12, length, 0.12), "Wood",
                               (bx, 0.5 + height * rng.uniform(0.7, 0.95) + math.cos(math.radians(lean)) * length / 2, bz),
                               (lean, yaw, 0), solid=False, segments=6))
        return root

    def barrier_row(self, name, x, z, yaw, count):
        """Concrete road barriers in a ragged row along yaw."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, 0, z), (0, yaw, 0))
        for i in range(count):
            root.add(self.part("Barrier%d" % i, "box", (2.0, 0.82, 0.6), "Concrete",
                               ((i - (count - 1) / 2) * 2.15, 0.41, rng.uniform(-0.15, 0.15)),
                               (0, rng.uniform(-7, 7), 0)))
        return root

    def monument(self, x, z):
        """The war memorial in the middle of the square: a stepped base and an obelisk."""
        root = Obj("Memorial", (x, 0.03, z))
        root.add(self.part("Base", "box", (7.0, 0.6, 7.0), "Concrete", (0, 0.3, 0)))
        root.add(self.part("Step", "box", (5.0, 0.6, 5.0), "Concrete", (0, 0.9, 0)))
        root.add(self.part("Obelisk", "box", (1.5, 8.0, 1.5), "Trim", (0, 5.2, 0)))
        root.add(self.part("Tip", "cone", (2.1, 1.4, 2.1), "Trim", (0, 9.2, 0), (0, 45, 0), solid=False, segments=4))
        self.add("Square", root)


def build_city():
    m = CityBuilder("CityWorld", 1931, city_palette())
    rng = m.rng
    post = (0.0, CURB + 2 * STOREY + 0.25, 0.0)
    # Soldiers appear on the square's far half (31 to 42 m; a soldier in sight of the player
    # may stop and fight where it stands) and close in to its near half (16 to 28 m), so one
    # stands about 40 px tall or more on a 720-pixel screen wherever it fights.
    spawns = [(-8, 34), (8, 34), (-14, 32), (14, 32), (-10, 38), (10, 38), (-18, 30), (18, 30),
              (-22, 26), (22, 26), (-7, 41), (7, 41), (0, 31), (-16, 36), (16, 36), (-26, 22)]
    moves = [(-14, 21), (14, 21), (-8, 25), (8, 25), (-3, 27), (3, 27), (0, 19), (-16, 11), (16, 11),
             (-20, 17), (20, 17), (-11, 16), (11, 16)]
    helis = [(-70, 35, 130), (70, 35, 130), (-25, 38, 165), (25, 38, 165)]
    attack = (0, 19.5, 42)
    waypoints = [(0, 86), (0, 66), (-14, 30), (14, 30), (-12, 50), (12, 50), (-44, 63), (44, 63)]
    tank_spawns = [(-3.5, 140), (3.5, 152)]
    m.set_markers(post, (0, 40), spawns, moves, helis, attack, waypoints, tank_spawns)
    # Tanks come down the avenue and fan out over the square and the cross street.
    m.lane([(0, 58), (0, 160)], 4.5)
    m.lane([(-50, 63), (50, 63)], 2.5)
    m.lane([(0, 66), (-12, 50), (-14, 30), (14, 30), (12, 50), (0, 66)], 3.0)

    # Ground: the walkable part under the battlefield, plain slabs around it.
    m.add("Terrain", m.floor("Ground", (200, 1, 200), "Asphalt", (0, -0.5, 85)))
    for name, (x0, z0, x1, z1) in (("GroundWest", (-280, -120, -100, 340)), ("GroundEast", (100, -120, 280, 340)),
                                   ("GroundBack", (-100, -120, 100, -15)), ("GroundFar", (-100, 185, 100, 340))):
        m.add("Terrain", m.part(name, "box", (x1 - x0, 1, z1 - z0), "Asphalt", ((x0 + x1) / 2, -0.5, (z0 + z1) / 2),
                               blocks=False, shadows=False))

    # The square: paved, with a memorial in the middle.
    m.add("Square", m.floor("Paving", (52, 0.03, 42), "Paving", (0, 0.015, 37)))
    m.paving_joints(-26, 16, 26, 58, 5.2)
    m.monument(0, 37)

    # Road markings.
    m.street_dashes("AvenueLine", (0, 68), (0, 185))
    m.street_dashes("FrontStreetLine", (-70, 10), (70, 10))
    m.street_dashes("CrossStreetLine", (-70, 63), (70, 63))
    m.crossing("CrossingFront", 0, 10, 90, 10)
    m.crossing("CrossingAvenue", 0, 63.0, 90, 8)

    # The post's row: the player's two-storey building between taller neighbours.
    x0, z0, x1, z1 = m.block("PostRow", -70, -40, 70, 4, sidewalk=2.8)
    post_b = m.building("PostBuilding", -7, -11, 7, 1.2, 2, "Plaster", windows=False, roof=False)
    post_b.add(m.part("RoofSlab", "box", (14.3, 0.25, 12.5), "Concrete", (0, STOREY + 0.125, 0)))
    roof_y = post[1]
    for name, a, b in (("ParapetWest", (-7, -11), (-7, 0.4)), ("ParapetEast", (7, -11), (7, 0.4)),
                       ("ParapetBack", (-7, -11), (7, -11))):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        yaw = yaw_to(a, b)
        m.add("PostDefences", m.part(name, "box", (0.3, 0.45, length), "Trim",
                                   ((a[0] + b[0]) / 2, roof_y + 0.225, (a[1] + b[1]) / 2), (0, yaw, 0), blocks=False))
    m.add("PostDefences", m.sandbag_arc("SandbagPost", (post[0], post[2]), 1.05, -140, 140, roof_y, 4, nav=False))
    m.add("PostDefences", m.part("RoofHatch", "box", (1.4, 1.0, 1.4), "Concrete", (3.5, roof_y + 0.5, -6), blocks=False))
    post_crates = m.crate_stack("AmmoCrates", -2.6, -2.4, 12, 2, roof_y)
    m.add("PostDefences", post_crates)
    m.add("PostDefences", m.part("RoofTank", "cylinder", (1.8, 2.0, 1.8), "Metal", (-4, roof_y + 1.0, -8),
                               blocks=False, segments=12))
    for bx0, bx1, storeys, style in ((-70, -52, 4, "PlasterGrey"), (-52, -38, 3, "brick"), (-38, -22, 5, "Concrete"),
                                     (-22, -7.4, 4, "brick"), (7.4, 22, 4, "Plaster"), (22, 38, 3, "brick"),
                                     (38, 52, 5, "PlasterGrey"), (52, 70 - 2.8, 4, "Concrete")):
        m.building("Row%+d" % int(bx0), bx0 if bx0 > x0 else x0, -30, bx1, 1.2, storeys, style, windows=False)

    def fill(name, bx0, bz0, bx1, bz1, storeys, styles, damaged=0.0, split=None):
        """Buildings in a block: columns along X, one or two rows along Z."""
        ix0, iz0, ix1, iz1 = m.block(name, bx0, bz0, bx1, bz1)
        rows = [(iz0, iz1)]
        if iz1 - iz0 > 22:
            mid = split or (iz0 + iz1) / 2 + rng.uniform(-3, 3)
            rows = [(iz0, mid), (mid, iz1)]
        for r, (rz0, rz1) in enumerate(rows):
            x = ix0
            i = 0
            while x < ix1 - 0.1:
                w = rng.choice(WIDTH_CLASSES[:3])
                if ix1 - (x + w) < 8:
                    w = ix1 - x
                gap = 0.0
                if x + w < ix1 - 8 and rng.random() < 0.2:
                    gap = 3.0  # an alley
                m.building("%s_%d%d" % (name, r, i), x, rz0, x + w, rz1, rng.randint(*storeys), rng.choice(styles),
                           damaged=rng.random() < damaged)
                x += w + gap
                i += 1

    styles = ["brick", "brick", "Plaster", "PlasterGrey", "Concrete"]
    fill("SquareEast", 36, 16, 70, 58, (3, 5), styles, 0.3)
    fill("SquareWest", -70, 16, -36, 58, (3, 5), styles, 0.3)
    fill("AvenueEast", 7, 68, 26, 108, (3, 6), styles, 0.25)
    fill("AvenueWest", -26, 68, -7, 108, (3, 6), styles, 0.25)
    fill("FarEast", 36, 68, 70, 108, (3, 6), styles, 0.2)
    fill("FarWest", -70, 68, -36, 108, (3, 6), styles, 0.2)
    fill("NorthEast", 7, 118, 26, 158, (4, 7), styles, 0.1)
    fill("NorthWest", -26, 118, -7, 158, (4, 7), styles, 0.1)
    fill("NorthFarEast", 36, 118, 70, 158, (4, 7), styles, 0.1)
    fill("NorthFarWest", -70, 118, -36, 158, (4, 7), styles, 0.1)

    # Far blocks: plain masses that close the streets and make the skyline (no windows).
    far = [(7, 168, 40, 200), (-40, 168, -7, 200), (46, 168, 90, 200), (-90, 168, -46, 200),
           (84, -30, 120, 58), (-120, -30, -84, 58), (84, 68, 120, 158), (-120, 68, -84, 158)]
    for i, (fx0, fz0, fx1, fz1) in enumerate(far):
        h = rng.uniform(14, 26)
        m.add("Skyline", m.part("FarBlock%d" % i, "box", (fx1 - fx0, h, fz1 - fz0), "Skyline",
                                ((fx0 + fx1) / 2, h / 2, (fz0 + fz1) / 2)))
    for i in range(14):
        x = -210 + i * 32 + rng.uniform(-6, 6)
        h = rng.uniform(24, 48)
        w = rng.uniform(14, 26)
        m.add("Skyline", m.part("Tower%d" % i, "box", (w, h, rng.uniform(14, 24)), "Skyline",
                                (x, h / 2, rng.uniform(235, 290)), (0, rng.uniform(-8, 8), 0), blocks=False))

    # Street furniture, wrecks and cover. Each prop is dropped if it would cut a sight line,
    # stand on a marker or block the tank lane.
    for i, z in enumerate(range(20, 58, 12)):
        m.place("Props", m.lamp_post("LampSquareW%d" % i, -25.3, z, 90))
        m.place("Props", m.lamp_post("LampSquareE%d" % i, 25.3, z, -90))
    for i, z in enumerate(range(72, 108, 12)):
        m.place("Props", m.lamp_post("LampAvenueW%d" % i, -8.2, z, 90))
        m.place("Props", m.lamp_post("LampAvenueE%d" % i, 8.2, z, -90))
    for i, x in enumerate((-60, -45, 45, 60)):
        m.place("Props", m.lamp_post("LampFront%d" % i, x, 17.2, 180))

    cars = [(-24, 6.2, 92), (-9, 14, 265), (23, 5.8, 88), (41, 13.5, 275), (-31, 40, 3), (32.5, 21, 176),
            (-5.6, 76, 2), (5.9, 103, 183), (-32.5, 59.2, 80), (57, 59.2, 262), (-56, 14, 95),
            (31, 86, 186), (-5.6, 124, 178), (58, 6, 89)]
    for i, (x, z, yaw) in enumerate(cars):
        m.place("Wrecks", m.burnt_car("BurntCar%d" % i, x, z, yaw + rng.uniform(-6, 6), wheels=rng.random() < 0.6))

    rubble = [(-38, 30, 2.8, 1.4), (38.5, 44, 3.2, 1.6), (9.8, 84, 2.4, 1.2), (-9.8, 98, 2.6, 1.3),
              (-24, 12, 2.0, 0.9), (27, 57.4, 1.8, 0.9), (-54, 67.2, 1.5, 0.8), (36.8, 96, 2.6, 1.2),
              (-9, 22.5, 1.6, 0.8), (19, 36, 1.5, 0.7), (-38.2, 52, 2.4, 1.2), (38.4, 24, 2.0, 1.0),
              (-24.5, 46, 1.8, 0.9), (8.5, 74, 1.8, 0.9)]
    for i, (x, z, r, h) in enumerate(rubble):
        m.place("Rubble", m.rubble_pile("Rubble%d" % i, x, z, r, h, ["Concrete", "Brick8", "Trim"]))

    # Fighting positions in the square: sandbag walls the attackers run between.
    bags = [((-9, 34.5), (-5.5, 36), 3), ((5.5, 40.5), (9, 42), 3), ((-22, 50), (-17, 53), 3),
            ((14, 55), (19, 53), 3), ((-3, 45.5), (3, 45.5), 2), ((-34, 22), (-30, 21), 3),
            ((-20, 38), (-20, 42), 3), ((21, 27), (24, 29), 3)]
    for i, (a, b, c) in enumerate(bags):
        m.place("Cover", m.sandbag_run("SandbagWall%d" % i, a, b, 0.03, c + 1, bag=FIELD_BAG))
    for i, (x, z, yaw, n) in enumerate(((-20, 30, 10, 3), (22, 48, -20, 2), (22.5, 57, 40, 1), (9, 18, 5, 2),
                                        (-27.5, 36, 0, 2), (29, 26, 30, 1), (-6, 88, 15, 2), (4.5, 20.5, 25, 2))):
        m.place("Cover", m.crate_stack("Crates%d" % i, x, z, yaw, n, m.floor_at(x, z)))
    for i, (x, z, yaw, n) in enumerate(((-34, 66.9, 0, 3), (14, 59.1, 0, 2), (-31, 72, 0, 3), (31, 70, 0, 2))):
        m.place("Cover", m.barrier_row("Barriers%d" % i, x, z, yaw, n))
    for i, (x, z) in enumerate(((-22, 20), (22, 20), (-22, 54), (22, 54))):
        m.place("Square", m.dead_tree("DeadTree%d" % i, x, z, rng.uniform(3.2, 4.2)))
    m.place("Wrecks", m.burnt_bus("BurntBus", -33.5, 100, 2))
    m.place("Wrecks", m.burnt_car("Overturned", -44, 6.5, 95, flipped=True))
    m.place("Wrecks", m.burnt_car("Overturned2", -30.5, 24, 20, flipped=True))
    for i, (x, z, r) in enumerate(((-8, 12, 2.2), (12, 7, 1.8), (-15, 33, 2.5), (10, 46, 2.0), (3, 54, 1.6),
                                   (-2, 76, 2.4), (24, 40, 1.8), (-30, 54, 2.0), (-40, 9, 2.6), (45, 62, 2.2),
                                   (0, 100, 2.5), (-18, 25, 1.5))):
        m.place("Scorch", m.scorch("Scorch%d" % i, x, z, r))

    m.finish_buildings((post[0], post[1] + EYE_HEIGHT, post[2]), 0.0)
    m.write_markers(sun_rotation=(38, 28, 0), sun_color=(1.0, 0.93, 0.82), sun_intensity=0.95,
                    environment=dict(skyTopColor=[0.42, 0.5, 0.6, 1], skyHorizonColor=[0.72, 0.75, 0.78, 1],
                                     groundColor=[0.33, 0.32, 0.31, 1], ambientColor=[0.47, 0.49, 0.53, 1],
                                     fog=True, fogColor=[0.64, 0.68, 0.72, 1], fogStart=35, fogEnd=320,
                                     shadowDistance=90),
                    nav_settings=NAV_SETTINGS)
    m.validate()
    return m


# ---------------------------------------------------------------------------------------
# Desert
# ---------------------------------------------------------------------------------------


def desert_palette():
    return Palette(
        Sand=((0.8, 0.71, 0.57), "sand", (80, 80)),
        DuneSand=((0.84, 0.74, 0.58), "sand", (6, 3)),
        PitFloor=((0.56, 0.48, 0.37), "noise", (2, 2)),
        Track=((0.66, 0.58, 0.46), "noise", (1, 6)),
        Rock=((0.52, 0.45, 0.38), "noise", (2, 2)),
        Adobe=((0.72, 0.62, 0.48), "noise", (2, 1)),
        Brick=((0.66, 0.52, 0.43), "brick", (2, 2)),
        Sandbag=((0.6, 0.56, 0.44), "noise", (2, 1)),
        Scorch=((0.24, 0.2, 0.16, 0.5), "noise"),
        Canvas=((0.66, 0.64, 0.5), "camouflage", (2, 2)),
        DeadWood=((0.36, 0.28, 0.2), "noise", (1, 3)),
        PalmLeaf=((0.4, 0.42, 0.25), "noise", (1, 3)),
        Wood=((0.52, 0.4, 0.27), "noise", (1, 2)),
        BurntMetal=((0.3, 0.23, 0.18), "noise", (2, 2)),
        Soot=((0.11, 0.1, 0.1), "noise"),
        Rubber=((0.07, 0.07, 0.07), "none"),
        Rubble=((0.66, 0.57, 0.45), "noise", (3, 3)),
        Drum=((0.32, 0.3, 0.24), "noise"),
    )


class DesertBuilder(MapBuilder):
    def dune(self, name, x, z, length, width, height, yaw, nav=True):
        """A dune: overlapping spherical caps along its length, the middle one the highest.

        nav: True walkable, False blocking, None left out of navigation (far backdrop dunes)."""
        rng = self.piece_rng(name)
        root = Obj(name)
        n = max(1, int(round(length / width)))
        for i in range(n):
            t = (i + 0.5) / n - 0.5
            dx, dz = rotate_xz(0, t * (length - width), yaw)
            h = height * (1.0 - 0.35 * abs(t) * 2) * rng.uniform(0.9, 1.0)
            r = width / 2 * rng.uniform(0.9, 1.1)
            root.add(self.cap("Crest%d" % i, x + dx, z + dz, r, h, "DuneSand", nav=nav, segments=40))
        return root

    def rock(self, name, x, z, size):
        """An outcrop: a big tilted block half sunk in the sand and a few smaller ones around it."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, 0, z), (0, rng.uniform(0, 360), 0))
        root.add(self.part("Block", "box", (size * 1.4, size, size * 1.1), "Rock", (0, size * 0.3, 0),
                           (rng.uniform(-12, 12), 0, rng.uniform(-15, 15))))
        for i in range(rng.randint(2, 3)):
            s = size * rng.uniform(0.35, 0.65)
            a = rng.uniform(0, 2 * math.pi)
            root.add(self.part("Stone%d" % i, "box", (s * 1.2, s * 0.8, s), "Rock",
                               (math.sin(a) * size * 0.85, s * 0.25, math.cos(a) * size * 0.85),
                               (rng.uniform(-25, 25), rng.uniform(0, 180), rng.uniform(-25, 25))))
        return root

    def ruin_wall(self, name, p0, p1, height, mat="Adobe", thickness=0.5, key=None):
        """A broken wall from p0 to p1: segments of uneven height, some fallen, one collider each."""
        rng = self.piece_rng(key or name)
        root = Obj(name)
        length = math.hypot(p1[0] - p0[0], p1[1] - p0[1])
        yaw = yaw_to(p0, p1)
        n = max(1, int(round(length / 1.5)))
        seg = length / n
        for i in range(n):
            t = (i + 0.5) / n
            h = height * rng.choice((0.3, 0.55, 0.8, 1.0, 1.0))
            if rng.random() < 0.15:
                continue  # a breach
            x, z = p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t
            root.add(self.part("Segment%d" % i, "box", (thickness, h, seg * 1.01), mat, (x, h / 2, z), (0, yaw, 0)))
        return root

    def ruin_house(self, name, x, z, w, d, height, yaw, mat="Adobe"):
        """Four broken walls of a mud-brick house, with fallen debris inside."""
        rng = self.piece_rng(name)
        root = Obj(name)
        corners = [rotate_xz(cx, cz, yaw) for cx, cz in ((-w / 2, -d / 2), (w / 2, -d / 2), (w / 2, d / 2), (-w / 2, d / 2))]
        corners = [(x + cx, z + cz) for cx, cz in corners]
        for i in range(4):
            if rng.random() < 0.2:
                continue
            wall = self.ruin_wall("Wall%d" % i, corners[i], corners[(i + 1) % 4], height * rng.uniform(0.7, 1.0), mat,
                                  key="%s/Wall%d" % (name, i))
            if wall.children:
                root.add(wall)
        root.add(self.rubble_pile("Debris", x + rng.uniform(-w / 5, w / 5), z + rng.uniform(-d / 5, d / 5),
                                  min(w, d) * 0.25, 0.6, [mat, "Rock"], key=name + "/Debris"))
        return root

    def palm(self, name, x, z, height):
        """A leaning date palm: a trunk of three tilting pieces and drooping fronds."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, 0, z), (0, rng.uniform(0, 360), 0))
        lean = rng.uniform(4, 10)
        seg = height / 3
        px, py = 0.0, 0.0
        for i in range(3):
            tilt = lean * (i + 1) * 0.6
            cx = px + math.sin(math.radians(tilt)) * seg / 2
            cy = py + math.cos(math.radians(tilt)) * seg / 2
            root.add(self.part("Trunk%d" % i, "cylinder", (0.36 - 0.05 * i, seg * 1.05, 0.36 - 0.05 * i), "DeadWood",
                               (0, cy, cx), (tilt, 0, 0), solid=i == 0, segments=8))
            px += math.sin(math.radians(tilt)) * seg
            py += math.cos(math.radians(tilt)) * seg
        for i in range(7):
            yaw = i * 360 / 7 + rng.uniform(-15, 15)
            droop = rng.uniform(20, 45)
            fx, fz = rotate_xz(0, 1.3, yaw)
            root.add(self.part("Frond%d" % i, "box", (0.5, 0.05, 2.8), "PalmLeaf",
                               (fx, py - 0.3, px + fz), (droop, yaw, 0), solid=False))
        return root

    def dry_tree(self, name, x, z, height):
        """A dead acacia: a trunk and four bare branches."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, 0, z))
        root.add(self.part("Trunk", "cylinder", (0.3, height, 0.3), "DeadWood", (0, height / 2, 0), segments=7))
        for i in range(4):
            yaw = i * 90 + rng.uniform(-30, 30)
            lean = rng.uniform(35, 60)
            length = rng.uniform(1.2, 2.0)
            bx, bz = rotate_xz(0, math.sin(math.radians(lean)) * length / 2, yaw)
            root.add(self.part("Branch%d" % i, "cylinder", (0.1, length, 0.1), "DeadWood",
                               (bx, height * rng.uniform(0.6, 0.95) + math.cos(math.radians(lean)) * length / 2, bz),
                               (lean, yaw, 0), solid=False, segments=5))
        return root

    def tent(self, name, x, z, yaw, length=4.5, width=3.2, height=2.2):
        """A ridge tent: two sloped canvas panels over one collider volume."""
        root = self.volume(name, (width, height, length), (x, height / 2, z), (0, yaw, 0))
        half = width / 2
        slope = math.degrees(math.atan2(height, half))
        panel = math.hypot(height, half)
        for side in (-1, 1):
            root.add(self.part("Panel", "box", (panel, 0.05, length), "Canvas",
                               (side * half / 2, 0, 0), (0, 0, -side * slope), solid=False))
        root.add(self.part("Pole", "cylinder", (0.06, length + 0.4, 0.06), "Wood", (0, height / 2, 0), (90, 0, 0),
                           solid=False, segments=5))
        return root

    def wreck_truck(self, name, x, z, yaw):
        """A burnt-out lorry: one collider volume, chassis, cab, a sagging bed and axles."""
        root = self.volume(name, (2.4, 2.6, 6.5), (x, 1.3, z), (0, yaw, 0))
        root.add(self.part("Chassis", "box", (2.3, 0.5, 6.4), "BurntMetal", (0, -0.75, 0), solid=False))
        root.add(self.part("Cab", "box", (2.3, 1.6, 1.9), "Soot", (0, 0.3, 2.1), solid=False))
        root.add(self.part("Bed", "box", (2.4, 0.9, 4.0), "BurntMetal", (0, -0.1, -1.1), (0, 0, 4), solid=False))
        for i, wz in enumerate((2.2, -1.6)):
            root.add(self.part("Axle%d" % i, "cylinder", (1.0, 2.45, 1.0), "Rubber", (0, -0.8, wz), (0, 0, 90),
                               solid=False, segments=12))
        return root

    def drums(self, name, x, z, count, base_y=0.0):
        """Oil drums, a few knocked over."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, base_y, z))
        for i in range(count):
            a = i * 2.3
            fallen = rng.random() < 0.3
            pos = (math.sin(a) * 0.7 * (i > 0), 0.3 if fallen else 0.45, math.cos(a) * 0.7 * (i > 0))
            root.add(self.part("Drum%d" % i, "cylinder", (0.6, 0.9, 0.6), "Drum", pos,
                               (90, rng.uniform(0, 180), 0) if fallen else (0, 0, 0), segments=10))
        return root

    def track(self, points, width):
        """A driven dirt track along the points (flat decals on the sand)."""
        g = Obj("Track")
        for i in range(len(points) - 1):
            a, b = points[i], points[i + 1]
            length = math.hypot(b[0] - a[0], b[1] - a[1])
            g.add(self.decal("Segment%d" % i, (width, 0.02, length + width * 0.5), self.mat("Track"),
                             ((a[0] + b[0]) / 2, 0.01, (a[1] + b[1]) / 2), (0, yaw_to(a, b), 0)))
        self.group("Terrain").add(g)

    def telegraph_pole(self, name, x, z):
        """A leaning wooden telegraph pole with its cross bar."""
        rng = self.piece_rng(name)
        root = Obj(name, (x, 0, z), (0, rng.uniform(-4, 4), rng.uniform(-4, 4)))
        root.add(self.part("Pole", "cylinder", (0.22, 7.0, 0.22), "DeadWood", (0, 3.5, 0), segments=6))
        root.add(self.part("Bar", "box", (1.6, 0.12, 0.12), "DeadWood", (0, 6.6, 0), solid=False))
        return root


def build_desert():
    m = DesertBuilder("DesertWorld", 1942, desert_palette())
    rng = m.rng
    floor_y = 3.02
    post = (0.0, floor_y, 0.0)
    # Soldiers appear over the dunes 32 to 40 m out (a soldier in sight of the player may stop
    # and fight where it stands) and close in to 16 to 28 m, so one stands about 40 px tall or
    # more on a 720-pixel screen wherever it fights.
    spawns = [(-20, 26), (20, 26), (-12, 30), (12, 30), (-26, 22), (26, 22), (-6, 34), (6, 34),
              (-16, 34), (16, 34), (0, 38), (-28, 28), (28, 28), (-10, 38), (10, 38), (0, 32)]
    moves = [(-12, 18), (12, 18), (-17, 20), (18, 21), (-6, 24), (8, 25), (-18, 12), (18, 13),
             (-14, 22), (14, 22), (0, 27), (-22, 16), (22, 16)]
    helis = [(-80, 33, 120), (80, 33, 120), (-30, 36, 170), (30, 36, 170)]
    attack = (0, 16.5, 42)
    waypoints = [(0, 86), (-20, 72), (20, 70), (-26, 52), (24, 48), (-8, 40), (10, 33)]
    tank_spawns = [(-8, 150), (8, 160)]
    m.set_markers(post, (0, 40), spawns, moves, helis, attack, waypoints, tank_spawns)
    track = [(10, 260), (14, 200), (8, 160), (-8, 150), (-4, 128), (-2, 112), (0, 86), (-12, 78), (-20, 72),
             (-25, 62), (-26, 52), (-18, 44), (-8, 40), (10, 33)]
    m.lane(track, 3.0)
    m.lane([(0, 86), (12, 78), (20, 70), (24, 58), (24, 48), (18, 38), (10, 33)], 3.0)

    m.add("Terrain", m.floor("Ground", (220, 1, 220), "Sand", (0, -0.5, 80)))
    for name, (x0, z0, x1, z1) in (("GroundWest", (-600, -200, -110, 600)), ("GroundEast", (110, -200, 600, 600)),
                                   ("GroundBack", (-110, -200, 110, -30)), ("GroundFar", (-110, 190, 110, 600))):
        m.add("Terrain", m.part(name, "box", (x1 - x0, 1, z1 - z0), "Sand", ((x0 + x1) / 2, -0.5, (z0 + z1) / 2),
                               blocks=False, shadows=False))
    m.track(track, 4.0)

    # The rise: a cap of sand 3 m high and 20 m across, solid (no floor on it), with the dug-in
    # post on top: a pit floor ringed by sandbags and a low earth berm.
    m.add("PostDefences", m.cap("Rise", 0, 0, 10.0, floor_y - 0.02, "DuneSand", segments=48))
    m.add("PostDefences", m.part("PitFloor", "cylinder", (3.6, 0.12, 3.6), "PitFloor", (0, floor_y - 0.06, 0),
                                 blocks=False, segments=20))
    m.add("PostDefences", m.sandbag_arc("SandbagRing", (0, 0), 1.75, -150, 150, floor_y - 0.05, 4, nav=False))
    berm = Obj("Berm")
    for i in range(12):
        a = math.radians(i * 30 + 15)
        berm.add(m.cap("Mound%d" % i, math.sin(a) * 2.7, math.cos(a) * 2.7, 0.8, 0.5, "DuneSand",
                       floor_y - 0.05, nav=None, segments=12))
    m.add("PostDefences", berm)
    m.add("PostDefences", m.crate_stack("AmmoCrates", -1.6, -2.6, 30, 1, floor_y - 0.4))
    m.add("PostDefences", m.drums("Fuel", 2.2, -2.4, 2, floor_y - 0.35))

    # The skyline: mesas far off, a ridge of high dunes behind the battlefield, dunes on the flanks.
    for i, (x, z, r, h) in enumerate(((-330, 470, 60, 42), (-170, 520, 45, 55), (40, 540, 80, 38), (230, 500, 55, 48),
                                      (380, 430, 70, 36), (-420, 380, 60, 30))):
        mesa = Obj("Mesa%d" % i, (x, 0, z), (0, rng.uniform(0, 360), 0))
        mesa.add(m.cap("Talus", 0, 0, r * 1.35, h * 0.4, "DuneSand", nav=None, segments=24))
        for k in range(3):
            cr = r * rng.uniform(0.45, 0.8)
            ch = h * rng.uniform(0.6, 1.0) if k else h
            ox, oz = rotate_xz(0, r * 0.55 * k, 120 * k + rng.uniform(-20, 20))
            mesa.add(m.part("Cliff%d" % k, "cylinder", (2 * cr, ch, 2 * cr), "Rock", (ox, ch / 2, oz),
                            blocks=False, segments=rng.choice((7, 8, 9))))
        m.add("Skyline", mesa)
    ridge = [(-190, 230, 180, 110, 22), (-40, 250, 200, 120, 26), (120, 235, 170, 100, 20), (240, 150, 160, 90, 18),
             (-240, 120, 160, 100, 18), (-230, -10, 140, 90, 14), (230, 10, 140, 90, 14)]
    for i, (x, z, length, width, h) in enumerate(ridge):
        m.add("Dunes", m.dune("Ridge%d" % i, x, z, length, width, h, rng.uniform(-25, 25), nav=None))
    flanks = [(-92, 60, 60, 34, 5.0, 15), (-84, 140, 60, 36, 6.0, -10), (94, 70, 60, 34, 5.2, -15),
              (88, 146, 64, 36, 6.5, 12), (-40, 180, 60, 30, 4.5, 80), (48, 184, 56, 28, 4.0, 95),
              (-100, -10, 50, 30, 4.0, 30), (104, 0, 50, 30, 4.0, -30)]
    for i, (x, z, length, width, h, yaw) in enumerate(flanks):
        m.add("Dunes", m.dune("Flank%d" % i, x, z, length, width, h, yaw))
    swells = [(-52, 104, 28, 16, 1.0, 25), (54, 112, 28, 16, 1.0, -20), (-70, 66, 22, 14, 0.8, 60),
              (8, 128, 30, 14, 1.0, 85), (72, 40, 22, 14, 0.8, -40)]
    for i, (x, z, length, width, h, yaw) in enumerate(swells):
        m.place("Dunes", m.dune("Swell%d" % i, x, z, length, width, h, yaw))

    # A ruined hamlet in the middle distance, its broken minaret, and a few lone walls.
    houses = [(-44, 74, 9, 7, 3.2, 12), (-58, 92, 8, 8, 2.8, -8), (-36, 100, 7, 6, 2.6, 25), (46, 84, 10, 7, 3.4, -15),
              (62, 66, 7, 6, 2.6, 20), (-18, 110, 8, 6, 3.0, 5), (26, 110, 9, 7, 3.2, -5), (60, 104, 8, 7, 3.0, 10),
              (-70, 50, 7, 6, 2.4, -20), (-22, 146, 10, 8, 3.4, 0)]
    for i, (x, z, w, d, h, yaw) in enumerate(houses):
        m.place("Ruins", m.ruin_house("RuinHouse%d" % i, x, z, w, d, h, yaw, "Brick" if i % 4 == 3 else "Adobe"))
    minaret = Obj("Minaret", (-28, 0, 122))
    minaret.add(m.part("Base", "box", (4.2, 3.0, 4.2), "Adobe", (0, 1.5, 0)))
    minaret.add(m.part("Shaft", "cylinder", (2.4, 9.0, 2.4), "Brick", (0, 7.5, 0), segments=12))
    minaret.add(m.part("Gallery", "cylinder", (3.2, 0.5, 3.2), "Adobe", (0, 12.1, 0), segments=12))
    minaret.add(m.part("Stump", "box", (1.2, 1.6, 0.6), "Brick", (0.5, 13.1, 0.3), (0, 30, 8)))
    m.place("Ruins", minaret)
    for i, (a, b, h) in enumerate((((-48, 20), (-41, 22), 2.0), ((37, 16), (44, 14), 1.8), ((-16, 94), (-8, 96), 2.4),
                                    ((-72, 82), (-70, 72), 2.2), ((30, 36), (34, 42), 1.6), ((-36, 40), (-33, 46), 1.5))):
        m.place("Ruins", m.ruin_wall("LoneWall%d" % i, a, b, h))

    rocks = [(-34, 34, 1.6), (33, 40, 1.4), (46, 24, 1.8), (-18, 30, 1.0), (10, 64, 1.2), (-64, 24, 2.4),
             (72, 58, 2.6), (-8, 74, 1.1), (60, 34, 1.6), (-76, 58, 2.2), (-52, 124, 2.8), (54, 130, 2.6),
             (28, 74, 1.0), (-30, 62, 1.1), (76, 100, 2.4), (-20, 14, 0.9), (22, 12, 1.0), (-86, 100, 3.0),
             (86, 116, 3.0), (36, 150, 2.6)]
    for i, (x, z, s) in enumerate(rocks):
        m.place("Rocks", m.rock("Rock%d" % i, x, z, s))

    # The old well with its palms, and dead trees about the plain.
    m.place("Trees", m.part("Well", "cylinder", (2.4, 0.9, 2.4), "Adobe", (50, 0.45, 96), segments=14))
    for i, (x, z, h) in enumerate(((53, 92, 7.5), (56, 98, 6.2), (47, 100, 8.0), (44, 92, 6.6), (-62, 104, 6.8),
                                   (-55, 84, 7.2), (-50, 80, 5.8))):
        m.place("Trees", m.palm("Palm%d" % i, x, z, h))
    for i, (x, z, h) in enumerate(((-28, 20, 3.2), (36, 56, 3.6), (-60, 40, 3.0), (70, 28, 3.4), (6, 124, 3.8),
                                   (-10, 62, 3.0))):
        m.place("Trees", m.dry_tree("DryTree%d" % i, x, z, h))

    # An abandoned camp on the left and a burnt convoy along the track.
    for i, (x, z, yaw) in enumerate(((-52, 34, 20), (-57, 28, 35), (-46, 26, 5))):
        m.place("Camp", m.tent("Tent%d" % i, x, z, yaw))
    m.place("Camp", m.drums("Drums0", -44, 33, 3))
    m.place("Camp", m.crate_stack("Crates0", -55, 38, 25, 3))
    m.place("Wrecks", m.wreck_truck("Truck0", 10, 104, 160))
    m.place("Wrecks", m.wreck_truck("Truck1", -14, 134, 20))
    m.place("Wrecks", m.burnt_car("Jeep0", 30, 58, 200, wheels=False))
    m.place("Wrecks", m.burnt_car("Jeep1", -36, 52, 75))
    m.place("Wrecks", m.drums("Drums1", 15, 98, 2))

    # Enemy cover: sandbag nests and crates in the field.
    for i, (a, b) in enumerate((((-21, 38), (-17, 34)), ((4, 44.5), (7.5, 46)), ((-5, 62), (1, 64)),
                                ((32, 66), (36, 63)), ((-46, 58), (-42, 61)), ((44, 44), (48, 47)),
                                ((-4, 24), (0, 26)), ((6, 58), (10, 60)))):
        m.place("Cover", m.sandbag_run("SandbagNest%d" % i, a, b, 0.0, 4, bag=FIELD_BAG))
    for i, (x, z, yaw, n) in enumerate(((-10, 26, 15, 2), (20, 22, -10, 1), (4, 48, 40, 2), (-36, 70, 0, 3),
                                        (38, 76, 20, 2))):
        m.place("Cover", m.crate_stack("Crates%d" % (i + 1), x, z, yaw, n))
    for i, (x, z, r) in enumerate(((-14, 22, 2.0), (10, 28, 2.4), (-30, 36, 2.2), (20, 54, 2.6), (-6, 48, 1.8),
                                   (34, 24, 2.0), (-22, 66, 2.4), (4, 78, 2.2))):
        m.place("Scorch", m.scorch("Crater%d" % i, x, z, r))
    for i, z in enumerate(range(96, 240, 18)):
        m.place("Props", m.telegraph_pole("Pole%d" % i, 20 + (z - 96) * 0.04, z))

    m.write_markers(sun_rotation=(48, -35, 0), sun_color=(1.0, 0.92, 0.78), sun_intensity=1.15,
                    environment=dict(skyTopColor=[0.32, 0.53, 0.84, 1], skyHorizonColor=[0.93, 0.87, 0.76, 1],
                                     groundColor=[0.6, 0.52, 0.42, 1], ambientColor=[0.58, 0.54, 0.5, 1],
                                     fog=True, fogColor=[0.9, 0.84, 0.72, 1], fogStart=80, fogEnd=700,
                                     shadowDistance=100),
                    nav_settings=NAV_SETTINGS)
    m.validate()
    return m


# Bake settings of both maps: soldier-sized agents, curbs and steps up to 0.4 m, 25 cm voxels;
# the tanks (2 m clearance, 2.5 m tall) get a mesh of their own.
NAV_SETTINGS = dict(agentRadius=0.4, agentHeight=1.8, agentMaxClimb=0.4, agentMaxSlope=40, cellSize=0.25,
                    cellHeight=0.1, tileSize=64, agentTypes=[{"radius": 2, "height": 2.5}])

MAPS = (("city_world.json", build_city), ("desert_world.json", build_desert))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with the files on disk instead of writing")
    ap.add_argument("--out", default=OUT_DIR, help="output folder (default: data/templates/maps)")
    ap.add_argument("--verbose", action="store_true", help="list the props the layout rules left out")
    args = ap.parse_args()
    stale = []
    for file, build in MAPS:
        m = build()
        text = m.text()
        path = os.path.join(args.out, file)
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(file)
            except FileNotFoundError:
                stale.append(file)
            continue
        os.makedirs(args.out, exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print("%s: %d objects, %d materials" % (file, m.root.count(), len(m.pal.used)))
        if args.verbose and m.dropped:
            print("  left out:\n    " + "\n    ".join(m.dropped))
    if stale:
        print("out of date: %s (run tools/maps/build_maps.py)" % ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
