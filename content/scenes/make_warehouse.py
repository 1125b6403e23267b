#!/usr/bin/env python3
"""The Warehouse: an indoor hall of shelving racks on two levels. The ground floor has four rows
of racks, forklifts and an office; a mezzanine runs along the north and west walls, reached by a
ramp and a staircase. In the south-east a raised loading dock with a scissor lift opens through a
sliding door onto a parked trailer.

Writes content/scenes/Warehouse.json and the warehouse's prop templates:
    python3 content/scenes/make_warehouse.py
"""
from mapkit import BIG, MEDIUM, SMALL, Map, prop_template, rgb

CONCRETE = rgb(0.56, 0.57, 0.56)
WALL = rgb(0.42, 0.5, 0.58)
WALL_LOW = rgb(0.32, 0.38, 0.45)
TRUSS = rgb(0.25, 0.27, 0.3)
DECK = rgb(0.5, 0.47, 0.42)
RAIL = rgb(0.95, 0.75, 0.1)
UPRIGHT = rgb(0.92, 0.45, 0.12)
BEAM = rgb(0.17, 0.33, 0.62)
BOARD = rgb(0.72, 0.6, 0.42)
STRIPE = rgb(0.95, 0.8, 0.15)
CARDBOARD = rgb(0.74, 0.58, 0.38)
FORKLIFT = rgb(0.96, 0.72, 0.08)
TYRE = rgb(0.12, 0.12, 0.13)
OFFICE = rgb(0.85, 0.84, 0.78)
TRAILER = rgb(0.82, 0.84, 0.88)
DOOR = rgb(0.6, 0.66, 0.72)

DECK_TOP = 4.0
DOCK_TOP = 1.4
HALL = 30


def templates():
    prop_template("Parcel", SMALL, 3, [
        ("Body", [0, 0.18, 0], [0.5, 0.36, 0.4], CARDBOARD, "box"),
        ("Tape", [0, 0.365, 0], [0.08, 0.01, 0.41], rgb(0.86, 0.78, 0.6), "box"),
        ("Label", [0.18, 0.2, 0.201], [0.1, 0.08, 0.005], rgb(0.95, 0.95, 0.95), "box")])
    prop_template("TrafficCone", SMALL, 2, [
        ("Cone", [0, 0.4, 0], [0.42, 0.7, 0.42], rgb(0.98, 0.42, 0.08), "cone"),
        ("Band", [0, 0.4, 0], [0.3, 0.04, 0.3], rgb(0.96, 0.96, 0.96), "cylinder"),
        ("Base", [0, 0.03, 0], [0.5, 0.06, 0.5], rgb(0.2, 0.2, 0.2), "box")])
    prop_template("Toolbox", SMALL, 6, [
        ("Box", [0, 0.15, 0], [0.6, 0.3, 0.3], rgb(0.78, 0.12, 0.1), "box"),
        ("Lid", [0, 0.31, 0], [0.62, 0.03, 0.32], rgb(0.6, 0.08, 0.06), "box"),
        ("Handle", [0, 0.38, 0], [0.3, 0.04, 0.04], rgb(0.15, 0.15, 0.15), "box")])
    prop_template("Tyre", MEDIUM, 12, [
        ("Rubber", [0, 0.18, 0], [0.9, 0.18, 0.9], TYRE, "cylinder"),
        ("Hub", [0, 0.19, 0], [0.45, 0.185, 0.45], rgb(0.6, 0.62, 0.65), "cylinder"),
        ("Nut", [0, 0.38, 0], [0.12, 0.02, 0.12], rgb(0.3, 0.3, 0.32), "cylinder")])
    prop_template("Pallet", MEDIUM, 20, [
        ("Deck", [0, 0.12, 0], [1.2, 0.24, 1.0], rgb(0.66, 0.52, 0.34), "box"),
        ("SlatA", [0, 0.245, -0.35], [1.2, 0.01, 0.16], rgb(0.78, 0.64, 0.44), "box"),
        ("SlatB", [0, 0.245, 0.0], [1.2, 0.01, 0.16], rgb(0.78, 0.64, 0.44), "box"),
        ("SlatC", [0, 0.245, 0.35], [1.2, 0.01, 0.16], rgb(0.78, 0.64, 0.44), "box")])
    prop_template("Locker", BIG, 45, [
        ("Cabinet", [0, 0.95, 0], [0.9, 1.9, 0.5], rgb(0.36, 0.5, 0.44), "box"),
        ("Seam", [0, 0.95, 0.252], [0.02, 1.8, 0.005], rgb(0.2, 0.28, 0.25), "box"),
        ("VentL", [-0.22, 1.6, 0.252], [0.25, 0.12, 0.005], rgb(0.2, 0.28, 0.25), "box"),
        ("VentR", [0.22, 1.6, 0.252], [0.25, 0.12, 0.005], rgb(0.2, 0.28, 0.25), "box"),
        ("Handle", [0.08, 1.0, 0.27], [0.04, 0.18, 0.03], rgb(0.8, 0.8, 0.8), "box")])


