#!/usr/bin/env python3
"""Writes the HUD templates (InGameUI.json, ScorePanelEntry.json, CornerStatusEntry.json).

The layout lives here as code so it stays readable; run it after a change and commit both.
Canvas units: 1920 x 1080, y down. Colours follow the game's palette.
"""
import os

import uikit
from uikit import ALIGN, FILL, GOAL, GRASS, HUNTER, PALE, PROP, WHITE, rect, write

HERE = os.path.dirname(os.path.abspath(__file__))

INK = [0.09, 0.11, 0.18, 0.78]      # panel backdrop: deep navy, see-through
INK_SOFT = [0.09, 0.11, 0.18, 0.55]
INK_SOLID = [0.09, 0.11, 0.18, 0.94]  # modal cards nothing behind may show through (pause, pre-game)
SHADE = [0.02, 0.03, 0.06, 0.45]     # full-screen dimming behind modal cards
SLATE = [0.28, 0.33, 0.46, 1]
INK_BUTTON = [0.30, 0.36, 0.52, 1]


# Fixed texts of the HUD by their language-table key: the template holds the key and a
# LocalizedText next to the Text shows the player's language.
L10N = {
    "The hunt begins!": "ingame.huntbegins", "An exit is open! Get to it!": "ingame.gettogoal",
    "You are a HUNTER: hold the beam on props to capture them": "ingame.hunterinstructions",
    "You are a PROP: look like the room, hide, and escape through an exit": "ingame.propinstructions",
    "You joined mid-round. Watching until the next round...": "ingame.waitingnextround",
    "Reconnected": "ingame.reconnected", "Hunters are released in": "ingame.levelstart",
    "An exit opens in": "ingame.goalopens", "Round ends in": "ingame.roundendsin", "Skill": "ingame.skill",
    "R  Go limp": "ingame.golimpkey", "R  Startle": "ingame.startlekey", "C  Copies": "ingame.copieskey",
    "Camera follows": "ingame.camerafollows", "Free look": "ingame.freelook", "EXIT": "ingame.exit",
    "Waiting for players...": "ingame.waiting", "Game starting in": "ingame.starting", "Ready?": "ingame.ready",
    "Your side is chosen for you each round. Press Start when you are ready to play.": "ingame.sidechosen",
    "Start": "ingame.start", "Scoreboard": "ingame.scoreboard", "Game over": "ingame.gameover", "XP": "ingame.xp",
    "coins": "ingame.coins", "Level": "ingame.level", "Hunter": "progression.row.hunter",
    "Hat": "progression.row.hat", "Face": "progression.row.face", "Taunt": "progression.row.taunt",
    "Prop": "progression.row.prop", "Buy": "progression.buy",
    "Not enough coins": "progression.notenough", "Paused": "ingame.paused", "Resume": "ingame.resume", "Leave game": "ingame.leave",
    "Close the game": "ingame.quit",
    "Settings": "ingame.settings", "captured": "ingame.captured", "escaped!": "ingame.escaped",
    "Press Enter to chat": "ingame.chatprompt", "How to play": "ingame.helptitle",
    "F1 shows or hides this help": "ingame.helpclose", "seconds left": "ingame.secondsleft",
    "Hunter": "ingame.legendhunter", "Prop": "ingame.legendprop", "Prop in last place": "ingame.legendlast",
    "HELP_CONTROLS": "ingame.helpcontrols", "HELP_BUTTON": "ingame.helpbutton",
    "Auto-taunt": "ingame.autotaunt", "Stamina": "ingame.stamina", "Startle": "ingame.startlemeter",
    "Nearest prop": "ingame.proximity",
    "WASD move   Mouse look   Space jump   Left click transform / capture\n"
    "C copy   R go limp / startle   Shift skill   F taunt   Tab scores   Esc menu   F1 help": "ingame.help",
}
KEYS = set(L10N.values()) | {"actions." + a for a in ("jump", "transform", "copy", "hide", "useskill", "taunt",
                                                      "action")}


def text(value, size=44, color=WHITE, align=4, bold=True, shadow=True, wrap=True):
    value = L10N.get(value, value)
    return {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": ALIGN[align], "bold": bold,
            "shadow": shadow, "wrap": wrap}


def image(color=INK, radius=18, circle=False, outline=None, **extra):
    c = {"type": "Image", "color": color, "cornerRadius": radius, "circle": circle, "raycastTarget": False}
    if outline:
        c["outlineColor"] = outline
    c.update(extra)
    return c


def obj(name, r, *components, children=None, id=None, active=True, tag=None):
    """A scene object; a fixed text of the table gets the LocalizedText that shows it."""
    o = uikit.obj(name, r, *components, children=children, id=id, active=active, tag=tag)
    if any(c.get("type") == "Text" and c.get("text") in KEYS or
           c.get("type") == "InputField" and c.get("placeholder") in KEYS for c in components):
        o["components"].append({"type": "LocalizedText"})
    return o


def key_hint(name, value, r, action, size, color, **kw):
    """A text naming the key bound to `action` now (the language table's {0}), after a rebinding too."""
    o = obj(name, r, text(value, size, color, **kw))
    o["components"] = [c for c in o["components"] if c["type"] != "LocalizedText"]
    o["components"].append({"type": "KeyHint", "_action": action, "_textKey": L10N.get(value, "")})
    return o


