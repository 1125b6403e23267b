#!/usr/bin/env python3
"""The Farm: open fields inside a hedge. A red barn with a hayloft stands in the west, a silo with
a catwalk in the north-west and a windmill beside it; a wheat field with a combine harvester fills
the north-east, a cornfield and a vegetable patch the south-west, and a pond with a jetty the
south-east (falling in gets a character fished out on the shore). Water troughs by the paddock.

Writes content/scenes/Farm.json and the farm's prop templates:
    python3 content/scenes/make_farm.py
"""
from mapkit import BIG, MEDIUM, SMALL, Map, prop_template, rgb

GRASS = rgb(0.46, 0.68, 0.32)
PATH = rgb(0.68, 0.58, 0.42)
SOIL = rgb(0.45, 0.32, 0.2)
BARN = rgb(0.7, 0.18, 0.14)
BARN_TRIM = rgb(0.94, 0.92, 0.86)
ROOF = rgb(0.32, 0.3, 0.32)
WOOD = rgb(0.58, 0.42, 0.26)
HAY = rgb(0.9, 0.78, 0.38)
WHEAT = rgb(0.88, 0.74, 0.3)
CORN = rgb(0.38, 0.6, 0.22)
HEDGE = rgb(0.24, 0.46, 0.22)
WATER = rgb(0.3, 0.55, 0.82, 0.85)
METAL = rgb(0.7, 0.72, 0.74)
SIDE = 30
LOFT = 3.2
CATWALK = 5.0


def templates():
    prop_template("HayBale", MEDIUM, 15, [
        ("Bale", [0, 0.3, 0], [1.1, 0.6, 0.6], HAY, "box"),
        ("TwineA", [-0.3, 0.3, 0], [0.03, 0.61, 0.61], rgb(0.6, 0.45, 0.25), "box"),
        ("TwineB", [0.3, 0.3, 0], [0.03, 0.61, 0.61], rgb(0.6, 0.45, 0.25), "box")])
    prop_template("MilkCan", SMALL, 5, [
        ("Can", [0, 0.3, 0], [0.36, 0.3, 0.36], METAL, "cylinder"),
        ("Neck", [0, 0.66, 0], [0.22, 0.06, 0.22], METAL, "cylinder"),
        ("Lid", [0, 0.74, 0], [0.26, 0.03, 0.26], rgb(0.5, 0.52, 0.55), "cylinder")])
    prop_template("WateringCan", SMALL, 2, [
        ("Body", [0, 0.2, 0], [0.3, 0.2, 0.3], rgb(0.3, 0.6, 0.4), "cylinder"),
        ("Spout", [0.25, 0.3, 0], [0.3, 0.05, 0.05], rgb(0.3, 0.6, 0.4), "box"),
        ("Handle", [0, 0.45, 0], [0.25, 0.04, 0.04], rgb(0.25, 0.5, 0.33), "box")])
    prop_template("Scarecrow", BIG, 10, [
        ("Post", [0, 0.9, 0], [0.14, 1.8, 0.14], WOOD, "box"),
        ("Arms", [0, 1.35, 0], [1.4, 0.1, 0.1], WOOD, "box"),
        ("Shirt", [0, 1.2, 0], [0.55, 0.6, 0.25], rgb(0.35, 0.45, 0.7), "box"),
        ("Head", [0, 1.75, 0], [0.35, 0.35, 0.35], rgb(0.9, 0.8, 0.55), "sphere"),
        ("Hat", [0, 2.0, 0], [0.55, 0.25, 0.55], rgb(0.55, 0.4, 0.2), "cone")])