def hall(m):
    g = "StaticLevel/Hall"
    m.slab(g, "Floor", -HALL, -HALL, HALL, HALL, 0.0, 1.0, CONCRETE)
    # Walking lanes painted on the floor.
    for z in (-8, 0, 8):
        m.box(g, "Lane", (-3, 0.005, z), (34, 0.01, 0.12), STRIPE, solid=False)
    m.box(g, "Lane", (12.5, 0.005, -4), (0.12, 0.01, 28), STRIPE, solid=False)
    # Outer walls with their openings: the side door (east), the office exit (west), the fire
    # exit onto the mezzanine (north) and the truck bay above the dock (south).
    m.wall(g, "WallNorth", (-HALL, HALL), (HALL, HALL), 9, 0.6, WALL, gaps=[(10, 3, DECK_TOP + 3, DECK_TOP)])
    m.wall(g, "WallSouthWest", (-HALL, -HALL), (14, -HALL), 9, 0.6, WALL)
    m.box(g, "WallSouthBay", (18, 7.2, -HALL), (8, 3.6, 0.6), WALL)
    m.box(g, "WallSouthEast", (26, 4.5, -HALL), (8, 9, 0.6), WALL)
    m.wall(g, "WallWest", (-HALL, -HALL), (-HALL, HALL), 9, 0.6, WALL, gaps=[(5, 3, 3)])
    m.wall(g, "WallEast", (HALL, -HALL), (HALL, HALL), 9, 0.6, WALL, gaps=[(38, 3, 3)])
    # A darker skirting band, and roof trusses over the open hall.
    for name, pos, size in (("SkirtN", (0, 0.6, HALL - 0.32), (60, 1.2, 0.05)), ("SkirtE", (HALL - 0.32, 0.6, 0), (0.05, 1.2, 60))):
        m.box(g, name, pos, size, WALL_LOW, solid=False)
    for x in range(-24, 25, 8):
        m.box(g, "Truss", (x, 9.3, 0), (0.35, 0.5, 60), TRUSS, solid=False)
    for z in (-20, 0, 20):
        m.box(g, "Purlin", (0, 9.0, z), (60, 0.25, 0.25), TRUSS, solid=False)
    for i, (x, z) in enumerate(((-14, -10), (-14, 10), (4, -10), (4, 10), (20, -16), (18, 14))):
        m.box(g, "Lamp", (x, 8.4, z), (1.6, 0.15, 0.5), rgb(0.95, 0.95, 0.85), solid=False, emission=[0.9, 0.9, 0.7, 1])
        m.light(g, "LampLight", [x, 7.8, z], [1, 0.95, 0.82, 1], 0.9, 16)


