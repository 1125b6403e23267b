#!/usr/bin/env python3
"""The Harbour: three quays round a basin of sea water. The south quay holds the container yard
(stacks one and two high with corridors between them, a gantry crane whose platform slides
between two stacks, stairs up to the tops) and the land gate; the east pier has the fish market,
a cargo crane whose platform swings between the pier and a moored ship, and a lighthouse at its
end; the west quay has the harbour office and the net sheds by a slipway. The ship has a hold
under its deck and a bridge whose roof is the highest place to hide. Falling into the sea gets a
character fished out on the south quay.

Writes content/scenes/Harbour.json and the harbour's prop templates:
    python3 content/scenes/make_harbour.py
"""
from mapkit import BIG, MEDIUM, SMALL, Map, prop_template, rgb

CONCRETE = rgb(0.6, 0.6, 0.58)
QUAY_EDGE = rgb(0.46, 0.46, 0.45)
ASPHALT = rgb(0.3, 0.31, 0.33)
SEA = rgb(0.1, 0.34, 0.48, 0.95)
SEABED = rgb(0.16, 0.24, 0.26)
HULL = rgb(0.12, 0.19, 0.34)
ANTIFOUL = rgb(0.62, 0.15, 0.12)
SHIP_DECK = rgb(0.36, 0.46, 0.4)
SUPERSTRUCTURE = rgb(0.93, 0.93, 0.9)
CRANE = rgb(0.95, 0.74, 0.1)
STEEL = rgb(0.36, 0.38, 0.42)
WOOD = rgb(0.55, 0.4, 0.26)
ROPE = rgb(0.8, 0.7, 0.5)
NET = rgb(0.2, 0.45, 0.38)
SAFETY = rgb(0.98, 0.45, 0.1)
FENCE = rgb(0.55, 0.6, 0.62)
CONTAINER_COLOURS = [rgb(0.72, 0.2, 0.15), rgb(0.15, 0.36, 0.62), rgb(0.2, 0.5, 0.32), rgb(0.86, 0.52, 0.15),
                     rgb(0.18, 0.52, 0.56), rgb(0.55, 0.55, 0.58), rgb(0.5, 0.22, 0.45)]

SIDE = 32
SEA_LEVEL = -1.0
SEA_FLOOR = -3.0
DECK = 2.5          # the ship's main deck
HOLD = -0.8         # the floor of its hold
BRIDGE_ROOF = 5.5
TIER = 2.6          # one container's height
OFFICE_UPPER = 3.2


def templates():
    prop_template("FishCrate", SMALL, 6, [
        ("Crate", [0, 0.16, 0], [0.7, 0.32, 0.45], rgb(0.2, 0.45, 0.78), "box"),
        ("Ice", [0, 0.325, 0], [0.62, 0.01, 0.38], rgb(0.88, 0.94, 0.98), "box"),
        ("FishA", [-0.12, 0.35, 0.05], [0.42, 0.05, 0.1], rgb(0.62, 0.68, 0.72), "box"),
        ("FishB", [0.12, 0.35, -0.08], [0.42, 0.05, 0.1], rgb(0.7, 0.55, 0.5), "box")])
    prop_template("Buoy", SMALL, 4, [
        ("Base", [0, 0.1, 0], [0.5, 0.1, 0.5], rgb(0.2, 0.2, 0.22), "cylinder"),
        ("Float", [0, 0.45, 0], [0.6, 0.6, 0.6], rgb(0.92, 0.2, 0.12), "sphere"),
        ("Band", [0, 0.45, 0], [0.62, 0.08, 0.62], rgb(0.96, 0.96, 0.94), "cylinder"),
        ("Loop", [0, 0.8, 0], [0.08, 0.1, 0.08], rgb(0.3, 0.3, 0.32), "cylinder")])
    prop_template("LifeRing", SMALL, 2, [
        ("Ring", [0, 0.08, 0], [0.8, 0.08, 0.8], rgb(0.98, 0.5, 0.1), "cylinder"),
        ("Hole", [0, 0.085, 0], [0.42, 0.085, 0.42], rgb(0.2, 0.22, 0.24), "cylinder"),
        ("StripeA", [0, 0.09, 0], [0.82, 0.082, 0.12], rgb(0.97, 0.97, 0.95), "box"),
        ("StripeB", [0, 0.09, 0], [0.12, 0.082, 0.82], rgb(0.97, 0.97, 0.95), "box")])
    prop_template("RopeCoil", SMALL, 5, [
        ("Coil", [0, 0.12, 0], [0.7, 0.12, 0.7], ROPE, "cylinder"),
        ("Turn", [0, 0.25, 0], [0.55, 0.02, 0.55], rgb(0.68, 0.58, 0.4), "cylinder"),
        ("End", [0.3, 0.05, 0.25], [0.3, 0.05, 0.06], ROPE, "box")])
    prop_template("LobsterPot", MEDIUM, 8, [
        ("Frame", [0, 0.3, 0], [0.9, 0.6, 0.6], rgb(0.48, 0.36, 0.22), "box"),
        ("Mesh", [0, 0.3, 0], [0.92, 0.5, 0.62], rgb(0.25, 0.42, 0.36), "box"),
        ("Float", [0, 0.7, 0], [0.2, 0.2, 0.2], rgb(0.95, 0.8, 0.1), "sphere")])
    prop_template("NetPile", MEDIUM, 10, [
        ("Heap", [0, 0.22, 0], [1.1, 0.44, 0.85], NET, "box"),
        ("Mound", [0, 0.4, 0], [1.3, 0.6, 1.0], NET, "sphere"),
        ("Floats", [0, 0.62, 0], [0.9, 0.06, 0.06], rgb(0.95, 0.75, 0.1), "box"),
        ("Rope", [0.3, 0.2, 0.3], [0.5, 0.05, 0.05], ROPE, "box")])
    prop_template("ShippingCrate", BIG, 60, [
        ("Crate", [0, 0.8, 0], [1.6, 1.6, 1.6], rgb(0.7, 0.55, 0.34), "box"),
        ("BandTop", [0, 1.35, 0], [1.62, 0.12, 1.62], rgb(0.5, 0.36, 0.2), "box"),
        ("BandLow", [0, 0.25, 0], [1.62, 0.12, 1.62], rgb(0.5, 0.36, 0.2), "box"),
        ("Stencil", [0, 0.8, 0.805], [0.8, 0.3, 0.005], rgb(0.2, 0.2, 0.22), "box")])
    # A spare anchor, laid flat on the deck or the quay.
    iron = rgb(0.25, 0.26, 0.28)
    prop_template("Anchor", BIG, 80, [
        ("Shank", [0, 0.12, 0], [0.24, 0.24, 1.9], iron, "box"),
        ("Stock", [0, 0.1, 0.8], [1.2, 0.16, 0.16], iron, "box"),
        ("Crown", [0, 0.12, -0.85], [1.5, 0.24, 0.24], iron, "box"),
        ("FlukeL", [-0.7, 0.12, -0.6], [0.24, 0.22, 0.6], iron, "box"),
        ("FlukeR", [0.7, 0.12, -0.6], [0.24, 0.22, 0.6], iron, "box"),
        ("Ring", [0, 0.06, 1.05], [0.32, 0.04, 0.32], rgb(0.35, 0.36, 0.38), "cylinder")])


