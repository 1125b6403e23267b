#!/usr/bin/env python3
"""The Castle: a walled courtyard inside a moat. Curtain walls with a walkway and merlons join four
corner towers; stairs lead up to the battlements. The keep in the north has two floors joined by
a lift with doors on each floor and a staircase. Under the south-west of the courtyard a crypt
holds the torch puzzle: five torches round a pentagram; light them all within their burn and the
gate's portal opens. A drawbridge crosses the moat to the south; whoever falls in the moat is
fished out in the courtyard.

Writes content/scenes/Castle.json and the castle's prop templates:
    python3 content/scenes/make_castle.py
"""
import math

from mapkit import BIG, MEDIUM, SMALL, Map, prop_template, rgb

GRASS = rgb(0.42, 0.6, 0.32)
STONE = rgb(0.62, 0.6, 0.56)
STONE_DARK = rgb(0.46, 0.45, 0.43)
FLAG = rgb(0.2, 0.3, 0.65)
COBBLE = rgb(0.55, 0.52, 0.48)
WOOD = rgb(0.5, 0.36, 0.22)
WATER = rgb(0.24, 0.42, 0.55, 0.88)
CRYPT = rgb(0.32, 0.3, 0.3)
EMBER = rgb(0.95, 0.3, 0.12)
WALL = 22        # centre line of the curtain walls
WALK = 6.0       # walkway on the walls
UPPER = 5.0      # keep's upper floor
CRYPT_FLOOR = -4.0
STAR = (-14.0, -11.0)


def templates():
    prop_template("Chest", MEDIUM, 18, [
        ("Box", [0, 0.3, 0], [0.9, 0.6, 0.55], rgb(0.48, 0.32, 0.18), "box"),
        ("Lid", [0, 0.64, 0], [0.92, 0.1, 0.57], rgb(0.4, 0.26, 0.14), "box"),
        ("BandL", [-0.3, 0.35, 0], [0.06, 0.62, 0.58], rgb(0.7, 0.6, 0.3), "box"),
        ("BandR", [0.3, 0.35, 0], [0.06, 0.62, 0.58], rgb(0.7, 0.6, 0.3), "box"),
        ("Lock", [0, 0.5, 0.29], [0.12, 0.14, 0.03], rgb(0.85, 0.75, 0.35), "box")])
    prop_template("Candle", SMALL, 1, [
        ("Wax", [0, 0.18, 0], [0.14, 0.18, 0.14], rgb(0.95, 0.92, 0.8), "cylinder"),
        ("Dish", [0, 0.015, 0], [0.3, 0.015, 0.3], rgb(0.7, 0.6, 0.3), "cylinder"),
        ("Flame", [0, 0.42, 0], [0.06, 0.1, 0.06], rgb(1, 0.8, 0.35), "sphere")])
    prop_template("ArmourStand", BIG, 30, [
        ("Body", [0, 1.0, 0], [0.6, 1.1, 0.35], rgb(0.7, 0.72, 0.76), "box"),
        ("Helm", [0, 1.8, 0], [0.38, 0.4, 0.38], rgb(0.75, 0.77, 0.8), "sphere"),
        ("Plume", [0, 2.08, 0], [0.08, 0.2, 0.25], rgb(0.75, 0.15, 0.15), "box"),
        ("Legs", [0, 0.3, 0], [0.45, 0.6, 0.25], rgb(0.6, 0.62, 0.66), "box"),
        ("Base", [0, 0.03, 0], [0.7, 0.06, 0.5], WOOD, "box")])


