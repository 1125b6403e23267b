#!/usr/bin/env python3
"""Writes the main menu's widget templates (MainMenuUI.json, PlayerRow.json, RoomRow.json).

The layout lives here as code so it stays readable; run it after a change and commit all three.
Canvas units: 1920 x 1080, y down. Texts carry localization keys (LocalizedText); the English
in the file is only what shows before the table is read.
"""
import os

from uikit import ALIGN, FIELD, FILL, GOAL, GRASS, HUNTER, PALE, PROP, WHITE, obj, rect, write

HERE = os.path.dirname(os.path.abspath(__file__))

INK = [0.09, 0.11, 0.18, 0.86]
INK_SOFT = [0.14, 0.17, 0.26, 0.92]
SHADE = [0.02, 0.03, 0.06, 0.6]
MUTED = [0.62, 0.67, 0.78, 1]
BUTTON = [0.24, 0.29, 0.42, 1]


def text(value, size=40, color=WHITE, align=4, bold=True, shadow=False, wrap=True):
    return {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": ALIGN[align], "bold": bold,
            "shadow": shadow, "wrap": wrap}


def image(color=INK, radius=22, outline=None, **extra):
    c = {"type": "Image", "color": color, "cornerRadius": radius, "raycastTarget": False}
    if outline:
        c["outlineColor"] = outline
    c.update(extra)
    return c


def loc(key):
    return {"type": "LocalizedText", "_key": key}


def label(name, key, english, r, size=40, color=WHITE, align=4, id=None, bold=True):
    comps = [text(english, size, color, align, bold)]
    if key:
        comps.append(loc(key))
    return obj(name, r, *comps, id=id)


def button(name, key, english, r, color=BUTTON, clicks=(), size=40, id=None, text_id=None, active=True, ink=WHITE):
    comps = [image(color, radius=20, raycastTarget=True), {"type": "Button"}] + list(clicks)
    caption = [text(english, size, ink)]
    if key:
        caption.append(loc(key))
    return obj(name, r, *comps, children=[obj("Text", rect(**FILL), *caption, id=text_id)], id=id, active=active)


def field(name, key, english, r, id=None, limit=24):
    comps = [image(FIELD, radius=16, outline=[1, 1, 1, 0.12], raycastTarget=True),
             {"type": "InputField", "placeholder": english, "characterLimit": limit, "fontSize": 36}]
    if key:
        comps.append(loc(key))
    return obj(name, r, *comps, id=id)


def card(name, r, children, color=INK, id=None, active=True, extra=()):
    return obj(name, r, image(color, radius=28), *extra, children=children, id=id, active=active)


def popup(name, title_key, title, text_name, ok_id):
    """A modal card over a dimmed screen, closed with its OK button."""
    return obj(name, rect(**FILL), image(SHADE, radius=0, raycastTarget=True), {"type": "UITransition"}, children=[
        card("Card", rect(size=(980, 480)), [
            label("Title", title_key, title, rect(anchor=(0.5, 0), pos=(0, 36), size=(900, 70)), 54, GOAL),
            obj(text_name, rect(stretch=((0, 0), (1, 1)), inset=(60, 120, 60, 150)),
                text("", 36, PALE, 4, bold=False)),
            button("OkButton", "menus.ok", "OK", rect(anchor=(0.5, 1), pos=(0, -40), size=(320, 84)), GRASS,
                   [{"type": "OpenClosePanelButton", "open": False, "toOpen": "@" + ok_id}]),
        ]),
    ], id=ok_id, active=False)


# ---- the screens ----------------------------------------------------------------------------

title = obj("Title", rect(anchor=(0, 0), pos=(80, 44), size=(900, 140)), children=[
    obj("Logo", rect(anchor=(0, 0), pos=(0, 0), size=(900, 110)), text("MIMICRY", 112, WHITE, 3, shadow=True)),
    label("Tagline", "menus.tagline", "Hide as anything. Hunt everyone.",
          rect(anchor=(0, 0), pos=(6, 104), size=(900, 44)), 34, GOAL, 3),
])

connecting = obj("ConnectingPanel", rect(**FILL), {"type": "UITransition"}, children=[
    card("Card", rect(size=(620, 200)), [
        label("Text", "menus.connecting", "Connecting...", rect(**FILL), 54, WHITE),
    ]),
], id="ConnectingPanel", active=False)

login = obj("LoginPanel", rect(**FILL), {"type": "UITransition"}, {"type": "AnonymousLoginPanel", "_nameField": "@NameField"},
            children=[
    card("Card", rect(size=(820, 440)), [
        label("Heading", "menus.login", "Who's hiding today?", rect(anchor=(0.5, 0), pos=(0, 44), size=(760, 80)), 56),
        label("Hint", "menus.nickname", "Your nickname", rect(anchor=(0, 0), pos=(70, 150), size=(680, 44)), 32, MUTED, 3,
              bold=False),
        field("NameField", None, "Player 1234", rect(anchor=(0, 0), pos=(70, 200), size=(680, 90)), id="NameField"),
        button("LoginButton", "menus.play", "Play", rect(anchor=(0.5, 1), pos=(0, -44), size=(420, 96)), GRASS,
               [{"type": "AnonymousLoginButton"}], size=46),
    ]),
], id="LoginPanel", active=False)

# Play tab: quick play and custom games on the left, the open games on the right.
quick = card("QuickPlayCard", rect(anchor=(0, 0), pos=(0, 0), size=(700, 220)), [
    button("QuickPlayButton", "menus.quickplay", "Quick play", rect(anchor=(0.5, 0), pos=(0, 28), size=(620, 110)), GOAL,
           [{"type": "QuickPlayButton"}], size=58, id="QuickPlayButton", ink=[0.12, 0.1, 0.05, 1]),
    label("Hint", "menus.quickplayhint", "Jump into a game now. Bots fill in when nobody else is around.",
          rect(anchor=(0.5, 0), pos=(0, 146), size=(640, 64)), 28, PALE, 4, bold=False),
])