def sea_and_quays(m):
    g = "StaticLevel/Quays"
    m.slab(g, "SeaFloor", -70, -70, 70, 70, SEA_FLOOR, 0.5, SEABED)
    m.box(g, "Sea", (0, SEA_LEVEL - 0.05, 0), (140, 0.1, 140), SEA, solid=False)
    depth = -SEA_FLOOR
    m.slab(g, "SouthQuay", -SIDE, -SIDE, SIDE, -6, 0.0, depth, CONCRETE)
    m.slab(g, "EastPier", 16, -6, 28, 28, 0.0, depth, CONCRETE)
    m.slab(g, "WestQuay", -SIDE, -6, -22, 24, 0.0, depth, CONCRETE)
    # Outside the fence: the road the lorries come in by.
    m.slab(g, "Road", -SIDE, -66, SIDE, -SIDE, 0.0, depth, ASPHALT)
    # Edging along the water, with bollards and tyre fenders down the quay wall.
    for a, b in (((-22, -6), (16, -6)), ((16, -6), (16, 28)), ((28, -6), (28, 28)), ((16, 28), (28, 28)),
                 ((-22, -6), (-22, 24)), ((-SIDE, 24), (-22, 24)), ((-SIDE, -SIDE), (-SIDE, 24)),
                 ((SIDE, -SIDE), (SIDE, -6)), ((28, -6), (SIDE, -6))):
        (ax, az), (bx, bz) = a, b
        m.box(g, "Edge", ((ax + bx) / 2, 0.03, (az + bz) / 2), (abs(bx - ax) + 0.3, 0.06, abs(bz - az) + 0.3),
              QUAY_EDGE, solid=False)
    for x in (-18, -8, 2, 12):
        m.cylinder(g, "Bollard", (x, 0.35, -6.6), 0.45, 0.7, rgb(0.2, 0.2, 0.22))
        m.cylinder(g, "Fender", (x + 3, -0.6, -5.85), 0.8, 0.6, rgb(0.1, 0.1, 0.11), rot=[90, 0, 0], solid=False)
    for z in (-2, 4, 24):
        m.cylinder(g, "Bollard", (16.6, 0.35, z), 0.45, 0.7, rgb(0.2, 0.2, 0.22))
    for z in (-2, 8, 18):
        m.cylinder(g, "Bollard", (-22.6, 0.35, z), 0.45, 0.7, rgb(0.2, 0.2, 0.22))
    # The fence on the land side, with the harbour gate in its middle.
    m.wall(g, "Fence", (-SIDE, -SIDE), (SIDE, -SIDE), 2.6, 0.15, FENCE, gaps=[(SIDE, 4.4, 2.6)])
    for x in (-2.4, 2.4):
        m.box(g, "GatePost", (x, 1.6, -SIDE), (0.4, 3.2, 0.4), rgb(0.85, 0.78, 0.2))
    m.box(g, "GateSign", (0, 3.4, -SIDE), (5.2, 0.5, 0.12), rgb(0.15, 0.3, 0.55), solid=False)
    # Painted lanes through the yard.
    m.box(g, "Lane", (0, 0.01, -8.5), (44, 0.02, 0.25), rgb(0.95, 0.82, 0.15), solid=False)
    m.box(g, "Lane", (12.5, 0.01, -20), (0.25, 0.02, 22), rgb(0.95, 0.82, 0.15), solid=False)