def grounds(m):
    g = "StaticLevel/Grounds"
    # The ground has a hole where the crypt lies below the courtyard.
    hx0, hx1, hz0, hz1 = -20, -6, -18, -4
    for x0, z0, x1, z1 in ((-40, hz1, 40, 40), (-40, -40, 40, hz0), (-40, hz0, hx0, hz1), (hx1, hz0, 40, hz1)):
        m.slab(g, "Ground", x0, z0, x1, z1, 0.0, 1.0, GRASS)
    m.box(g, "Courtyard", (0, 0.01, 0), (42, 0.02, 42), COBBLE, solid=False)
    # The moat round the walls, and the drawbridge over it to the south.
    for name, pos, size in (("MoatNorth", (0, 0.03, 26), (58, 0.04, 6)), ("MoatSouth", (0, 0.03, -26), (58, 0.04, 6)),
                            ("MoatWest", (-26, 0.03, 0), (6, 0.04, 46)), ("MoatEast", (26, 0.03, 0), (6, 0.04, 46))):
        m.box(g, name, pos, size, WATER, solid=False)
    m.box(g, "Drawbridge", (0, 0.3, -26), (4, 0.2, 7), WOOD)
    for z in (-28.8, -23.2):
        m.box(g, "BridgeChain", (-2.1, 1.6, z), (0.08, 2.8, 0.08), rgb(0.3, 0.3, 0.32), solid=False)
        m.box(g, "BridgeChain", (2.1, 1.6, z), (0.08, 2.8, 0.08), rgb(0.3, 0.3, 0.32), solid=False)
    # A low outer wall keeps everyone on the castle's side of the fields.
    for a, b in (((-31, 31), (31, 31)), ((-31, -31), (31, -31)), ((-31, -31), (-31, 31)), ((31, -31), (31, 31))):
        m.wall(g, "OuterWall", a, b, 2.0, 0.8, STONE_DARK)
    for x, z in ((-28, -12), (-28, 14), (28, 18), (28, -16), (-12, -29), (14, -29), (10, 29), (-18, 29)):
        m.cylinder(g, "Trunk", (x, 1.2, z), 0.5, 2.4, rgb(0.4, 0.28, 0.18))
        m.piece(g, "Crown", (x, 3.2, z), (2.6, 2.4, 2.6), rgb(0.25, 0.48, 0.24), "sphere", solid=False)


def curtain(m):
    g = "StaticLevel/Walls"
    thick = 2.0
    # Four walls, their walkways at WALK; the gatehouse in the south, a sally port in the east.
    m.wall(g, "WallNorth", (-WALL, WALL), (WALL, WALL), WALK, thick, STONE)
    m.wall(g, "WallSouth", (-WALL, -WALL), (WALL, -WALL), WALK, thick, STONE, gaps=[(WALL, 4, 4)])
    m.wall(g, "WallWest", (-WALL, -WALL), (-WALL, WALL), WALK, thick, STONE)
    m.wall(g, "WallEast", (WALL, -WALL), (WALL, WALL), WALK, thick, STONE, gaps=[(WALL - 8, 2.4, 3)])
    # Merlons along the outer edge of the walkways.
    for i in range(-10, 11):
        s = i * 2.0
        for pos in ((s, WALK + 0.5, WALL + 0.7), (s, WALK + 0.5, -WALL - 0.7)):
            m.box(g, "Merlon", pos, (0.9, 1.0, 0.6), STONE_DARK)
        for pos in ((WALL + 0.7, WALK + 0.5, s), (-WALL - 0.7, WALK + 0.5, s)):
            m.box(g, "Merlon", pos, (0.6, 1.0, 0.9), STONE_DARK)
    # Corner towers, each with a pointed roof and a banner.
    for x in (-WALL, WALL):
        for z in (-WALL, WALL):
            m.cylinder(g, "Tower", (x, 4.5, z), 6, 9, STONE)
            m.piece(g, "TowerRoof", (x, 10.5, z), (6.6, 3, 6.6), rgb(0.5, 0.24, 0.2), "cone", solid=False)
            m.box(g, "Banner", (x, 13, z), (0.05, 1.0, 1.6), FLAG, solid=False)
    # Gatehouse over the south gate.
    m.box(g, "Gatehouse", (0, WALK + 1.5, -WALL), (8, 3, 3), STONE_DARK)
    m.box(g, "Portcullis", (0, 3.6, -WALL - 0.9), (4, 0.8, 0.2), rgb(0.25, 0.25, 0.27), solid=False)
    # Stairs from the courtyard up to the west and east walkways.
    m.stairs(g, "WalkStepW", (-19.8, 0, -12), (0, 1), 24, WALK / 24, 0.5, 2.4, STONE_DARK)
    m.stairs(g, "WalkStepE", (19.8, 0, 12), (0, -1), 24, WALK / 24, 0.5, 2.4, STONE_DARK)


