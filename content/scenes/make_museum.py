#!/usr/bin/env python3
"""The Museum: a building of halls on two floors round a double-height atrium with a grand stair.
Visitors come in from the plaza through a metal detector. On the ground floor: antiquities in
the west, natural history with a skeleton in the east, the café behind the atrium, the gift shop
(its grilles sink into the floor at the press of a button), the security room behind a door with
buttons, and the storage with the loading bay and the back stairs. Upstairs: the painting gallery
with a turning statue, the sculpture court over the lobby, modern art, and the treasury whose
vault opens at a button while its lasers are down.

Writes content/scenes/Museum.json and the museum's prop templates:
    python3 content/scenes/make_museum.py
"""
import math

from mapkit import BIG, GOLD, MEDIUM, SMALL, Map, prop_template, renderer, rgb

MARBLE = rgb(0.86, 0.84, 0.8)
MARBLE_DARK = rgb(0.55, 0.53, 0.5)
CREAM = rgb(0.93, 0.9, 0.83)
STONE = rgb(0.8, 0.76, 0.68)
CARPET = rgb(0.62, 0.14, 0.16)
PARQUET = rgb(0.62, 0.45, 0.3)
GALLERY = rgb(0.2, 0.36, 0.33)
TREASURY = rgb(0.3, 0.22, 0.4)
GLASS = rgb(0.72, 0.86, 0.95, 0.35)
BRONZE = rgb(0.6, 0.44, 0.24)
BONE = rgb(0.9, 0.86, 0.74)
WOOD = rgb(0.5, 0.36, 0.24)
STEEL = rgb(0.36, 0.38, 0.42)
GRASS = rgb(0.4, 0.62, 0.3)
PAVING = rgb(0.74, 0.7, 0.64)
HEDGE = rgb(0.22, 0.42, 0.22)
LASER = rgb(1.0, 0.1, 0.1)

W, D = 28, 22      # half width (x) and half depth (z) of the building
UP = 4.5           # the upper floor
TOP = 9.5          # the top of the walls
SLAB = 0.3


def templates():
    prop_template("Vase", SMALL, 3, [
        ("Body", [0, 0.21, 0], [0.26, 0.21, 0.26], rgb(0.22, 0.36, 0.7), "cylinder"),
        ("Belly", [0, 0.26, 0], [0.36, 0.36, 0.36], rgb(0.22, 0.36, 0.7), "sphere"),
        ("Neck", [0, 0.48, 0], [0.16, 0.06, 0.16], rgb(0.92, 0.92, 0.9), "cylinder"),
        ("Band", [0, 0.26, 0], [0.37, 0.06, 0.37], rgb(0.92, 0.92, 0.9), "cylinder")])
    prop_template("Amphora", MEDIUM, 14, [
        ("Body", [0, 0.42, 0], [0.46, 0.42, 0.46], rgb(0.72, 0.38, 0.22), "cylinder"),
        ("Belly", [0, 0.5, 0], [0.58, 0.62, 0.58], rgb(0.72, 0.38, 0.22), "sphere"),
        ("Neck", [0, 0.92, 0], [0.2, 0.1, 0.2], rgb(0.72, 0.38, 0.22), "cylinder"),
        ("HandleL", [-0.22, 0.85, 0], [0.06, 0.25, 0.06], rgb(0.62, 0.32, 0.18), "box"),
        ("HandleR", [0.22, 0.85, 0], [0.06, 0.25, 0.06], rgb(0.62, 0.32, 0.18), "box"),
        ("Figures", [0, 0.5, 0], [0.59, 0.12, 0.59], rgb(0.12, 0.1, 0.1), "cylinder")])
    prop_template("Bust", MEDIUM, 30, [
        ("Plinth", [0, 0.5, 0], [0.45, 1.0, 0.45], MARBLE_DARK, "box"),
        ("Shoulders", [0, 1.12, 0], [0.5, 0.24, 0.26], rgb(0.94, 0.93, 0.9), "box"),
        ("Head", [0, 1.42, 0], [0.3, 0.36, 0.3], rgb(0.94, 0.93, 0.9), "sphere")])
    prop_template("Statue", BIG, 70, [
        ("Plinth", [0, 0.25, 0], [0.8, 0.5, 0.8], MARBLE_DARK, "box"),
        ("Body", [0, 1.2, 0], [0.5, 1.2, 0.32], BRONZE, "box"),
        ("Head", [0, 2.0, 0], [0.32, 0.34, 0.32], BRONZE, "sphere"),
        ("ArmL", [-0.36, 1.35, 0], [0.14, 0.8, 0.14], BRONZE, "box"),
        ("ArmR", [0.4, 1.75, 0], [0.14, 0.7, 0.14], BRONZE, "box")])
    prop_template("Globe", MEDIUM, 8, [
        ("Cabinet", [0, 0.3, 0], [0.5, 0.6, 0.5], WOOD, "box"),
        ("Ball", [0, 0.92, 0], [0.6, 0.6, 0.6], rgb(0.25, 0.5, 0.8), "sphere"),
        ("Land", [0.12, 1.0, 0.2], [0.25, 0.2, 0.2], rgb(0.35, 0.6, 0.3), "box"),
        ("Ring", [0, 0.92, 0], [0.04, 0.7, 0.7], rgb(0.75, 0.62, 0.3), "cylinder")])
    prop_template("GoldBars", SMALL, 20, [
        ("Bars", [0, 0.07, 0], [0.5, 0.14, 0.3], GOLD, "box"),
        ("Top", [0, 0.19, 0], [0.3, 0.1, 0.14], rgb(1.0, 0.86, 0.35), "box")])
    prop_template("MuseumBench", BIG, 40, [
        ("Frame", [0, 0.18, 0], [1.5, 0.36, 0.45], STEEL, "box"),
        ("Seat", [0, 0.43, 0], [1.8, 0.14, 0.6], rgb(0.22, 0.2, 0.2), "box")])
    prop_template("ShowCase", BIG, 50, [
        ("Stand", [0, 0.45, 0], [1.0, 0.9, 0.7], rgb(0.25, 0.18, 0.32), "box"),
        ("Glass", [0, 1.22, 0], [0.95, 0.64, 0.65], GLASS, "box"),
        ("Cushion", [0, 0.93, 0], [0.6, 0.06, 0.4], CARPET, "box"),
        ("Jewel", [0, 1.05, 0], [0.18, 0.18, 0.18], rgb(0.3, 0.85, 0.9), "sphere")])