def mezzanine(m):
    g = "StaticLevel/Mezzanine"
    # North deck along the whole wall, west deck down to the staircase.
    m.slab(g, "DeckNorth", -HALL, 20, HALL, HALL, DECK_TOP, 0.3, DECK)
    m.slab(g, "DeckWest", -HALL, -12, -22, 20, DECK_TOP, 0.3, DECK)
    for x in range(-22, 29, 8):
        m.box(g, "Column", (x, DECK_TOP / 2 - 0.15, 20.4), (0.4, DECK_TOP - 0.3, 0.4), TRUSS)
    for z in (-6, 2, 10, 17):
        m.box(g, "Column", (-22.4, DECK_TOP / 2 - 0.15, z), (0.4, DECK_TOP - 0.3, 0.4), TRUSS)
    m.railing(g, "EdgeNorth", (-22, 20), (14, 20), DECK_TOP, RAIL)
    m.railing(g, "EdgeNorthEast", (22, 20), (HALL - 0.4, 20), DECK_TOP, RAIL)
    m.railing(g, "EdgeWest", (-22, -8.6), (-22, 20), DECK_TOP, RAIL)
    # The ramp from the floor up to the north deck, and the staircase to the west deck.
    m.ramp(g, "Ramp", (18, 0, 5), (18, DECK_TOP, 20), 4, rgb(0.45, 0.44, 0.42))
    m.railing(g, "RampEdgeW", (16, 5), (16, 20), 2.0, RAIL, height=0.01)
    m.stairs(g, "Step", (-14.4, 0, -10.2), (-1, 0), 16, DECK_TOP / 16, 0.525, 2.4, rgb(0.46, 0.46, 0.47))
    # Stores up there: stacked cartons along the wall.
    for x in (-26, -12, 2, 24):
        m.box(g, "Cartons", (x, DECK_TOP + 0.7, 28.4), (3, 1.4, 2), CARDBOARD)
    m.box(g, "Cartons", (-28.2, DECK_TOP + 0.6, -2), (2, 1.2, 3), CARDBOARD)


def rack(m, g, x0, x1, z):
    """A shelving rack from x0 to x1 along z, 1.6 deep, with boards at 0.15, 1.6 and 3.1 m."""
    depth = 1.6
    length = x1 - x0
    for x in (x0, (x0 + x1) / 2, x1):
        for dz in (-depth / 2, depth / 2):
            m.box(g, "Upright", (x, 2.25, z + dz), (0.12, 4.5, 0.12), UPRIGHT)
    for y in (0.15, 1.6, 3.1):
        m.box(g, "Board", ((x0 + x1) / 2, y - 0.04, z), (length, 0.08, depth), BOARD)
        for dz in (-depth / 2, depth / 2):
            m.box(g, "Beam", ((x0 + x1) / 2, y - 0.12, z + dz), (length, 0.1, 0.08), BEAM, solid=False)
    m.box(g, "Top", ((x0 + x1) / 2, 4.46, z), (length, 0.08, depth), BOARD)


def racks(m):
    g = "StaticLevel/Racks"
    for z in (-12, -4, 4, 12):
        rack(m, g, -14, -4, z)
        rack(m, g, -1.5, 8.5, z)
    # Goods stored on the racks (scenery, not props), leaving room for props to hide between.
    stock = [(-12.5, 1.6, -12), (-6, 3.1, -12), (6.5, 1.6, -12), (-9, 3.1, -4), (1, 1.6, -4), (7, 3.1, -4),
             (-13, 3.1, 4), (-5.5, 1.6, 4), (3, 3.1, 4), (-10, 1.6, 12), (0, 3.1, 12), (7.5, 1.6, 12)]
    for x, y, z in stock:
        m.box(g, "Stock", (x, y + 0.5, z), (1.8, 1.0, 1.2), CARDBOARD)
        m.box(g, "StockWrap", (x, y + 0.5, z + 0.61), (1.8, 0.1, 0.01), rgb(0.88, 0.86, 0.8), solid=False)


