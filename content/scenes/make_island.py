#!/usr/bin/env python3
"""The Island: a small tropical island in the open sea. A sandy beach runs all round a grassy
middle with palm groves; a shallow lagoon one can wade through lies in the south-east behind its
sandbar. The beach bar with its sun deck stands in the south-west, a wooden pier with a moored
boat reaches out east, and in the north a rocky hill rises to a plateau: up the stairs on its
east face, or by two bounce pads onto a ledge and on to the top. A tunnel leads into a cave under
the hill, whose grotto is full of acid fog. Off the north-east coast an islet with a single palm
stands out of reach. Falling into the sea, or into the fog, gets a character put back on land.

Writes content/scenes/Island.json and the island's prop templates:
    python3 content/scenes/make_island.py
"""
import math

from mapkit import BIG, MEDIUM, SMALL, Map, prop_template, rgb

SAND_COLOUR = rgb(0.94, 0.86, 0.62)
WET_SAND = rgb(0.82, 0.74, 0.52)
GRASS_COLOUR = rgb(0.38, 0.68, 0.3)
ROCK = rgb(0.52, 0.46, 0.4)
ROCK_DARK = rgb(0.36, 0.32, 0.3)
SEA = rgb(0.08, 0.5, 0.72, 1)
SHALLOWS = rgb(0.35, 0.88, 0.85, 0.75)
SEABED = rgb(0.7, 0.66, 0.5)
WOOD = rgb(0.6, 0.44, 0.28)
PLANK = rgb(0.7, 0.55, 0.36)
THATCH = rgb(0.82, 0.68, 0.38)
PALM_TRUNK = rgb(0.55, 0.4, 0.25)
PALM_LEAF = rgb(0.25, 0.6, 0.22)
ACID = rgb(0.45, 0.95, 0.3, 0.4)
CRYSTAL = rgb(0.4, 0.9, 1.0)

SEA_FLOOR = -3.0
SEA_LEVEL = -0.6
SAND = 0.2
GRASS = 0.45
LAGOON = -0.05
CAVE = 0.5
LEDGE = 3.0
PLATEAU = 6.0
PIER = 0.7
SUN_DECK = 2.6
BAR_DECK = 0.8