def grounds(m):
    g = "StaticLevel/Grounds"
    m.slab(g, "Lawn", -44, -46, 44, 36, 0.0, 1.0, GRASS)
    m.box(g, "Plaza", (0, 0.01, -30), (44, 0.02, 16), PAVING, solid=False)
    m.box(g, "Path", (0, 0.012, -30), (4.4, 0.02, 16), rgb(0.62, 0.58, 0.52), solid=False)
    # The fountain and the trees of the plaza.
    m.cylinder(g, "FountainRim", (-11, 0.3, -30), 5, 0.6, STONE)
    m.cylinder(g, "FountainWater", (-11, 0.55, -30), 4.4, 0.04, rgb(0.3, 0.6, 0.85, 0.85), solid=False)
    m.cylinder(g, "FountainColumn", (-11, 1.1, -30), 0.6, 2.2, STONE)
    m.piece(g, "FountainBowl", (-11, 2.2, -30), (1.8, 0.4, 1.8), STONE, "sphere")
    for x, z in ((-20, -26), (-20, -35), (20, -35), (-2, -37), (4, -37)):
        m.cylinder(g, "Trunk", (x, 1.2, z), 0.4, 2.4, rgb(0.4, 0.28, 0.18))
        m.piece(g, "Crown", (x, 3.4, z), (2.8, 2.6, 2.8), rgb(0.3, 0.55, 0.28), "sphere", solid=False)
    # The hedge round the grounds.
    m.wall(g, "HedgeSouth", (-36, -40), (36, -40), 2.2, 1.2, HEDGE)
    m.wall(g, "HedgeWest", (-36, -40), (-36, 30), 2.2, 1.2, HEDGE)
    m.wall(g, "HedgeEast", (36, -40), (36, 30), 2.2, 1.2, HEDGE)
    m.wall(g, "HedgeNorth", (-36, 30), (36, 30), 2.2, 1.2, HEDGE)
    m.box(g, "LoadingYard", (22.5, 0.01, 26), (10, 0.02, 8), rgb(0.34, 0.35, 0.37), solid=False)