def forklift(m, g, x, z, yaw):
    """A parked forklift; yaw 0 faces +z (forks towards +z)."""
    import math
    c, s = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))

    def at(dx, dz):
        return x + dx * c + dz * s, z - dx * s + dz * c

    bx, bz = at(0, 0)
    m.box(g, "ForkliftBody", (bx, 0.75, bz), (1.2, 1.1, 1.8), FORKLIFT, rot=[0, yaw, 0])
    cx, cz = at(0, -0.5)
    m.box(g, "ForkliftWeight", (cx, 0.9, cz), (1.15, 0.9, 0.6), rgb(0.25, 0.25, 0.27), rot=[0, yaw, 0], solid=False)
    rx, rz = at(0, -0.2)
    m.box(g, "ForkliftRoof", (rx, 2.25, rz), (1.2, 0.08, 1.2), rgb(0.2, 0.2, 0.22), rot=[0, yaw, 0], solid=False)
    for dx in (-0.55, 0.55):
        for dz in (-0.75, 0.35):
            px, pz = at(dx, dz)
            m.box(g, "ForkliftPost", (px, 1.75, pz), (0.06, 1.0, 0.06), rgb(0.2, 0.2, 0.22), rot=[0, yaw, 0], solid=False)
    mx, mz = at(0, 1.0)
    m.box(g, "ForkliftMast", (mx, 1.3, mz), (1.0, 2.6, 0.12), rgb(0.3, 0.3, 0.33), rot=[0, yaw, 0])
    for dx in (-0.3, 0.3):
        fx, fz = at(dx, 1.6)
        m.box(g, "ForkliftFork", (fx, 0.08, fz), (0.12, 0.06, 1.1), rgb(0.3, 0.3, 0.33), rot=[0, yaw, 0], solid=False)
    for dx in (-0.62, 0.62):
        for dz in (-0.55, 0.55):
            wx, wz = at(dx, dz)
            m.cylinder(g, "ForkliftWheel", (wx, 0.3, wz), 0.6, 0.25, TYRE, rot=[0, yaw, 90], solid=False)


def office(m):
    g = "StaticLevel/Office"
    # The foreman's office in the south-west corner: walls with windows, a doorway to the north
    # and a hinged door to the east; the exit to the yard is in the outer wall.
    m.slab(g, "OfficeFloor", -HALL, -HALL, -20, -19, 0.02, 0.04, rgb(0.62, 0.55, 0.45))
    m.wall(g, "OfficeNorth", (-HALL, -19), (-20, -19), 3, 0.2, OFFICE, gaps=[(3, 1.8, 2.2)])
    m.wall(g, "OfficeEast", (-20, -HALL), (-20, -19), 3, 0.2, OFFICE, gaps=[(6.5, 1.6, 2.2)])
    m.box(g, "OfficeRoof", (-25, 3.05, -24.5), (10.2, 0.1, 11.2), rgb(0.7, 0.7, 0.72))
    m.box(g, "Window", (-20, 1.7, -27), (0.22, 0.9, 2.0), rgb(0.55, 0.75, 0.9), solid=False)
    m.box(g, "Desk", (-24, 0.38, -27.5), (2.2, 0.76, 1.0), rgb(0.55, 0.4, 0.28))
    m.box(g, "Filing", (-21, 0.7, -29.4), (1.2, 1.4, 0.5), rgb(0.5, 0.52, 0.55))
    m.box(g, "Noticeboard", (-25, 1.8, -29.6), (2.4, 1.2, 0.05), rgb(0.7, 0.55, 0.35), solid=False)