def label(name, value, r, size=48, color=WHITE, id=None, active=False, plate=False, **kw):
    extra = [{"type": "TextBackdrop", "color": INK_SOFT}] if plate else []
    return obj(name, r, text(value, size, color, **kw), *extra, id=id or name, active=active)


def button(name, caption, r, color, click_type, id=None):
    return obj(name, r, image(color, radius=26), {"type": "Button"}, {"type": click_type},
               children=[obj("Text", rect(**FILL), text(caption, 42, WHITE))], id=id or name)


# ---- status messages in the middle of the screen --------------------------------------------
MSG = dict(anchor=(0.5, 0.5), pivot=(0.5, 0.5), size=(1400, 90))
status = obj("StatusLabels", rect(**FILL), children=[
    label("HuntBeginsLabel", "The hunt begins!", rect(pos=(0, -190), **MSG), 72, HUNTER, plate=True),
    label("GetToGoalText", "An exit is open! Get to it!", rect(pos=(0, -190), **MSG), 56, GOAL, plate=True),
    label("HunterInstructionsLabel", "You are a HUNTER: hold the beam on props to capture them",
          rect(pos=(0, -190), **MSG), 46, HUNTER, plate=True),
    label("PropInstructionsLabel", "You are a PROP: look like the room, hide, and escape through an exit",
          rect(pos=(0, -190), **MSG), 46, PROP, plate=True),
    label("HunterCapturedPropLabel", "", rect(pos=(0, -190), **MSG), 60, HUNTER, plate=True),
    label("CapturedPropNameLabel", "", rect(pos=(0, -190), **MSG), 60, HUNTER, plate=True),
    label("ScoreIncrementLabel", "", rect(pos=(0, -225), **MSG), 84, GOAL),
    label("ScoreDetailsLabel", "", rect(pos=(0, -100), anchor=(0.5, 0.5), size=(1200, 150)), 38, PALE, plate=True),
    label("WaitingForNextRoundLabel", "You joined mid-round. Watching until the next round...",
          rect(pos=(0, 300), **MSG), 44, PALE, plate=True),
    label("BeingCapturedLabel", "", rect(pos=(0, 130), **MSG), 44, HUNTER, plate=True),
    label("PlayerInstantReconnectLabel", "Reconnected", rect(pos=(0, -300), **MSG), 48, GRASS, plate=True),
])


def countdown(name, caption, number_id):
    # A caption with its number under it, top centre, below the round pill.
    return obj(name, rect(anchor=(0.5, 0), pos=(0, 120), size=(700, 150)), children=[
        obj("Caption", rect(anchor=(0.5, 0), pos=(0, 0), size=(700, 50)), text(caption, 36, PALE)),
        obj("Number", rect(anchor=(0.5, 0), pos=(0, 52), size=(300, 96)), text("", 92, WHITE), id=number_id),
    ], id=name, active=False)


def meter(name, caption, color):
    # A bar that empties from the right, its name on it.
    return obj(name, rect(**FILL), image(INK, radius=22), children=[
        obj("Fill", rect(**FILL, inset=(5, 5, -5, -5)), image(color, radius=17, fillAmount=1.0), id=name + "Fill"),
        obj("Caption", rect(**FILL), text(caption, 26, WHITE)),
    ], id=name, active=False)