def shell(m):
    """The outer walls, both floors, with the entrance, windows and the exits' openings."""
    g = "StaticLevel/Shell"
    high = TOP - UP
    m.slab(g, "GroundFloor", -W, -D, W, D, 0.1, 0.2, MARBLE)
    m.wall(g, "South", (-W, -D), (W, -D), UP, 0.4, STONE,
           gaps=[(10, 3, 3.2, 1.0), (W, 4, 3.4), (46, 3, 3.2, 1.0)])
    m.wall(g, "SouthUpper", (-W, -D), (W, -D), high, 0.4, STONE, base=UP,
           gaps=[(10, 2.4, 3.6, 1.2), (20, 2.4, 3.6, 1.2), (36, 2.4, 3.6, 1.2), (46, 2.4, 3.6, 1.2)])
    m.wall(g, "North", (-W, D), (W, D), UP, 0.4, STONE, gaps=[(50.5, 4, 3.6)])
    m.wall(g, "NorthUpper", (-W, D), (W, D), high, 0.4, STONE, base=UP, gaps=[(W, 2.4, 2.8)])
    m.wall(g, "West", (-W, -D), (-W, D), UP, 0.4, STONE, gaps=[(8, 2.4, 3.2, 1.0), (18, 2.4, 3.2, 1.0), (35, 2.4, 2.8)])
    m.wall(g, "WestUpper", (-W, -D), (-W, D), high, 0.4, STONE, base=UP)
    m.wall(g, "East", (W, -D), (W, D), UP, 0.4, STONE, gaps=[(8, 2.4, 3.2, 1.0), (18, 2.4, 3.2, 1.0)])
    m.wall(g, "EastUpper", (W, -D), (W, D), high, 0.4, STONE, base=UP,
           gaps=[(10, 2.4, 3.6, 1.2), (22, 2.4, 3.6, 1.2), (34, 2.4, 3.6, 1.2)])
    # The façade: a portico over the entrance, banners, the name board, a cornice.
    for x in (-4.5, -1.6, 1.6, 4.5):
        m.cylinder(g, "PorticoColumn", (x, 2.6, -D - 2.2), 0.7, 5.2, CREAM)
    m.box(g, "PorticoRoof", (0, 5.45, -D - 1.6), (11, 0.5, 3.6), CREAM)
    m.box(g, "Pediment", (0, 6.2, -D - 3.2), (11, 1.0, 0.3), CREAM, solid=False)
    m.box(g, "NameBoard", (0, 7.6, -D - 0.22), (10, 1.2, 0.05), rgb(0.15, 0.25, 0.45), solid=False)
    for x in (-14, 14):
        m.box(g, "Banner", (x, 6.6, -D - 0.24), (1.8, 4.5, 0.04), CARPET, solid=False)
    m.box(g, "Cornice", (0, TOP + 0.15, -D), (2 * W + 0.8, 0.3, 0.8), CREAM, solid=False)
    m.box(g, "Cornice", (0, TOP + 0.15, D), (2 * W + 0.8, 0.3, 0.8), CREAM, solid=False)
    m.box(g, "Cornice", (-W, TOP + 0.15, 0), (0.8, 0.3, 2 * D), CREAM, solid=False)
    m.box(g, "Cornice", (W, TOP + 0.15, 0), (0.8, 0.3, 2 * D), CREAM, solid=False)
    # Roof trusses over the open skylights.
    for x in range(-24, 25, 8):
        m.box(g, "Truss", (x, TOP - 0.2, 0), (0.3, 0.4, 2 * D), rgb(0.3, 0.3, 0.34), solid=False)
    # The fire escape outside the upper north door.
    m.slab(g, "FireEscape", -2, D + 0.2, 2, D + 2.2, UP, 0.15, STEEL)
    m.railing(g, "FireEscapeRail", (-2, D + 2.2), (2, D + 2.2), UP, STEEL)


def upper_floor(m):
    g = "StaticLevel/UpperFloor"
    for name, x0, z0, x1, z1, colour in (
            ("GalleryFloor", -W, -D, -8, D, PARQUET), ("CourtFloor", -8, -D, 8, -8, MARBLE),
            ("ModernFloor", -8, 8, 8, D, MARBLE), ("Landing", -3, 4.0, 3, 8, MARBLE),
            ("TreasuryFloor", 8, -D, 25.6, D, PARQUET), ("TreasuryFloor", 25.6, -D, W, 6.2, PARQUET),
            ("TreasuryFloor", 25.6, 15.2, W, D, PARQUET)):
        m.slab(g, name, x0, z0, x1, z1, UP, SLAB, colour)
    # Railings round the atrium's void, the landing and the back stairs' well.
    for a, b in (((-8, -8), (8, -8)), ((-8, 8), (-3, 8)), ((3, 8), (8, 8)), ((-3, 4), (-3, 8)), ((3, 4), (3, 8)),
                 ((25.6, 6.2), (25.6, 15.2)), ((25.6, 15.2), (W, 15.2))):
        m.railing(g, "Balustrade", a, b, UP, rgb(0.75, 0.62, 0.3))
    # The grand stair up the atrium, with its banisters.
    m.stairs(g, "GrandStep", (0, 0.1, -5.9), (0, 1), 18, (UP - 0.1) / 18, 0.55, 6, CARPET)
    rise, run = UP - 0.1, 18 * 0.55
    pitch = -math.degrees(math.atan2(rise, run))
    for x in (-3.1, 3.1):
        m.box(g, "Banister", (x, 1.05 + rise / 2, -5.9 + run / 2), (0.14, 0.12, math.hypot(rise, run)),
              rgb(0.75, 0.62, 0.3), rot=[round(pitch, 3), 0, 0], solid=False)
    # The atrium's columns, floor to roof.
    for x in (-7.6, 7.6):
        for z in (-7.6, 7.6):
            m.cylinder(g, "AtriumColumn", (x, TOP / 2, z), 0.6, TOP, CREAM)
    m.light(g, "AtriumLight", [0, 8, 0], [1, 0.95, 0.85, 1], 1.1, 20)