def container(m, g, x, z, tiers, colour, along_x=True):
    length, depth = (6.0, 2.5) if along_x else (2.5, 6.0)
    for t in range(tiers):
        c = CONTAINER_COLOURS[(colour + t * 3) % len(CONTAINER_COLOURS)]
        y = TIER * t
        m.box(g, "Container", (x, y + TIER / 2, z), (length, TIER, depth), c)
        dark = [round(v * 0.7, 3) for v in c[:3]] + [1]
        m.box(g, "ContainerRail", (x, y + TIER - 0.06, z), (length + 0.04, 0.12, depth + 0.04), dark, solid=False)
        m.box(g, "ContainerRail", (x, y + 0.06, z), (length + 0.04, 0.12, depth + 0.04), dark, solid=False)
        if along_x:
            m.box(g, "ContainerDoors", (x + length / 2 + 0.01, y + TIER / 2, z), (0.02, TIER - 0.3, depth - 0.3), dark,
                  solid=False)


def open_container(m, g, x, z, colour):
    """A container with its doors open at the east end: a dark box to hide in."""
    c = CONTAINER_COLOURS[colour]
    m.box(g, "OpenContainerRoof", (x, TIER - 0.08, z), (6.0, 0.16, 2.5), c)
    m.box(g, "OpenContainerSide", (x, TIER / 2, z - 1.18), (6.0, TIER, 0.14), c)
    m.box(g, "OpenContainerSide", (x, TIER / 2, z + 1.18), (6.0, TIER, 0.14), c)
    m.box(g, "OpenContainerBack", (x - 2.93, TIER / 2, z), (0.14, TIER, 2.5), c)
    m.box(g, "OpenContainerFloor", (x, 0.01, z), (5.8, 0.02, 2.3), rgb(0.35, 0.28, 0.2), solid=False)
    # The doors swung right round against the sides.
    for side in (-1, 1):
        m.box(g, "OpenContainerDoor", (x + 2.4, TIER / 2, z + side * 1.3), (1.2, TIER - 0.2, 0.06),
              [round(v * 0.8, 3) for v in c[:3]] + [1], solid=False)


def yard(m):
    g = "StaticLevel/Yard"
    rows = {
        -28: [(-27, 2), (-20, 1), (-13, 2), (-6, 1), (1, 2)],
        -23: [(-27, 1), (-20, 2), (-3, 2), (3, 1)],
        -18: [(-27, 2), (-13, 1), (-6, 2), (1, 1), (8, 2)],
        -13: [(-24, 1), (-14, 2), (-4, 1), (6, 1)],
    }
    colour = 0
    for z, stacks in rows.items():
        for x, tiers in stacks:
            container(m, g, x, z, tiers, colour)
            colour += 1
    open_container(m, g, -20, -18, 4)
    # Up to the tops: from the yard onto a single stack, and from there onto a double one.
    m.stairs(g, "YardStep", (11.5, 0, -23), (-1, 0), 10, TIER / 10, 0.55, 1.4, STEEL)
    m.stairs(g, "StackStep", (4.5, TIER, -23), (-1, 0), 10, TIER / 10, 0.45, 1.4, STEEL)
    m.railing(g, "StairRail", (11.5, -22.2), (6, -22.2), 0, CRANE)
    # The gantry crane over the middle row; its platform slides between the two tall stacks.
    top = 11.5
    for x in (-25.5, 2.0):
        for z in (-25.5, -20.5):
            m.box(g, "GantryLeg", (x, top / 2, z), (0.5, top, 0.5), CRANE)
        m.box(g, "GantryEnd", (x, top, -23), (0.6, 0.6, 5.6), CRANE)
    for z in (-25.5, -20.5):
        m.box(g, "GantryBeam", (-11.75, top, z), (28, 0.7, 0.6), CRANE, solid=False)
    m.box(g, "GantryCab", (-0.5, top - 1.2, -20.5), (1.6, 1.4, 1.4), rgb(0.9, 0.9, 0.88), solid=False)
    # Yard lamps.
    for x, z in ((-16, -10), (4, -10), (-30, -20)):
        m.box(g, "LampPost", (x, 4, z), (0.2, 8, 0.2), STEEL)
        m.box(g, "LampHead", (x, 8.1, z), (0.8, 0.2, 0.5), rgb(1, 0.95, 0.8), solid=False,
              emission=[0.9, 0.85, 0.6, 1])
        m.light(g, "YardLight", [x, 7.6, z], [1, 0.92, 0.78, 1], 0.8, 16)


def quay_crane(m):
    """The big ship-to-shore crane on the south quay, its boom out over the ship."""
    g = "StaticLevel/QuayCrane"
    for x in (3.5, 10.5):
        for z in (-10, -6.6):
            m.box(g, "CraneLeg", (x, 6.5, z), (0.6, 13, 0.6), CRANE)
        m.box(g, "CraneSill", (x, 13.2, -8.3), (0.7, 0.6, 4.2), CRANE, solid=False)
    m.box(g, "CraneBoom", (7, 14, 4), (1.2, 1.0, 30), CRANE, solid=False)
    m.box(g, "CraneBackreach", (7, 14, -14), (1.2, 1.0, 8), CRANE, solid=False)
    m.box(g, "CraneHouse", (7, 15.2, -9), (4, 2.2, 3), SUPERSTRUCTURE, solid=False)
    m.box(g, "CraneWeight", (7, 13, -17.2), (3, 2, 1.6), rgb(0.3, 0.3, 0.32), solid=False)
    m.box(g, "CraneRailA", (0, 0.02, -10), (40, 0.04, 0.2), STEEL, solid=False)
    m.box(g, "CraneRailB", (0, 0.02, -6.6), (40, 0.04, 0.2), STEEL, solid=False)