in_game = obj("InGamePanel", rect(**FILL), children=[
    # Round pill, top centre.
    obj("RoundPill", rect(anchor=(0.5, 0), pos=(0, 28), size=(300, 72)), image(INK, radius=36), children=[
        obj("RoundText", rect(**FILL), text("Round 1", 40, WHITE), id="RoundText"),
    ]),
    countdown("LevelStartLabel", "Hunters are released in", "LevelStartCountdown"),
    countdown("GoalOpensInLabel", "An exit opens in", "GoalActivateCountDown"),
    countdown("RoundEndLabel", "Round ends in", "RoundEndCountdown"),
    # Team and scoring, top left.
    obj("TeamCard", rect(anchor=(0, 0), pos=(28, 28), size=(470, 180)), image(INK_SOFT, radius=22),
        {"type": "VerticalLayoutGroup", "spacing": 4, "padding": [24, 18, 24, 18], "fitContent": True}, children=[
            obj("HunterCountLabel", rect(size=(420, 50)), text("Hunters: 1", 38, HUNTER, align=3), id="HunterCountLabel"),
            obj("EscapeScoreLabel", rect(size=(420, 46)), text("", 32, PALE, align=3, bold=False), id="EscapeScoreLabel"),
            obj("HideScoreLabel", rect(size=(420, 46)), text("", 32, PALE, align=3, bold=False), id="HideScoreLabel"),
        ]),
    # Skill and the hide/startle key, bottom right.
    obj("SkillDesktop", rect(anchor=(1, 1), pos=(-40, -40), size=(132, 132)), children=[
        obj("Back", rect(**FILL), image(INK, circle=True)),
        obj("SkillCooldownDesktop", rect(**FILL, inset=(10, 10, 10, 10)),
            image([0.30, 0.62, 0.93, 0.9], circle=True, fillMethod="radial", fillAmount=1.0),
            id="SkillCooldownDesktop"),
        key_hint("Key", "Shift", rect(**FILL), "Player/UseSkill", 30, WHITE),
        obj("Caption", rect(anchor=(0.5, 0), pivot=(0.5, 1), pos=(0, -6), size=(220, 40)), text("Skill", 28, PALE)),
    ]),
    # The still prop's auto-taunt countdown, in the row of the prop's buttons, its name before it.
    obj("AutoTaunt", rect(anchor=(1, 1), pos=(-724, -58), size=(96, 96)), children=[
        obj("Widgets", rect(**FILL), children=[
            obj("Back", rect(**FILL), image(INK, circle=True)),
            obj("Ring", rect(**FILL, inset=(8, 8, 8, 8)),
                image(GRASS, circle=True, fillMethod="radial", fillAmount=1.0), id="AutoTauntRing"),
            key_hint("Key", "F", rect(size=(60, 60)), "Player/Taunt", 32, WHITE),
            obj("Caption", rect(anchor=(0, 0.5), pivot=(1, 0.5), pos=(-12, 0), size=(230, 40)),
                text("Auto-taunt", 28, PALE, align=5, wrap=False)),
        ], id="AutoTauntWidgets", active=False),
    ], id="AutoTaunt"),
    obj("StartleButtonDesktop", rect(anchor=(1, 1), pos=(-200, -58), size=(250, 96)), image(INK, radius=30), children=[
        key_hint("Text", "R  Go limp", rect(**FILL), "Player/Hide", 34, PROP),
        dict(key_hint("TextStartle", "R  Startle", rect(**FILL), "Player/Startle", 34, HUNTER), active=False),
    ], id="StartleButtonDesktop"),
    # Over the hide/startle key (clear of the skill's caption): the prop's stamina while limp, the
    # hunter's startle cooldown.
    obj("StaminaMeter", rect(anchor=(1, 1), pos=(-216, -166), size=(234, 44)), children=[
        meter("PropMeter", "Stamina", PROP),
        meter("HunterMeter", "Startle", HUNTER),
    ], id="StaminaMeter"),
    # The hunter's sense of the nearest prop, bottom centre (only where the room allows it).
    obj("ProximityMeter", rect(anchor=(0.5, 1), pos=(0, -40), size=(480, 84)), children=[
        obj("Slider", rect(anchor=(0.5, 1), pos=(0, 0), size=(440, 44)),
            {"type": "Slider", "fillColor": HUNTER, "interactable": False}, children=[
            obj("Caption", rect(anchor=(0.5, 0), pivot=(0.5, 1), pos=(0, -2), size=(480, 36)),
                text("Nearest prop", 28, PALE)),
        ], id="ProximitySlider", active=False),
    ], id="ProximityMeter"),
    obj("CopyButton", rect(anchor=(1, 1), pos=(-470, -58), size=(230, 96)), image(INK, radius=30), children=[
        key_hint("Key", "C  Copies", rect(anchor=(0, 0.5), pos=(20, 0), size=(152, 96)), "Player/Copy", 30, PROP, align=3,
                 wrap=False),
        obj("Count", rect(anchor=(1, 0.5), pos=(-14, 0), size=(40, 96)), text("3", 40, WHITE, align=5), id="CopiesCount"),
    ], id="CopyButton", active=False),
    # The radar, under the team card: ahead is up, the player in the middle.
    obj("Minimap", rect(anchor=(0, 0), pos=(28, 234), size=(220, 220)),
        {"type": "Minimap", "_minimapPlayer": "@MinimapPlayer", "_goalIcon": "@MinimapGoal", "_minimapScale": 2.0,
         "_rimRadius": 97.0}, children=[
        obj("Back", rect(**FILL), image(INK_SOFT, circle=True, outline=[1, 1, 1, 0.3])),
        obj("Ring", rect(size=(110, 110)), image([0, 0, 0, 0], circle=True, outline=[1, 1, 1, 0.12])),
        # The markers go in here, under the player's own dot, which stays on top.
        obj("Markers", rect(**FILL), children=[
            obj("MinimapGoal", rect(size=(30, 30)), image(GOAL, radius=7, outline=[0.09, 0.11, 0.18, 0.9]),
                id="MinimapGoal", active=False),
            obj("MinimapPlayer", rect(size=(22, 22)), children=[
                obj("HunterIcon", rect(**FILL), image(HUNTER, circle=True, outline=[0.09, 0.11, 0.18, 0.9])),
                obj("PropIcon", rect(**FILL), image(PROP, circle=True, outline=[1, 1, 1, 0.85])),
            ], id="MinimapPlayer", active=False),
        ]),
        obj("Ahead", rect(pos=(0, -22), size=(4, 16)), image([1, 1, 1, 0.7], radius=2)),
        obj("Self", rect(size=(20, 20)), image(WHITE, circle=True, outline=[0.09, 0.11, 0.18, 0.9])),
    ], id="Minimap"),
    # Camera mode, bottom left.
    obj("LockedCamIcon", rect(anchor=(0, 1), pos=(32, -40), size=(260, 56)), image(INK_SOFT, radius=28),
        children=[obj("Text", rect(**FILL), text("Camera follows", 28, PALE, bold=False))], id="LockedCamIcon"),
    obj("FreeCamIcon", rect(anchor=(0, 1), pos=(32, -40), size=(260, 56)), image(INK_SOFT, radius=28),
        children=[obj("Text", rect(**FILL), text("Free look", 28, GOAL, bold=False))], id="FreeCamIcon", active=False),
], id="InGamePanel", active=False)
in_game["components"].append({"type": "AutoTauntUI", "_widgets": "@AutoTauntWidgets",
                              "_cooldownImage": "@AutoTauntRing", "_beginColor": GRASS, "_endColor": HUNTER})