def ground_halls(m):
    g = "StaticLevel/GroundHalls"
    # Walls between the halls.
    m.wall(g, "WingWallWest", (-8, -D), (-8, D), UP, 0.3, CREAM, gaps=[(7, 3, 3.2), (22, 3, 3.2), (37, 2.4, 2.8)])
    m.wall(g, "WingWallEast", (8, -D), (8, D), UP, 0.3, CREAM, gaps=[(7, 3, 3.2), (22, 3, 3.2)])
    m.wall(g, "ShopWall", (-W, 4), (-8, 4), UP, 0.3, CREAM, gaps=[(5, 6, 3.0), (16, 2.4, 2.8)])
    m.wall(g, "CafeWall", (-8, 8), (8, 8), UP, 0.3, CREAM, gaps=[(8, 6, UP - SLAB)])
    m.wall(g, "BackWall", (8, 4), (W, 4), UP, 0.3, CREAM, gaps=[(4.5, 1.6, 2.4), (15, 2.4, 3.0)])
    m.wall(g, "StorageWall", (17, 4), (17, D), UP, 0.3, CREAM)
    # The lobby: ticket desk, columns, the security barrier either side of the metal detector.
    m.box(g, "CarpetRunner", (0, 0.11, -17), (2.2, 0.01, 9.5), CARPET, solid=False)
    m.box(g, "TicketDesk", (-5.5, 0.6, -20.8), (3, 1.0, 0.9), WOOD)
    for x in (-5, 5):
        for z in (-19.5, -11):
            m.cylinder(g, "LobbyColumn", (x, UP / 2, z), 0.7, UP, CREAM)
    for x0, x1 in ((-7.85, -1.25), (1.25, 7.85)):
        m.box(g, "Barrier", ((x0 + x1) / 2, 0.55, -17.5), (x1 - x0, 1.1, 0.15), GLASS)
        m.box(g, "BarrierRail", ((x0 + x1) / 2, 1.12, -17.5), (x1 - x0, 0.06, 0.18), STEEL, solid=False)
    m.box(g, "DetectorPost", (-1.1, 1.2, -17.5), (0.3, 2.4, 0.6), rgb(0.85, 0.86, 0.88))
    m.box(g, "DetectorPost", (1.1, 1.2, -17.5), (0.3, 2.4, 0.6), rgb(0.85, 0.86, 0.88))
    m.box(g, "DetectorTop", (0, 2.5, -17.5), (2.5, 0.25, 0.6), rgb(0.85, 0.86, 0.88))
    m.box(g, "DetectorLamp", (0, 2.66, -17.75), (0.3, 0.08, 0.08), rgb(0.2, 0.9, 0.3), solid=False,
          emission=[0.1, 0.8, 0.2, 1])
    m.light(g, "LobbyLight", [0, 3.8, -15], [1, 0.95, 0.85, 1], 0.9, 14)
    # Antiquities: statues on plinths, a sarcophagus, cases of pottery.
    for x, z in ((-24, -18), (-12, -18), (-24, -2), (-12, -2)):
        m.box(g, "Plinth", (x, 0.5, z), (1.2, 1.0, 1.2), MARBLE_DARK)
        m.box(g, "StatueBody", (x, 1.9, z), (0.6, 1.8, 0.4), rgb(0.95, 0.94, 0.9))
        m.piece(g, "StatueHead", (x, 3.0, z), (0.4, 0.44, 0.4), rgb(0.95, 0.94, 0.9), "sphere", solid=False)
    m.box(g, "Sarcophagus", (-18, 0.45, -10), (1.3, 0.9, 2.8), GOLD)
    m.box(g, "SarcophagusLid", (-18, 0.95, -10), (1.1, 0.12, 2.5), rgb(0.2, 0.45, 0.6), solid=False)
    for x in (-25.5, -21.5):
        m.box(g, "PotteryCase", (x, 0.5, -10), (1.4, 1.0, 1.0), MARBLE_DARK)
        m.box(g, "PotteryGlass", (x, 1.45, -10), (1.3, 0.9, 0.9), GLASS)
        m.piece(g, "PotInCase", (x, 1.3, -10), (0.35, 0.5, 0.35), rgb(0.72, 0.38, 0.22), "sphere", solid=False)
    m.light(g, "AntiquitiesLight", [-18, 3.8, -10], [1, 0.9, 0.75, 1], 1.0, 16)
    # Natural history: a skeleton on its stand, a meteorite, fossil cases.
    sx, sz = 18, -10
    m.box(g, "SkeletonStand", (sx, 0.2, sz), (9, 0.4, 3), MARBLE_DARK)
    for dx in (-2, 1.6):
        for dz in (-0.6, 0.6):
            m.box(g, "SkeletonLeg", (sx + dx, 1.2, sz + dz), (0.25, 1.6, 0.25), BONE)
    m.box(g, "Spine", (sx, 2.2, sz), (6, 0.3, 0.3), BONE, solid=False)
    for i in range(7):
        m.box(g, "Rib", (sx - 1.8 + i * 0.6, 1.85, sz), (0.1, 0.8, 1.3), BONE, solid=False)
    m.box(g, "Neck", (sx + 3.6, 2.9, sz), (2.0, 0.25, 0.25), BONE, rot=[0, 0, 35], solid=False)
    m.box(g, "Skull", (sx + 4.6, 3.5, sz), (1.0, 0.6, 0.5), BONE, solid=False)
    m.box(g, "Tail", (sx - 4.4, 1.7, sz), (3.2, 0.2, 0.2), BONE, rot=[0, 0, 15], solid=False)
    m.piece(g, "Meteorite", (12, 0.7, -19), (1.6, 1.4, 1.5), rgb(0.3, 0.28, 0.27), "sphere")
    for z in (-3, 1):
        m.box(g, "FossilCase", (26.8, 0.5, z), (1.0, 1.0, 2.4), MARBLE_DARK)
        m.box(g, "FossilGlass", (26.8, 1.3, z), (0.9, 0.6, 2.3), GLASS)
        m.box(g, "Fossil", (26.8, 1.1, z), (0.6, 0.05, 1.4), rgb(0.7, 0.62, 0.5), solid=False)
    m.light(g, "NatureLight", [18, 3.8, -10], [0.9, 0.95, 1, 1], 1.0, 16)
    # The café behind the atrium.
    m.box(g, "CafeCounter", (-5.5, 0.55, 20), (4.5, 1.1, 1.0), WOOD)
    m.box(g, "CoffeeMachine", (-6.5, 1.35, 20), (0.8, 0.5, 0.5), STEEL, solid=False)
    m.light(g, "CafeLight", [0, 3.8, 15], [1, 0.88, 0.7, 1], 0.9, 12)
    # The gift shop: shelves round the walls, a till by the door.
    for z in (6.5, 10.5):
        m.box(g, "ShopShelf", (-16, 0.6, z), (6, 1.2, 0.8), WOOD)
    m.box(g, "ShopShelf", (-27.3, 1.0, 19), (1.0, 2.0, 5.0), WOOD)
    m.box(g, "ShopShelfTop", (-27.3, 2.0, 19), (1.0, 0.05, 5.0), WOOD, solid=False)
    m.box(g, "Till", (-11, 0.55, 19), (2.6, 1.1, 0.9), rgb(0.85, 0.2, 0.3))
    m.light(g, "ShopLight", [-18, 3.8, 13], [1, 0.92, 0.8, 1], 0.9, 14)
    # The security room: desk of monitors and the cameras' wall.
    m.box(g, "SecurityDesk", (12.5, 0.45, 19.5), (5, 0.9, 1.2), rgb(0.3, 0.32, 0.36))
    for i in range(3):
        m.box(g, "Monitor", (10.8 + i * 1.7, 1.4, 20.3), (1.4, 0.9, 0.1), rgb(0.1, 0.3, 0.4), solid=False,
              emission=[0.1, 0.5, 0.6, 1])
    m.box(g, "MonitorWall", (16.7, 2.2, 13), (0.1, 1.6, 4.0), rgb(0.1, 0.25, 0.35), solid=False,
          emission=[0.08, 0.35, 0.45, 1])
    m.light(g, "SecurityLight", [12.5, 3.6, 12], [0.8, 0.9, 1, 1], 0.7, 10)
    # The storage: racks, the back stairs to the treasury, the loading bay.
    for z in (9, 14):
        m.box(g, "StorageRack", (20, 1.2, z), (4, 2.4, 1.0), STEEL)
        m.box(g, "RackShelf", (20, 1.21, z), (4.05, 0.06, 1.05), rgb(0.9, 0.55, 0.15), solid=False)
    m.stairs(g, "BackStep", (26.7, 0.1, 15.2), (0, -1), 18, (UP - 0.1) / 18, 0.5, 1.8, STEEL)
    m.light(g, "StorageLight", [22, 3.6, 14], [1, 0.95, 0.85, 1], 0.8, 12)