def ship(m):
    g = "StaticLevel/Ship"
    x0, x1, z0, z1 = 4.0, 14.0, 0.0, 26.0
    base = SEA_FLOOR
    full = DECK + 1.0 - base
    # The hull: the hold's floor, the sides and stern (their tops are the bulwarks), the solid
    # forward part and the bow.
    m.slab(g, "HoldFloor", x0, z0, x1, 20, HOLD, HOLD - base, rgb(0.32, 0.3, 0.28))
    m.wall(g, "Port", (x0 + 0.2, z0), (x0 + 0.2, z1), full, 0.4, HULL, base=base)
    m.wall(g, "Starboard", (x1 - 0.2, z0), (x1 - 0.2, z1), full, 0.4, HULL, base=base,
           gaps=[(10, 2.0, full, DECK - base), (21.5, 3.0, full, DECK - base)])
    m.wall(g, "Stern", (x0, z0 + 0.2), (x1, z0 + 0.2), full, 0.4, HULL, base=base)
    m.box(g, "Forward", ((x0 + x1) / 2, (base + DECK) / 2, 23), (x1 - x0 - 0.8, DECK - base, 6), SHIP_DECK)
    m.box(g, "Bow", ((x0 + x1) / 2, (base + DECK) / 2, z1), (7.07, DECK - base, 7.07), HULL, rot=[0, 45, 0])
    m.box(g, "BowDeck", ((x0 + x1) / 2, DECK - 0.01, z1), (6.9, 0.04, 6.9), SHIP_DECK, rot=[0, 45, 0], solid=False)
    m.wall(g, "BowRail", (x0 + 0.2, z1), (9, z1 + 4.8), 1.0, 0.3, HULL, base=DECK)
    m.wall(g, "BowRail", (x1 - 0.2, z1), (9, z1 + 4.8), 1.0, 0.3, HULL, base=DECK)
    # Waterline and the white band at the top of the sides.
    for z, length in ((z1 / 2, z1),):
        for x in (x0 - 0.01, x1 + 0.01):
            m.box(g, "Antifouling", (x, SEA_LEVEL + 0.1, z), (0.44, 0.6, length), ANTIFOUL, solid=False)
            m.box(g, "Band", (x, DECK + 0.8, z), (0.44, 0.2, length), SUPERSTRUCTURE, solid=False)
    m.box(g, "SternName", ((x0 + x1) / 2, DECK - 0.6, z0 - 0.01), (4, 0.5, 0.44), SUPERSTRUCTURE, solid=False)
    # The main deck round the hatch; the stairs go down into the hold.
    hx0, hx1, hz0, hz1 = 7.5, 10.5, 10.0, 17.3
    m.slab(g, "Deck", x0 + 0.4, z0 + 0.4, hx0, 20, DECK, 0.3, SHIP_DECK)
    m.slab(g, "Deck", hx1, z0 + 0.4, x1 - 0.4, 20, DECK, 0.3, SHIP_DECK)
    m.slab(g, "Deck", hx0, z0 + 0.4, hx1, hz0, DECK, 0.3, SHIP_DECK)
    m.slab(g, "Deck", hx0, hz1, hx1, 20, DECK, 0.3, SHIP_DECK)
    for a, b in (((hx0, hz0), (hx1, hz0)), ((hx0, hz0), (hx0, hz1)), ((hx1, hz0), (hx1, hz1))):
        m.wall(g, "Coaming", a, b, 0.5, 0.2, rgb(0.85, 0.75, 0.2), base=DECK)
    m.stairs(g, "HoldStep", (9, HOLD, 10.8), (0, 1), 13, (DECK - HOLD) / 13, 0.5, 2.6, STEEL)
    for x in (5, 13):
        for z in (5, 15):
            m.box(g, "HoldPillar", (x, (HOLD + DECK) / 2, z), (0.3, DECK - HOLD, 0.3), STEEL)
    m.light(g, "HoldLight", [9, DECK - 0.6, 5], [1, 0.85, 0.6, 1], 0.9, 12)
    m.light(g, "HoldLight", [9, DECK - 0.6, 17], [1, 0.85, 0.6, 1], 0.7, 10)
    # The bridge at the stern: a door forward, windows all round, a roof reached by stairs.
    bx0, bx1, bz0, bz1 = 6.0, 12.5, 1.0, 7.0
    h = BRIDGE_ROOF - DECK
    m.wall(g, "BridgeFront", (bx0, bz1), (bx1, bz1), h, 0.2, SUPERSTRUCTURE, base=DECK,
           gaps=[(1.4, 1.3, 2.5, 1.3), (3.6, 1.4, 2.2), (5.4, 1.3, 2.5, 1.3)])
    m.wall(g, "BridgeBack", (bx0, bz0), (bx1, bz0), h, 0.2, SUPERSTRUCTURE, base=DECK, gaps=[(3.25, 2.6, 2.5, 1.3)])
    m.wall(g, "BridgePort", (bx0, bz0), (bx0, bz1), h, 0.2, SUPERSTRUCTURE, base=DECK, gaps=[(3, 2.6, 2.5, 1.3)])
    m.wall(g, "BridgeStarboard", (bx1, bz0), (bx1, bz1), h, 0.2, SUPERSTRUCTURE, base=DECK,
           gaps=[(3, 1.2, 2.2)])
    m.slab(g, "BridgeRoof", x0 + 0.4, bz0 - 0.2, bx1 + 0.2, bz1 + 0.2, BRIDGE_ROOF, 0.2, SUPERSTRUCTURE)
    m.stairs(g, "RoofStep", (5.15, DECK, 13.0), (0, -1), 12, h / 12, 0.5, 1.3, STEEL)
    m.railing(g, "RoofRail", (x0 + 0.4, bz0 - 0.2), (bx1 + 0.2, bz0 - 0.2), BRIDGE_ROOF, SUPERSTRUCTURE)
    m.railing(g, "RoofRail", (bx1 + 0.2, bz0 - 0.2), (bx1 + 0.2, bz1 + 0.2), BRIDGE_ROOF, SUPERSTRUCTURE)
    m.railing(g, "RoofRail", (6.0, bz1 + 0.2), (bx1 + 0.2, bz1 + 0.2), BRIDGE_ROOF, SUPERSTRUCTURE)
    m.box(g, "Console", (9.25, DECK + 0.5, 6.3), (4, 1.0, 0.8), rgb(0.3, 0.32, 0.36))
    m.cylinder(g, "Wheel", (9.25, DECK + 1.3, 5.8), 0.8, 0.08, WOOD, rot=[90, 0, 0], solid=False)
    m.cylinder(g, "Funnel", (10.5, BRIDGE_ROOF + 1.4, 3), 1.6, 2.8, ANTIFOUL)
    m.cylinder(g, "FunnelTop", (10.5, BRIDGE_ROOF + 2.9, 3), 1.65, 0.3, rgb(0.12, 0.12, 0.13), solid=False)
    m.cylinder(g, "Mast", (9, DECK + 3.5, 27.5), 0.3, 7, SUPERSTRUCTURE)
    m.box(g, "MastYard", (9, DECK + 5.5, 27.5), (3, 0.15, 0.15), SUPERSTRUCTURE, solid=False)
    m.box(g, "Winch", (5.8, DECK + 0.4, 20.6), (1.6, 0.8, 1.0), rgb(0.3, 0.5, 0.35))
    m.cylinder(g, "WinchDrum", (5.8, DECK + 0.9, 20.6), 0.7, 1.8, ROPE, rot=[0, 0, 90], solid=False)
    # The gangway from the pier up to the deck.
    m.ramp(g, "Gangway", (17.1, 0.0, 18.0), (17.1, DECK, 11.0), 2.0, rgb(0.5, 0.52, 0.55))
    m.slab(g, "GangwayLanding", 16.0, 9.0, 18.2, 11.0, DECK, 0.2, rgb(0.5, 0.52, 0.55))
    m.slab(g, "GangwayBridge", x1 - 0.4, 9.0, 16.0, 11.0, DECK, 0.2, rgb(0.5, 0.52, 0.55))
    for z in (9.2, 10.8):
        m.box(g, "LandingLeg", (17.9, DECK / 2, z), (0.2, DECK, 0.2), STEEL)
    m.railing(g, "LandingRail", (18.2, 9.0), (18.2, 11.0), DECK, SAFETY)
    m.railing(g, "LandingRail", (16.0, 9.0), (18.2, 9.0), DECK, SAFETY)
    # Mooring ropes to the pier.
    for z in (3, 24):
        m.box(g, "Mooring", (15.3, 1.0, z), (2.6, 0.06, 0.06), ROPE, rot=[0, 0, 30], solid=False)