custom = card("CustomGameCard", rect(anchor=(0, 0), pos=(0, 244), size=(700, 270)), [
    label("Heading", "menus.customgame", "Custom game", rect(anchor=(0, 0), pos=(40, 22), size=(620, 56)), 44, WHITE, 3),
    field("RoomNameField", "menus.roomname", "Game name (optional)", rect(anchor=(0, 0), pos=(40, 92), size=(400, 80)),
          id="RoomNameField"),
    button("CreateButton", "menus.create", "Create", rect(anchor=(1, 0), pos=(-40, 92), size=(200, 80)), PROP,
           [{"type": "CreateCustomGameButton", "_roomNameText": "@RoomNameField", "_privateToggle": "@PrivateToggle"}],
           id="CreateButton"),
    obj("PrivateToggle", rect(anchor=(0, 0), pos=(40, 192), size=(56, 56)),
        image(FIELD, radius=12, outline=[1, 1, 1, 0.25], raycastTarget=True), {"type": "Toggle", "isOn": False},
        id="PrivateToggle"),
    label("PrivateLabel", "menus.private", "Private: only joinable by its name",
          rect(anchor=(0, 0), pos=(112, 192), size=(548, 56)), 30, PALE, 3, bold=False),
])

join = card("JoinByNameCard", rect(anchor=(0, 0), pos=(0, 538), size=(700, 200)), [
    label("Heading", "menus.joinbyname", "Join a game by name", rect(anchor=(0, 0), pos=(40, 22), size=(620, 52)), 40,
          WHITE, 3),
    field("JoinNameField", "menus.gamename", "Game name", rect(anchor=(0, 0), pos=(40, 90), size=(400, 80)),
          id="JoinNameField"),
    button("JoinButton", "menus.join", "Join", rect(anchor=(1, 0), pos=(-40, 90), size=(200, 80)), PROP,
           [{"type": "JoinPrivateGameButton", "_roomName": "@JoinNameField"}], id="JoinButton"),
])

games = card("GameListCard", rect(anchor=(0, 0), pos=(740, 0), size=(1020, 738)), [
    label("Heading", "menus.gamelist", "Open games", rect(anchor=(0, 0), pos=(40, 26), size=(600, 60)), 46, WHITE, 3),
    button("RefreshButton", "menus.refresh", "Refresh", rect(anchor=(1, 0), pos=(-36, 26), size=(230, 64)), BUTTON,
           [{"type": "RefreshGameListButton"}], size=32, id="RefreshButton"),
    obj("Columns", rect(stretch=((0, 0), (1, 0)), inset=(40, 104, 40, 0), pivot=(0.5, 0)), children=[]),
    obj("List", rect(stretch=((0, 0), (1, 1)), inset=(28, 110, 28, 28)), {"type": "ScrollList"}, children=[
        obj("Content", rect(stretch=((0, 0), (1, 0)), pivot=(0.5, 0)),
            {"type": "VerticalLayoutGroup", "spacing": 10, "fitContent": True}, id="GameListContent"),
    ]),
    label("EmptyLabel", "menus.nogames", "No open games right now. Create one, or quick play!",
          rect(stretch=((0, 0), (1, 1)), inset=(80, 110, 80, 40)), 34, MUTED, 4, id="GameListEmpty", bold=False),
], extra=[{"type": "GameListPanel", "_listContent": "@GameListContent", "_emptyLabel": "@GameListEmpty"}])
games["components"][0]  # keep the card's rectangle first

play_panel = obj("PlayPanel", rect(stretch=((0, 0), (1, 1))), {"type": "UITransition"},
                 children=[quick, custom, join, games], id="PlayPanel")

# Character tab: the turning hunter (and the prop item on its pillow) on the left, the items of
# each kind on the right. Locked items are tried on by a click and bought with the unlock button.
KINDS = [  # panel, tab key, English, ITEMTYPE
    ("HunterItems", "progression.tab.hunters", "Hunters", 0),
    ("HatItems", "progression.tab.hats", "Hats", 1),
    ("FaceItems", "progression.tab.faces", "Faces", 2),
    ("TauntItems", "progression.tab.taunts", "Taunts", 3),
    ("PropItems", "progression.tab.props", "Props", 6),
]
CELL = (200, 190)  # three rows fit the panel: no kind needs scrolling


def coin(name, r):
    return obj(name, r, image(GOAL, circle=True, outline=[0.80, 0.55, 0.10, 1]))


def item_template(panel, kind):
    """The hidden button a kind panel copies once per item."""
    is_taunt = kind == 3
    look = [
        obj("Name", rect(anchor=(0.5, 1), pos=(0, -6), size=(188, 44), pivot=(0.5, 1)), text("", 25, WHITE),
            id=panel + "Name"),
        obj("Lock", rect(anchor=(1, 0), pos=(-6, 6), size=(100, 38), pivot=(1, 0)), image(SHADE, radius=12),
            children=[
                coin("Coin", rect(anchor=(0, 0.5), pos=(7, 0), size=(24, 24), pivot=(0, 0.5))),
                obj("Price", rect(anchor=(0, 0.5), pos=(36, 0), size=(60, 38), pivot=(0, 0.5)),
                    text("", 24, GOAL, 3), id=panel + "Price"),
            ], id=panel + "Lock", active=False),
        obj("Selected", rect(**FILL), image([0, 0, 0, 0], radius=18, outline=GOAL), id=panel + "Selected",
            active=False),
    ]
    if is_taunt:
        icon = [obj("Note", rect(anchor=(0, 0), pos=(14, 6), size=(80, 90)), text("\u266a", 80, GOAL)),
                button("Play", None, "\u25b6", rect(anchor=(0.5, 0), pos=(0, 96), size=(120, 46)), PROP,
                       [{"type": "TauntPreviewButton"}], size=30)]
    else:
        icon = [obj("Icon", rect(anchor=(0.5, 0), pos=(0, 14), size=(130, 130)), image(WHITE, radius=0),
                    id=panel + "Icon")]
    fields = {"type": "CustomizationButton", "_lock": "@" + panel + "Lock", "_price": "@" + panel + "Price",
              "_text": "@" + panel + "Name", "_selectedMark": "@" + panel + "Selected"}
    if not is_taunt:
        fields["_image"] = "@" + panel + "Icon"
    return obj("Template", rect(size=CELL), image(INK_SOFT, radius=18, raycastTarget=True), {"type": "Button"},
               fields, children=icon + look, id=panel + "Template")