def templates():
    prop_template("Coconut", SMALL, 1.5, [
        ("Husk", [0, 0.12, 0], [0.3, 0.12, 0.3], rgb(0.42, 0.28, 0.16), "cylinder"),
        ("Shell", [0, 0.17, 0], [0.34, 0.3, 0.34], rgb(0.45, 0.3, 0.18), "sphere"),
        ("Eyes", [0, 0.3, 0.12], [0.1, 0.04, 0.04], rgb(0.2, 0.12, 0.06), "box")])
    prop_template("Pineapple", SMALL, 1.5, [
        ("Fruit", [0, 0.2, 0], [0.26, 0.2, 0.26], rgb(0.85, 0.62, 0.15), "cylinder"),
        ("Skin", [0, 0.2, 0], [0.28, 0.36, 0.28], rgb(0.78, 0.55, 0.12), "sphere"),
        ("Leaves", [0, 0.5, 0], [0.22, 0.3, 0.22], rgb(0.2, 0.55, 0.2), "cone")])
    prop_template("IceCooler", SMALL, 6, [
        ("Box", [0, 0.2, 0], [0.7, 0.4, 0.42], rgb(0.15, 0.5, 0.85), "box"),
        ("Lid", [0, 0.42, 0], [0.72, 0.06, 0.44], rgb(0.95, 0.95, 0.95), "box"),
        ("Handle", [0, 0.5, 0], [0.4, 0.04, 0.04], rgb(0.2, 0.2, 0.22), "box")])
    prop_template("DeckChair", MEDIUM, 6, [
        ("Frame", [0, 0.18, 0], [0.6, 0.36, 1.3], WOOD, "box"),
        ("Cloth", [0, 0.37, -0.1], [0.56, 0.02, 1.1], rgb(0.9, 0.3, 0.3), "box"),
        ("Back", [0, 0.62, 0.5], [0.56, 0.6, 0.04], rgb(0.95, 0.95, 0.9), "box")])
    prop_template("TikiTorch", MEDIUM, 4, [
        ("Foot", [0, 0.12, 0], [0.45, 0.24, 0.45], rgb(0.35, 0.25, 0.15), "box"),
        ("Pole", [0, 0.9, 0], [0.08, 1.5, 0.08], rgb(0.5, 0.36, 0.2), "box"),
        ("Cup", [0, 1.7, 0], [0.2, 0.12, 0.2], rgb(0.3, 0.22, 0.14), "cylinder"),
        ("Flame", [0, 1.9, 0], [0.14, 0.2, 0.14], rgb(1.0, 0.6, 0.1), "sphere")])
    prop_template("Surfboard", BIG, 8, [
        ("Board", [0, 0.05, 0], [2.2, 0.1, 0.6], rgb(0.98, 0.9, 0.4), "box"),
        ("Stripe", [0, 0.105, 0], [2.2, 0.01, 0.12], rgb(0.1, 0.55, 0.8), "box"),
        ("Nose", [1.15, 0.05, 0], [0.3, 0.09, 0.4], rgb(0.98, 0.9, 0.4), "box"),
        ("Fin", [-0.9, -0.02, 0], [0.2, 0.04, 0.03], rgb(0.2, 0.2, 0.22), "box")])
    prop_template("Kayak", BIG, 20, [
        ("Hull", [0, 0.15, 0], [2.8, 0.3, 0.65], rgb(0.95, 0.45, 0.1), "box"),
        ("Cockpit", [0, 0.31, 0], [0.7, 0.02, 0.45], rgb(0.15, 0.15, 0.16), "box"),
        ("Bow", [1.5, 0.14, 0], [0.4, 0.22, 0.4], rgb(0.95, 0.45, 0.1), "box"),
        ("Paddle", [0, 0.34, 0.1], [2.0, 0.04, 0.08], rgb(0.3, 0.3, 0.32), "box")])
    prop_template("TikiStatue", BIG, 60, [
        ("Block", [0, 0.9, 0], [0.8, 1.8, 0.7], rgb(0.5, 0.38, 0.26), "box"),
        ("Brow", [0, 1.45, 0.36], [0.8, 0.14, 0.1], rgb(0.36, 0.26, 0.17), "box"),
        ("EyeL", [-0.18, 1.28, 0.36], [0.16, 0.16, 0.04], rgb(0.95, 0.92, 0.8), "box"),
        ("EyeR", [0.18, 1.28, 0.36], [0.16, 0.16, 0.04], rgb(0.95, 0.92, 0.8), "box"),
        ("Mouth", [0, 0.8, 0.36], [0.5, 0.14, 0.04], rgb(0.25, 0.15, 0.1), "box"),
        ("Crown", [0, 1.9, 0], [0.9, 0.12, 0.8], rgb(0.25, 0.55, 0.25), "box")])


def palm(m, g, x, z, base, height=5.0, lean=8.0, turn=0.0):
    """A palm: a leaning trunk and a crown of leaves (the trunk stops a walker, the leaves not)."""
    a = math.radians(lean)
    yaw = math.radians(turn)
    # The trunk leans by `lean` degrees towards `turn` (degrees from +x round towards +z).
    dx, dz = math.cos(yaw) * math.sin(a), math.sin(yaw) * math.sin(a)
    top = (x + dx * height, base + math.cos(a) * height, z + dz * height)
    mid = (x + dx * height / 2, base + math.cos(a) * height / 2, z + dz * height / 2)
    # Tilt about the axis across the lean: a rotation about z leans +y towards -x, about x towards +z.
    rot = [round(math.degrees(a) * math.sin(yaw), 3), 0, round(-math.degrees(a) * math.cos(yaw), 3)]
    m.cylinder(g, "PalmTrunk", mid, 0.45, height, PALM_TRUNK, rot=rot)
    for i in range(6):
        leaf_yaw = i * 60 + turn
        ly = math.radians(leaf_yaw)
        m.box(g, "PalmLeaf", (top[0] + math.cos(ly) * 1.3, top[1] - 0.25, top[2] + math.sin(ly) * 1.3),
              (2.8, 0.06, 0.8), PALM_LEAF, rot=[0, round(-leaf_yaw, 3), -18], solid=False)
    for i in range(3):
        cy = math.radians(i * 120 + 30)
        m.piece(g, "PalmNut", (top[0] + math.cos(cy) * 0.3, top[1] - 0.35, top[2] + math.sin(cy) * 0.3),
                (0.28, 0.28, 0.28), rgb(0.42, 0.28, 0.16), "sphere", solid=False)