def keep(m):
    g = "StaticLevel/Keep"
    x0, x1, z0, z1 = -9, 9, 6, 20
    m.wall(g, "KeepSouth", (x0, z0), (x1, z0), 10, 0.6, STONE, gaps=[(9, 3, 3.5)])
    m.wall(g, "KeepNorth", (x0, z1), (x1, z1), 10, 0.6, STONE)
    m.wall(g, "KeepWest", (x0, z0), (x0, z1), 10, 0.6, STONE)
    m.wall(g, "KeepEast", (x1, z0), (x1, z1), 10, 0.6, STONE)
    m.box(g, "KeepRoof", (0, 10.1, 13), (18.6, 0.3, 14.6), STONE_DARK)
    for i in range(-4, 5):
        m.box(g, "KeepMerlon", (i * 2, 10.7, z0 - 0.1), (0.9, 0.9, 0.5), STONE_DARK, solid=False)
    for x in (-6, -2, 2, 6):
        m.box(g, "Window", (x, 7.2, z0 - 0.31), (0.9, 1.6, 0.04), rgb(0.18, 0.2, 0.28), solid=False)
    m.box(g, "KeepBanner", (-4, 6.5, z0 - 0.33), (1.4, 3.5, 0.04), FLAG, solid=False)
    m.box(g, "KeepBanner", (4, 6.5, z0 - 0.33), (1.4, 3.5, 0.04), FLAG, solid=False)
    # The upper floor, open over the staircase (west) and the lift shaft (east).
    t = 0.3
    m.slab(g, "Upper", -6, 11, 8.7, 19.7, UPPER, t, WOOD)
    m.slab(g, "Upper", -8.7, 16, -6, 19.7, UPPER, t, WOOD)
    m.slab(g, "Upper", -8.7, 6.3, 8.7, 8, UPPER, t, WOOD)
    m.slab(g, "Upper", -6, 8, 3, 11, UPPER, t, WOOD)
    m.slab(g, "Upper", 6.4, 8, 8.7, 11, UPPER, t, WOOD)
    m.railing(g, "StairRail", (-6, 8), (-6, 16), UPPER, WOOD)
    m.stairs(g, "KeepStep", (-7.35, 0, 8), (0, 1), 20, UPPER / 20, 0.4, 2.6, STONE_DARK)
    # The lift shaft: walls on three sides, open to the south on both floors.
    m.box(g, "ShaftWest", (3, 5, 9.5), (0.2, 10, 3), STONE_DARK)
    m.box(g, "ShaftNorth", (4.7, 5, 11), (3.4, 10, 0.2), STONE_DARK)
    # The great hall below and the lord's room above.
    m.box(g, "HallTable", (-1, 0.4, 15), (6, 0.8, 1.6), WOOD)
    m.box(g, "Throne", (0, 0.9, 19), (1.4, 1.8, 0.8), rgb(0.55, 0.18, 0.18))
    m.box(g, "Hearth", (-8.5, 1.0, 18), (0.6, 2.0, 2.4), STONE_DARK)
    m.box(g, "Bed", (4, UPPER + 0.35, 17.5), (2.2, 0.7, 3), rgb(0.6, 0.2, 0.22))
    m.box(g, "Rug", (0, UPPER + 0.01, 14), (5, 0.02, 3), rgb(0.62, 0.22, 0.2), solid=False)
    m.light(g, "HallLight", [0, 3.5, 13], [1, 0.8, 0.55, 1], 0.9, 12)
    m.light(g, "UpperLight", [0, UPPER + 3.5, 14], [1, 0.8, 0.55, 1], 0.8, 12)