def item_panel(panel, kind):
    comps = {"type": "CustomizationPanel", "_type": kind, "_templateButton": "@" + panel + "Template",
             "_content": "@" + panel + "Content", "_unlockButton": "@UnlockButton", "_shownName": "@ShownItem"}
    return obj(panel, rect(**FILL), {"type": "UITransition"}, comps, children=[
        obj("List", rect(**FILL), {"type": "ScrollList"}, children=[
            obj("Content", rect(stretch=((0, 0), (1, 0)), pivot=(0.5, 0)),
                {"type": "GridLayoutGroup", "cellSize": list(CELL), "spacing": 14, "fitContent": True,
                 "padding": [0, 4, 0, 4]}, id=panel + "Content"),
        ]),
        item_template(panel, kind),
    ], id=panel)


SKILLS = [  # name, glyph, colour
    ("Speed", "\u00bb", GRASS), ("Dive", "\u2193", PROP), ("Smoke", "\u2601", [0.62, 0.66, 0.74, 1]),
    ("Stun", "\u2605", GOAL), ("Decoy", "\u263a", [0.80, 0.52, 0.86, 1]), ("Grapple", "\u2693", HUNTER),
]

skill_panel = obj("SkillItems", rect(**FILL), {"type": "UITransition"},
                  {"type": "SkillSelectionPanel", "_preferenceKey": "SelectedSkill", "_defaultChild": "Speed",
                   "_nextButton": "@SkillNext", "_previousButton": "@SkillPrevious", "_listParent": "@SkillList",
                   "_lock": "@SkillLock", "_lockLevel": "@SkillLockLevel", "_skillName": "@SkillName"}, children=[
    label("Hint", "progression.skillhint", "The skill you carry into every game.",
          rect(anchor=(0.5, 0), pos=(0, 10), size=(1000, 50)), 32, PALE, bold=False),
    obj("List", rect(anchor=(0.5, 0), pos=(0, 90), size=(260, 260)), children=[
        obj(n, rect(**FILL), image(c, circle=True, outline=[1, 1, 1, 0.35]),
            children=[obj("Glyph", rect(**FILL), text(g, 150, [0.1, 0.11, 0.18, 0.9]))])
        for n, g, c in SKILLS], id="SkillList"),
    obj("Name", rect(anchor=(0.5, 0), pos=(0, 370), size=(700, 80)), text("", 60, WHITE), id="SkillName"),
    obj("Lock", rect(anchor=(0.5, 0), pos=(0, 466), size=(560, 76)), image(SHADE, radius=20, outline=GOAL),
        children=[obj("Level", rect(**FILL), text("", 38, GOAL), id="SkillLockLevel")], id="SkillLock", active=False),
    button("Previous", None, "<", rect(anchor=(0.5, 0), pos=(-300, 160), size=(110, 130)), BUTTON, size=60,
           id="SkillPrevious"),
    button("Next", None, ">", rect(anchor=(0.5, 0), pos=(300, 160), size=(110, 130)), BUTTON, size=60,
           id="SkillNext"),
], id="SkillItems")


def kind_tab(name, key, english, i):
    return obj(name, rect(anchor=(0, 0), pos=(i * 180, 0), size=(170, 70)), image(INK_SOFT, radius=18, raycastTarget=True),
               {"type": "Button"}, {"type": "PanelButton", "_panels": "@KindPanels", "_foreground": "@" + name + "TabText"},
               children=[obj("Text", rect(**FILL), text(english, 30, PALE), loc(key), id=name + "TabText")],
               id=name + "Tab")


kind_tabs = [kind_tab(p, k, e, i) for i, (p, k, e, _) in enumerate(KINDS)]
kind_tabs.append(kind_tab("SkillItems", "progression.tab.skill", "Skill", len(KINDS)))

not_enough = obj("NotEnoughCoins", rect(**FILL), image([0.02, 0.03, 0.06, 0.72], radius=0, raycastTarget=True),
                 {"type": "UITransition"}, children=[
    card("Card", rect(size=(900, 420)), color=[0.14, 0.17, 0.26, 1], children=[
        label("Title", "progression.notenough", "Not enough coins", rect(anchor=(0.5, 0), pos=(0, 40), size=(820, 70)),
              54, GOAL),
        label("Text", "progression.earnmore", "Every game pays coins. Play a round or two and come back!",
              rect(stretch=((0, 0), (1, 1)), inset=(60, 130, 60, 150)), 34, PALE, bold=False),
        button("OkButton", "menus.ok", "OK", rect(anchor=(0.5, 1), pos=(0, -40), size=(320, 84)), GRASS,
               [{"type": "OpenClosePanelButton", "open": False, "toOpen": "@NotEnoughCoins"}]),
    ]),
], id="NotEnoughCoins", active=False)