def land(m):
    g = "StaticLevel/Land"
    m.slab(g, "SeaFloor", -70, -70, 70, 70, SEA_FLOOR, 0.5, SEABED)
    m.box(g, "Sea", (0, SEA_LEVEL - 0.05, 0), (140, 0.1, 140), SEA, solid=False)
    # The island: a ring of sand round a grassy middle, solid down to the sea floor.
    m.cylinder(g, "Beach", (-6, (SEA_FLOOR + SAND) / 2, 4), 58, SAND - SEA_FLOOR, SAND_COLOUR)
    m.cylinder(g, "Shore", (-6, SEA_LEVEL + 0.05, 4), 60, 0.3, WET_SAND, solid=False)
    m.cylinder(g, "Meadow", (-8, (SEA_FLOOR + GRASS) / 2, 6), 44, GRASS - SEA_FLOOR, GRASS_COLOUR)
    # The lagoon: ankle-deep water on a sandy floor, behind a sandbar.
    cx, cz = 15, -15
    m.cylinder(g, "LagoonFloor", (cx, (SEA_FLOOR + LAGOON) / 2, cz), 20, LAGOON - SEA_FLOOR, WET_SAND)
    m.cylinder(g, "LagoonWater", (cx, LAGOON + 0.12, cz), 20, 0.04, SHALLOWS, solid=False)
    for i in range(15):
        a = math.radians(-150 + i * 15)
        x, z = cx + 10.6 * math.cos(a), cz + 10.6 * math.sin(a)
        m.box(g, "Sandbar", (x, (SEA_FLOOR + SAND + 0.05) / 2, z), (3.0, SAND + 0.05 - SEA_FLOOR, 1.8), SAND_COLOUR,
              rot=[0, round(-math.degrees(a) + 90, 3), 0])
    # The islet out of reach in the north-east.
    m.cylinder(g, "Islet", (28, (SEA_FLOOR + 0.8) / 2, 26), 6, 0.8 - SEA_FLOOR, ROCK)
    m.piece(g, "IsletRock", (29, 1.0, 27), (2.4, 1.6, 2.0), ROCK_DARK, "sphere")
    palm(m, g, 27.5, 25.5, 0.8, 5.5, 12, 200)