def upper_halls(m):
    g = "StaticLevel/UpperHalls"
    high = TOP - UP
    m.wall(g, "GalleryWall", (-8, -D), (-8, D), high, 0.3, GALLERY, base=UP, gaps=[(7, 2.4, 2.8), (37, 2.4, 2.8)])
    m.wall(g, "TreasuryWall", (8, -D), (8, D), high, 0.3, TREASURY, base=UP, gaps=[(7, 2.4, 2.8), (37, 2.4, 2.8)])
    m.wall(g, "VaultWall", (18, 16), (18, D), high, 0.3, rgb(0.45, 0.45, 0.5), base=UP, gaps=[(3, 3, 2.6)])
    m.wall(g, "VaultWall", (18, 16), (W, 16), high, 0.3, rgb(0.45, 0.45, 0.5), base=UP)
    # Paintings along the gallery's walls: a frame, a canvas and a few strokes.
    palette = [rgb(0.8, 0.3, 0.2), rgb(0.2, 0.4, 0.7), rgb(0.9, 0.75, 0.3), rgb(0.3, 0.6, 0.4), rgb(0.6, 0.3, 0.6)]
    n = 0
    for wall_x, face, places in ((-W + 0.21, 1, (-17, -9, 9, 17)), (-8 - 0.16, -1, (-20, -9, 9, 20))):
        for z in places:
            c = palette[n % len(palette)]
            m.box(g, "Frame", (wall_x + face * 0.02, UP + 2.4, z), (0.04, 2.0, 2.8), GOLD, solid=False)
            m.box(g, "Canvas", (wall_x + face * 0.05, UP + 2.4, z), (0.02, 1.7, 2.5), rgb(0.95, 0.92, 0.85), solid=False)
            m.box(g, "Stroke", (wall_x + face * 0.07, UP + 2.2, z - 0.4), (0.02, 0.8, 1.2), c, solid=False)
            m.box(g, "Stroke", (wall_x + face * 0.075, UP + 2.8, z + 0.5), (0.02, 0.6, 0.8),
                  palette[(n + 2) % len(palette)], solid=False)
            n += 1
    m.box(g, "Masterpiece", (-17, UP + 2.6, D - 0.25), (4, 2.6, 0.05), GOLD, solid=False)
    m.box(g, "MasterpieceCanvas", (-17, UP + 2.6, D - 0.29), (3.6, 2.2, 0.02), rgb(0.25, 0.3, 0.5), solid=False)
    m.piece(g, "MasterpieceMoon", (-16.2, UP + 3.1, D - 0.31), (0.6, 0.6, 0.02), rgb(0.95, 0.9, 0.6), "sphere",
            solid=False)
    m.box(g, "RopeLine", (-17, UP + 0.5, D - 1.6), (5, 0.05, 0.05), CARPET, solid=False)
    for x in (-19.5, -14.5):
        m.box(g, "Stanchion", (x, UP + 0.45, D - 1.6), (0.12, 0.9, 0.12), GOLD)
    m.light(g, "GalleryLight", [-18, 8.5, -10], [1, 0.95, 0.85, 1], 1.0, 16)
    m.light(g, "GalleryLight", [-18, 8.5, 10], [1, 0.95, 0.85, 1], 1.0, 16)
    # The sculpture court over the lobby.
    for x, z in ((-5, -19), (5, -19)):
        m.box(g, "CourtPlinth", (x, UP + 0.5, z), (1.4, 1.0, 1.4), MARBLE_DARK)
        m.piece(g, "Sculpture", (x, UP + 1.8, z), (1.0, 1.6, 1.0), rgb(0.9, 0.9, 0.88), "capsule", solid=False)
    m.light(g, "CourtLight", [0, 8.4, -15], [1, 0.95, 0.85, 1], 0.9, 14)
    # Modern art: a cone, a stack of spheres, a red cube.
    m.piece(g, "ArtCone", (-5, UP + 1.2, 17), (1.8, 2.4, 1.8), rgb(0.95, 0.8, 0.1), "cone")
    for i, y in enumerate((0.5, 1.4, 2.1)):
        m.piece(g, "ArtSphere", (5, UP + y, 17), (1.0 - i * 0.2,) * 3, rgb(0.2, 0.5, 0.9), "sphere", solid=i == 0)
    m.box(g, "ArtCube", (0, UP + 0.7, 13), (1.4, 1.4, 1.4), rgb(0.85, 0.15, 0.15), rot=[0, 30, 0])
    m.light(g, "ModernLight", [0, 8.4, 15], [1, 1, 1, 1], 0.9, 14)
    # The treasury: glass cases of jewels, and the vault behind its gate.
    for x, z in ((12, -16), (12, -8), (12, 0), (22, -16), (22, -8), (22, 0)):
        m.box(g, "CaseStand", (x, UP + 0.45, z), (1.6, 0.9, 1.0), rgb(0.22, 0.16, 0.3))
        m.box(g, "CaseGlass", (x, UP + 1.25, z), (1.5, 0.7, 0.9), GLASS)
        m.piece(g, "Jewel", (x, UP + 1.05, z), (0.25, 0.25, 0.25), rgb(0.2, 0.85, 0.6), "sphere", solid=False)
    for z in (18, 20.6):
        m.box(g, "VaultShelf", (27, UP + 0.6, z), (1.4, 1.2, 2.4), rgb(0.4, 0.4, 0.45))
    m.light(g, "TreasuryLight", [17, 8.4, -8], [1, 0.9, 0.8, 1], 1.0, 16)
    m.light(g, "VaultLight", [23, 8.0, 19], [1, 0.85, 0.5, 1], 0.9, 10)