character_panel = obj("CharacterPanel", rect(stretch=((0, 0), (1, 1))), {"type": "UITransition"}, children=[
    card("PreviewCard", rect(anchor=(0, 0), pos=(0, 0), size=(600, 740)), [
        # The player's level: it counts up once, here too, after a game (a level reached shows
        # its popup here if the podium did not).
        obj("Level", rect(anchor=(0, 0), pos=(0, 0), size=(600, 120)),
            {"type": "LevelWidget", "_autoUpdate": True, "_isInMainMenu": True, "_levelLabel": "@MenuLevelNumber",
             "_xpLabel": "@MenuXpLabel", "_addedText": "@MenuXpAdded", "_progressFill": "@MenuXpFill",
             "_rewardPanel": "@MenuRewardPanel", "_updateDelay": 1.0, "_updateTime": 1.5}, children=[
            obj("Badge", rect(anchor=(0, 0), pos=(24, 16), size=(80, 80)), image(PROP, circle=True)),
            label("Caption", "ingame.level", "Level", rect(anchor=(0, 0), pos=(24, 24), size=(80, 22)), 18, WHITE),
            obj("Number", rect(anchor=(0, 0), pos=(24, 42), size=(80, 46)), text("1", 40, WHITE), id="MenuLevelNumber"),
            obj("Bar", rect(anchor=(0, 0), pos=(122, 70), size=(330, 18)), image([1, 1, 1, 0.15], radius=9), children=[
                obj("Fill", rect(**FILL), image(PROP, radius=9, fillAmount=0.0), id="MenuXpFill"),
            ]),
            obj("Xp", rect(anchor=(0, 0), pos=(462, 60), size=(120, 36)), text("0/17", 24, PALE, 3, bold=False),
                id="MenuXpLabel"),
            obj("Added", rect(anchor=(0, 0), pos=(122, 92), size=(200, 28)), text("+0", 22, GOAL, 3), id="MenuXpAdded",
                active=False),
        ]),
        obj("Nickname", rect(anchor=(0, 0), pos=(122, 14), size=(460, 50)), text("", 40, GOAL, 3), id="CharacterName"),
        obj("ShownItem", rect(anchor=(0.5, 0), pos=(0, 122), size=(560, 40)), text("", 30, PALE, bold=False),
            id="ShownItem"),
        obj("Floor", rect(anchor=(0.5, 0), pos=(0, 448), size=(240, 36)), image([0.02, 0.03, 0.06, 0.5], radius=18)),
        obj("Hunter", rect(anchor=(0.5, 0), pos=(0, 156), size=(396, 396)),
            image(WHITE, radius=0, raycastTarget=True, sprite="view:PlayerPreview"), {"type": "Button"},
            {"type": "PlayerImage"}, id="PlayerPreviewImage"),
        obj("Prop", rect(anchor=(1, 0), pos=(-16, 390), size=(160, 160), pivot=(1, 0)),
            image(WHITE, radius=0, sprite="view:PropPreview")),
        label("DragHint", "progression.dragtoturn", "Drag to turn", rect(anchor=(0.5, 0), pos=(0, 556), size=(560, 36)),
              26, MUTED, bold=False),
        obj("UnlockButton", rect(anchor=(0.5, 1), pos=(0, -34), size=(480, 100), pivot=(0.5, 1)),
            image(GRASS, radius=22, raycastTarget=True), {"type": "Button"},
            {"type": "UnlockButton", "_costText": "@UnlockCost", "_foreground": "@UnlockButton",
             "_unlockPopup": "@NotEnoughCoins"}, children=[
                coin("Coin", rect(anchor=(0, 0.5), pos=(36, 0), size=(48, 48), pivot=(0, 0.5))),
                obj("Cost", rect(stretch=((0, 0), (1, 1)), inset=(96, 0, 24, 0)), text("", 40, WHITE), id="UnlockCost"),
            ], id="UnlockButton", active=False),
    ]),
    card("ItemsCard", rect(anchor=(0, 0), pos=(630, 0), size=(1130, 740)), [
        obj("KindTabs", rect(anchor=(0, 0), pos=(30, 24), size=(1070, 70)), children=kind_tabs, id="KindTabs"),
        obj("KindPanels", rect(stretch=((0, 0), (1, 1)), inset=(30, 114, 30, 26)),
            {"type": "Panels", "_defaultPanel": "@HunterItems", "_panelButtonsParent": "@KindTabs"},
            children=[item_panel(p, k) for p, _, _, k in KINDS] + [skill_panel], id="KindPanels"),
    ]),
], id="CharacterPanel", active=False)

# A rewarded advert: watched to its end, it pays coins. Left of the balance.
advert_button = obj("AdvertButton", rect(anchor=(1, 0), pos=(-430, 200), size=(330, 76), pivot=(1, 0)),
                    image(PROP, radius=20, raycastTarget=True), {"type": "Button"},
                    {"type": "RewardedAdvert", "_coinWidget": "@MenuCoinWidget", "_coinsToReward": 50,
                     "_counterToTriggerInterval": 3, "myGameIdAndroid": "5120001", "myGameIdIOS": "5120002",
                     "adUnitIdAndroid": "Rewarded_Android", "adUnitIdIOS": "Rewarded_iOS",
                     "_rewardText": "@AdvertButtonText"}, children=[
    obj("Play", rect(anchor=(0, 0.5), pos=(18, 0), size=(44, 56), pivot=(0, 0.5)), text("\u25b6", 36, WHITE)),
    obj("Text", rect(stretch=((0, 0), (1, 1)), inset=(64, 0, 16, 0)), text("", 32, WHITE), id="AdvertButtonText"),
], id="AdvertButton")