def hill(m):
    """The rocky hill in the north, with the tunnel, the cave and its grotto inside."""
    g = "StaticLevel/Hill"
    base = SEA_FLOOR
    blocks = [
        ("CliffSouthWest", -18, -10, 12, 18, base, PLATEAU), ("CliffNorthWest", -18, -10, 21, 30, base, PLATEAU),
        ("TunnelRoof", -18, -10, 18, 21, 3.5, PLATEAU), ("CliffSouth", -10, 6, 12, 15, base, PLATEAU),
        ("CliffNorth", -10, -8, 27, 30, base, PLATEAU), ("CliffNorth", -4, 6, 27, 30, base, PLATEAU),
        ("GrottoBack", -8, -4, 29.5, 30, base, PLATEAU), ("GrottoRoof", -8, -4, 27, 29.5, 3.0, PLATEAU),
        ("CliffEast", -2, 6, 15, 27, base, PLATEAU), ("CaveRoof", -10, -2, 15, 27, 3.8, PLATEAU),
        # The ledge on the south face, halfway up.
        ("Ledge", -18, -10, 9.5, 12, base, LEDGE),
    ]
    for name, x0, x1, z0, z1, y0, y1 in blocks:
        m.box(g, name, ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2), (x1 - x0, y1 - y0, z1 - z0), ROCK)
    m.slab(g, "CaveFloor", -18, 15, -2, 29.5, CAVE, 0.3, rgb(0.42, 0.38, 0.34))
    m.box(g, "PlateauGrass", (-6, PLATEAU + 0.01, 21), (24, 0.02, 18), GRASS_COLOUR, solid=False)
    m.box(g, "LedgeGrass", (-14, LEDGE + 0.01, 10.75), (8, 0.02, 2.5), GRASS_COLOUR, solid=False)
    # Rough lumps on the cliffs so they do not look cut.
    for x, y, z, s in ((-18, 1.5, 14, 2.2), (-18, 4.5, 26, 2.6), (-12, 1.2, 9.5, 1.8), (6, 2.0, 21, 2.4),
                       (6, 4.8, 28, 2.0), (-6, 5.0, 30, 3.0), (2, 1.0, 30, 2.6), (-17, 6.0, 29, 2.0)):
        m.piece(g, "Boulder", (x, y, z), (s, s * 0.8, s), ROCK_DARK, "sphere", solid=False)
    # Stairs up the east face, with a rope for a rail.
    rise = (PLATEAU - GRASS) / 22
    m.stairs(g, "HillStep", (6.75, GRASS, 8.0), (0, 1), 22, rise, 0.45, 1.5, PLANK)
    run = 22 * 0.45
    pitch = -math.degrees(math.atan2(PLATEAU - GRASS, run))
    m.box(g, "StairRope", (7.55, GRASS + 1.0 + (PLATEAU - GRASS) / 2, 8.0 + run / 2),
          (0.06, 0.06, math.hypot(run, PLATEAU - GRASS)), ROPE_COLOUR, rot=[round(pitch, 3), 0, 0], solid=False)
    # Cave light: torches in the tunnel, crystals in the chamber, the fog's glow in the grotto.
    for x in (-16, -12):
        m.box(g, "CaveTorch", (x, 2.2, 18.2), (0.12, 0.5, 0.12), WOOD, solid=False)
        m.piece(g, "CaveFlame", (x, 2.55, 18.25), (0.2, 0.3, 0.2), rgb(1, 0.6, 0.15), "sphere", solid=False)
        m.light(g, "TorchLight", [x, 2.6, 18.6], [1, 0.7, 0.4, 1], 0.9, 7)
    for x, y, z in ((-9.6, 1.0, 24), (-2.4, 1.6, 17), (-2.4, 0.8, 25), (-7, 3.5, 15.4)):
        m.piece(g, "Crystal", (x, y, z), (0.5, 0.9, 0.5), CRYSTAL, "cone", solid=False)
    m.light(g, "CrystalLight", [-6, 3.0, 21], [0.5, 0.9, 1, 1], 1.0, 10)
    m.light(g, "AcidGlow", [-6, 2.2, 28], [0.4, 1, 0.3, 1], 1.0, 6)
    # A lookout post on the plateau.
    for x, z in ((-16, 24), (-13, 24), (-16, 27), (-13, 27)):
        m.box(g, "LookoutPost", (x, PLATEAU + 1.2, z), (0.2, 2.4, 0.2), WOOD)
    m.box(g, "LookoutRoof", (-14.5, PLATEAU + 2.5, 25.5), (3.8, 0.2, 3.8), THATCH, solid=False)


ROPE_COLOUR = rgb(0.8, 0.7, 0.5)


def beach_bar(m):
    g = "StaticLevel/BeachBar"
    # The bar on its low deck, a thatched roof on posts.
    m.slab(g, "BarDeck", -24, -15, -16, -9, BAR_DECK, 0.3, PLANK)
    m.stairs(g, "BarStep", (-20, SAND, -16.2), (0, 1), 2, (BAR_DECK - SAND) / 2, 0.6, 3, PLANK)
    for x in (-23.8, -16.2):
        for z in (-14.8, -9.2):
            m.box(g, "BarPost", (x, BAR_DECK + 1.4, z), (0.2, 2.8, 0.2), WOOD)
    m.piece(g, "BarThatch", (-20, BAR_DECK + 2.8, -12), (10, 1.8, 8), THATCH, "cone", solid=False)
    m.box(g, "BarCounter", (-20, BAR_DECK + 0.55, -10), (6, 1.1, 0.8), rgb(0.45, 0.3, 0.18))
    m.box(g, "BarSign", (-20, BAR_DECK + 2.5, -15.1), (3, 0.6, 0.08), rgb(0.2, 0.6, 0.7), solid=False)
    m.light(g, "BarLight", [-20, BAR_DECK + 2.4, -12], [1, 0.8, 0.55, 1], 0.8, 10)
    # The sun deck on stilts beside it.
    m.slab(g, "SunDeck", -13, -19, -9, -15, SUN_DECK, 0.25, PLANK)
    for x in (-12.8, -9.2):
        for z in (-18.8, -15.2):
            m.box(g, "DeckStilt", (x, SUN_DECK / 2, z), (0.25, SUN_DECK, 0.25), WOOD)
    m.stairs(g, "SunDeckStep", (-4.0, SAND, -17.0), (-1, 0), 10, (SUN_DECK - SAND) / 10, 0.5, 1.4, PLANK)
    m.railing(g, "SunDeckRail", (-13, -19), (-9, -19), SUN_DECK, WOOD)
    m.railing(g, "SunDeckRail", (-13, -19), (-13, -15), SUN_DECK, WOOD)
    m.railing(g, "SunDeckRail", (-13, -15), (-9, -15), SUN_DECK, WOOD)
    # Parasols along the south beach (their poles stand, their shades are out of reach).
    for x, z, c in ((-3, -21, rgb(0.95, 0.3, 0.3)), (4, -20, rgb(0.2, 0.6, 0.9)), (8, -19.5, rgb(0.95, 0.8, 0.2))):
        m.box(g, "ParasolPole", (x, SAND + 1.2, z), (0.08, 2.4, 0.08), rgb(0.9, 0.9, 0.9))
        m.piece(g, "ParasolShade", (x, SAND + 2.2, z), (2.6, 0.6, 2.6), c, "cone", solid=False)


