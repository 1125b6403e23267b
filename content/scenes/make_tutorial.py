#!/usr/bin/env python3
"""The tutorial: a small walled garden built for the lessons, played alone and offline. The
player starts on a pad in the south, turns into the barrel in the first ring, copies it, goes
limp on the lawn, taunts, uses its skill, runs through the exit in the north, and comes back as
a hunter to find the dummy prop hiding among the pots in the east.

The lessons are objects of the scene: one stage object per lesson under the "Tutorial" canvas,
inactive until its turn, with its texts as children; the chain is `firstStage` and each
`nextStage`. Writes content/scenes/TutorialScene.json:
    python3 content/scenes/make_tutorial.py
"""
import os
import sys

from mapkit import Map, rgb

# The lessons' texts are widgets like the HUD's: the same palette and pieces.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "templates", "UI"))
import uikit  # noqa: E402
from uikit import HUNTER, PALE, PROP, WHITE  # noqa: E402

GRASS = rgb(0.42, 0.66, 0.36)
LAWN = rgb(0.5, 0.74, 0.42)
PATH = rgb(0.82, 0.74, 0.58)
PAD = rgb(0.36, 0.52, 0.78)
HEDGE = rgb(0.2, 0.44, 0.26)
WALL = rgb(0.78, 0.7, 0.6)
TRUNK = rgb(0.45, 0.32, 0.2)
LEAVES = rgb(0.28, 0.55, 0.3)
RING = [0.99, 0.8, 0.25, 1]
RING_HUNT = [0.93, 0.36, 0.3, 1]

# ---- the lessons' screen texts ----------------------------------------------------------------
GOLD = uikit.GOAL
INK = [0.09, 0.11, 0.18, 0.78]
INK_SOFT = [0.09, 0.11, 0.18, 0.55]
FILL = {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}


def rect(anchor=(0.5, 0), pos=(0, 0), size=(1300, 80), pivot=None):
    """Lesson texts hang from the top centre by default."""
    return uikit.rect(anchor, pos, size, pivot)


def line(name, key, y, size=44, color=WHITE, width=1300, height=80, active=True, plate=True, touch=None):
    """One localized text on a plate, top centre, `y` canvas units from the top; `touch` is the
    key of its wording on a touch screen."""
    o = {"name": name, "components": [
        rect(pos=(0, y), size=(width, height)),
        {"type": "Text", "text": key, "fontSize": size, "color": color, "alignment": "center", "bold": True,
         "shadow": True, "wrap": True},
        {"type": "LocalizedText"}]}
    if touch:
        o["components"].append({"type": "PlatformText", "_touchKey": touch})
    if plate:
        o["components"].append({"type": "TextBackdrop", "color": INK_SOFT})
    if not active:
        o["active"] = False
    return o


def key_cap(name, caption, pos, size=(84, 84), color=INK, touch=None):
    """A key (or a direction) drawn as a cap around the screen's middle; `touch` is its caption
    on a touch screen."""
    caption_components = [FILL, {"type": "Text", "text": caption, "fontSize": 40, "color": WHITE,
                                 "alignment": "center", "bold": True, "shadow": False}]
    if touch:
        caption_components.append({"type": "PlatformText", "_touchKey": touch})
    return {"name": name, "components": [
        rect(anchor=(0.5, 0.5), pos=pos, size=size, pivot=(0.5, 0.5)),
        {"type": "Image", "color": color, "cornerRadius": 18, "raycastTarget": False,
         "outlineColor": [1, 1, 1, 0.6]}], "children": [{"name": "Text", "components": caption_components}]}


def stage(name, kind, next_stage, children=(), **fields):
    component = {"type": kind}
    if next_stage:
        component["nextStage"] = "@" + next_stage
    component.update(fields)
    return {"id": name, "name": name, "active": False, "components": [FILL, component], "children": list(children)}


# The keys around the middle of the screen: W above, S below, A and D beside; the look page
# puts four pointers at the same places.
MOVE_CAPS = [("arrowup", "W", (0, -230), "^"), ("arrowdown", "S", (0, 230), "v"), ("arrowleft", "A", (-330, 0), "<"),
             ("arrowright", "D", (330, 0), ">")]
LOOK_CAPS = [("arrowupLook", "^", (0, -230)), ("arrowdownLook", "v", (0, 230)), ("arrowleftLook", "<", (-330, 0)),
             ("arrowrightLook", ">", (330, 0))]