def pier(m):
    g = "StaticLevel/Pier"
    # The fish market: a roof on posts over the stalls.
    x0, x1, z0, z1 = 19.0, 27.0, -4.5, 6.5
    for x in (x0, x1):
        for z in (z0, (z0 + z1) / 2, z1):
            m.box(g, "MarketPost", (x, 2.0, z), (0.25, 4.0, 0.25), rgb(0.9, 0.9, 0.88))
    m.box(g, "MarketRoof", ((x0 + x1) / 2, 4.1, (z0 + z1) / 2), (9, 0.2, 12), rgb(0.2, 0.45, 0.7))
    for z in (-2.5, 1.0, 4.5):
        m.box(g, "Stall", (21.5, 0.45, z), (2.6, 0.9, 1.4), rgb(0.82, 0.84, 0.86))
        m.box(g, "StallIce", (21.5, 0.91, z), (2.4, 0.02, 1.2), rgb(0.9, 0.95, 0.98), solid=False)
    m.box(g, "IceBox", (26, 0.6, -3.0), (1.6, 1.2, 2.4), rgb(0.85, 0.88, 0.9))
    m.box(g, "MarketSign", ((x0 + x1) / 2, 4.6, z0), (4, 0.8, 0.12), rgb(0.95, 0.9, 0.8), solid=False)
    # The cargo crane beside the ship.
    m.box(g, "CargoCraneTower", (22, 4.5, 21.5), (1.2, 9, 1.2), CRANE)
    m.box(g, "CargoCraneJib", (18, 9.2, 21.5), (9, 0.6, 0.6), CRANE, solid=False)
    m.box(g, "CargoCraneCab", (22.9, 6.8, 21.5), (1.4, 1.4, 1.6), SUPERSTRUCTURE, solid=False)
    # The lighthouse at the end of the pier.
    m.cylinder(g, "Lighthouse", (25.5, 5, 25.5), 3.2, 10, SUPERSTRUCTURE)
    for y in (2.5, 6.5):
        m.cylinder(g, "LighthouseBand", (25.5, y, 25.5), 3.25, 1.2, ANTIFOUL, solid=False)
    m.cylinder(g, "LanternRoom", (25.5, 10.8, 25.5), 2.0, 1.6, rgb(1, 0.95, 0.7), solid=False)
    m.piece(g, "LanternCap", (25.5, 11.6, 25.5), (2.4, 1.2, 2.4), ANTIFOUL, "cone", solid=False)
    m.light(g, "Beacon", [25.5, 10.8, 25.5], [1, 0.9, 0.6, 1], 1.2, 18)
    m.box(g, "LighthouseDoor", (25.5, 1.1, 23.88), (1.0, 2.2, 0.05), rgb(0.2, 0.3, 0.5), solid=False)