def pier(m):
    g = "StaticLevel/Pier"
    m.ramp(g, "PierRamp", (17.0, SAND, 4.0), (20.0, PIER, 4.0), 2.4, PLANK)
    m.slab(g, "PierDeck", 20, 2.8, 33, 5.2, PIER, 0.2, PLANK)
    m.slab(g, "PierHead", 33, 1, 38, 7, PIER, 0.2, PLANK)
    for x in range(21, 38, 3):
        for z in (2.9, 5.1):
            m.box(g, "PierPost", (x, (SEA_FLOOR + PIER) / 2, z), (0.25, PIER - SEA_FLOOR, 0.25), WOOD)
    m.railing(g, "PierRail", (33, 1), (38, 1), PIER, WOOD)
    # A boat moored at the pier head: its deck is one more place to hide.
    m.box(g, "BoatHull", (35.5, 0.0, 10.2), (2.6, 1.4, 6), rgb(0.2, 0.45, 0.7))
    m.box(g, "BoatDeck", (35.5, PIER + 0.01, 10.2), (2.4, 0.02, 5.8), PLANK, solid=False)
    m.box(g, "BoatCabin", (35.5, PIER + 0.6, 11.8), (1.8, 1.2, 1.8), rgb(0.95, 0.95, 0.92))
    m.box(g, "BoatStripe", (35.5, 0.3, 10.2), (2.64, 0.15, 6.04), rgb(0.95, 0.95, 0.92), solid=False)
    m.light(g, "PierLamp", [37.5, 3, 6.5], [1, 0.9, 0.7, 1], 0.6, 10)
    m.box(g, "PierLampPost", (37.5, PIER + 1.2, 6.7), (0.12, 2.4, 0.12), WOOD)