def props(m):
    u = UP
    placed = [
        # Lobby and antiquities.
        ("MuseumBench", (0, 0.1, -12.5), 0), ("FlowerPot", (-7.3, 0.1, -21.3), 0), ("FlowerPot", (7.3, 0.1, -21.3), 0),
        ("Vase", (-5.5, 1.1, -20.8), 0), ("Amphora", (-26.8, 0.1, -20.8), 0), ("Amphora", (-9.4, 0.1, -20.8), 0),
        ("Amphora", (-26.8, 0.1, 2.6), 0), ("Bust", (-18, 0.1, -20.5), 0), ("Bust", (-18, 0.1, 2.4), 180),
        ("Statue", (-14, 0.1, -13), 30), ("Vase", (-25.5, 0.1, -11.2), 0), ("Chest", (-21.5, 0.1, -6), 0),
        ("MuseumBench", (-18, 0.1, -5), 0),
        # Natural history.
        ("Globe", (12, 0.1, -2), 0), ("Globe", (24.5, 0.1, -20.5), 0), ("Crate", (26.8, 0.1, -8), 0),
        ("Bust", (10, 0.1, -14), 90), ("MuseumBench", (18, 0.1, -3.5), 0), ("Candle", (25.5, 0.1, -5.5), 0),
        # The café.
        ("Table", (-3, 0.1, 13), 0), ("Chair", (-3, 0.1, 11.8), 0), ("Chair", (-3, 0.1, 14.2), 180),
        ("Table", (3.5, 0.1, 16), 90), ("Chair", (2.3, 0.1, 16), 90), ("Stool", (-2, 0.1, 19), 0),
        ("FlowerPot", (6.8, 0.1, 20.8), 0),
        # The gift shop.
        ("TeddyBear", (-17.5, 1.2, 6.5), 0), ("RobotToy", (-15.5, 1.2, 6.5), 0), ("DuckToy", (-14, 1.2, 10.5), 0),
        ("Rubiscube", (-18.2, 1.2, 10.5), 0), ("GiftBox", (-27.3, 2.03, 18), 0), ("Rocket", (-26.6, 0.1, 21), 0),
        ("GiftBox", (-11.5, 1.1, 19), 20), ("Globe", (-24, 0.1, 8), 0), ("Vase", (-16.5, 1.2, 10.5), 0),
        # Security and storage.
        ("Chair", (12.5, 0.1, 18.4), 180), ("Locker", (9, 0.1, 21.3), 0), ("Locker", (10, 0.1, 21.3), 0),
        ("Crate", (19, 0.1, 18), 0), ("Crate", (19, 1.0, 18), 15), ("Statue", (23, 0.1, 18.5), 200),
        ("ShowCase", (21, 0.1, 6), 180), ("Crate", (20, 2.41, 9), 0),
        # Upstairs: the gallery and its turning statue's hall.
        ("ShowCase", (-24, u, -5), 90), ("MuseumBench", (-14, u, -13), 90), ("MuseumBench", (-14, u, 13), 90),
        ("Vase", (-26.5, u, 2), 0), ("Bust", (-10, u, -20.5), 0), ("Statue", (-26, u, 21), 0),
        ("Stool", (-22.5, u, -5.5), 0),
        # The sculpture court and modern art.
        ("Statue", (0, u, -20), 0), ("MuseumBench", (0, u, -12), 0), ("Amphora", (-7, u, -9), 0),
        ("ShowCase", (6, u, 10), 0), ("FlowerPot", (-7.2, u, 21), 0), ("Rubiscube", (0, u + 1.4, 13), 0),
        # The treasury and its vault.
        ("ArmourStand", (9.5, u, 8), 90), ("ArmourStand", (9.5, u, 10), 90), ("Chest", (26, u, -20.5), 0),
        ("GoldBars", (27, u + 1.2, 18), 0), ("GoldBars", (27, u + 1.2, 20.6), 0), ("GoldBars", (24, u, 20.5), 0),
        ("Chest", (21.5, u, 20.8), 0), ("Candle", (12, u, 8), 0), ("Globe", (17, u, -20.5), 0),
    ]
    for template, pos, yaw in placed:
        m.prop(template, pos, yaw)