def dock(m):
    g = "StaticLevel/Dock"
    # The raised dock along the south wall, its steps, bumpers, and the trailer outside the bay.
    m.slab(g, "Dock", 8, -HALL, HALL, -22, DOCK_TOP, DOCK_TOP, rgb(0.5, 0.5, 0.49))
    m.box(g, "DockEdge", (19, DOCK_TOP - 0.05, -22.05), (22, 0.1, 0.1), STRIPE, solid=False)
    m.stairs(g, "DockStep", (8, 0, -27.5), (-1, 0), 6, DOCK_TOP / 6, 0.5, 2.5, rgb(0.46, 0.46, 0.47))
    for x in (15, 21):
        m.box(g, "Bumper", (x, 0.9, -22.1), (0.8, 0.6, 0.2), TYRE)
    # The trailer: floor at dock height, open at the back towards the bay.
    m.slab(g, "TrailerFloor", 13.6, -45, 22.4, -HALL - 0.3, DOCK_TOP, DOCK_TOP, rgb(0.35, 0.33, 0.3))
    m.box(g, "TrailerLeft", (13.5, DOCK_TOP + 1.6, -38), (0.2, 3.2, 14), TRAILER)
    m.box(g, "TrailerRight", (22.5, DOCK_TOP + 1.6, -38), (0.2, 3.2, 14), TRAILER)
    m.box(g, "TrailerFront", (18, DOCK_TOP + 1.6, -45), (9.2, 3.2, 0.2), TRAILER)
    m.box(g, "TrailerRoof", (18, DOCK_TOP + 3.25, -38), (9.2, 0.1, 14), TRAILER)
    m.box(g, "TrailerStripe", (13.38, DOCK_TOP + 0.6, -38), (0.02, 0.3, 14), rgb(0.85, 0.2, 0.15), solid=False)
    m.box(g, "TrailerStripe", (22.62, DOCK_TOP + 0.6, -38), (0.02, 0.3, 14), rgb(0.85, 0.2, 0.15), solid=False)
    m.box(g, "Yard", (18, -0.5, -44), (40, 1, 28), rgb(0.3, 0.31, 0.3))


def props(m):
    # Ground floor: along the racks, round the forklifts, in the office and on the dock.
    floor = [
        ("Pallet", (-16, 0, -8), 0), ("Pallet", (10, 0, -18), 90), ("Crate", (-16, 0.24, -8), 10),
        ("Barrel", (9.6, 0, 1.2), 0), ("Barrel", (9.7, 0, 2.3), 0), ("TrafficCone", (-2.8, 0, -8), 0),
        ("TrafficCone", (-2.8, 0, 8), 0), ("TrafficCone", (12.5, 0, -14), 0), ("Tyre", (24, 0, 4), 0),
        ("Tyre", (24, 0.36, 4), 20), ("Tyre", (25.2, 0, 5.2), 0), ("Cart", (-9, 0, 0), 90), ("Cart", (4, 0, -16.5), 0),
        ("Toolbox", (23.5, 0, 9.5), 0), ("Bucket", (-17, 0, 16), 0), ("Locker", (-28.8, 0, -6), 90),
        ("Locker", (-28.8, 0, -4.8), 90), ("Crate", (-18, 0, 2), 30), ("Parcel", (-18, 0.9, 2), 15),
        ("Stool", (-26, 0, -16), 0), ("Table", (-26.5, 0, -22), 90), ("Chair", (-24, 0, -26.4), 180),
        ("Lantern", (-21.2, 1.4, -29.4), 0), ("Wardrobe", (-29, 0, -22), 90), ("Parcel", (1, 0, 17), 40),
    ]
    shelves = [
        ("Parcel", (-8, 1.6, -12), 0), ("Crate", (2, 3.1, -12), 0), ("Toolbox", (-12, 3.1, -4), 0),
        ("Parcel", (4, 1.6, -4), 20), ("Bucket", (-10, 1.6, 4), 0), ("Parcel", (6.5, 3.1, 4), 0),
        ("Crate", (-6, 3.1, 12), 0), ("Lantern", (3.5, 1.6, 12), 0), ("Parcel", (-0.5, 0.15, -4), 10),
        ("Tyre", (-7.5, 0.15, 12), 0), ("Barrel", (-12, 0.15, -12), 0), ("TrafficCone", (5, 4.5, -12), 0),
    ]
    upstairs = [
        ("Crate", (-16, 4, 26), 0), ("Crate", (-15, 4, 26.9), 15), ("Barrel", (-6, 4, 27.5), 0),
        ("Locker", (8, 4, 29.2), 0), ("Chair", (12, 4, 25), 200), ("Table", (14.5, 4, 26.5), 0),
        ("Parcel", (27, 4, 22), 0), ("Stool", (-27, 4, 10), 0), ("Pallet", (-26, 4, 4), 0), ("Bucket", (-25, 4, -8), 0),
        ("Toolbox", (-28, 4, 16), 90), ("Wardrobe", (-29, 4, 23), 90),
    ]
    dock_props = [
        ("Pallet", (11, DOCK_TOP, -27), 0), ("Crate", (11, DOCK_TOP + 0.24, -27), 0), ("Parcel", (26, DOCK_TOP, -28), 30),
        ("Barrel", (27.5, DOCK_TOP, -24), 0), ("Cart", (15.2, DOCK_TOP, -36), 0), ("Parcel", (21, DOCK_TOP, -34), 0),
    ]
    for template, pos, yaw in floor + shelves + upstairs + dock_props:
        m.prop(template, pos, yaw)