def groves(m):
    g = "StaticLevel/Groves"
    for x, z, h, lean, turn in (
            (-25, -3, 5.5, 10, 200), (-20, 4, 6.0, 6, 30), (-26, 10, 5.0, 12, 160), (-15, -3, 5.2, 8, 300),
            (-23, -8, 4.8, 10, 250), (10, -4, 5.5, 9, 20), (13, 2, 6.0, 6, 110), (9, 6, 5.0, 12, 200),
            (17, -5, 5.2, 14, 330), (-10, -20, 5.6, 14, 270), (4, -14, 5.0, 8, 60), (21, -2, 4.6, 16, 0),
            (-28, -14, 5.0, 14, 180), (0, 8, 5.4, 6, 90)):
        palm(m, g, x, z, GRASS if math.hypot(x + 8, z - 6) < 22 else SAND, h, lean, turn)
    for x, z, h, lean, turn in ((-15, 28, 4.5, 8, 120), (2, 20, 5.0, 10, 30), (-3, 13.5, 4.0, 6, 300)):
        palm(m, g, x, z, PLATEAU, h, lean, turn)
    # Bushes and boulders across the meadow and the beach: cover between the palms.
    bush = rgb(0.2, 0.5, 0.2)
    for x, z, size in ((-22, -12, 2.4), (-13, -8, 2.0), (-6, -9, 2.6), (-10, 0, 2.2), (-4, 10, 2.4), (-16, 6, 2.0),
                       (-27, 3, 2.2), (-24, 13, 2.6), (4, 2, 2.0), (8, -9, 2.4), (15, 9.5, 2.0), (19, 2, 2.2),
                       (-1, -13, 2.0), (-15, -15, 2.2), (12, -11, 1.8), (2, 13, 2.2), (-20, 10, 1.8), (6, -3, 1.6)):
        y = GRASS if math.hypot(x + 8, z - 6) < 22 else SAND
        m.piece(g, "Bush", (x, y + size * 0.3, z), (size, size * 0.75, size), bush, "sphere")
        m.piece(g, "BushTop", (x + 0.3, y + size * 0.62, z - 0.2), (size * 0.6, size * 0.45, size * 0.6),
                rgb(0.28, 0.6, 0.25), "sphere", solid=False)
    for x, z, size in ((-29, -10, 2.4), (24, -6, 2.0), (-12, -24, 2.2), (20, 12, 2.6), (-24, 22, 2.8)):
        m.piece(g, "Boulder", (x, SAND + size * 0.25, z), (size, size * 0.7, size * 0.9), ROCK_DARK, "sphere")
    # The fisherman's shack by the stairs: a room with a door and a window, under a tin roof.
    x0, x1, z0, z1 = 10.0, 14.4, 10.0, 14.0
    wall = rgb(0.62, 0.5, 0.36)
    m.slab(g, "ShackFloor", x0, z0, x1, z1, GRASS + 0.1, 0.2, PLANK)
    m.wall(g, "ShackWall", (x0, z0), (x1, z0), 2.6, 0.15, wall, gaps=[(2.2, 1.2, 2.1)], base=GRASS)
    m.wall(g, "ShackWall", (x1, z0), (x1, z1), 2.6, 0.15, wall, gaps=[(2.0, 1.2, 1.9, 1.0)], base=GRASS)
    m.wall(g, "ShackWall", (x0, z1), (x1, z1), 2.6, 0.15, wall, base=GRASS)
    m.wall(g, "ShackWall", (x0, z0), (x0, z1), 2.6, 0.15, wall, base=GRASS)
    m.box(g, "ShackRoof", ((x0 + x1) / 2, GRASS + 2.75, (z0 + z1) / 2), (5.2, 0.12, 4.8), rgb(0.55, 0.6, 0.62),
          rot=[6, 0, 0])
    # A fire pit and logs in the west grove, a hammock between two palms in the east.
    m.cylinder(g, "FirePit", (-20, GRASS + 0.1, -1), 1.6, 0.2, ROCK_DARK)
    for dx, dz, yaw in ((-1.6, 0, 90), (1.6, 0, 90), (0, 1.6, 0)):
        m.box(g, "Log", (-20 + dx, GRASS + 0.2, -1 + dz), (0.4, 0.4, 1.8), PALM_TRUNK, rot=[0, yaw, 0])
    m.box(g, "Hammock", (11.5, GRASS + 1.0, -1), (0.9, 0.1, 5.5), rgb(0.9, 0.4, 0.5), rot=[0, -23, 0], solid=False)