for child in in_game["children"]:
    if child["name"] == "StaminaMeter":
        child["components"].append({"type": "StaminaSlider", "_cooldownImageProp": "@PropMeterFill",
                                    "_cooldownStartleHunter": "@HunterMeterFill", "_propMeter": "@PropMeter",
                                    "_hunterMeter": "@HunterMeter", "_staminaDuration": 5.0, "_cooldownStartle": 8.0})
    if child["name"] == "ProximityMeter":
        child["components"].append({"type": "ProximitySlider", "_slider": "@ProximitySlider", "_hotDistance": 5.0,
                                    "_coldDistance": 20.0})
in_game["components"].append({"type": "CopiesLeft", "_copiesLeftText": "@CopiesCount", "_copiesLeftButton": "@CopyButton"})

crosshair = obj("Crosshair", rect(size=(80, 80)), children=[
    obj("EmptyCrossair", rect(size=(22, 22)), image([1, 1, 1, 0.25], circle=True, outline=[1, 1, 1, 0.9]),
        id="EmptyCrossair"),
    obj("FullCrossair", rect(size=(30, 30)), image(GOAL, circle=True, outline=[0.09, 0.11, 0.18, 0.9]),
        id="FullCrossair", active=False),
    obj("CapturingCrossair", rect(size=(76, 76)),
        image(HUNTER, circle=True, fillMethod="radial", fillAmount=0.0, outline=[1, 1, 1, 0.9]),
        id="CapturingCrossair", active=False),
])

goal_overlay = obj("GoalOverlay", rect(**FILL), {"type": "GoalOverlay", "_goalIcon": "@GoalIcon", "_scaleFactor": 2.0,
                                                 "_minDistance": 10.0, "_maxDistance": 40.0, "_edgeBuffer": 150.0,
                                                 "_bottomBand": 232.0},
                   children=[
    obj("GoalIcon", rect(anchor=(0, 0), pivot=(0.5, 0.5), size=(64, 64)),
        image(GOAL, circle=True, outline=[0.09, 0.11, 0.18, 0.9]), children=[
            obj("Timer", rect(size=(64, 64)), text("", 30, [0.09, 0.11, 0.18, 1], shadow=False), children=[
                obj("Unit", rect(anchor=(0.5, 1), pivot=(0.5, 0), pos=(0, 42), size=(200, 28)),
                    text("seconds left", 22, PALE, bold=False)),
            ]),
            obj("Caption", rect(anchor=(0.5, 1), pivot=(0.5, 0), pos=(0, 4), size=(160, 34)), text("EXIT", 26, GOAL)),
        ], id="GoalIcon", active=False),
])

waiting = obj("WaitingPanel", rect(anchor=(0.5, 0.5), pos=(0, -300), size=(760, 190)), image(INK, radius=30), children=[
    obj("WaitingText", rect(**FILL), text("Waiting for players...", 50, WHITE), id="WaitingText"),
    obj("StartingGameText", rect(**FILL), children=[
        obj("Caption", rect(anchor=(0.5, 0), pos=(0, 18), size=(700, 60)), text("Game starting in", 40, PALE)),
        obj("Number", rect(anchor=(0.5, 0), pos=(0, 78), size=(300, 100)), text("10", 88, GOAL), id="StartGameText"),
    ], id="StartingGameText", active=False),
], id="WaitingPanel", active=False)

def chooser(name, kind, caption, y):
    # One row of the pre-game choices: caption, < name >, and the price with its buy button.
    row = obj(name, rect(anchor=(0.5, 0), pos=(0, y), size=(940, 64)), image([1, 1, 1, 0.06], radius=18),
              {"type": "CustomizationRow", "_type": kind, "_value": "@%sValue" % name, "_price": "@%sPrice" % name,
               "_prev": "@%sPrev" % name, "_next": "@%sNext" % name, "_unlockButton": "@%sBuy" % name,
               "_unlockPopup": "@NotEnoughCoins", "_startGameButton": "@StartGameButton", "_balance": "@CoinBalance"},
              children=[
        obj("Caption", rect(anchor=(0, 0.5), pos=(24, 0), size=(200, 64)), text(caption, 34, PALE, align=3)),
        obj("Prev", rect(anchor=(0, 0.5), pos=(230, 0), size=(56, 52)), image(INK_BUTTON, radius=16), {"type": "Button"},
            children=[obj("Text", rect(**FILL), text("<", 36, WHITE))], id="%sPrev" % name),
        obj("Value", rect(anchor=(0, 0.5), pos=(294, 0), size=(300, 64)), text("", 36, WHITE), id="%sValue" % name),
        obj("Next", rect(anchor=(0, 0.5), pos=(602, 0), size=(56, 52)), image(INK_BUTTON, radius=16), {"type": "Button"},
            children=[obj("Text", rect(**FILL), text(">", 36, WHITE))], id="%sNext" % name),
        obj("Price", rect(anchor=(0, 0.5), pos=(668, 0), size=(100, 64)), text("", 32, GOAL, align=5), id="%sPrice" % name),
        obj("Buy", rect(anchor=(0, 0.5), pos=(780, 0), size=(140, 52)), image(GOAL, radius=16), {"type": "Button"},
            children=[obj("Text", rect(**FILL), text("Buy", 32, [0.09, 0.11, 0.18, 1]))], id="%sBuy" % name,
            active=False),
    ])
    return row