# The advert itself: a full-screen showcase of something from the shop.
advert_panel = obj("AdvertPanel", rect(**FILL), image([0.06, 0.08, 0.14, 1], radius=0, raycastTarget=True),
                   {"type": "UITransition"},
                   {"type": "AdvertPanel", "_itemImage": "@AdvertItemImage", "_itemName": "@AdvertItemName",
                    "_itemPrice": "@AdvertItemPrice", "_timeLeft": "@AdvertTimeLeft",
                    "_progressFill": "@AdvertProgress", "_skipButton": "@AdvertSkip"}, children=[
    obj("Tag", rect(anchor=(0, 0), pos=(60, 50), size=(300, 64)), image(GOAL, radius=18), children=[
        obj("Text", rect(**FILL), text("Advert", 32, [0.12, 0.1, 0.05, 1]), loc("adverts.tag"))]),
    obj("TimeLeft", rect(anchor=(0, 0), pos=(380, 50), size=(200, 64)), text("", 34, PALE, 3), id="AdvertTimeLeft"),
    label("Heading", "adverts.showcase", "New in the shop", rect(anchor=(0.5, 0), pos=(0, 120), size=(1200, 90)), 72,
          GOAL),
    obj("Stage", rect(anchor=(0.5, 0), pos=(0, 230), size=(560, 560)), image([1, 1, 1, 0.06], circle=True)),
    obj("Item", rect(anchor=(0.5, 0), pos=(0, 290), size=(460, 460)), image(WHITE, radius=0), id="AdvertItemImage"),
    obj("Name", rect(anchor=(0.5, 0), pos=(0, 800), size=(1200, 90)), text("", 66, WHITE), id="AdvertItemName"),
    obj("Price", rect(anchor=(0.5, 0), pos=(0, 890), size=(1200, 56)), text("", 38, PALE, bold=False),
        id="AdvertItemPrice"),
    obj("Track", rect(anchor=(0.5, 1), pos=(0, -50), size=(1200, 20), pivot=(0.5, 1)), image([1, 1, 1, 0.15], radius=10),
        children=[obj("Fill", rect(**FILL), image(GOAL, radius=10), id="AdvertProgress")]),
    button("Skip", "adverts.skip", "Skip", rect(anchor=(1, 1), pos=(-60, -100), size=(240, 80), pivot=(1, 1)), BUTTON,
           size=34, id="AdvertSkip", active=False),
], id="AdvertPanel", active=False)

# A level reached since the menu last showed it: its reward, once.
menu_reward = obj("MenuRewardPanel", rect(pos=(0, 40), size=(720, 250)), image([0.14, 0.17, 0.26, 1], radius=36, outline=GOAL),
                  {"type": "RewardPanel", "_title": "@MenuRewardTitle", "_skillText": "@MenuRewardSkill",
                   "_coinImages": "@MenuRewardCoin", "_coinText": "@MenuRewardCoins", "_itemText": "@MenuRewardItem",
                   "_rewardImage": "@MenuRewardItemImage"}, children=[
    obj("Title", rect(anchor=(0.5, 0), pos=(0, 24), size=(660, 90)), text("", 70, GOAL), id="MenuRewardTitle"),
    obj("Skill", rect(anchor=(0.5, 0), pos=(0, 130), size=(660, 80)), text("", 44, WHITE), id="MenuRewardSkill",
        active=False),
    obj("Coin", rect(anchor=(0.5, 0), pos=(-110, 140), size=(64, 64)),
        image(GOAL, circle=True, outline=[0.80, 0.55, 0.10, 1]), id="MenuRewardCoin", active=False),
    obj("Coins", rect(anchor=(0.5, 0), pos=(40, 130), size=(240, 80)), text("", 56, GOAL, 3), id="MenuRewardCoins",
        active=False),
    obj("ItemImage", rect(anchor=(0, 0), pos=(36, 104), size=(128, 128)), image(WHITE, radius=0),
        id="MenuRewardItemImage", active=False),
    obj("Item", rect(anchor=(0, 0), pos=(180, 120), size=(510, 100)), text("", 38, WHITE, 3), id="MenuRewardItem",
        active=False),
], id="MenuRewardPanel", active=False)

# The balance, top right of the main screen; it counts up once after a game.
coin_widget = obj("CoinWidget", rect(anchor=(1, 0), pos=(-80, 200), size=(330, 76), pivot=(1, 0)), image(INK, radius=20),
                  {"type": "CoinWidget", "_autoUpdate": True, "_isInMainMenu": True, "_coinText": "@CoinValue",
                   "_toAdd": "@CoinDelta"}, children=[
    coin("Coin", rect(anchor=(0, 0.5), pos=(18, 0), size=(48, 48), pivot=(0, 0.5))),
    obj("Value", rect(anchor=(0, 0.5), pos=(80, 0), size=(170, 76), pivot=(0, 0.5)), text("0", 44, WHITE, 3),
        id="CoinValue"),
    obj("DeltaBox", rect(anchor=(1, 0.5), pos=(-12, 0), size=(112, 52), pivot=(1, 0.5)), image(GRASS, radius=14),
        {"type": "UITransition"}, children=[
            obj("Delta", rect(**FILL), text("", 30, WHITE), id="CoinDelta"),
        ]),
], id="MenuCoinWidget")

def tab(name, key, english, x):
    return obj(name, rect(anchor=(0, 0), pos=(x, 0), size=(300, 76)), image(INK, radius=20, raycastTarget=True),
               {"type": "Button"}, {"type": "PanelButton", "_panels": "@MainPanels", "_foreground": "@" + name + "Text"},
               children=[obj("Text", rect(**FILL), text(english, 40, PALE), loc(key), id=name + "Text")], id=name + "Tab")