def props(m):
    b, s, p = BAR_DECK, SAND, PLATEAU
    placed = [
        # The beach bar and its sun deck.
        ("Stool", (-22, b, -11.1), 0), ("Stool", (-20, b, -11.1), 0), ("Stool", (-18, b, -11.1), 0),
        ("Pineapple", (-21.2, b + 1.1, -10), 0), ("Coconut", (-18.8, b + 1.1, -10), 0),
        ("IceCooler", (-17, b, -14), 20), ("Table", (-21.5, b, -13.5), 0), ("Barrel", (-23.3, b, -14.3), 0),
        ("TikiTorch", (-16.6, b, -11.5), 0), ("TikiTorch", (-23.4, b, -11.5), 0),
        ("DeckChair", (-12, SUN_DECK, -17.8), 0), ("DeckChair", (-10.2, SUN_DECK, -17.8), 0),
        ("IceCooler", (-12.3, SUN_DECK, -15.6), 0), ("Surfboard", (-10.6, SUN_DECK, -15.7), 0),
        # The south beach and the lagoon.
        ("DeckChair", (-1.5, s, -20), 10), ("Surfboard", (2, s, -21.5), 15), ("Donut", (6, s, -19.5), 0),
        ("DuckToy", (6.2, s, -17), 40), ("Kayak", (-8, s, -23), 170), ("Bucket", (0, s, -17.5), 0),
        ("Buoy", (15, LAGOON, -15), 0), ("Donut", (12, LAGOON, -18), 0), ("DuckToy", (18.5, LAGOON, -12), 0),
        ("TikiStatue", (15 + 10.6 * math.cos(math.radians(-45)), s + 0.05, -15 + 10.6 * math.sin(math.radians(-45))), 300),
        # The groves.
        ("Coconut", (-24.4, GRASS, -2.2), 0), ("Coconut", (-19.3, GRASS, 4.8), 0), ("Coconut", (10.7, GRASS, -3.3), 0),
        ("Coconut", (13.6, GRASS, 2.9), 0), ("TikiStatue", (-12, GRASS, 2), 180), ("TikiStatue", (16, s, -1), 90),
        ("Crate", (-25, GRASS, 4), 20), ("Barrel", (-17, GRASS, -2.5), 0), ("Lantern", (-21, GRASS, -3.2), 0),
        ("Kayak", (19, s, 10), 80), ("FlowerPot", (-4, GRASS, 2), 0), ("Chest", (-27.5, GRASS, 1), 90),
        ("NetPile", (11.2, GRASS + 0.1, 13.0), 0), ("Barrel", (13.6, GRASS + 0.1, 13.3), 0),
        ("FishCrate", (13.5, GRASS + 0.1, 11.0), 0),
        # The pier and the boat.
        ("FishCrate", (24, PIER, 4.5), 0), ("FishCrate", (24, PIER + 0.33, 4.5), 20), ("RopeCoil", (28, PIER, 3.4), 0),
        ("LifeRing", (34, PIER, 6.2), 0), ("Buoy", (37, PIER, 1.8), 0), ("NetPile", (33.8, PIER, 1.9), 0),
        ("Bucket", (31, PIER, 4.6), 0), ("Barrel", (34.8, PIER, 8.2), 0), ("Crate", (36.2, PIER, 9.4), 0),
        # The cave.
        ("Chest", (-4.5, CAVE, 25.5), 180), ("Chest", (-8.5, CAVE, 16.5), 0), ("GoldBars", (-5.8, CAVE, 26), 0),
        ("GoldBars", (-3.2, CAVE, 16), 30), ("Lantern", (-9.3, CAVE, 20.8), 0), ("Barrel", (-16.5, CAVE, 20.2), 0),
        ("Crate", (-3, CAVE, 17.5), 0),
        # The plateau and the ledge.
        ("TikiStatue", (-8, p, 14), 0), ("Coconut", (-2.6, p, 14.3), 0), ("Coconut", (-14.2, p, 28.4), 0),
        ("Pineapple", (-14.5, p, 25.5), 0), ("Lantern", (-14, p, 24.6), 0), ("Crate", (3, p, 28.5), 0),
        ("DeckChair", (-6, p, 24), 180), ("Barrel", (-17, p, 13), 0), ("IceCooler", (1.5, p, 16), 0),
        ("TikiTorch", (-16.3, p, 22), 0), ("TikiTorch", (4.5, p, 24), 0),
        ("Coconut", (-16.5, LEDGE, 10.2), 0), ("Bucket", (-16.8, LEDGE, 11.3), 0),
    ]
    for template, pos, yaw in placed:
        m.prop(template, pos, yaw)