def west_quay(m):
    g = "StaticLevel/WestQuay"
    # The harbour office: two floors, stairs up the outside to a balcony door.
    x0, x1, z0, z1 = -31.5, -25.0, 6.0, 14.0
    wall = rgb(0.86, 0.8, 0.68)
    m.slab(g, "OfficeFloor", x0, z0, x1, z1, 0.05, 0.1, rgb(0.5, 0.42, 0.34))
    m.wall(g, "OfficeWest", (x0, z0), (x0, z1), 6.2, 0.25, wall, gaps=[(4, 1.6, 4.8, 4.0)])
    m.wall(g, "OfficeEast", (x1, z0), (x1, z1), 6.2, 0.25, wall,
           gaps=[(2.5, 1.6, 2.3), (5.5, 1.6, 2.3, 1.0)])
    m.wall(g, "OfficeSouth", (x0, z0), (x1, z0), 6.2, 0.25, wall, gaps=[(3.25, 1.4, 2.3, 1.0)])
    m.wall(g, "OfficeNorth", (x0, z1), (x1, z1), 6.2, 0.25, wall, gaps=[(2.2, 1.3, 5.6, OFFICE_UPPER)])
    m.slab(g, "OfficeUpper", x0, z0, x1, z1, OFFICE_UPPER, 0.25, rgb(0.55, 0.45, 0.35))
    m.box(g, "OfficeRoof", ((x0 + x1) / 2, 6.3, (z0 + z1) / 2), (7.2, 0.25, 8.7), rgb(0.25, 0.3, 0.38))
    # The outside stairs along the north wall to a balcony at the upper door.
    m.stairs(g, "OfficeStep", (-22.6, 0, 15.0), (-1, 0), 13, OFFICE_UPPER / 13, 0.45, 1.4, STEEL)
    m.slab(g, "Balcony", -31.2, 14.1, -28.45, 15.9, OFFICE_UPPER, 0.2, STEEL)
    m.railing(g, "BalconyRail", (-31.2, 15.9), (-28.45, 15.9), OFFICE_UPPER, rgb(0.2, 0.3, 0.45))
    m.box(g, "Desk", (-28.5, 0.4, 7.2), (2.4, 0.8, 1.0), WOOD)
    m.box(g, "Counter", (-26.2, 0.55, 12), (0.6, 1.1, 2.6), WOOD)
    m.box(g, "ChartTable", (-28.5, OFFICE_UPPER + 0.45, 7.5), (2.0, 0.9, 1.2), WOOD)
    m.light(g, "OfficeLight", [-28.2, 2.6, 10], [1, 0.92, 0.8, 1], 0.8, 9)
    m.light(g, "OfficeLight", [-28.2, OFFICE_UPPER + 2.2, 10], [1, 0.92, 0.8, 1], 0.8, 9)
    # Net sheds and drying racks by the slipway.
    for z in (-3, 2):
        m.box(g, "NetRack", (-27, 1.0, z), (6, 0.1, 0.1), WOOD, solid=False)
        for x in (-30, -24):
            m.box(g, "NetRackPost", (x, 0.6, z), (0.12, 1.2, 0.12), WOOD)
        m.box(g, "HangingNet", (-27, 0.55, z), (5.8, 0.9, 0.04), NET, solid=False)
    m.wall(g, "ShedBack", (-31.8, 16), (-31.8, 20.5), 3, 0.2, WOOD)
    m.box(g, "ShedRoof", (-30.2, 3.1, 18.25), (3.6, 0.2, 5), rgb(0.4, 0.28, 0.2), rot=[0, 0, -10])
    for z in (16, 20.5):
        m.box(g, "ShedPost", (-28.6, 1.4, z), (0.2, 2.8, 0.2), WOOD)
    # A fishing boat up on trestles, its deck a place to hide.
    m.box(g, "BoatHull", (-24.5, 1.1, 19.5), (2.6, 1.2, 6.0), rgb(0.85, 0.35, 0.2))
    m.box(g, "BoatKeel", (-24.5, 0.25, 19.5), (0.6, 0.5, 5.4), rgb(0.5, 0.3, 0.2))
    m.box(g, "BoatDeckhouse", (-24.5, 2.2, 18.4), (1.8, 1.0, 1.6), SUPERSTRUCTURE)
    m.box(g, "BoatStripe", (-24.5, 1.6, 19.5), (2.64, 0.15, 6.04), SUPERSTRUCTURE, solid=False)
    m.stairs(g, "BoatStep", (-24.5, 0, 24.0), (0, -1), 5, 1.7 / 5, 0.45, 1.0, WOOD)
    m.box(g, "Slipway", (-30, -0.6, 25.3), (4.4, 0.1, 3.2), rgb(0.42, 0.4, 0.36), rot=[20, 0, 0], solid=False)