customization = obj("CustomizationPanel", rect(**FILL), image(SHADE, radius=0), children=[
    obj("Card", rect(size=(1000, 860)), image(INK_SOLID, radius=36), children=[
        obj("Title", rect(anchor=(0.5, 0), pos=(0, 24), size=(760, 90)), text("Ready?", 76, GOAL)),
        obj("Subtitle", rect(anchor=(0.5, 0), pos=(0, 110), size=(900, 80)),
            text("Your side is chosen for you each round. Press Start when you are ready to play.", 30, PALE,
                 bold=False)),
        chooser("HunterRow", 0, "Hunter", 200),
        chooser("HatRow", 1, "Hat", 272),
        chooser("FaceRow", 2, "Face", 344),
        chooser("TauntRow", 3, "Taunt", 416),
        chooser("PropRow", 6, "Prop", 488),
        chooser("SkillRow", -1, "Skill", 560),
        obj("Balance", rect(anchor=(0, 0), pos=(54, 640), size=(440, 50)), text("", 32, GOAL, align=3), id="CoinBalance"),
        obj("NotEnough", rect(anchor=(1, 0), pos=(-54, 640), size=(440, 50)), text("Not enough coins", 32, HUNTER, align=5),
            id="NotEnoughCoins", active=False),
        button("StartGameButton", "Start", rect(anchor=(0.5, 1), pos=(0, -40), size=(360, 110)), GRASS,
               "StartGameButton"),
    ]),
], id="CustomizationPanel", active=False)

def legend(name, caption, color, x, outline=None):
    return obj(name, rect(anchor=(0, 0.5), pos=(x, 0), size=(260, 40)), children=[
        obj("Icon", rect(anchor=(0, 0.5), size=(26, 26)), image(color, circle=True, outline=outline)),
        obj("Text", rect(anchor=(0, 0.5), pos=(36, 0), size=(224, 40)), text(caption, 24, PALE, align=3, bold=False)),
    ])


# Twelve rows (the room's most) between the title and the legend; the board ends above the row of
# buttons at the bottom right.
score_board = obj("ScoreBoard", rect(pos=(0, -5), size=(900, 770)), image(INK, radius=34),
                  {"type": "ScorePanel", "_template": "@ScoreTemplate", "_templatePath": "UI/ScorePanelEntry"},
                  children=[
    obj("Title", rect(anchor=(0.5, 0), pos=(0, 16), size=(800, 76)), text("Scoreboard", 56, GOAL)),
    obj("Rows", rect(stretch=((0, 0), (1, 1)), inset=(30, 100, 30, 70)),
        {"type": "VerticalLayoutGroup", "spacing": 4}, children=[
            {"name": "ScoreTemplate", "id": "ScoreTemplate", "template": "UI/ScorePanelEntry"},
        ]),
    obj("Legend", rect(anchor=(0, 1), pivot=(0, 1), pos=(40, -16), size=(820, 40)), children=[
        legend("HunterKey", "Hunter", HUNTER, 0),
        legend("PropKey", "Prop", PROP, 280),
        legend("LastKey", "Prop in last place", [0.30, 0.62, 0.93, 0.35], 560, outline=PROP),
    ]),
], id="ScoreBoard", active=False)

corner = obj("CornerStatusPanel", rect(anchor=(1, 0), pos=(-28, 28), size=(560, 400)),
             {"type": "VerticalLayoutGroup", "spacing": 10},
             {"type": "CornerStatusPanel", "_entryTemplate": "UI/CornerStatusEntry", "_entryDuration": 3.0},
             id="CornerStatusPanel")

end_round = obj("EndRoundPanel", rect(**FILL), children=[
    obj("EndRoundLabel", rect(anchor=(0.5, 0), pos=(0, 24), size=(1400, 110)), text("Round 1 is over", 80, GOAL),
        id="EndRoundLabel"),
], id="EndRoundPanel", active=False)

end_game = obj("EndGamePanel", rect(anchor=(0.5, 1), pos=(0, -60), size=(820, 180)), image(INK, radius=30), children=[
    obj("Title", rect(anchor=(0.5, 0), pos=(0, 16), size=(760, 80)), text("Game over", 60, GOAL)),
    obj("NextGameTimer", rect(anchor=(0.5, 0), pos=(0, 100), size=(760, 60)), text("", 38, PALE), id="NextGameTimer"),
], id="EndGamePanel", active=False)