main = obj("MainPanel", rect(**FILL), {"type": "UITransition"}, children=[
    obj("Tabs", rect(anchor=(0, 0), pos=(80, 200), size=(640, 76)), children=[
        tab("PlayPanel", "menus.play", "Play", 0),
        tab("CharacterPanel", "menus.character", "Character", 320),
    ], id="MainPanelButtons"),
    # The tutorial again, beside the tabs (it leaves the menu, so it is no tab of its own).
    button("TutorialButton", "menus.tutorial", "Tutorial", rect(anchor=(0, 0), pos=(740, 200), size=(260, 76)), BUTTON,
           [{"type": "PlayTutorialButton"}], size=32),
    obj("MainPanels", rect(stretch=((0, 0), (1, 1)), inset=(80, 300, 80, 40)),
        {"type": "MainPanels", "_defaultPanel": "@PlayPanel", "_panelButtonsParent": "@MainPanelButtons"},
        children=[play_panel, character_panel], id="MainPanels"),
    coin_widget, advert_button,
    obj("Account", rect(anchor=(1, 0), pos=(-80, 60), size=(1200, 80), pivot=(1, 0)), children=[
        obj("PlayerName", rect(anchor=(1, 0), pos=(-740, 0), size=(460, 80), pivot=(1, 0)), text("", 40, WHITE, 5),
            id="PlayerNameText"),
        button("SettingsButton", "settings.title", "Settings", rect(anchor=(1, 0), pos=(-440, 0), size=(280, 76),
               pivot=(1, 0)), BUTTON, [{"type": "OpenSettingsButton"}], size=32),
        button("DisconnectButton", "menus.disconnect", "Log out", rect(anchor=(1, 0), pos=(-220, 0), size=(200, 76),
               pivot=(1, 0)), BUTTON, [{"type": "DisconnectButton"}], size=32),
        button("QuitButton", "menus.quit", "Quit", rect(anchor=(1, 0), pos=(0, 0), size=(200, 76), pivot=(1, 0)), HUNTER,
               [{"type": "QuitApplicationButton"}], size=32),
    ]),
], id="MainPanel", active=False)


# ---- the room panel -------------------------------------------------------------------------

MAPS = ["Courtyard", "Warehouse", "Farm", "Castle", "Harbour", "Museum", "Island"]
MAP_COLOURS = [GRASS, [0.62, 0.52, 0.40, 1], [0.85, 0.66, 0.30, 1], [0.55, 0.55, 0.62, 1], [0.25, 0.55, 0.70, 1],
               [0.70, 0.45, 0.55, 1], [0.35, 0.70, 0.60, 1]]
# Each tile carries its map's picture (drawn by scripts/make_map_pictures.sh) for LobbyMap to
# show; the tile itself stays clear so the picture and the name read over one another.
map_items = [obj(m, rect(**FILL), image([c[0], c[1], c[2], 0], radius=24, sprite="UI/Maps/" + m + ".png"))
             for m, c in zip(MAPS, MAP_COLOURS)]

def setting_row(col, row, key, english, kind, id, value="", limit=4):
    """One setting: its name, then a short number field or a toggle."""
    x, y = col * 385, row * 56
    children = [label(id + "Label", key, english, rect(anchor=(0, 0), pos=(x, y), size=(255, 50)), 26, PALE, 3,
                      bold=False)]
    if kind == "toggle":
        children.append(obj(id, rect(anchor=(0, 0), pos=(x + 275, y + 2), size=(46, 46)),
                            image(FIELD, radius=12, raycastTarget=True), {"type": "Toggle", "isOn": value == "on"},
                            id=id))
    else:
        children.append(obj(id, rect(anchor=(0, 0), pos=(x + 265, y), size=(100, 50)),
                            image(FIELD, radius=12, raycastTarget=True),
                            {"type": "InputField", "characterLimit": limit, "fontSize": 30, "placeholder": value},
                            id=id))
    return children


def settings_rows():
    rows = [
        (0, 0, "menus.rounds", "Rounds", "field", "RoundsField", "5"),
        (0, 1, "menus.usemapdefaults", "Map's own timings", "toggle", "UseMapDefaults", "on"),
        (0, 2, "menus.timebeforestart", "Hunters out after (s)", "field", "TimeBeforeLevelStart", "10"),
        (0, 3, "menus.timebeforegoal", "First exit after (s)", "field", "TimeBeforeGoal", "60"),
        (0, 4, "menus.timetoescape", "Time to escape (s)", "field", "TimeToEscape", "60"),
        (0, 5, "menus.goalcycle", "Between exits (s)", "field", "TimeBetweenCycles", "20"),
        (1, 0, "menus.hunterratio", "Players per hunter", "field", "HunterRatio", "3"),
        (1, 1, "menus.cooldown", "Skill cooldown x", "field", "CooldownMultiplier", "1"),
        (1, 2, "menus.propcopies", "Copies per prop", "field", "PropCopies", "5"),
        (1, 3, "menus.proxymeter", "Proximity meter", "toggle", "ProxyMeter", "off"),
        (1, 4, "menus.autotaunt", "Auto-taunt", "toggle", "AutoTaunt", "on"),
        (1, 5, "menus.autotaunttimer", "Auto-taunt after (s)", "field", "AutoTauntTimer", "15"),
    ]
    out = []
    for r in rows:
        out += setting_row(*r)
    return out