def props(m):
    placed = [
        # The ship's hold, deck, bridge and its roof.
        ("ShippingCrate", (6, HOLD, 3), 0), ("ShippingCrate", (12, HOLD, 8), 15), ("Barrel", (5.2, HOLD, 12), 0),
        ("Barrel", (5.9, HOLD, 12.6), 0), ("Crate", (12.6, HOLD, 18.5), 0), ("NetPile", (6.2, HOLD, 18.4), 0),
        ("RopeCoil", (12.3, HOLD, 2), 0), ("Pallet", (9, HOLD, 3), 0), ("Lantern", (12.6, HOLD + 0.9, 18.5), 0),
        ("RopeCoil", (12.5, DECK, 16), 0), ("LifeRing", (5.2, DECK, 15.5), 0), ("Buoy", (12.6, DECK, 12.5), 0),
        ("FishCrate", (11.5, DECK, 19), 0), ("FishCrate", (11.5, DECK + 0.33, 19), 10), ("Barrel", (5.3, DECK, 18.2), 0),
        ("Anchor", (8.0, DECK, 25.2), 90), ("LobsterPot", (12.2, DECK, 24), 90), ("Toolbox", (6.2, DECK, 23.5), 0),
        ("Chair", (8.2, DECK, 4.8), 180), ("Chest", (7, DECK, 2), 0), ("Lantern", (10.8, DECK + 1.0, 6.3), 0),
        ("LifeRing", (11.5, BRIDGE_ROOF, 6), 0), ("Buoy", (7.2, BRIDGE_ROOF, 1.6), 0), ("RopeCoil", (5.1, BRIDGE_ROOF, 2), 0),
        # The container yard: tops, corridors and the open container.
        ("Pallet", (-20, TIER * 2, -23), 0), ("TrafficCone", (-22, TIER * 2, -22.2), 0), ("Tyre", (-27, TIER, -23), 0),
        ("Toolbox", (-3, TIER * 2, -23), 0), ("Parcel", (5.4, TIER, -22.3), 0), ("Crate", (8, TIER * 2, -18), 0),
        ("ShippingCrate", (-14, TIER * 2, -13), 0), ("Buoy", (6, TIER, -13.2), 0),
        ("Parcel", (-22.3, 0.25, -18), 0), ("Crate", (-19.5, 0, -18), 0), ("Pallet", (-22.3, 0, -18), 90),
        ("TrafficCone", (-16.5, 0, -20.5), 0), ("TrafficCone", (-9, 0, -25.5), 0), ("Tyre", (-10, 0, -15.5), 0),
        ("Tyre", (-10, 0.37, -15.5), 0), ("Barrel", (5, 0, -25.6), 0), ("ShippingCrate", (-30.5, 0, -15.5), 0),
        ("Crate", (10.5, 0, -15.5), 0), ("Toolbox", (14.5, 0, -26), 0), ("Parcel", (-4, 0, -30.8), 0),
        # The quayside, the fish market and the pier.
        ("FishCrate", (21, 0.92, -2.5), 0), ("FishCrate", (22, 0.92, 1.0), 0), ("FishCrate", (21.2, 0.92, 4.5), 20),
        ("FishCrate", (24, 0, -3.8), 0), ("Bucket", (24.5, 0, 2.2), 0), ("Table", (25, 0, 4.8), 0),
        ("LobsterPot", (26.5, 0, 10), 0), ("LobsterPot", (26.5, 0.6, 10), 30), ("NetPile", (26, 0, 14.5), 0),
        ("Barrel", (23, 0, 17.5), 0), ("Anchor", (26.8, 0, 18.5), 0), ("Buoy", (17.0, 0, 25.5), 0),
        ("Tyre", (-2, 0, -7.5), 0), ("RopeCoil", (13, 0, -7.4), 0),
        # The west quay: office, net racks, shed and the boat.
        ("Table", (-29.5, 0.1, 11.5), 0), ("Chair", (-28.5, 0.1, 8.4), 180), ("Locker", (-31, 0.1, 13.3), 90),
        ("Chair", (-29.5, OFFICE_UPPER, 9), 0), ("Chest", (-26, OFFICE_UPPER, 12.8), 0),
        ("Lantern", (-28.5, OFFICE_UPPER + 0.9, 7.5), 0), ("Toolbox", (-30.5, OFFICE_UPPER, 6.9), 0),
        ("NetPile", (-27, 0, -0.5), 0), ("LobsterPot", (-30.5, 0, 17.2), 0), ("LobsterPot", (-30.5, 0, 18.5), 10),
        ("Buoy", (-29.8, 0, 19.8), 0), ("RopeCoil", (-23.5, 0, 5), 0), ("FishCrate", (-24.5, 1.7, 21.5), 0),
        ("Barrel", (-23.2, 0, -5), 0),
    ]
    for template, pos, yaw in placed:
        m.prop(template, pos, yaw)