def courtyard(m):
    g = "StaticLevel/Courtyard"
    m.cylinder(g, "Well", (8, 0.5, -2), 2.4, 1.0, STONE_DARK)
    m.cylinder(g, "WellWater", (8, 1.0, -2), 1.9, 0.04, WATER, solid=False)
    for dx in (-1, 1):
        m.box(g, "WellPost", (8 + dx, 1.6, -2), (0.15, 1.4, 0.15), WOOD, solid=False)
    m.box(g, "WellRoof", (8, 2.45, -2), (2.6, 0.15, 1.4), rgb(0.5, 0.24, 0.2), solid=False)
    # A smithy lean-to against the east wall and archery targets in the west.
    m.box(g, "SmithyRoof", (17.5, 3.0, -15), (5, 0.2, 6), WOOD, rot=[0, 0, -12])
    for z in (-17.8, -12.2):
        m.box(g, "SmithyPost", (15.2, 1.4, z), (0.25, 2.8, 0.25), WOOD)
    m.box(g, "Anvil", (17.5, 0.45, -15), (0.9, 0.9, 0.5), rgb(0.25, 0.25, 0.27))
    m.box(g, "Forge", (19.8, 0.8, -16.5), (1.6, 1.6, 1.6), STONE_DARK)
    for z in (4, 10):
        m.cylinder(g, "Target", (-17, 1.4, z), 1.4, 0.2, rgb(0.9, 0.85, 0.7), rot=[90, 90, 0], solid=False)
        m.box(g, "TargetStand", (-17, 0.7, z), (0.15, 1.4, 0.15), WOOD)
    # The crypt's entrance: a low stone rim round the stairwell.
    m.box(g, "CryptRimW", (-8.6, 0.4, -8), (0.3, 0.8, 8), STONE_DARK)
    m.box(g, "CryptRimS", (-7.2, 0.4, -12.15), (3, 0.8, 0.3), STONE_DARK)


def crypt(m):
    g = "StaticLevel/Crypt"
    x0, x1, z0, z1 = -20, -6, -18, -4
    m.slab(g, "CryptFloor", x0, z0, x1, z1, CRYPT_FLOOR, 0.4, CRYPT)
    for name, pos, size in (("CryptWallW", (x0 + 0.2, -2, (z0 + z1) / 2), (0.4, 4, 14)),
                            ("CryptWallE", (x1 - 0.2, -2, (z0 + z1) / 2), (0.4, 4, 14)),
                            ("CryptWallS", ((x0 + x1) / 2, -2, z0 + 0.2), (14, 4, 0.4)),
                            ("CryptWallN", ((x0 + x1) / 2, -2, z1 - 0.2), (14, 4, 0.4))):
        m.box(g, name, pos, size, STONE_DARK)
    # The ceiling, open over the stairwell in the east.
    m.slab(g, "CryptCeiling", x0, z0, x1, -12, 0.0, 0.3, STONE_DARK)
    m.slab(g, "CryptCeiling", x0, -12, -8.4, z1, 0.0, 0.3, STONE_DARK)
    m.stairs(g, "CryptStep", (-7.2, CRYPT_FLOOR, -12), (0, 1), 16, 4.0 / 16, 0.5, 2.3, STONE)
    for x in (-16, -12):
        for z in (-15, -7):
            m.box(g, "Pillar", (x, -2, z), (0.6, 4, 0.6), STONE)
    # The pentagram on the floor: five lines between the points of a star.
    cx, cz = STAR
    points = [(cx + 2.2 * math.sin(math.radians(a)), cz + 2.2 * math.cos(math.radians(a))) for a in range(0, 360, 72)]
    for i in range(5):
        ax, az = points[i]
        bx, bz = points[(i + 2) % 5]
        length = math.hypot(bx - ax, bz - az)
        yaw = -math.degrees(math.atan2(bz - az, bx - ax))
        m.box(g, "Pentagram", ((ax + bx) / 2, CRYPT_FLOOR + 0.01, (az + bz) / 2), (length, 0.02, 0.12), EMBER,
              rot=[0, round(yaw, 3), 0], solid=False, emission=[0.8, 0.15, 0.05, 1])
    m.cylinder(g, "PentagramRing", (cx, CRYPT_FLOOR + 0.005, cz), 4.8, 0.01, rgb(0.5, 0.12, 0.08), solid=False)
    m.light(g, "CryptGlow", [cx, CRYPT_FLOOR + 2.5, cz], [0.9, 0.45, 0.3, 1], 0.7, 10)
    m.light(g, "StairGlow", [-7.2, -1.5, -8], [0.8, 0.7, 0.6, 1], 0.5, 8)