room = obj("RoomPanel", rect(**FILL), {"type": "UITransition"}, {"type": "NetworkView", "viewId": 1},
           {"type": "InsideRoomPanel", "_playerListPanel": "@PlayerList", "_gameNameLabel": "@RoomName",
            "_startGameButton": "@StartButton", "_startGameButtonText": "@StartButtonText", "_mapList": "@MapCarousel",
            "_mapName": "@MapName", "_roundsInputField": "@RoundsField",
            "_maxPlayersInputField": "@MaxPlayersField", "_hostControls": "@HostControls",
            "_botStatus": "@BotStatus", "_lastMainPanel": "@PlayPanel", "_settingsPanel": "@RoomSettings"}, children=[
    card("PlayersCard", rect(anchor=(0, 0), pos=(80, 240), size=(900, 780)), [
        obj("RoomName", rect(anchor=(0, 0), pos=(40, 26), size=(820, 70)), text("", 52, GOAL, 3), id="RoomName"),
        label("Heading", "menus.players", "Players", rect(anchor=(0, 0), pos=(40, 100), size=(400, 50)), 34, MUTED, 3),
        label("MaxPlayersLabel", "menus.maxplayers", "Max players", rect(anchor=(0, 0), pos=(430, 100), size=(300, 50)),
              28, MUTED, 5, bold=False),
        obj("MaxPlayersField", rect(anchor=(0, 0), pos=(750, 98), size=(110, 54)),
            image(FIELD, radius=12, raycastTarget=True),
            {"type": "InputField", "characterLimit": 2, "fontSize": 30, "placeholder": "12"}, id="MaxPlayersField"),
        obj("List", rect(stretch=((0, 0), (1, 1)), inset=(28, 160, 28, 130)), {"type": "ScrollList"}, children=[
            obj("Content", rect(stretch=((0, 0), (1, 0)), pivot=(0.5, 0)),
                {"type": "VerticalLayoutGroup", "spacing": 10, "fitContent": True}, id="PlayerList"),
        ]),
        obj("HostControls", rect(anchor=(0, 1), pos=(40, -30), size=(820, 80), pivot=(0, 1)), children=[
            button("AddBotButton", "menus.addbot", "Add bot", rect(anchor=(0, 0), pos=(0, 0), size=(260, 80)), PROP,
                   [{"type": "AddBotButton"}], size=34, id="AddBotButton"),
            button("RemoveBotButton", "menus.removebot", "Remove bot", rect(anchor=(0, 0), pos=(280, 0), size=(300, 80)),
                   BUTTON, [{"type": "AddBotButton", "_remove": True}], size=34, id="RemoveBotButton"),
            obj("BotStatus", rect(anchor=(0, 0), pos=(600, 0), size=(220, 80)), text("", 32, PALE, 3), id="BotStatus"),
        ], id="HostControls"),
    ]),
    card("SettingsCard", rect(anchor=(0, 0), pos=(1020, 240), size=(820, 640)), [
        label("MapHeading", "menus.map", "Map", rect(anchor=(0, 0), pos=(40, 18), size=(400, 44)), 32, MUTED, 3),
        obj("MapCarousel", rect(anchor=(0.5, 0), pos=(0, 64), size=(740, 200)),
            {"type": "SelectionPanel", "_preferenceKey": "lobby_map", "_defaultChild": "Courtyard",
             "_nextButton": "@MapNext", "_previousButton": "@MapPrevious", "_listParent": "@MapItems"}, children=[
            obj("Picture", rect(stretch=((0, 0), (1, 1)), inset=(100, 0, 100, 0)),
                image([1, 1, 1, 1], radius=24), {"type": "LobbyMap", "_mapsPanel": "@MapCarousel"}),
            obj("Items", rect(stretch=((0, 0), (1, 1)), inset=(100, 0, 100, 0)), children=map_items, id="MapItems"),
            button("Previous", None, "<", rect(anchor=(0, 0.5), pos=(0, 0), size=(84, 180), pivot=(0, 0.5)), BUTTON,
                   size=56, id="MapPrevious"),
            button("Next", None, ">", rect(anchor=(1, 0.5), pos=(0, 0), size=(84, 180), pivot=(1, 0.5)), BUTTON,
                   size=56, id="MapNext"),
        ], id="MapCarousel"),
        # The selected map's name along the bottom of its picture (drawn after the carousel, so on top).
        obj("MapName", rect(anchor=(0.5, 0), pos=(0, 200), size=(540, 60)), text("", 40, WHITE, shadow=True),
            id="MapName"),
        obj("Settings", rect(anchor=(0, 0), pos=(30, 280), size=(760, 340)),
            {"type": "RoomSettingsPanel", "_useMapDefaultsToggle": "@UseMapDefaults",
             "_timeBeforeLevelStartText": "@TimeBeforeLevelStart", "_timeBeforeGoalText": "@TimeBeforeGoal",
             "_timeToEscapeText": "@TimeToEscape", "_timeBetweenGoalCycleText": "@TimeBetweenCycles",
             "_hunterRatioText": "@HunterRatio", "_cooldownMultiplier": "@CooldownMultiplier",
             "_propCopies": "@PropCopies", "_proxyMeter": "@ProxyMeter", "_autoTaunt": "@AutoTaunt",
             "_autoTauntTimer": "@AutoTauntTimer"},
            children=settings_rows(), id="RoomSettings"),
    ]),
    # The room's chat, in the free strip above the map: the last lines and a field that Enter sends.
    card("RoomChat", rect(anchor=(0, 0), pos=(1020, 24), size=(820, 196)), [
        obj("List", rect(stretch=((0, 0), (1, 1)), inset=(20, 10, 20, 70)), {"type": "ScrollList"}, children=[
            obj("Content", rect(anchor=(0, 0), pivot=(0, 0), size=(780, 10)),
                {"type": "VerticalLayoutGroup", "spacing": 0, "fitContent": True}, id="RoomChatContent"),
        ], id="RoomChatList"),
        obj("RoomChatInput", rect(anchor=(0, 1), pos=(12, -10), size=(796, 54), pivot=(0, 1)),
            image(FIELD, radius=14, raycastTarget=True),
            {"type": "InputField", "placeholder": "Say something (Enter sends)", "characterLimit": 120, "fontSize": 28},
            loc("menus.chatprompt"), id="RoomChatInput"),
    ], id="RoomChat", extra=({"type": "NetworkView", "viewId": 2},
                             {"type": "ChatPanel", "_inMenu": True, "_chatColor": PALE, "_scrollList": "@RoomChatList",
                              "_scrollListContent": "@RoomChatContent", "_chatInput": "@RoomChatInput",
                              "_messageTemplate": "UI/ChatLine", "_chatBackground": "@RoomChat"})),
    button("LeaveButton", "menus.leave", "Leave", rect(anchor=(0, 0), pos=(1020, 900), size=(300, 120)), HUNTER,
           [{"type": "InsideRoomLeaveGameButton"}], size=44, id="RoomLeaveButton"),
    button("StartButton", None, "Start game", rect(anchor=(0, 0), pos=(1350, 900), size=(490, 120)), GRASS,
           [{"type": "StartRoomGameButton"}], size=36, id="StartButton", text_id="StartButtonText"),
], id="RoomPanel", active=False)