def land(m):
    g = "StaticLevel/Land"
    m.slab(g, "Ground", -SIDE - 6, -SIDE - 6, SIDE + 6, SIDE + 6, 0.0, 1.0, GRASS)
    # Farm tracks between the gates and the yard.
    m.box(g, "TrackNorthSouth", (0, 0.01, 0), (4, 0.02, 60), PATH, solid=False)
    m.box(g, "TrackEastWest", (9, 0.01, 4), (42, 0.02, 4), PATH, solid=False)
    m.box(g, "Yard", (-8, 0.01, 0), (10, 0.02, 14), PATH, solid=False)
    # The hedge round the farm, with gaps for the three gates.
    m.wall(g, "HedgeNorth", (-SIDE, SIDE), (SIDE, SIDE), 3, 1.2, HEDGE, gaps=[(30, 4.4, 3)])
    m.wall(g, "HedgeSouth", (-SIDE, -SIDE), (SIDE, -SIDE), 3, 1.2, HEDGE, gaps=[(16, 4.4, 3)])
    m.wall(g, "HedgeWest", (-SIDE, -SIDE), (-SIDE, SIDE), 3, 1.2, HEDGE)
    m.wall(g, "HedgeEast", (SIDE, -SIDE), (SIDE, SIDE), 3, 1.2, HEDGE, gaps=[(34, 4.4, 3)])


def fields(m):
    g = "StaticLevel/Fields"
    # Wheat in the north-east: waist-high rows with the harvester's lane down the middle.
    for i in range(9):
        x = 8 + i * 2.2
        if abs(x - 17) < 1.5:
            continue
        m.box(g, "Wheat", (x, 0.45, 17), (1.4, 0.9, 18), WHEAT)
    m.box(g, "WheatSoil", (17, 0.005, 17), (21, 0.01, 19), SOIL, solid=False)
    # Corn in the south-west: rows taller than a person, good cover.
    for i in range(6):
        m.box(g, "Corn", (-26 + i * 2.4, 1.0, -18), (0.9, 2.0, 14), CORN)
    m.box(g, "CornSoil", (-20, 0.005, -18), (15, 0.01, 15), SOIL, solid=False)
    # The vegetable patch between the corn and the track.
    m.box(g, "Patch", (-6, 0.08, -20), (8, 0.16, 8), SOIL)
    for i in range(4):
        m.box(g, "Furrow", (-8.4 + i * 1.6, 0.2, -20), (0.4, 0.1, 7.6), rgb(0.35, 0.55, 0.25), solid=False)
    # Fenced paddock with water troughs.
    for a, b in (((6, -6), (18, -6)), ((18, -6), (18, 2)), ((6, 2), (12, 2)), ((6, -6), (6, -2))):
        m.railing(g, "Fence", a, b, 0, WOOD, height=1.1)
    for i, (x, z) in enumerate(((9, -4.5), (13, -4.5), (16.5, -1))):
        m.box(g, "Trough", (x, 0.35, z), (2.2, 0.7, 0.8), WOOD)
        m.box(g, "TroughWater", (x, 0.66, z), (2.0, 0.05, 0.6), WATER, solid=False)


def barn(m):
    g = "StaticLevel/Barn"
    x0, x1, z0, z1 = -27, -13, -8, 8
    m.slab(g, "BarnFloor", x0, z0, x1, z1, 0.04, 0.08, rgb(0.55, 0.44, 0.3))
    m.wall(g, "BarnWest", (x0, z0), (x0, z1), 6, 0.3, BARN)
    m.wall(g, "BarnNorth", (x0, z1), (x1, z1), 6, 0.3, BARN, gaps=[(4, 2, 2.4)])
    m.wall(g, "BarnSouth", (x0, z0), (x1, z0), 6, 0.3, BARN, gaps=[(10, 2, 2.4)])
    m.wall(g, "BarnEast", (x1, z0), (x1, z1), 6, 0.3, BARN, gaps=[(8, 6, 4.5)])
    for z in (-3.1, 3.1):
        m.box(g, "DoorTrim", (x1 + 0.18, 2.25, z), (0.08, 4.5, 0.3), BARN_TRIM, solid=False)
    m.box(g, "DoorTrimTop", (x1 + 0.18, 4.55, 0), (0.08, 0.3, 6.4), BARN_TRIM, solid=False)
    # Pitched roof: two slopes meeting over the ridge.
    for side in (-1, 1):
        m.box(g, "Roof", ((x0 + x1) / 2, 7.8, side * 4.4), (15, 0.25, 9.6), ROOF, rot=[side * 27, 0, 0])
    m.box(g, "Gable", ((x0 + x1) / 2, 6.9, z1 - 0.05), (14, 1.8, 0.2), BARN, solid=False)
    m.box(g, "Gable", ((x0 + x1) / 2, 6.9, z0 + 0.05), (14, 1.8, 0.2), BARN, solid=False)
    # The hayloft over the west half, and the stairs up to it.
    m.slab(g, "Hayloft", x0, z0, -19, z1, LOFT, 0.25, WOOD)
    m.railing(g, "LoftEdge", (-19, -8), (-19, 1), LOFT, BARN_TRIM)
    m.stairs(g, "LoftStep", (-13.8, 0, 5.8), (-1, 0), 13, LOFT / 13, 0.55, 2.2, WOOD)
    for z in (-6, -2, 2, 7.6):
        m.box(g, "Post", (-19.2, LOFT / 2, z), (0.25, LOFT, 0.25), WOOD)
    m.box(g, "HayHeap", (-25.5, LOFT + 0.6, -6), (2.5, 1.2, 3), HAY)
    m.box(g, "Stall", (-16, 0.6, -7.2), (5, 1.2, 0.15), WOOD)
    m.box(g, "Stall", (-18.5, 0.6, -5.5), (0.15, 1.2, 3.5), WOOD)