podium = obj("PodiumUI", rect(anchor=(0.5, 1), pos=(0, -250), size=(900, 150)), image(INK_SOFT, radius=30), children=[
    obj("LevelWidget", rect(anchor=(0, 0.5), pos=(30, 0), size=(500, 130)),
        {"type": "LevelWidget", "_levelLabel": "@LevelNumber", "_xpLabel": "@XpLabel", "_addedText": "@XpAdded",
         "_progressFill": "@XpFill", "_rewardPanel": "@RewardPanel", "_updateDelay": 0.5, "_updateTime": 1.5},
        children=[
        obj("Badge", rect(anchor=(0, 0.5), size=(110, 110)), image(PROP, circle=True)),
        obj("Caption", rect(anchor=(0, 0.5), pos=(0, -32), size=(110, 28)), text("Level", 22, WHITE)),
        obj("Number", rect(anchor=(0, 0.5), pos=(0, 14), size=(110, 56)), text("1", 52, WHITE), id="LevelNumber"),
        obj("Bar", rect(anchor=(0, 0.5), pos=(130, 14), size=(360, 28)), image([1, 1, 1, 0.15], radius=14), children=[
            obj("Fill", rect(**FILL), image(PROP, radius=14, fillAmount=0.0), id="XpFill"),
        ]),
        obj("Xp", rect(anchor=(0, 0.5), pos=(130, -30), size=(240, 44)), text("0/17", 32, PALE, align=3), id="XpLabel"),
        obj("Added", rect(anchor=(0, 0.5), pos=(370, -30), size=(120, 44)), text("+0", 32, GOAL, align=5),
            id="XpAdded", active=False),
    ], id="LevelWidget"),
    obj("CoinWidget", rect(anchor=(1, 0.5), pos=(-40, 0), size=(320, 90)),
        {"type": "CoinWidget", "_updateDelay": 1, "_coinText": "@PodiumCoinValue", "_showDelta": False}, children=[
        obj("Value", rect(anchor=(1, 0.5), pos=(-130, 0), size=(190, 90)), text("0", 52, WHITE, align=5),
            id="PodiumCoinValue"),
        obj("Caption", rect(anchor=(1, 0.5), size=(120, 90)), text("coins", 40, GOAL, align=5)),
    ], id="CoinWidget", active=False),
], id="PodiumUI", active=False)

# The level-up popup, over the middle of the screen.
reward = obj("RewardPanel", rect(pos=(0, 40), size=(720, 250)), image(INK, radius=36, outline=GOAL),
             {"type": "RewardPanel", "_title": "@RewardTitle", "_skillText": "@RewardSkill",
              "_coinImages": "@RewardCoin", "_coinText": "@RewardCoins", "_itemText": "@RewardItem",
              "_rewardImage": "@RewardItemImage"}, children=[
    obj("Title", rect(anchor=(0.5, 0), pos=(0, 24), size=(660, 90)), text("", 70, GOAL), id="RewardTitle"),
    obj("Skill", rect(anchor=(0.5, 0), pos=(0, 130), size=(660, 80)), text("", 44, WHITE), id="RewardSkill",
        active=False),
    obj("Coin", rect(anchor=(0.5, 0), pos=(-110, 140), size=(64, 64)), image(GOAL, circle=True, outline=[0.93, 0.66, 0.12, 1]),
        id="RewardCoin", active=False),
    obj("Coins", rect(anchor=(0.5, 0), pos=(40, 130), size=(240, 80)), text("", 56, GOAL, align=3), id="RewardCoins",
        active=False),
    # An item reward: its picture, drawn from the item, beside its name.
    obj("ItemImage", rect(anchor=(0, 0), pos=(36, 104), size=(128, 128)), image(WHITE, radius=0), id="RewardItemImage",
        active=False),
    obj("Item", rect(anchor=(0, 0), pos=(180, 120), size=(510, 100)), text("", 38, WHITE, align=3), id="RewardItem",
        active=False),
], id="RewardPanel", active=False)

pause = obj("PauseMenu", rect(**FILL), image(SHADE, radius=0, raycastTarget=True), {"type": "UITransition"}, children=[
    # Quit is last: where the program offers no quit it hides and the card closes up under Leave.
    obj("Card", rect(size=(640, 790)), image(INK_SOLID, radius=36), children=[
        obj("Title", rect(anchor=(0.5, 0), pos=(0, 36), size=(560, 90)), text("Paused", 70, WHITE)),
        button("ResumeButton", "Resume", rect(anchor=(0.5, 0), pos=(0, 150), size=(460, 96)), PROP, "ResumeGameButton"),
        button("HelpButton", "HELP_BUTTON", rect(anchor=(0.5, 0), pos=(0, 270), size=(460, 96)), SLATE, "HelpButton"),
        button("SettingsButton", "Settings", rect(anchor=(0.5, 0), pos=(0, 390), size=(460, 96)), INK_BUTTON,
               "OpenSettingsButton"),
        button("LeaveButton", "Leave game", rect(anchor=(0.5, 0), pos=(0, 510), size=(460, 96)), HUNTER,
               "LeaveGameButton"),
        button("QuitButton", "Close the game", rect(anchor=(0.5, 0), pos=(0, 630), size=(460, 96)), INK_BUTTON,
               "QuitGameButton"),
    ], id="PauseCard"),
], id="PauseMenu", active=False)

# The settings screen (its own template, shared with the main menu), above the pause menu.
settings = {"name": "SettingsPanel", "id": "SettingsPanel", "template": "UI/SettingsPanel"}

helper = obj("HelperPanel", rect(anchor=(1, 0), pivot=(1, 0), pos=(-28, 420), size=(900, 420)),
             image([0.09, 0.11, 0.18, 1.0], radius=28, raycastTarget=True), {"type": "Button"}, {"type": "HelpButton"},
             children=[
    obj("Title", rect(anchor=(0.5, 0), pos=(0, 18), size=(840, 56)), text("How to play", 44, GOAL)),
    # The keys bound now, in the order of the text's {0}, {1}, ...
    key_hint("Controls", "HELP_CONTROLS", rect(anchor=(0.5, 0), pos=(0, 82), size=(840, 160)),
             "Player/MoveUp,Player/MoveLeft,Player/MoveDown,Player/MoveRight,Player/Jump,Player/Action,Player/Copy,"
             "Player/Hide|Player/Startle,Player/UseSkill,Player/Taunt,Player/ShowScoreboard,Player/ToggleMenu",
             26, WHITE, align=3, bold=False),
    obj("Scoring", rect(anchor=(0.5, 0), pos=(0, 246), size=(840, 120)), text("", 26, PALE, align=3, bold=False),
        id="HelpScoring"),
    key_hint("Close", "F1 shows or hides this help", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -14), size=(840, 36)),
             "Player/ToggleHelper", 22, PALE, bold=False),
], id="HelperPanel", active=False)