def props(m):
    placed = [
        # Courtyard.
        ("Cart", (4, 0, -8), 30), ("Haystack", (3, 0, -12), 0), ("Barrel", (10.5, 0, -1), 0),
        ("Barrel", (11.3, 0, -0.3), 0), ("Bucket", (9.5, 0, -0.4), 0), ("Crate", (-4, 0, -16), 0),
        ("Crate", (-4, 0.9, -16), 15), ("Crate", (-3, 0, -17), 0), ("Pumpkin", (-2, 0, -18), 0),
        ("FlowerPot", (-14, 0, 0), 0), ("FlowerPot", (-14, 0, 14), 0), ("Stool", (-15, 0, 7), 0),
        ("Chest", (18.6, 0, -12.6), 0), ("Bucket", (16, 0, -17.5), 0), ("Barrel", (16.5, 0, 2), 0),
        ("Haystack", (-5, 0, 2), 0), ("Lantern", (-2.5, 0, -20.6), 0), ("Lantern", (2.5, 0, -20.6), 0),
        # The great hall and the lord's room.
        ("Chair", (-3.5, 0, 14), 0), ("Chair", (1.5, 0, 16.2), 180), ("Candle", (-1, 0.8, 15), 0),
        ("Candle", (1, 0.8, 15), 0), ("ArmourStand", (-4, 0, 7.2), 0), ("ArmourStand", (7.8, 0, 18.6), 270),
        ("Barrel", (-7.5, 0, 19), 0), ("Table", (-5, UPPER, 18), 0), ("Chair", (-5, UPPER, 16.8), 0),
        ("Wardrobe", (8, UPPER, 13), 270), ("Chest", (4, UPPER, 15.3), 0), ("Candle", (-5.2, UPPER + 0.8, 18), 0),
        ("ArmourStand", (-5, UPPER, 12.5), 90), ("Stool", (1, UPPER, 9.5), 0),
        # The battlements.
        ("Barrel", (-22, WALK, 10), 0), ("Crate", (-22, WALK, -4), 0), ("Bucket", (22, WALK, -6), 0),
        ("Crate", (10, WALK, 22), 0), ("Barrel", (-12, WALK, 22), 0), ("Lantern", (16, WALK, -22), 0),
        # The crypt.
        ("Chest", (-18.8, CRYPT_FLOOR, -16.8), 0), ("Chest", (-18.8, CRYPT_FLOOR, -5.2), 0),
        ("Candle", (-16, CRYPT_FLOOR, -16.8), 0), ("Candle", (-12, CRYPT_FLOOR, -16.8), 0),
        ("Barrel", (-10, CRYPT_FLOOR, -16.5), 0), ("Crate", (-19, CRYPT_FLOOR, -11), 0),
        ("Candle", (-16, CRYPT_FLOOR, -5.2), 0), ("Wardrobe", (-10.5, CRYPT_FLOOR, -5), 180),
    ]
    for template, pos, yaw in placed:
        m.prop(template, pos, yaw)