def mechanisms(m):
    g = "StaticLevel/Machines"
    # The bay door slides left to open and right to shut; a button for each on the dock.
    open_button = m.button("BayOpen", [13.2, DOCK_TOP, -28.8], code=2)
    shut_button = m.button("BayShut", [13.2, DOCK_TOP, -26.8], code=1)
    m.mechanism("BayDoor", [18, DOCK_TOP + 2.0, -29.35], {
        "type": "MoveControl", "buttonList": [open_button, shut_button], "timeMove": 2.5, "cooldown": 1,
        "leftPos": [10.2, DOCK_TOP + 2.0, -29.35], "rightPos": [18, DOCK_TOP + 2.0, -29.35]},
        [("Panel", [0, 0, 0], [8, 4, 0.15], DOOR)] +
        [("Rib", [0, -1.6 + 0.8 * i, 0.09], [8, 0.06, 0.04], rgb(0.45, 0.5, 0.56), "box", False) for i in range(5)],
        sound="Motor")
    # The scissor lift at the dock's edge: up at the dock, down at the floor.
    lift_top = m.button("LiftTop", [24.6, DOCK_TOP, -23.2])
    lift_low = m.button("LiftLow", [24.6, 0, -17.8])
    m.mechanism("DockLift", [21.5, DOCK_TOP - 0.1, -20.4], {
        "type": "MoveDownControl", "buttonList": [lift_top, lift_low], "moveAmount": DOCK_TOP - 0.1, "timeMove": 2,
        "cooldown": 1.5},
        [("Deck", [0, 0, 0], [3, 0.2, 3], rgb(0.36, 0.4, 0.46)),
         ("Edge", [0, 0.11, 1.45], [3, 0.02, 0.1], rgb(0.95, 0.8, 0.15), "box", False),
         ("Scissor", [0, -0.6, 0], [2.6, 1.0, 0.08], rgb(0.25, 0.27, 0.3), "box", False)], sound="Motor")
    # A working forklift: its forks and their pallet rise to the top shelf.
    forks = m.button("ForkliftButton", [13.5, 0, 5.5])
    forklift(m, g, 12, 3.2, 0)
    m.mechanism("ForkliftForks", [12, 0.2, 5.4], {
        "type": "MoveDownControl", "buttonList": [forks], "moveAmount": 2.9, "isItLow": True, "timeMove": 3,
        "cooldown": 3},
        [("Pallet", [0, 0.05, 0], [1.2, 0.2, 1.1], rgb(0.66, 0.52, 0.34))], sound="Motor")
    forklift(m, g, -18, -16, 90)
    forklift(m, g, 26, -6, 200)
    # The office door swings open and shut.
    office_button = m.button("OfficeButton", [-19.2, 0, -22.2])
    m.mechanism("OfficeDoor", [-20, 0, -24.3], {
        "type": "DoorControl", "buttonList": [office_button], "rotAngle": 0.3, "rotTime": 1.5,
        "_openDoorSFX": "sounds/mechanisms/DoorCreak", "_closeDoorSFX": "sounds/mechanisms/DoorCreak"},
        [("Leaf", [0, 1.1, 0.8], [0.08, 2.2, 1.55], rgb(0.55, 0.42, 0.3)),
         ("Knob", [0.07, 1.0, 1.4], [0.06, 0.06, 0.06], rgb(0.85, 0.75, 0.35), "sphere", False)], sound="DoorCreak")
    # Quick lanes: speed pads along the main aisle, a bounce pad by the racks.
    for i, x in enumerate((-8, 1)):
        m.trigger("SpeedPad%d" % i, [x, 0.3, 8], [2.4, 0.6, 1.4], [
            {"type": "SpeedBoostPad", "_duration": 1.5, "_speedMultiplier": 1.8, "_cooldown": 2,
             "_bonusVFX": "@SpeedPad%d/Arrow" % i},
            {"type": "AudioSource", "clip": "sounds/mechanisms/Whoosh", "spatialBlend": 1}],
            children=[{"name": "Arrow", "position": [0, -0.28, 0], "scale": [2.2, 0.02, 1.1],
                       "components": [{"type": "MeshRenderer", "primitive": "box", "color": rgb(0.2, 0.85, 0.95),
                                       "emission": [0.1, 0.5, 0.6, 1]}]}])
    m.trigger("BouncePad", [9.8, 0.3, -8], [1.4, 0.6, 1.4], [
        {"type": "BouncePad", "force": 0.3, "_jumpSmokeVFX": "@BouncePad/Smoke"},
        {"type": "AudioSource", "clip": "sounds/mechanisms/Bounce", "spatialBlend": 1}],
        children=[{"name": "Smoke", "components": [{"type": "ParticleSystem", "preset": "poof", "playOnAwake": False}]},
                  {"name": "Spring", "position": [0, -0.25, 0], "scale": [1.3, 0.05, 1.3],
                   "components": [{"type": "MeshRenderer", "primitive": "cylinder", "color": rgb(0.3, 0.9, 0.35),
                                   "emission": [0.1, 0.4, 0.1, 1]}]}])