def lessons():
    chain = [
        stage("Intro", "IntroStage", "Welcome", delay=0.5),
        stage("Welcome", "WaitOrClickStage", "Keys", [
            line("Title", "tutorial.welcome.title", 130, 64, GOLD, height=96),
            line("Body", "tutorial.welcome.body", 236, 40, PALE, height=110)], waitTime=6.0),
        stage("Keys", "WaitOrClickStage", "Touch", [
            line("Body", "tutorial.keys", 150, 34, WHITE, height=140)], waitTime=6.0, skipOnMobile=True),
        stage("Touch", "WaitOrClickStage", "Movement", [
            line("Body", "tutorial.touch", 150, 38, WHITE, height=120)], waitTime=6.0, skipOnPC=True),
        stage("Movement", "MovementTutorial", "Transform", [
            line("MoveText", "tutorial.move", 150, 48, touch="tutorial.move.touch"),
            line("LookText", "tutorial.look", 150, 48, active=False, touch="tutorial.look.touch")] +
            [key_cap(n, c, p, touch=t) for n, c, p, t in MOVE_CAPS] +
            [key_cap(n, c, p, (64, 64), [0.3, 0.62, 0.93, 0.8]) for n, c, p in LOOK_CAPS]),
        stage("Transform", "TransformStage", "Copy", [
            line("Stage2Text", "tutorial.transform", 150, 48),
            line("Click", "tutorial.click", 240, 40, GOLD, touch="tutorial.click.touch"),
            line("ReminderText", "tutorial.transform.reminder", 150, 48, HUNTER, active=False)],
              _goalProp="@GoalBarrel", _goalRing="@TransformRing"),
        stage("Copy", "CopyStage", "Hide", [
            {"name": "StatusTextContainer", "components": [FILL], "children": [
                line("Text", "tutorial.copy", 150, 46, height=110, touch="tutorial.copy.touch")]},
            line("SuccessCloneText", "tutorial.copy.success", 150, 48, GOLD, active=False)], delay=1.5),
        stage("Hide", "HideStage", "Taunt", [
            line("StatusContainer", "tutorial.hide", 150, 46, touch="tutorial.hide.touch"),
            line("StaminaStatusText", "tutorial.hide.stamina", 150, 46, PROP, active=False),
            line("UnhideText", "tutorial.hide.unhide", 240, 40, HUNTER, active=False, height=110)]),
        stage("Taunt", "TauntStage", "Skill", [line("Text", "tutorial.taunt", 150, 44, height=110,
                                                    touch="tutorial.taunt.touch")]),
        stage("Skill", "UseSkillStage", "Escape", [line("Text", "tutorial.skill", 150, 44, height=110,
                                                        touch="tutorial.skill.touch")]),
        stage("Escape", "EscapeStage", "EndRound", [line("Text", "tutorial.escape", 150, 48, GOLD)]),
        stage("EndRound", "EndRoundStage", "Hunter", [
            line("Title", "tutorial.endround.title", 130, 64, GOLD, height=96),
            line("Body", "tutorial.endround.body", 236, 40, PALE, height=110)]),
        stage("Hunter", "CapturePropStage", "End", [
            line("StatusText", "tutorial.hunter", 150, 52, HUNTER),
            line("PropSearchText", "tutorial.search", 150, 42, height=110, active=False, touch="tutorial.search.touch"),
            line("PropSeenText", "tutorial.seen", 150, 44, GOLD, height=110, active=False, touch="tutorial.seen.touch"),
            line("PropNotSeenText", "tutorial.notseen", 150, 44, PALE, active=False),
            {"name": "Arrow", "active": False, "components": [
                rect(anchor=(0.5, 0), pos=(0, 276), size=(800, 56)),
                {"type": "Text", "text": "tutorial.arrow", "fontSize": 34, "color": HUNTER, "alignment": "center",
                 "bold": True, "shadow": True}, {"type": "LocalizedText"}]}],
              delay=1.5, _propSpawn="@DummySpawn", _goalRing="@CaptureRing", _disguiseAs="@HidingPot"),
        stage("End", "EndTutorialStage", None, [
            line("Title", "tutorial.end.title", 130, 64, GOLD, height=96),
            line("Body", "tutorial.end.body", 236, 40, PALE, height=110)]),
    ]
    note = {"id": "PauseNote", "name": "PauseNote", "active": False, "components": [
        rect(anchor=(0.5, 1), pos=(0, -60), size=(1200, 90), pivot=(0.5, 1)),
        {"type": "Text", "text": "tutorial.pausenote", "fontSize": 34, "color": GOLD, "alignment": "center",
         "bold": True, "shadow": True, "wrap": True}, {"type": "LocalizedText"},
        {"type": "TextBackdrop", "color": INK}]}
    # The lessons' texts sit under the HUD (its pause menu covers them); the note about leaving
    # comes over the pause menu on a canvas of its own.
    lessons_root = {"name": "Tutorial", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]}, {"type": "Canvas", "sortingOrder": 5},
        {"type": "Tutorial", "firstStage": "@Intro"}, {"type": "TutorialInit", "_pauseNote": "@PauseNote"}],
        "children": chain}
    note_root = {"name": "TutorialPauseNote", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]}, {"type": "Canvas", "sortingOrder": 30}],
        "children": [note]}
    return [lessons_root, note_root]