def mechanisms(m):
    # The security room's door, a button either side.
    inside = m.button("SecurityButtonIn", [14.4, 0.1, 4.8])
    outside = m.button("SecurityButtonOut", [14.4, 0.1, 3.2])
    m.mechanism("SecurityDoor", [11.7, 0.1, 4], {
        "type": "DoorControl", "buttonList": [inside, outside], "rotAngle": 0.3, "rotTime": 1.5,
        "_openDoorSFX": "sounds/mechanisms/DoorCreak", "_closeDoorSFX": "sounds/mechanisms/DoorCreak"},
        [("Leaf", [0.78, 1.15, 0], [1.55, 2.3, 0.08], rgb(0.3, 0.34, 0.4)),
         ("Sign", [0.78, 1.7, 0.05], [0.5, 0.2, 0.01], rgb(0.95, 0.85, 0.2), "box", False)], sound="DoorCreak")
    # The gift shop's grilles sink into the floor for a while, then come back up.
    grilles = []
    for i, x in enumerate((-25, -23, -21)):
        name = "ShopGrille%d" % i
        m.mechanisms.append({"id": name, "name": name, "layer": "StaticEnvironment", "position": [x, 0, 4],
                             "children": [{"name": "Bars", "layer": "StaticEnvironment", "position": [0, 1.5, 0],
                                           "scale": [2, 3.0, 0.1],
                                           "components": [renderer("box", rgb(0.5, 0.52, 0.56)), {"type": "BoxCollider"}]},
                                          {"name": "Slats", "position": [0, 1.5, 0.06], "scale": [2, 0.08, 0.02],
                                           "components": [renderer("box", rgb(0.3, 0.3, 0.33))]}]})
        grilles.append(("@" + name, [x, -2.9, 4]))
    grille_out = m.button("GrilleButtonLobby", [-19.1, 0.1, 3.3])
    grille_in = m.button("GrilleButtonShop", [-19.1, 0.1, 4.7])
    m.mechanisms.append({"id": "ShopGrilles", "name": "ShopGrilles", "position": [-23, 0, 4], "components": [
        m.view(), {"type": "MoveObjectsInSequence", "buttonList": [grille_out, grille_in], "timeMove": 2, "cooldown": 8,
                   "objectsList": [g[0] for g in grilles], "newPosList": [g[1] for g in grilles]},
        {"type": "AudioSource", "clip": "sounds/mechanisms/Motor", "spatialBlend": 1, "loop": True, "volume": 0.7}]})
    # The vault: its gate rises while the lasers in front of it are down.
    lasers = []
    for i, y in enumerate((0.5, 1.1, 1.7)):
        name = "VaultLaser%d" % i
        m.mechanisms.append({"id": name, "name": name, "position": [17.6, UP + y, 19], "scale": [0.03, 0.03, 3],
                             "components": [renderer("box", LASER, [1, 0.1, 0.1, 1])]})
        lasers.append("@" + name)
    vault_out = m.button("VaultButtonOut", [17.2, UP, 21.2], color=rgb(0.9, 0.75, 0.2))
    vault_in = m.button("VaultButtonIn", [18.8, UP, 21.2], color=rgb(0.9, 0.75, 0.2))
    m.mechanism("VaultGate", [18, UP, 19], {
        "type": "MoveAndToggleGO", "buttonList": [vault_out, vault_in], "moveAmount": 2.4, "isItLow": True,
        "timeMove": 2, "cooldown": 6, "toggleGOs": lasers},
        [("Gate", [0, 1.3, 0], [0.2, 2.6, 3], rgb(0.55, 0.55, 0.6))] +
        [("Bolt", [-0.12, 0.3 + 0.5 * i, 0], [0.05, 0.08, 2.8], rgb(0.35, 0.35, 0.4), "box", False) for i in range(5)],
        sound="Motor")
    # The turning exhibit in the gallery.
    m.mechanism("TurningExhibit", [-18, UP, 0], {"type": "WindTurbineBladesRotation", "timeToFullCircle": 24,
                                                  "rotationAxis": "y"},
                [("Turntable", [0, 0.15, 0], [4.4, 0.15, 4.4], MARBLE_DARK, "cylinder"),
                 ("Pedestal", [0, 0.8, 0], [1.2, 1.0, 1.2], rgb(0.95, 0.94, 0.9)),
                 ("Figure", [0, 2.2, 0], [0.8, 1.8, 0.5], BRONZE, "box", False),
                 ("FigureHead", [0, 3.35, 0], [0.5, 0.5, 0.5], BRONZE, "sphere", False),
                 ("FigureArm", [0.6, 2.7, 0], [0.9, 0.18, 0.18], BRONZE, "box", False)], networked=False)
    # The metal detector at the entrance beeps for everyone walking through.
    m.trigger("MetalDetector", [0, 1.1, -17.5], [1.8, 2.2, 0.5], [
        {"type": "MetalDetectorSFX"},
        {"type": "AudioSource", "clip": "sounds/mechanisms/Beep", "spatialBlend": 1, "volume": 0.8}])