def bounds(m):
    for name, pos, size in (("WallTopNorth", (0, 10.5, HALL), (62, 3, 1.6)), ("WallTopSouth", (0, 10.5, -HALL), (62, 3, 1.6)),
                            ("WallTopWest", (-HALL, 10.5, 0), (1.6, 3, 62)), ("WallTopEast", (HALL, 10.5, 0), (1.6, 3, 62))):
        m.boundary(name, pos, size)
    m.island("Roof", (0, 10, 0), (60, 1.5, 60))
    m.island("TrailerRoof", (18, DOCK_TOP + 4.2, -38), (9, 1.2, 14))
    m.island("OfficeRoof", (-25, 3.8, -24.5), (10, 1.2, 11))


def main():
    templates()
    m = Map("Warehouse")
    m.lighting = {"type": "SceneLighting", "skyTop": rgb(0.14, 0.18, 0.28), "skyHorizon": rgb(0.52, 0.48, 0.46),
                  "groundColor": rgb(0.3, 0.31, 0.3), "ambient": rgb(0.5, 0.5, 0.56), "fogColor": rgb(0.46, 0.46, 0.5),
                  "fogStart": 50, "fogEnd": 160}
    m.camera = ([0, 40, -52], [42, 0, 0])
    m.sun = ([0, 30, 0], [58, -30, 0], 0.85)
    m.respawn = [-3, 1.5, 0]
    m.cage((-4, 0, -22))
    m.hunters_start = [-4, 1.2, -16.6]
    m.prop_spawns = [[-12, 1.5, 0], [-6, 1.5, 0], [0, 1.5, 0], [5, 1.5, 0], [-12, 1.5, 8], [5, 1.5, 8]]
    m.podium_at = [0, 0, 70]
    hall(m)
    mezzanine(m)
    racks(m)
    office(m)
    dock(m)
    props(m)
    mechanisms(m)
    bounds(m)
    m.goal("GoalSideDoor", [28.6, 0, 8], 90)
    m.goal("GoalOffice", [-28.6, 0, -25], 90)
    m.goal("GoalFireExit", [-20, DECK_TOP, 28.6], 0)
    m.goal("GoalTruckBay", [18, DOCK_TOP, -41], 0)
    m.write()


if __name__ == "__main__":
    main()
