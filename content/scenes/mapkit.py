"""Building blocks for the map scenes: the pieces every map needs (level root, spawn points and
cage, exits, podium, bounds, camera and light), scenery made of our primitives, props placed from
their templates, and the mechanisms with their buttons.

A map script builds a Map, adds its scenery, props and mechanisms, and writes the scene file:

    m = Map("Warehouse", size=(60, 60))
    m.box("StaticLevel/Hall", "Floor", (0, -0.5, 0), (60, 1, 60), CONCRETE)
    m.prop("Crate", (3, 0, 4))
    m.write()

Units are metres; y is up; positions of scenery are box centres. Objects under "StaticLevel" are
on the layer "StaticEnvironment" and never move; moving parts live under "Mechanisms".
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.dirname(HERE)

GOLD = [0.99, 0.8, 0.25, 1]
STEEL = [0.3, 0.3, 0.34, 1]
BUTTON_RED = [0.86, 0.22, 0.2, 1]


def rgb(r, g, b, a=1):
    return [round(r, 3), round(g, 3), round(b, 3), a]


def renderer(primitive, color, emission=None):
    c = {"type": "MeshRenderer", "primitive": primitive, "color": color}
    if emission:
        c["emission"] = emission
    return c


def collider_for(primitive):
    if primitive == "box":
        return {"type": "BoxCollider"}
    return {"type": "MeshCollider", "mesh": primitive, "convex": True}


class Map:
    def __init__(self, name, timings=None):
        self.name = name
        self.groups = {}          # "StaticLevel/House" -> list of children
        self.group_order = []
        self.props = []
        self.mechanisms = []
        self.bounds = []
        self.goals = []
        self.extra_roots = []
        self.next_view = 100       # props
        self.next_mech_view = 600  # mechanisms and buttons
        self.counts = {}
        self.timings = timings or {
            "_timeBeforeLevelStarts": 15,
            "_timeUntilGoalActivation": 120,
            "_timeBetweenEachPing": 30,
            "_goalCycleTime": 20,
            "_timeUntilLevelEnd": 60,
            "_nextGameDelay": 10,
        }
        self.lighting = {"type": "SceneLighting", "fogStart": 60, "fogEnd": 200}
        self.camera = ([0, 30, -40], [38, 0, 0])
        self.sun = ([0, 30, 0], [50, -35, 0], 1.1)
        self.respawn = [0, 1.5, 0]
        self.hunters = [0, 1.2, 0]
        self.hunters_start = [0, 1.2, 6]
        self.prop_spawns = [[0, 1.5, 0]]
        self.podium_at = [0, 0, 60]
        self.floor_y = -20

    # ---- scenery -------------------------------------------------------------------------

    def _group(self, path):
        if path not in self.groups:
            self.groups[path] = []
            self.group_order.append(path)
        return self.groups[path]

    def _unique(self, name):
        n = self.counts.get(name, 0)
        self.counts[name] = n + 1
        return name if n == 0 else "%s%d" % (name, n)

    def piece(self, group, name, pos, scale, color, primitive="box", rot=None, solid=True, emission=None):
        """One visible piece of scenery (solid unless told otherwise)."""
        o = {"name": self._unique(name), "layer": "StaticEnvironment", "position": [round(v, 3) for v in pos],
             "scale": [round(v, 3) for v in scale], "components": [renderer(primitive, color, emission)]}
        if rot:
            o["rotation"] = rot
        if solid:
            o["components"].append(collider_for(primitive))
        self._group(group).append(o)
        return o

    def box(self, group, name, pos, size, color, rot=None, solid=True, emission=None):
        return self.piece(group, name, pos, size, color, "box", rot, solid, emission)

    def cylinder(self, group, name, pos, diameter, height, color, rot=None, solid=True):
        return self.piece(group, name, pos, (diameter, height / 2, diameter), color, "cylinder", rot, solid)

    def slab(self, group, name, x0, z0, x1, z1, top, thickness, color):
        """A floor from (x0, z0) to (x1, z1) whose walkable top is at `top`."""
        return self.box(group, name, ((x0 + x1) / 2, top - thickness / 2, (z0 + z1) / 2),
                        (abs(x1 - x0), thickness, abs(z1 - z0)), color)

    def wall(self, group, name, a, b, height, thickness, color, gaps=(), base=0.0):
        """A straight wall from a to b (x, z) with openings: gaps are (offset along, width, top
        [, bottom]); a top below the wall's height leaves a lintel, a bottom a sill."""
        ax, az = a
        bx, bz = b
        length = math.hypot(bx - ax, bz - az)
        ux, uz = (bx - ax) / length, (bz - az) / length
        yaw = -math.degrees(math.atan2(uz, ux))
        cuts = sorted(gaps)
        at = 0.0
        spans = []
        for cut in cuts:
            off, width, h = cut[:3]
            bottom = cut[3] if len(cut) > 3 else 0.0
            spans.append((at, off - width / 2, 0.0, height))
            if h < height:
                spans.append((off - width / 2, off + width / 2, h, height))
            if bottom > 0:
                spans.append((off - width / 2, off + width / 2, 0.0, bottom))
            at = off + width / 2
        spans.append((at, length, 0.0, height))
        for s0, s1, y0, y1 in spans:
            if s1 - s0 < 0.01:
                continue
            mid = (s0 + s1) / 2
            self.box(group, name, (ax + ux * mid, base + (y0 + y1) / 2, az + uz * mid),
                     (s1 - s0, y1 - y0, thickness), color, rot=[0, round(yaw, 3), 0])

    def ramp(self, group, name, start, end, width, color, thickness=0.3):
        """A walkable slope from start (x, y, z) to end, its top surface through both points."""
        sx, sy, sz = start
        ex, ey, ez = end
        run = math.hypot(ex - sx, ez - sz)
        length = math.hypot(run, ey - sy)
        pitch = -math.degrees(math.atan2(ey - sy, run))
        yaw = math.degrees(math.atan2(ex - sx, ez - sz))
        # Lower the centre by half the thickness along the slope's normal.
        nx = math.sin(math.radians(-pitch)) * math.sin(math.radians(yaw))
        ny = math.cos(math.radians(-pitch))
        nz = math.sin(math.radians(-pitch)) * math.cos(math.radians(yaw))
        cx, cy, cz = (sx + ex) / 2, (sy + ey) / 2, (sz + ez) / 2
        h = thickness / 2
        return self.box(group, name, (cx - nx * h, cy - ny * h, cz - nz * h), (width, thickness, length), color,
                        rot=[round(pitch, 3), round(yaw, 3), 0])

    def stairs(self, group, name, start, direction, steps, rise, tread, width, color):
        """Steps going up from `start` (x, y, z of the first step's front edge) along `direction`
        ((1, 0), (-1, 0), (0, 1) or (0, -1)); each is a solid block down to the start's height."""
        dx, dz = direction
        x, y, z = start
        for i in range(steps):
            top = y + rise * (i + 1)
            cx = x + dx * tread * (i + 0.5)
            cz = z + dz * tread * (i + 0.5)
            size = (tread if dx else width, top - y, width if dx else tread)
            self.box(group, name, (cx, (y + top) / 2, cz), size, color)

    def railing(self, group, name, a, b, y, color, height=1.0):
        ax, az = a
        bx, bz = b
        length = math.hypot(bx - ax, bz - az)
        yaw = -math.degrees(math.atan2(bz - az, bx - ax))
        self.box(group, name + "Rail", ((ax + bx) / 2, y + height, (az + bz) / 2), (length, 0.08, 0.08), color,
                 rot=[0, round(yaw, 3), 0])
        posts = max(2, int(length / 2) + 1)
        for i in range(posts):
            t = i / (posts - 1)
            self.box(group, name + "Post", (ax + (bx - ax) * t, y + height / 2, az + (bz - az) * t), (0.08, height, 0.08),
                     color)

    def light(self, group, name, pos, color, intensity=1.0, range_=12.0):
        o = {"name": self._unique(name), "position": pos, "components": [
            {"type": "Light", "lightType": "point", "color": color, "intensity": intensity, "range": range_}]}
        self._group(group).append(o)
        return o

    # ---- props ---------------------------------------------------------------------------

    def prop(self, template, pos, yaw=0):
        self.props.append({"template": "Items/Props/" + template, "name": "%s%d" % (template, len(self.props)),
                           "position": [round(v, 3) for v in pos], "rotation": [0, yaw, 0],
                           "components": [{"type": "NetworkView", "viewId": self.next_view}]})
        self.next_view += 1

    # ---- mechanisms ----------------------------------------------------------------------

    def view(self):
        self.next_mech_view += 1
        return {"type": "NetworkView", "viewId": self.next_mech_view}

    def button(self, name, pos, code=1, yaw=0, color=BUTTON_RED):
        """A pressable button on a post: the cap jolts down when pressed."""
        o = {"id": name, "name": name, "layer": "Buttons", "position": pos, "rotation": [0, yaw, 0],
             "components": [self.view(), {"type": "ButtonPress", "leftOrRight": code, "_button": "@%s/Cap" % name},
                            {"type": "BoxCollider", "size": [0.7, 1.3, 0.7], "center": [0, 0.65, 0]},
                            {"type": "AudioSource", "clip": "sounds/mechanisms/ButtonClick", "spatialBlend": 1,
                             "volume": 0.8}],
             "children": [
                 {"name": "Post", "layer": "Buttons", "position": [0, 0.5, 0], "scale": [0.35, 1.0, 0.35],
                  "components": [renderer("box", STEEL)]},
                 {"name": "Cap", "layer": "Buttons", "position": [0, 1.08, 0], "scale": [0.42, 0.16, 0.42],
                  "components": [renderer("cylinder", color, [0.4, 0.08, 0.06, 1])]}]}
        self.mechanisms.append(o)
        return "@" + name

    def mechanism(self, name, pos, component, parts, rot=None, sound=None, children=None, networked=True):
        """A moving object: `parts` are (name, local pos, size, colour[, primitive]) pieces that move
        with it; solid unless the colour entry is followed by False."""
        o = {"id": name, "name": name, "layer": "StaticEnvironment", "position": pos, "components": [], "children": []}
        if rot:
            o["rotation"] = rot
        if networked:
            o["components"].append(self.view())
        o["components"].append(component)
        if sound:
            o["components"].append({"type": "AudioSource", "clip": "sounds/mechanisms/" + sound, "spatialBlend": 1,
                                    "loop": sound == "Motor", "volume": 0.7})
        for part in parts:
            pname, ppos, psize, pcolor = part[:4]
            primitive = part[4] if len(part) > 4 else "box"
            solid = part[5] if len(part) > 5 else True
            c = {"name": pname, "layer": "StaticEnvironment", "position": ppos, "scale": psize,
                 "components": [renderer(primitive, pcolor)]}
            if solid:
                c["components"].append(collider_for(primitive))
            o["children"].append(c)
        for child in children or []:
            o["children"].append(child)
        self.mechanisms.append(o)
        return "@" + name

    def trigger(self, name, pos, size, components, layer="Triggers", children=None):
        o = {"id": name, "name": name, "layer": layer, "position": pos,
             "components": [{"type": "BoxCollider", "isTrigger": True, "size": size}] + components}
        if children:
            o["children"] = children
        self.mechanisms.append(o)
        return "@" + name

    def marker(self, name, pos):
        self.mechanisms.append({"id": name, "name": name, "position": pos})
        return "@" + name

    # ---- exits, cage, podium, bounds -----------------------------------------------------

    def goal(self, name, pos, yaw, color=GOLD):
        self.goals.append({"id": name, "name": name, "layer": "Triggers", "position": pos, "rotation": [0, yaw, 0],
                           "components": [{"type": "BoxCollider", "isTrigger": True, "size": [4, 3, 3],
                                           "center": [0, 1.5, 0]},
                                          {"type": "LevelGoal", "_activeParticleSystem": "@%s/Effect" % name}],
                           "children": [
                               {"name": "Effect", "active": False, "position": [0, 0.2, 0],
                                "components": [{"type": "ParticleSystem", "preset": "sparks", "looping": True,
                                                "playOnAwake": True, "rateOverTime": 40, "shapeBoxSize": [3.6, 0.2, 2],
                                                "startColorA": color, "startColorB": [1, 0.95, 0.6, 1]}]},
                               {"name": "Arch", "layer": "StaticEnvironment", "position": [0, 3.6, 0],
                                "scale": [4.4, 0.3, 1.2], "components": [renderer("box", color)]},
                               {"name": "PillarL", "layer": "StaticEnvironment", "position": [-2.1, 1.8, 0],
                                "scale": [0.25, 3.6, 0.25], "components": [renderer("box", color)]},
                               {"name": "PillarR", "layer": "StaticEnvironment", "position": [2.1, 1.8, 0],
                                "scale": [0.25, 3.6, 0.25], "components": [renderer("box", color)]}]})

    def cage(self, centre, size=6.4, height=3.0, color=STEEL):
        """The hunters' cage: bars on four sides and a roof; `centre` is its floor centre."""
        cx, cy, cz = centre
        half = size / 2
        bars = []
        sides = [((cx - half, cz - half), (cx + half, cz - half)), ((cx + half, cz - half), (cx + half, cz + half)),
                 ((cx + half, cz + half), (cx - half, cz + half)), ((cx - half, cz + half), (cx - half, cz - half))]
        for s, ((ax, az), (bx, bz)) in enumerate(sides):
            for i in range(9):
                t = i / 8
                bars.append({"name": "Bar%d_%d" % (s, i), "layer": "Cage",
                             "position": [round(ax + (bx - ax) * t, 3), cy + height / 2, round(az + (bz - az) * t, 3)],
                             "scale": [0.12, height, 0.12],
                             "components": [renderer("box", color), {"type": "BoxCollider"}]})
            horizontal = abs(bx - ax) > abs(bz - az)
            bars.append({"name": "Rail%d" % s, "layer": "Cage",
                         "position": [round((ax + bx) / 2, 3), cy + 0.1, round((az + bz) / 2, 3)],
                         "scale": [size, 0.2, 0.15] if horizontal else [0.15, 0.2, size],
                         "components": [renderer("box", color), {"type": "BoxCollider"}]})
        bars.append({"name": "CageRoof", "layer": "Cage", "position": [cx, cy + height + 0.05, cz],
                     "scale": [size + 0.2, 0.15, size + 0.2],
                     "components": [renderer("box", color), {"type": "BoxCollider"}]})
        self.cage_object = {"id": "cage", "name": "SpawnCage", "layer": "Cage", "children": bars}
        self.hunters = [cx, cy + 1.2, cz]

    def island(self, name, pos, size):
        self.bounds.append({"name": name, "position": pos, "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": size}, {"type": "IslandTrigger", "_teleportPoint": "@respawn"}]})

    def boundary(self, name, pos, size):
        self.bounds.append({"name": name, "position": pos, "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": size},
            {"type": "BoundariesWallTeleport", "_destinationPos": "@respawn"}]})

    def _podium(self):
        x, y, z = self.podium_at

        def place(name, dx, height, color):
            return {"name": name, "position": [dx, 0, 0], "children": [
                {"name": "Block", "layer": "StaticEnvironment", "position": [0, height / 2, 0], "scale": [2, height, 2],
                 "components": [renderer("box", color), {"type": "BoxCollider"}]},
                {"name": "Spot", "position": [0, height + 0.1, 0]},
                {"name": "Score", "position": [0, height + 2.6, 0], "components": [{"type": "TextLabel", "text": "",
                                                                                     "height": 0.45}]}]}
        return {"id": "podium", "name": "Podium", "position": [x, y, z], "active": True, "components": [
            {"type": "Podium", "_firstPlaceSpawn": "@podium/First/Spot", "_secondPlaceSpawn": "@podium/Second/Spot",
             "_thirdPlaceSpawn": "@podium/Third/Spot", "_crowdSpawn": "@podium/Crowd",
             "_firstPlaceScore": "@podium/First/Score", "_secondPlaceScore": "@podium/Second/Score",
             "_thirdPlaceScore": "@podium/Third/Score", "_coinSpawner": "@podium/CoinSpawner",
             "_confetti": "@podium/Confetti", "_cameraMount": "@podium/CameraMount"}],
            "children": [
                place("First", 0, 1.2, GOLD), place("Second", -2.2, 0.8, rgb(0.78, 0.8, 0.84)),
                place("Third", 2.2, 0.5, rgb(0.8, 0.55, 0.35)),
                {"name": "Stage", "layer": "StaticEnvironment", "position": [0, 0.05, -1], "scale": [12, 0.1, 8],
                 "components": [renderer("box", rgb(0.36, 0.38, 0.5)), {"type": "BoxCollider"}]},
                {"name": "Crowd", "position": [0, 0.2, -3.5]},
                {"name": "CoinSpawner", "active": False, "position": [0, 6, 0],
                 "components": [{"type": "CoinSpawner", "_coinGO": "VFX/Coin"}]},
                {"name": "Confetti", "active": False, "position": [0, 5, 0], "components": [
                    {"type": "ParticleSystem", "preset": "confetti", "playOnAwake": True, "burstCount": 120}]},
                {"name": "CameraMount", "position": [0, 3.2, -9], "rotation": [12, 0, 0]}]}

    # ---- the scene file ------------------------------------------------------------------

    def scene(self):
        level = {"id": "level", "name": "Level", "tag": "Level", "components": [
            {"type": "NetworkView", "viewId": 1},
            dict({"type": "Level", "_spawnCage": "@cage", "_podium": "@podium",
                  "_levelGoals": ["@" + g["id"] for g in self.goals]}, **self.timings)],
            "children": [
                {"name": "EventSystem"},
                {"name": "LowerBoundsPlane", "layer": "StaticEnvironment", "position": [0, self.floor_y, 0],
                 "scale": [400, 1, 400], "components": [{"type": "BoxCollider"},
                                                        {"type": "LowerBoundsPlane", "_teleport": False,
                                                         "_respawnPoint": "@respawn"}]},
                {"id": "respawn", "name": "OutOfBoundRespawn", "position": self.respawn},
                {"name": "SpawnPoints", "tag": "SpawnPoints", "children": [
                    {"name": "Hunters", "position": self.hunters, "children": [{"name": "H0", "position": [0, 0, 0]}]},
                    {"name": "HuntersStart", "position": self.hunters_start},
                    {"name": "Props", "position": [0, 0, 0], "children": [
                        {"name": "P%d" % i, "position": p} for i, p in enumerate(self.prop_spawns)]}]}]}
        static = {"name": "StaticLevel", "layer": "StaticEnvironment", "children": []}
        for path in self.group_order:
            name = path.split("/", 1)[1]
            static["children"].append({"name": name, "layer": "StaticEnvironment", "children": self.groups[path]})
        camera_pos, camera_rot = self.camera
        sun_pos, sun_rot, sun_power = self.sun
        objects = [
            level,
            {"name": "GameController", "tag": "GameController", "components": [
                {"type": "NetworkView", "viewId": 2},
                {"type": "GameController", "_spawnPointRadius": 1.0, "_freeCamTemplate": "FreeCam"}]},
            {"name": "GameNetworkHandler", "components": [{"type": "GameNetworkHandler"}]},
            {"name": "InGameUI", "tag": "UI", "template": "UI/InGameUI"},
            {"name": "MainCamera", "tag": "MainCamera", "position": camera_pos, "rotation": camera_rot,
             "components": [{"type": "Camera", "fieldOfView": 60, "postProcessing": True}]},
            {"name": "Sun", "position": sun_pos, "rotation": sun_rot,
             "components": [{"type": "Light", "intensity": sun_power, "shadows": "soft"}]},
            {"name": "Lighting", "components": [self.lighting]},
            static,
            {"name": "Props", "children": self.props},
            self.cage_object,
            {"name": "Goals", "children": self.goals},
            self._podium(),
            {"name": "Bounds", "children": self.bounds},
            {"name": "Mechanisms", "children": self.mechanisms},
        ] + self.extra_roots
        return {"objects": objects}

    def write(self):
        path = os.path.join(HERE, self.name + ".json")
        with open(path, "w") as f:
            json.dump(self.scene(), f, indent=1)
            f.write("\n")
        print("wrote", path, "-", len(self.props), "props")


# ---- prop templates ----------------------------------------------------------------------

SMALL, MEDIUM, BIG = 0, 1, 2


def prop_template(name, size, mass, parts):
    """Writes content/templates/Items/Props/<name>.json. `parts` are (name, pos, scale, colour,
    primitive); the first one carries the collider (the prop's shape for the physics)."""
    children = []
    for i, (pname, pos, scale, color, primitive) in enumerate(parts):
        c = {"name": pname, "layer": "Props", "position": pos, "scale": scale, "components": [renderer(primitive, color)]}
        if i == 0:
            c["components"].append(collider_for(primitive))
        children.append(c)
    template = {"name": name, "tag": "Prop", "layer": "Props", "components": [
        {"type": "Prop", "_propSize": size, "resourcePath": "Items/Props/" + name},
        {"type": "Rigidbody", "mass": mass}, {"type": "NetworkView"}],
        "children": [{"name": "Model", "layer": "Props", "children": children}]}
    path = os.path.join(CONTENT, "templates", "Items", "Props", name + ".json")
    with open(path, "w") as f:
        json.dump(template, f, indent=1)
        f.write("\n")