error = popup("ErrorPanel", "menus.error", "Something went wrong", "ErrorText", "ErrorPanel")
connection_error = popup("ConnectionErrorPanel", "menus.connectionerror", "Connection lost", "ErrorMessage",
                         "ConnectionErrorPanel")

new_version = obj("NewVersionPanel", rect(anchor=(0.5, 1), pos=(0, -30), size=(1300, 110), pivot=(0.5, 1)),
                  image(GOAL, radius=24), {"type": "UITransition"}, children=[
    label("Text", "menus.newversion", "A new version of the game is out.",
          rect(stretch=((0, 0), (1, 1)), inset=(40, 0, 260, 0)), 32, [0.1, 0.1, 0.15, 1], 3),
    button("OkButton", "menus.ok", "OK", rect(anchor=(1, 0.5), pos=(-30, 0), size=(200, 76), pivot=(1, 0.5)), BUTTON,
           [{"type": "OpenClosePanelButton", "open": False, "toOpen": "@NewVersionPanel"}], size=34),
], id="NewVersionPanel", active=False)

version = obj("Version", rect(anchor=(1, 1), pos=(-24, -14), size=(200, 40), pivot=(1, 1)),
              text("v0.6", 26, MUTED, 5, bold=False), {"type": "VersionLabel"})

menu = {
    "name": "MainMenuUI",
    "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
        {"type": "Canvas", "sortingOrder": 5},
        {"type": "MainMenu", "_connectingPanel": "@ConnectingPanel", "_connectionErrorPanel": "@ConnectionErrorPanel",
         "_loginPanel": "@LoginPanel", "_inCustomGamePanel": "@RoomPanel", "_errorPanel": "@ErrorPanel",
         "_newVersionPanel": "@NewVersionPanel", "_mainPanel": "@MainPanel", "_mainPanelsParent": "@MainPanels",
         "_mainPanelButtons": "@MainPanelButtons", "_playerNameText": "@PlayerNameText",
         "_characterNameText": "@CharacterName"},
    ],
    "children": [
        obj("Backdrop", rect(anchor=(0, 0), pos=(0, 0), size=(1920, 1080)),
            image([0.04, 0.05, 0.10, 0.35], radius=0)),
        title, connecting, login, main, menu_reward, room, new_version, version, error, connection_error, not_enough,
        advert_panel,
    ],
}


# ---- row templates --------------------------------------------------------------------------

player_row = obj("PlayerRow", rect(size=(840, 84)), image(INK_SOFT, radius=18),
                 {"type": "PlayerListEntry", "PlayerNameText": "@Name", "PlayerReadyButton": "@ReadyButton",
                  "PlayerReadyText": "@ReadyText", "PlayerReadyImage": "@ReadyMark", "PlayerHostImage": "@HostBadge"},
                 children=[
    obj("ReadyMark", rect(anchor=(0, 0.5), pos=(22, 0), size=(40, 40), pivot=(0, 0.5)), image(GRASS, radius=20),
        id="ReadyMark", active=False),
    obj("Name", rect(anchor=(0, 0.5), pos=(84, 0), size=(420, 70), pivot=(0, 0.5)), text("", 38, WHITE, 3),
        id="Name"),
    obj("HostBadge", rect(anchor=(0, 0.5), pos=(500, 0), size=(110, 46), pivot=(0, 0.5)), image(GOAL, radius=14),
        children=[obj("Text", rect(**FILL), text("HOST", 26, [0.1, 0.1, 0.15, 1]), loc("menus.host"))],
        id="HostBadge", active=False),
    obj("ReadyButton", rect(anchor=(1, 0.5), pos=(-14, 0), size=(200, 64), pivot=(1, 0.5)),
        image(BUTTON, radius=16, raycastTarget=True), {"type": "Button"},
        children=[obj("Text", rect(**FILL), text("Ready?", 32, WHITE), id="ReadyText")], id="ReadyButton"),
])

room_row = obj("RoomRow", rect(size=(964, 96)), image(INK_SOFT, radius=18),
               {"type": "RoomListEntry", "RoomNameText": "@Name", "RoomPlayersText": "@Players", "RoomMapText": "@Map",
                "JoinRoomButton": "@JoinButton"}, children=[
    obj("Name", rect(anchor=(0, 0), pos=(28, 8), size=(420, 50)), text("", 36, WHITE, 3), id="Name"),
    obj("RoomInfoLabel", rect(anchor=(0, 0), pos=(28, 54), size=(420, 34)), text("", 24, GOAL, 3)),
    obj("Map", rect(anchor=(0, 0.5), pos=(460, 0), size=(200, 60), pivot=(0, 0.5)), text("", 30, PALE, 3, bold=False),
        id="Map"),
    obj("Players", rect(anchor=(0, 0.5), pos=(660, 0), size=(120, 60), pivot=(0, 0.5)), text("", 32, WHITE, 4),
        id="Players"),
    button("JoinButton", "menus.join", "Join", rect(anchor=(1, 0.5), pos=(-16, 0), size=(160, 68), pivot=(1, 0.5)), PROP,
           size=32, id="JoinButton"),
])


for name, tree in (("MainMenuUI.json", menu), ("PlayerRow.json", player_row), ("RoomRow.json", room_row)):
    write(os.path.join(HERE, name), tree, ascii_only=True)