def mechanisms(m):
    # Two bounce pads up the cliff: from the meadow onto the ledge, and from the ledge to the top.
    # Each throws a character up and a little towards the cliff.
    for name, pos, tilt in (("CliffBounceLow", [-14.5, GRASS + 0.3, 7.6], 18),
                            ("CliffBounceHigh", [-11.5, LEDGE + 0.3, 10.8], 18)):
        m.trigger(name, pos, [1.6, 0.6, 1.6], [
            {"type": "BouncePad", "force": 9.2, "_jumpSmokeVFX": "@%s/Smoke" % name},
            {"type": "AudioSource", "clip": "sounds/mechanisms/Bounce", "spatialBlend": 1}],
            children=[{"name": "Smoke", "components": [{"type": "ParticleSystem", "preset": "poof", "playOnAwake": False}]},
                      {"name": "Shell", "position": [0, -0.25, 0], "scale": [1.5, 0.06, 1.5],
                       "components": [{"type": "MeshRenderer", "primitive": "cylinder", "color": rgb(1.0, 0.45, 0.6),
                                       "emission": [0.5, 0.15, 0.25, 1]}]}])
        m.mechanisms[-1]["rotation"] = [tilt, 0, 0]
    # The sea all round: a character that falls in is put back on the south beach.
    shore = m.marker("SouthBeach", [-4, SAND + 1.0, -17])
    m.trigger("SeaWater", [0, (SEA_FLOOR + SEA_LEVEL - 0.2) / 2, 0], [140, SEA_LEVEL - 0.2 - SEA_FLOOR, 140], [
        {"type": "FallInWater", "_destinationPos": shore},
        {"type": "AudioSource", "clip": "sounds/mechanisms/Splash", "spatialBlend": 1}])
    # The grotto's acid fog: whoever walks in is put back outside the tunnel.
    cave_mouth = m.marker("CaveMouth", [-21, SAND + 1.0, 19.5])
    m.trigger("AcidFog", [-6, CAVE + 1.2, 28.3], [3.8, 2.4, 2.3], [{"type": "FallInAcidFog", "_destinationPos": cave_mouth}],
              children=[{"name": "Haze", "position": [0, -0.2, 0], "scale": [3.8, 2.0, 2.3],
                         "components": [{"type": "MeshRenderer", "primitive": "box", "color": ACID,
                                         "emission": [0.2, 0.5, 0.1, 1]}]},
                        {"name": "Bubbles", "position": [0, -1.0, 0], "components": [
                            {"type": "ParticleSystem", "preset": "sparks", "looping": True, "playOnAwake": True,
                             "rateOverTime": 14, "shapeBoxSize": [3.4, 0.2, 2], "startColorA": [0.5, 1, 0.3, 1],
                             "startColorB": [0.8, 1, 0.4, 1]}]}])


def bounds(m):
    for name, pos, size in (("FarSeaNorth", (0, 2, 50), (100, 8, 2)), ("FarSeaSouth", (0, 2, -50), (100, 8, 2)),
                            ("FarSeaWest", (-50, 2, 0), (2, 8, 100)), ("FarSeaEast", (50, 2, 0), (2, 8, 100))):
        m.boundary(name, pos, size)
    # The islet: anyone who gets there anyhow is sent back.
    m.island("IsletTrigger", (28, 1.5, 26), (8, 5, 8))
    m.island("BarRoof", (-20, BAR_DECK + 3.6, -12), (10, 1.6, 8))
    m.island("LookoutRoof", (-14.5, PLATEAU + 3.2, 25.5), (4, 1.2, 4))
    m.island("ShackRoof", (12.2, GRASS + 3.6, 12), (5.4, 1.2, 5))


def main():
    templates()
    m = Map("Island")
    m.lighting = {"type": "SceneLighting", "skyTop": rgb(0.18, 0.52, 0.95), "skyHorizon": rgb(0.74, 0.9, 0.98),
                  "groundColor": rgb(0.5, 0.6, 0.45), "ambient": rgb(0.58, 0.58, 0.55), "fogColor": rgb(0.72, 0.88, 0.96),
                  "fogStart": 80, "fogEnd": 240}
    m.camera = ([0, 52, -60], [42, 0, 0])
    m.sun = ([0, 30, 0], [55, -30, 0], 1.25)
    m.respawn = [0, 1.5, 2]
    m.cage((2, GRASS, -6))
    m.hunters_start = [2, GRASS + 1.2, -1.5]
    m.prop_spawns = [[-18, 1.7, -5.5], [-22, 1.7, 7], [16, 1.5, 8], [-6, 1.5, -14.5], [-12, PLATEAU + 1.2, 24],
                     [10, 1.5, -16]]
    m.podium_at = [-6, 0, 44]
    land(m)
    hill(m)
    beach_bar(m)
    pier(m)
    groves(m)
    props(m)
    mechanisms(m)
    bounds(m)
    m.goal("GoalPier", [36.2, PIER, 4], 90)
    m.goal("GoalClifftop", [0, PLATEAU, 23.5], 0)
    m.goal("GoalBeachBar", [-27, SAND, -7], 90)
    m.goal("GoalCave", [-4, CAVE, 21], 90)
    m.write()


if __name__ == "__main__":
    main()