def mechanisms(m):
    # The keep's lift: a press anywhere calls it or sends it to the other floor.
    call_low = m.button("LiftCallLow", [7.4, 0, 7.2])
    call_up = m.button("LiftCallUp", [7.4, UPPER, 7.2])
    door = rgb(0.42, 0.3, 0.18)

    def lift_door(name, x, y):
        m.mechanisms.append({"id": name, "name": name, "layer": "StaticEnvironment", "position": [x, y, 7.85],
                             "components": [{"type": "AudioSource", "clip": "sounds/mechanisms/DoorCreak",
                                             "spatialBlend": 1}],
                             "children": [{"name": "Panel", "layer": "StaticEnvironment", "scale": [1.7, 2.5, 0.12],
                                           "components": [{"type": "MeshRenderer", "primitive": "box", "color": door},
                                                          {"type": "BoxCollider"}]}]})
        return "@" + name

    # Open doors stand aside in the walls; the lower pair starts open (the cabin is down).
    low1, low2 = lift_door("LiftDoorLow1", 2.15, 1.25), lift_door("LiftDoorLow2", 7.25, 1.25)
    top1, top2 = lift_door("LiftDoorTop1", 3.85, UPPER + 1.25), lift_door("LiftDoorTop2", 5.55, UPPER + 1.25)
    m.mechanism("LiftCabin", [4.7, 0, 9.5], {
        "type": "ElevatorControl", "buttonList": [call_low, call_up], "_elevatorMoveAmount": UPPER,
        "_elevatorTimeMove": 3, "_doorsMoveAmount": 1.7, "_doorsTimeMove": 1, "_isElevatorDownstairs": True,
        "_downDoor1": low1, "_downDoor2": low2, "_topDoor1": top1, "_topDoor2": top2},
        [("Floor", [0, 0.0, 0], [3.2, 0.2, 2.8], rgb(0.45, 0.34, 0.22)),
         ("Cage", [0, 1.4, 1.3], [3.2, 2.6, 0.06], rgb(0.3, 0.3, 0.32), "box", False)], sound="Motor")
    # The torch puzzle in the crypt: each button lights its torch for a few seconds.
    cx, cz = STAR
    torches = []
    m.mechanisms.append({"id": "PentagramGate", "name": "PentagramGate", "position": [cx, CRYPT_FLOOR, cz],
                         "components": [m.view(), {"type": "PentagramManager", "_portalVFX": "@PentagramGate/Portal",
                                                   "_propSpawner": "@PentagramGate/PropShower",
                                                   "_portalTimer": 10, "_successThreshold": 5},
                                        {"type": "AudioSource", "clip": "sounds/mechanisms/Portal", "spatialBlend": 1,
                                         "loop": True}],
                         "children": [{"name": "Portal", "active": False, "position": [0, 0.3, 0], "components": [
                             {"type": "ParticleSystem", "preset": "sparks", "looping": True, "playOnAwake": True,
                              "rateOverTime": 60, "shapeBoxSize": [3, 0.2, 3], "startColorA": [0.9, 0.25, 0.1, 1],
                              "startColorB": [0.6, 0.2, 0.9, 1]}]},
                                      # The open portal throws toys up into the crypt.
                                      {"name": "PropShower", "position": [0, 1.2, 0], "rotation": [-80, 0, 0],
                                       "components": [{"type": "RandomPropSpawnerMultiplayer", "_assetList": [
                                           "Items/Props/" + toy for toy in ("DuckToy", "GiftBox", "TeddyBear", "Rocket",
                                                                           "Donut", "Cactus", "PirateTomato")]}]}]})
    for i in range(5):
        a = math.radians(i * 72)
        tx, tz = cx + 2.9 * math.sin(a), cz + 2.9 * math.cos(a)
        bx, bz = cx + 3.8 * math.sin(a), cz + 3.8 * math.cos(a)
        button = m.button("TorchButton%d" % i, [round(bx, 3), CRYPT_FLOOR, round(bz, 3)], color=EMBER)
        name = "Torch%d" % i
        m.mechanisms.append({"id": name, "name": name, "position": [round(tx, 3), CRYPT_FLOOR, round(tz, 3)],
                             "components": [m.view(), {"type": "PentagramControl", "buttonList": [button],
                                                       "_torchCountdownTimer": 4,
                                                       "_lightFromTorchVFX": "@%s/Flame" % name,
                                                       "_pentagramManager": "@PentagramGate"}],
                             "children": [
                                 {"name": "Stand", "layer": "StaticEnvironment", "position": [0, 0.7, 0],
                                  "scale": [0.18, 1.4, 0.18],
                                  "components": [{"type": "MeshRenderer", "primitive": "box", "color": WOOD},
                                                 {"type": "BoxCollider"}]},
                                 {"name": "Bowl", "position": [0, 1.45, 0], "scale": [0.45, 0.1, 0.45],
                                  "components": [{"type": "MeshRenderer", "primitive": "cylinder",
                                                  "color": rgb(0.3, 0.3, 0.32)}]},
                                 {"name": "Flame", "position": [0, 1.6, 0], "components": [
                                     {"type": "ParticleSystem", "preset": "sparks", "looping": True, "playOnAwake": False,
                                      "rateOverTime": 30, "shapeBoxSize": [0.2, 0.1, 0.2],
                                      "startColorA": [1, 0.6, 0.15, 1], "startColorB": [1, 0.3, 0.05, 1]},
                                     {"type": "Light", "lightType": "point", "color": [1, 0.6, 0.3, 1],
                                      "intensity": 0.8, "range": 6},
                                     {"type": "AudioSource", "clip": "sounds/mechanisms/Torch", "spatialBlend": 1,
                                      "loop": True}]}]})
        torches.append(name)
    # The moat: falling in gets a character fished out inside the gate.
    shore = m.marker("MoatShore", [0, 1.2, -17])
    for name, pos, size in (("MoatNorthWater", (0, -0.1, 26), (58, 0.7, 5.6)), ("MoatSouthWaterW", (-16.5, -0.1, -26), (25, 0.7, 5.6)),
                            ("MoatSouthWaterE", (16.5, -0.1, -26), (25, 0.7, 5.6)), ("MoatWestWater", (-26, -0.1, 0), (5.6, 0.7, 46)),
                            ("MoatEastWater", (26, -0.1, 0), (5.6, 0.7, 46))):
        m.trigger(name, list(pos), list(size), [{"type": "FallInWater", "_destinationPos": shore}])