# Narrow enough to stay clear of the score board's left edge on a wide screen.
chat = obj("ChatPanel", rect(anchor=(0, 1), pos=(32, -120), size=(470, 330)),
           {"type": "NetworkView", "viewId": 900},
           {"type": "ChatPanel", "_chatColor": WHITE, "_scrollList": "@ChatList", "_scrollListContent": "@ChatContent",
            "_chatInput": "@ChatInput", "_messageTemplate": "UI/ChatLine", "_chatBackground": "@ChatBackground",
            "_startTransparency": 0.55, "_endTransparency": 0.0, "_fadeDuration": 1.0, "_fadeOutTimer": 6.0},
           children=[
    obj("Background", rect(**FILL), image(INK_SOFT, radius=22), id="ChatBackground"),
    obj("List", rect(stretch=((0, 0), (1, 1)), inset=(16, 12, 16, 74)), {"type": "ScrollList"}, children=[
        obj("Content", rect(anchor=(0, 0), pivot=(0, 0), size=(438, 10), stretch=None),
            {"type": "VerticalLayoutGroup", "spacing": 2, "fitContent": True}, id="ChatContent"),
    ], id="ChatList"),
    obj("Input", rect(stretch=((0, 1), (1, 1)), pivot=(0.5, 1), pos=(0, -10), inset=(12, 0, 12, 0)),
        image([0.02, 0.03, 0.06, 0.6], radius=16), {"type": "InputField", "placeholder": L10N["Press Enter to chat"],
                                                     "characterLimit": 120, "fontSize": 30, "interactable": False},
        id="ChatInput"),
], id="ChatPanel")
chat["children"][2]["components"][0]["size"] = [0, 56]
chat["children"][2]["components"][0]["anchorMin"] = [0, 1]
chat["children"][2]["components"][0]["anchorMax"] = [1, 1]

# ---- touch controls: shown only on a touch screen (or with --touch) --------------------------
def touch_button(name, key, pos, size, message, hunter_message="", color=INK):
    c = {"type": "InGameButton", "_message": message}
    if hunter_message:
        c["_hunterMessage"] = hunter_message
    return obj(name, rect(anchor=(1, 1), pos=pos, size=(size, size)), image(color, circle=True,
                                                                            outline=[1, 1, 1, 0.35]), c,
               children=[obj("Text", rect(**FILL, inset=(8, 8, 8, 8)), text(key, 26, WHITE))])


touch = obj("TouchControls", rect(**FILL), {"type": "TouchControls", "_layout": "@TouchLayout"}, {"type": "LookPanel"},
            children=[
    obj("TouchLayout", rect(**FILL), children=[
        obj("MoveStick", rect(anchor=(0, 1), pos=(690, -50), size=(280, 280)),
            image([0.09, 0.11, 0.18, 0.45], circle=True, outline=[1, 1, 1, 0.35]), children=[
            obj("Knob", rect(size=(120, 120)), image([1, 1, 1, 0.8], circle=True),
                {"type": "MoveJoystick", "m_MovementRange": 80}),
        ]),
        touch_button("TouchJumpButton", "actions.jump", (-50, -230), 190, "OnJump", color=[0.47, 0.74, 0.38, 0.9]),
        touch_button("TouchTransformButton", "actions.transform", (-270, -240), 160, "OnTransform", "OnCapture",
                     color=[0.30, 0.62, 0.93, 0.9]),
        touch_button("TouchCopyButton", "actions.copy", (-60, -450), 150, "OnCopy"),
        touch_button("TouchHideButton", "actions.hide", (-250, -440), 150, "OnHide", "OnStartle"),
        touch_button("TouchSkillButton", "actions.useskill", (-460, -250), 150, "OnUseSkill"),
        touch_button("TouchTauntButton", "actions.taunt", (-440, -440), 140, "OnTaunt"),
        touch_button("TouchActionButton", "actions.action", (-640, -250), 140, "OnAction"),
    ], id="TouchLayout", active=False),
])