def bounds(m):
    for name, pos, size in (("HedgeTopSouth", (0, 3.3, -40), (74, 2, 1.6)), ("HedgeTopNorth", (0, 3.3, 30), (74, 2, 1.6)),
                            ("HedgeTopWest", (-36, 3.3, -5), (1.6, 2, 72)), ("HedgeTopEast", (36, 3.3, -5), (1.6, 2, 72))):
        m.boundary(name, pos, size)
    m.island("Roof", (0, TOP + 1.0, 0), (2 * W + 1, 1.2, 2 * D + 1))
    m.island("Portico", (0, 6.4, -D - 1.6), (11.5, 1.4, 4))


def main():
    templates()
    m = Map("Museum")
    m.lighting = {"type": "SceneLighting", "skyTop": rgb(0.32, 0.52, 0.86), "skyHorizon": rgb(0.86, 0.88, 0.9),
                  "groundColor": rgb(0.45, 0.42, 0.38), "ambient": rgb(0.56, 0.54, 0.52), "fogColor": rgb(0.82, 0.86, 0.9),
                  "fogStart": 70, "fogEnd": 220}
    m.camera = ([0, 48, -52], [46, 0, 0])
    m.sun = ([0, 30, 0], [62, -25, 0], 1.0)
    m.respawn = [0, 1.5, -13]
    m.cage((12, 0, -29))
    m.hunters_start = [12, 1.2, -24.4]
    m.prop_spawns = [[-3, 1.5, -13], [3, 1.5, -13], [-14, 1.5, -8], [18, 1.5, -3], [0, 1.5, 15], [-16, 1.5, 14]]
    m.podium_at = [0, 0, -62]
    grounds(m)
    shell(m)
    upper_floor(m)
    ground_halls(m)
    upper_halls(m)
    props(m)
    mechanisms(m)
    bounds(m)
    m.goal("GoalMainEntrance", [0, 0.1, -20.6], 0)
    m.goal("GoalShopDoor", [-26.6, 0.1, 13], 90)
    m.goal("GoalLoadingBay", [22.5, 0.1, 20.6], 0)
    m.goal("GoalFireEscape", [0, UP, 20.6], 0)
    m.write()


if __name__ == "__main__":
    main()