def silo_and_mill(m):
    g = "StaticLevel/Silo"
    m.cylinder(g, "Silo", (-20, 6, 20), 6, 12, rgb(0.78, 0.8, 0.82))
    m.piece(g, "SiloDome", (-20, 12, 20), (6.1, 3, 6.1), rgb(0.6, 0.62, 0.66), "sphere")
    for y in (3, 6, 9):
        m.cylinder(g, "SiloBand", (-20, y, 20), 6.1, 0.15, rgb(0.55, 0.57, 0.6), solid=False)
    # A catwalk round the south and east of the silo, reached by stairs from the yard.
    m.slab(g, "Catwalk", -24, 15, -15, 17, CATWALK, 0.2, METAL)
    m.slab(g, "CatwalkEast", -17, 15, -15, 24, CATWALK, 0.2, METAL)
    m.railing(g, "CatwalkRail", (-24, 15), (-17, 15), CATWALK, rgb(0.4, 0.4, 0.42))
    m.railing(g, "CatwalkRailE", (-15, 17), (-15, 24), CATWALK, rgb(0.4, 0.4, 0.42))
    for x, z in ((-24, 15), (-15.1, 17.2), (-15, 24)):
        m.box(g, "Strut", (x, CATWALK / 2, z), (0.2, CATWALK, 0.2), rgb(0.4, 0.4, 0.42))
    m.stairs(g, "SiloStep", (-4, 0, 16), (-1, 0), 20, CATWALK / 20, 0.55, 1.8, METAL)
    # The windmill's tower (its sails turn on their own).
    m.cylinder(g, "MillTower", (-26, 4, 26), 2.2, 8, rgb(0.9, 0.88, 0.8))
    m.piece(g, "MillCap", (-26, 8.6, 26), (2.6, 1.2, 2.6), ROOF, "cone")


def pond(m):
    g = "StaticLevel/Pond"
    m.cylinder(g, "PondBank", (17, 0.03, -17), 15, 0.06, rgb(0.55, 0.48, 0.34), solid=False)
    m.cylinder(g, "PondWater", (17, 0.06, -17), 13, 0.06, WATER, solid=False)
    for x, z in ((11, -11), (23.5, -12), (22, -23), (11.5, -22.5)):
        m.cylinder(g, "Reeds", (x, 0.6, z), 0.9, 1.2, rgb(0.35, 0.5, 0.2), solid=False)
    m.box(g, "Jetty", (10.5, 0.5, -17), (5, 0.2, 1.8), WOOD)
    for dx in (-2, 0, 2):
        for dz in (-0.8, 0.8):
            m.box(g, "JettyLeg", (10.5 + dx, 0.2, -17 + dz), (0.15, 0.4, 0.15), WOOD)
    m.box(g, "Bench", (8, 0.25, -27.5), (2, 0.5, 0.6), WOOD)