hud_fields = {
    "type": "InGameUI",
    "_waitingPanel": "@WaitingPanel", "_waitingText": "@WaitingText", "_startingGameText": "@StartingGameText",
    "_startGameText": "@StartGameText", "_customizationPanel": "@CustomizationPanel",
    "_startGameButton": "@StartGameButton",
    "_inGamePanel": "@InGamePanel", "_roundText": "@RoundText", "_levelStartCountdown": "@LevelStartCountdown",
    "_goalActivateCountDown": "@GoalActivateCountDown", "_roundEndCountdown": "@RoundEndCountdown",
    "_hunterCountLabel": "@HunterCountLabel", "_escapeScoreLabel": "@EscapeScoreLabel",
    "_hideScoreLabel": "@HideScoreLabel", "_startleButtonDesktop": "@StartleButtonDesktop",
    "_staminaMeter": "@StaminaMeter", "_staminaMeterDesktop": "@StaminaMeter", "_proximityMeter": "@ProximityMeter",
    "_emptyCrossair": "@EmptyCrossair", "_fullcrossair": "@FullCrossair", "_capturingCrossair": "@CapturingCrossair",
    "_skillCooldownDesktop": "@SkillCooldownDesktop", "_lockedCamIcon": "@LockedCamIcon",
    "_freeCamIcon": "@FreeCamIcon",
    "_levelStartLabel": "@LevelStartLabel", "_huntBeginsLabel": "@HuntBeginsLabel",
    "_goalOpensInLabel": "@GoalOpensInLabel", "_getToGoalText": "@GetToGoalText", "_roundEndLabel": "@RoundEndLabel",
    "_hunterInstructionsLabel": "@HunterInstructionsLabel", "_propInstructionsLabel": "@PropInstructionsLabel",
    "_scoreIncrementLabel": "@ScoreIncrementLabel", "_scoreDetailsLabel": "@ScoreDetailsLabel",
    "_hunterCapturedPropLabel": "@HunterCapturedPropLabel", "_capturedPropNameLabel": "@CapturedPropNameLabel",
    "_waitingForNextRoundLabel": "@WaitingForNextRoundLabel",
    "_playerInstantReconnectLabel": "@PlayerInstantReconnectLabel", "_beingCapturedLabel": "@BeingCapturedLabel",
    "_endRoundPanel": "@EndRoundPanel", "_endRoundLabel": "@EndRoundLabel", "_endGamePanel": "@EndGamePanel",
    "_nextGameTimer": "@NextGameTimer", "_podiumUI": "@PodiumUI", "_coinWidget": "@CoinWidget",
    "_levelWidget": "@LevelWidget", "_scoreBoard": "@ScoreBoard", "_cornerStatusPanel": "@CornerStatusPanel",
    "_pauseMenu": "@PauseMenu", "_settingPanel": "@SettingsPanel", "_helperPanel": "@HelperPanel", "_chatPanel": "@ChatPanel",
    "_minimap": "@Minimap",
}

hud = {
    "name": "InGameUI", "tag": "UI",
    "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
                   {"type": "Canvas", "sortingOrder": 10}, hud_fields],
    "children": [
        obj("HUD", rect(**FILL), children=[status]),
        touch, in_game, goal_overlay, crosshair, waiting, chat, corner, end_round, end_game, podium, reward, score_board, customization, pause, helper,
        settings,
    ],
}

score_entry = obj("ScorePanelEntry", rect(size=(840, 46)), image([1, 1, 1, 0.07], radius=12),
                  {"type": "LayoutElement", "preferredHeight": 46}, {"type": "ScorePanelEntry"}, children=[
    obj("Position", rect(anchor=(0, 0.5), pos=(18, 0), size=(90, 46)), text("1- ", 32, PALE, align=3)),
    obj("HunterIcon", rect(anchor=(0, 0.5), pos=(110, 0), size=(30, 30)), image(HUNTER, circle=True), active=False),
    obj("PropIcon", rect(anchor=(0, 0.5), pos=(110, 0), size=(30, 30)), image(PROP, circle=True), active=False),
    obj("LastIcon", rect(anchor=(0, 0.5), pos=(110, 0), size=(30, 30)),
        image([0.30, 0.62, 0.93, 0.35], circle=True, outline=PROP), active=False),
    obj("Name", rect(anchor=(0, 0.5), pos=(160, 0), size=(490, 46)), text("", 32, WHITE, align=3, wrap=False)),
    obj("Score", rect(anchor=(1, 0.5), pos=(-24, 0), size=(160, 46)), text("0", 34, GOAL, align=5)),
])

corner_entry = obj("CornerStatusEntry", rect(size=(560, 60)), image(INK_SOFT, radius=20),
                   {"type": "LayoutElement", "preferredHeight": 60}, {"type": "CornerStatusPanelEntry"}, children=[
    obj("Content", rect(**FILL, inset=(16, 0, 16, 0)),
        {"type": "HorizontalLayoutGroup", "spacing": 12, "controlCrossSize": True}, children=[
            obj("Subject", rect(size=(200, 60)), {"type": "LayoutElement", "preferredWidth": 200},
                text("", 30, HUNTER, align=5, wrap=False)),
            obj("CapturedImage", rect(size=(120, 60)), {"type": "LayoutElement", "preferredWidth": 120},
                image([0, 0, 0, 0]), children=[obj("Text", rect(**FILL), text("captured", 26, PALE, bold=False))]),
            obj("Object", rect(size=(200, 60)), {"type": "LayoutElement", "preferredWidth": 200},
                text("", 30, PROP, align=3, wrap=False)),
            obj("Escaped", rect(size=(200, 60)), {"type": "LayoutElement", "preferredWidth": 200},
                text("escaped!", 30, GOAL, align=3, wrap=False)),
        ]),
])

chat_line = obj("ChatLine", rect(size=(588, 38)), {"type": "LayoutElement", "preferredHeight": 38},
                text("", 28, WHITE, align=3, bold=False))

for name, data in (("ChatLine", chat_line), ("InGameUI", hud), ("ScorePanelEntry", score_entry), ("CornerStatusEntry", corner_entry)):
    write(os.path.join(HERE, name + ".json"), data)