def bounds(m):
    for name, pos, size in (("OuterTopNorth", (0, 3.5, 31), (64, 3, 1.6)), ("OuterTopSouth", (0, 3.5, -31), (64, 3, 1.6)),
                            ("OuterTopWest", (-31, 3.5, 0), (1.6, 3, 64)), ("OuterTopEast", (31, 3.5, 0), (1.6, 3, 64))):
        m.boundary(name, pos, size)
    for x in (-WALL, WALL):
        for z in (-WALL, WALL):
            m.island("TowerTop%d%d" % (x > 0, z > 0), (x, 10.5, z), (6.5, 3, 6.5))
    m.island("KeepRoof", (0, 11.5, 13), (19, 2.5, 15))
    m.island("GatehouseTop", (0, WALK + 3.6, -WALL), (8, 1.2, 3))


def main():
    templates()
    m = Map("Castle")
    m.lighting = {"type": "SceneLighting", "skyTop": rgb(0.45, 0.55, 0.78), "skyHorizon": rgb(0.92, 0.82, 0.7),
                  "groundColor": rgb(0.36, 0.52, 0.3), "ambient": rgb(0.48, 0.47, 0.5), "fogColor": rgb(0.86, 0.8, 0.74),
                  "fogStart": 70, "fogEnd": 220}
    m.camera = ([0, 42, -52], [40, 0, 0])
    m.sun = ([0, 30, 0], [38, -55, 0], 1.05)
    m.respawn = [0, 1.5, -4]
    m.cage((12, 0, -8))
    m.hunters_start = [12, 1.2, -2.6]
    m.prop_spawns = [[-2, 1.5, -6], [-6, 1.5, -2], [0, 1.5, 2], [-10, 1.5, 4]]
    m.podium_at = [0, 0, 76]
    grounds(m)
    curtain(m)
    keep(m)
    courtyard(m)
    crypt(m)
    props(m)
    mechanisms(m)
    bounds(m)
    m.goal("GoalGatehouse", [0, 0, -22], 0)
    m.goal("GoalSallyPort", [22, 0, -8], 90)
    m.goal("GoalKeepUpstairs", [0, UPPER, 18.4], 0)
    m.goal("GoalBattlements", [0, WALK, 22], 0)
    m.write()


if __name__ == "__main__":
    main()