def props(m):
    placed = [
        # The barn floor and the hayloft.
        ("Haystack", (-16, 0, 5), 0), ("HayBale", (-14.5, 0, -6.5), 0), ("HayBale", (-14.5, 0.6, -6.5), 0),
        ("Cart", (-15, 0, 1.5), 90), ("Barrel", (-18, 0, 6.8), 0), ("Bucket", (-17, 0, -3.8), 0),
        ("MilkCan", (-16.8, 0, -4.6), 0), ("Crate", (-26, 0, -3), 0), ("Crate", (-26, 0.9, -3), 20),
        ("Lantern", (-26.2, 1.8, -3), 0), ("Stool", (-21, 0, -6), 0), ("HayBale", (-24, LOFT, 3), 90),
        ("HayBale", (-24, LOFT + 0.6, 3), 90), ("Bucket", (-21, LOFT, -4), 0), ("Haystack", (-22.5, LOFT, 6), 0),
        ("Lantern", (-20, LOFT, 0.5), 0), ("Crate", (-26, LOFT, 5), 0), ("WateringCan", (-20.5, LOFT, -7), 0),
        # The yard, the troughs and the paddock.
        ("MilkCan", (8, 0, -3.2), 0), ("MilkCan", (8.5, 0, -3.4), 30), ("Bucket", (14.5, 0, -3.5), 0),
        ("HayBale", (16, 0, 0.5), 0), ("Haystack", (10, 0, -1), 0), ("Barrel", (-6, 0, 6), 0),
        ("Barrel", (-5.2, 0, 6.6), 0), ("Table", (-7, 0, -4), 0), ("Chair", (-7, 0, -5.2), 0),
        ("Chair", (-8.4, 0, -3.6), 270), ("FlowerPot", (-4.5, 0, -6.5), 0), ("Wardrobe", (-11.5, 0, 9.6), 0),
        # Fields and the patch.
        ("Scarecrow", (17, 0, 28), 180), ("HayBale", (10, 0, 6.5), 0), ("HayBale", (24, 0, 6.5), 90),
        ("Scarecrow", (-20, 0, -26.5), 0), ("Pumpkin", (-8.4, 0.16, -22), 0), ("Pumpkin", (-6.8, 0.16, -18), 0),
        ("Pumpkin", (-5.2, 0.16, -21), 0), ("Pumpkin", (-3.6, 0.16, -17.5), 0), ("WateringCan", (-2, 0, -24), 0),
        ("Crate", (-22.4, 0, -10.5), 0), ("Haystack", (25, 0, -1), 0),
        # The silo's catwalk, the pond and the mill.
        ("Bucket", (-22, CATWALK, 16), 0), ("Crate", (-16, CATWALK, 22), 0), ("MilkCan", (-19, CATWALK, 16.2), 0),
        ("Barrel", (-16, CATWALK, 18.5), 0), ("FlowerPot", (12, 0.6, -17.3), 0), ("Bucket", (9, 0.6, -16.6), 0),
        ("Stool", (7, 0, -27.5), 0), ("Cart", (-23, 0, 26), 0), ("Haystack", (-28, 0, 20), 0),
    ]
    for template, pos, yaw in placed:
        m.prop(template, pos, yaw)