def mechanisms(m):
    # The gantry crane's platform slides between the two tall stacks: on each, one button calls
    # it over and one sends it across.
    left_x, right_x = -15.5, -7.5
    level = TIER * 2 - 0.1
    call_left = m.button("CraneCallWest", [-17.5, TIER * 2, -22.05], code=2)
    send_right = m.button("CraneSendEast", [-17.5, TIER * 2, -23.95], code=1)
    call_right = m.button("CraneCallEast", [-5.5, TIER * 2, -23.95], code=1)
    send_left = m.button("CraneSendWest", [-5.5, TIER * 2, -22.05], code=2)
    cable = rgb(0.15, 0.15, 0.16)
    hang = 11.5 - level
    m.mechanism("GantryPlatform", [left_x, level, -23], {
        "type": "MoveControl", "buttonList": [call_left, send_right, call_right, send_left], "timeMove": 4,
        "cooldown": 1, "leftPos": [left_x, level, -23], "rightPos": [right_x, level, -23]},
        [("Deck", [0, 0, 0], [3, 0.2, 2.5], rgb(0.46, 0.36, 0.24)),
         ("Kick", [0, 0.15, 1.2], [3, 0.1, 0.1], SAFETY, "box", False),
         ("Kick", [0, 0.15, -1.2], [3, 0.1, 0.1], SAFETY, "box", False)] +
        [("Cable", [dx, hang / 2, dz], [0.05, hang, 0.05], cable, "box", False)
         for dx in (-1.4, 1.4) for dz in (-1.2, 1.2)] +
        [("Trolley", [0, hang, 0], [2.0, 0.6, 5.6], rgb(0.25, 0.27, 0.3), "box", False)], sound="Motor")
    # The cargo crane's pallet swings between the pier and the ship's deck, back and forth.
    m.mechanism("CargoPlatform", [18.4, 0.1, 21.5], {
        "type": "PlatformMovementsPingPong", "time": 7, "amountMov": [-3.2, DECK - 0.1, 0]},
        [("Pallet", [0, 0, 0], [2.4, 0.2, 2.6], rgb(0.6, 0.47, 0.3)),
         ("Net", [0, 0.14, 0], [2.4, 0.04, 2.6], rgb(0.3, 0.5, 0.42), "box", False)] +
        [("Sling", [dx, 3.3, dz], [0.04, 6.4, 0.04], cable, "box", False) for dx in (-1.1, 1.1) for dz in (-1.2, 1.2)] +
        [("Hook", [0, 6.6, 0], [0.5, 0.5, 0.5], CRANE, "box", False)],
        networked=False)
    # The sea: a character that falls in is fished out on the south quay.
    shore = m.marker("Slipway", [0, 1.2, -9])
    m.trigger("SeaWater", [0, (SEA_FLOOR + SEA_LEVEL - 0.2) / 2, 0],
              [140, SEA_LEVEL - 0.2 - SEA_FLOOR, 140], [
                  {"type": "FallInWater", "_destinationPos": shore},
                  {"type": "AudioSource", "clip": "sounds/mechanisms/Splash", "spatialBlend": 1}])


def bounds(m):
    # Over the fence either side of the gate.
    m.boundary("FenceTopWest", (-17.5, 4.7, -SIDE), (29, 3, 1.4))
    m.boundary("FenceTopEast", (17.5, 4.7, -SIDE), (29, 3, 1.4))
    m.island("LighthouseTop", (25.5, 11.5, 25.5), (4, 3, 4))
    m.island("GantryTop", (-11.75, 12.5, -23), (30, 2, 7))
    m.island("QuayCraneTop", (7, 15, -2), (6, 4, 40))
    m.island("OfficeRoof", (-28.25, 7.2, 10), (8, 1.6, 9.5))
    m.island("MarketRoof", (23, 4.9, 1), (10, 1.4, 13))
    m.island("FunnelTop", (10.5, BRIDGE_ROOF + 3.5, 3), (2.2, 1.4, 2.2))


def main():
    templates()
    m = Map("Harbour")
    m.lighting = {"type": "SceneLighting", "skyTop": rgb(0.42, 0.56, 0.72), "skyHorizon": rgb(0.82, 0.85, 0.86),
                  "groundColor": rgb(0.3, 0.42, 0.5), "ambient": rgb(0.5, 0.53, 0.58), "fogColor": rgb(0.74, 0.8, 0.84),
                  "fogStart": 60, "fogEnd": 200}
    m.camera = ([0, 42, -56], [40, 0, 0])
    m.sun = ([0, 30, 0], [36, -60, 0], 1.05)
    m.respawn = [0, 1.5, -9]
    m.cage((22, 0, -26))
    m.hunters_start = [22, 1.2, -20.6]
    m.prop_spawns = [[-2, 1.5, -9], [6, 1.5, -15.5], [-10, 1.5, -20.5], [20, 1.5, 10], [-26, 1.5, 3], [-4, 1.5, -25.5]]
    m.podium_at = [0, 0, -56]
    sea_and_quays(m)
    yard(m)
    quay_crane(m)
    ship(m)
    pier(m)
    west_quay(m)
    props(m)
    mechanisms(m)
    bounds(m)
    m.goal("GoalHarbourGate", [0, 0, -30.6], 0)
    m.goal("GoalPierEnd", [20.5, 0, 26.4], 0)
    m.goal("GoalShipBow", [9, DECK, 22.6], 0)
    m.goal("GoalSlipway", [-30, 0, 22.6], 0)
    m.write()


if __name__ == "__main__":
    main()