def ring(name, color):
    # A glowing disc on the lawn around what the lesson is about; moved there by its stage.
    return {"id": name, "name": name, "active": False, "position": [0, 0, 0], "children": [
        {"name": "Disc", "position": [0, 0.03, 0], "scale": [2.8, 0.02, 2.8],
         "components": [{"type": "MeshRenderer", "primitive": "cylinder", "color": color, "emission": color}]},
        {"name": "Inner", "position": [0, 0.045, 0], "scale": [2.3, 0.02, 2.3],
         "components": [{"type": "MeshRenderer", "primitive": "cylinder", "color": LAWN}]}]}


def garden(m):
    g = "StaticLevel/Garden"
    m.slab(g, "Lawn", -18, -18, 18, 22, 0, 1, GRASS)
    m.box(g, "StartPad", (0, 0.02, 0), (5, 0.06, 5), PAD, solid=False)
    m.box(g, "PathNorth", (0, 0.015, 11), (3, 0.04, 17), PATH, solid=False)
    m.box(g, "PathEast", (6, 0.015, 8), (9, 0.04, 3), PATH, solid=False)
    for a, b in (((-18, -18), (18, -18)), ((18, -18), (18, 22)), ((18, 22), (-18, 22)), ((-18, 22), (-18, -18))):
        m.wall(g, "Wall", a, b, 1.6, 0.6, WALL)
    # Hedges split the garden into the lessons' corners without hiding the exit.
    m.box(g, "HedgeWest", (-9, 0.7, 4), (8, 1.4, 1.2), HEDGE)
    m.box(g, "HedgeEast", (11, 0.7, 3), (8, 1.4, 1.2), HEDGE)
    for i, (x, z) in enumerate(((-12, -10), (-13, 6), (13, -9), (-11, 16), (14, 17))):
        m.cylinder(g, "Trunk", (x, 1.4, z), 0.5, 2.8, TRUNK)
        m.piece(g, "Crown", (x, 3.6, z), (2.6, 2.2, 2.6), LEAVES, "sphere")


def props(m):
    # The first lesson's barrel stands in its ring; two neighbours to get it wrong with.
    m.props.append({"template": "Items/Props/Barrel", "name": "GoalBarrel", "id": "GoalBarrel",
                    "position": [0, 0, 6], "rotation": [0, 0, 0],
                    "components": [{"type": "NetworkView", "viewId": m.next_view}]})
    m.next_view += 1
    m.prop("Chair", (-3.5, 0, 6), 30)
    m.prop("Crate", (3.5, 0, 6), -15)
    # The lawn in the south-west: room to tumble, a few things to look like.
    m.prop("Bucket", (-8, 0, -6))
    m.prop("WateringCan", (-10, 0, -4), 45)
    m.prop("FlowerPot", (-6, 0, -3))
    # The pots in the east where the dummy hides.
    for i, (x, z) in enumerate(((7, 9), (9, 13), (14, 9), (15, 13), (12, 15), (7, 14))):
        m.prop(("FlowerPot", "Bucket", "Pumpkin", "FlowerPot", "TrafficCone", "Stool")[i], (x, 0, z), i * 40)
    # The dummy looks like this pot (one more pot among the pots).
    m.props[-6]["id"] = "HidingPot"


def main():
    m = Map("TutorialScene", timings={
        "_tutorial": True,
        "_timeBeforeLevelStarts": 10,
        "_timeUntilGoalActivation": 60,
        "_timeBetweenEachPing": 0,
        "_goalCycleTime": 10,
        "_timeUntilLevelEnd": 999999,
        "_nextGameDelay": 10,
    })
    m.lighting = {"type": "SceneLighting", "skyTop": rgb(0.32, 0.55, 0.86), "skyHorizon": rgb(0.78, 0.86, 0.94),
                  "groundColor": rgb(0.34, 0.42, 0.3), "ambient": rgb(0.58, 0.6, 0.64), "fogStart": 60, "fogEnd": 180}
    m.camera = ([0, 22, -34], [34, 0, 0])
    m.sun = ([0, 30, 0], [52, -40, 0], 1.1)
    m.respawn = [0, 1.5, 0]
    # The cage stands in a corner for show: the tutorial's hunter starts free, by the exit.
    m.cage((-13, 0, -13), size=4.4, height=2.4)
    m.hunters = [0, 1.2, 14]
    m.hunters_start = [0, 1.2, 14]
    # The start pad is the middle of the garden, facing the barrel and the exits beyond it.
    m.prop_spawns = [[0, 1.5, 0]]
    m.podium_at = [0, 0, 60]
    garden(m)
    props(m)
    # Two exits side by side in the north wall: the goal cycle moves between them, and either
    # is a short run from the lawn.
    m.goal("Exit", [-5, 0, 20.5], 0)
    m.goal("ExitEast", [5, 0, 20.5], 0)
    m.marker("DummySpawn", [11, 1.5, 11])
    m.extra_roots += [ring("TransformRing", RING), ring("CaptureRing", RING_HUNT)] + lessons()
    m.write()


if __name__ == "__main__":
    main()