def mechanisms(m):
    # The combine harvester: a press drives it down its lane through the wheat, the next back.
    button = m.button("HarvesterButton", [19.8, 0, 6.5])
    red, dark = rgb(0.78, 0.16, 0.12), rgb(0.22, 0.22, 0.24)
    m.mechanism("Harvester", [17, 0, 9.5], {
        "type": "MoveHarvesterControl", "buttonList": [button], "_moveDirection": [0, 0, 14], "_timeMove": 7,
        "_cooldown": 2},
        [("Body", [0, 1.5, 0], [2.6, 2.0, 3.6], red),
         ("Cab", [0, 3.0, -0.6], [1.6, 1.2, 1.4], rgb(0.6, 0.8, 0.9), "box", False),
         ("Header", [0, 0.6, 2.4], [2.9, 0.6, 1.0], rgb(0.95, 0.78, 0.12)),
         ("Reel", [0, 1.1, 2.8], [0.4, 1.7, 0.4], dark, "cylinder", False),
         ("WheelL", [-1.3, 0.7, 0.8], [1.4, 0.2, 1.4], dark, "cylinder", False),
         ("WheelR", [1.3, 0.7, 0.8], [1.4, 0.2, 1.4], dark, "cylinder", False),
         ("Spout", [1.4, 2.6, -1.2], [0.3, 0.3, 1.8], red, "box", False)], sound="Motor")
    # Pond: falling in gets a character fished out on the shore; the troughs are too shallow.
    shore = m.marker("PondShore", [8, 1.2, -23])
    m.trigger("PondWaterVolume", [17, -0.1, -17], [9, 0.8, 9], [
        {"type": "FallInWater", "_destinationPos": shore},
        {"type": "AudioSource", "clip": "sounds/mechanisms/Splash", "spatialBlend": 1}])
    # The windmill's sails.
    sail = rgb(0.92, 0.9, 0.84)
    m.mechanism("MillSails", [-26, 7, 24.6], {"type": "WindTurbineBladesRotation", "timeToFullCircle": 16,
                                               "rotationAxis": "z"},
                [("SailA", [0, 2.2, 0], [0.9, 4.2, 0.08], sail, "box", False),
                 ("SailB", [0, -2.2, 0], [0.9, 4.2, 0.08], sail, "box", False),
                 ("SailC", [2.2, 0, 0], [4.2, 0.9, 0.08], sail, "box", False),
                 ("SailD", [-2.2, 0, 0], [4.2, 0.9, 0.08], sail, "box", False),
                 ("Hub", [0, 0, -0.1], [0.5, 0.5, 0.3], WOOD, "box", False)], networked=False)
    # A bale trampoline by the barn door: one bounce up to the hayloft edge.
    m.trigger("HayBounce", [-11.5, 0.3, -5], [1.6, 0.6, 1.6], [
        {"type": "BouncePad", "force": 0.35, "_jumpSmokeVFX": "@HayBounce/Dust"},
        {"type": "AudioSource", "clip": "sounds/mechanisms/Bounce", "spatialBlend": 1}],
        children=[{"name": "Dust", "components": [{"type": "ParticleSystem", "preset": "poof", "playOnAwake": False}]},
                  {"name": "Straw", "position": [0, -0.2, 0], "scale": [1.5, 0.2, 1.5],
                   "components": [{"type": "MeshRenderer", "primitive": "box", "color": HAY}]}])


def bounds(m):
    for name, pos, size in (("HedgeTopNorth", (0, 4.5, SIDE), (62, 3, 1.6)), ("HedgeTopSouth", (0, 4.5, -SIDE), (62, 3, 1.6)),
                            ("HedgeTopWest", (-SIDE, 4.5, 0), (1.6, 3, 62)), ("HedgeTopEast", (SIDE, 4.5, 0), (1.6, 3, 62))):
        m.boundary(name, pos, size)
    m.island("BarnRoof", (-20, 8, 0), (16, 3, 18))
    m.island("SiloTop", (-20, 13, 20), (7, 4, 7))
    m.island("MillTop", (-26, 9.5, 26), (3, 3, 3))


def main():
    templates()
    m = Map("Farm")
    m.lighting = {"type": "SceneLighting", "skyTop": rgb(0.36, 0.62, 0.92), "skyHorizon": rgb(0.86, 0.9, 0.92),
                  "groundColor": rgb(0.4, 0.6, 0.3), "ambient": rgb(0.5, 0.5, 0.52), "fogColor": rgb(0.82, 0.88, 0.92),
                  "fogStart": 70, "fogEnd": 220}
    m.camera = ([0, 38, -48], [40, 0, 0])
    m.sun = ([0, 30, 0], [48, -40, 0], 1.15)
    m.respawn = [2, 1.5, 4]
    m.cage((4, 0, -20))
    m.hunters_start = [4, 1.2, -14.6]
    m.prop_spawns = [[-2, 1.5, 0], [2, 1.5, 8], [-4, 1.5, 10], [6, 1.5, 12], [-10, 1.5, 2]]
    m.podium_at = [0, 0, 72]
    land(m)
    fields(m)
    barn(m)
    silo_and_mill(m)
    pond(m)
    props(m)
    mechanisms(m)
    bounds(m)
    m.goal("GoalNorthGate", [0, 0, 28.6], 0)
    m.goal("GoalSouthGate", [-14, 0, -28.6], 0)
    m.goal("GoalEastGate", [28.6, 0, 4], 90)
    m.goal("GoalHayloft", [-25.2, LOFT, -1.5], 90)
    m.write()


if __name__ == "__main__":
    main()
