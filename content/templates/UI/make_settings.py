#!/usr/bin/env python3
"""Writes the settings screen template (SettingsPanel.json), shared by the pause menu and the main menu.

Canvas units: 1920 x 1080, y down. Texts are language-table keys shown through LocalizedText.
Three columns: sound and controls, the screen, the keys.
"""
import os

import uikit
from uikit import ALIGN, FIELD, FILL, GOAL, HUNTER, PALE, PROP, WHITE, obj, write

HERE = os.path.dirname(os.path.abspath(__file__))

INK = [0.09, 0.11, 0.18, 0.94]
SHADE = [0.02, 0.03, 0.06, 0.55]
ROW = [0.16, 0.19, 0.29, 1]
KEY = [0.24, 0.29, 0.42, 1]


def rect(anchor=(0, 0), pos=(0, 0), size=(100, 40), pivot=None, stretch=None, inset=(0, 0, 0, 0)):
    """The screen's columns are laid out from their top left; a stretched part keeps its middle."""
    return uikit.rect(anchor, pos, size, None if stretch is not None else pivot, stretch, inset, placed=False)


def text(value, size=30, color=WHITE, align=3, bold=False, key=True):
    c = [{"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": ALIGN[align], "bold": bold,
          "shadow": False}]
    if key:
        c.append({"type": "LocalizedText"})
    return c


def image(color, radius=14):
    return {"type": "Image", "color": color, "cornerRadius": radius, "raycastTarget": True}


COL_W = 540
LABEL_H = 40


def header(name, key, x, y):
    return obj(name, rect(pos=(x, y), size=(COL_W, 50)), text(key, 34, GOAL, bold=True))


def labelled(name, key, x, y, control, height=64):
    """A caption line and the control under it."""
    return obj(name, rect(pos=(x, y), size=(COL_W, LABEL_H + height + 6)), children=[
        obj("Label", rect(size=(COL_W, LABEL_H)), text(key, 28, PALE)),
        dict(control, components=[rect(pos=(0, LABEL_H + 6), size=(COL_W, height))] + control["components"][1:]),
    ])


def slider(id):
    return obj(id, rect(), image([0, 0, 0, 0]), {"type": "Slider", "minValue": 0, "maxValue": 1,
                                                   "fillColor": PROP}, id=id)


def slider_range(id, lo, hi):
    s = slider(id)
    s["components"][2].update({"minValue": lo, "maxValue": hi})
    return s


def dropdown(id):
    return obj(id, rect(), image(FIELD, 12), {"type": "Dropdown", "fontSize": 28}, id=id)


def toggle_row(name, key, x, y, id):
    return obj(name, rect(pos=(x, y), size=(COL_W, 56)), children=[
        obj(id, rect(anchor=(0, 0.5), pivot=(0, 0.5), size=(64, 36)), {"type": "Toggle"}, id=id),
        obj("Label", rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(84, 0), size=(COL_W - 84, 56)), text(key, 28, PALE)),
    ])


def choice(id, key, x, w):
    return obj(id, rect(pos=(x, 0), size=(w, 64)), image(KEY, 14), {"type": "Button"}, id=id, children=[
        obj("Text", rect(**FILL, inset=(6, 2, 6, 2)), text(key, 24, WHITE, align=4, bold=True)),
    ])


def choices(name, ids_keys):
    gap = 10
    w = (COL_W - gap * (len(ids_keys) - 1)) / len(ids_keys)
    return obj(name, rect(), children=[choice(i, k, n * (w + gap), w) for n, (i, k) in enumerate(ids_keys)])


X1, X2, X3 = 50, 640, 1230
TOP = 130

sound = [
    header("LanguageHeader", "settings.language", X1, TOP),
    obj("LanguageDropDown", rect(pos=(X1, TOP + 56), size=(COL_W, 64)), image(FIELD, 12),
        {"type": "Dropdown", "fontSize": 28}, {"type": "LanguageSelector"}, id="LanguageDropDown"),
    header("SoundHeader", "settings.sound", X1, TOP + 156),
    labelled("Music", "settings.music", X1, TOP + 212, slider("MusicVolumeSlider"), 44),
    labelled("Effects", "settings.effects", X1, TOP + 318, slider("AmbientVolumeSlider"), 44),
    header("ControlsHeader", "settings.controls", X1, TOP + 446),
    labelled("Sensitivity", "settings.sensitivity", X1, TOP + 502, slider_range("SensitivitySlider", 0.1, 2.0), 44),
    toggle_row("InvertY", "settings.inverty", X1, TOP + 612, "InverseYAxisToggle"),
    toggle_row("InvertX", "settings.invertx", X1, TOP + 674, "InverseXAxisToggle"),
]

screen = [
    header("DisplayHeader", "settings.display", X2, TOP),
    labelled("ScreenMode", "settings.screenmode", X2, TOP + 56, choices("ScreenModeButtons", [
        ("WindowedButton", "settings.windowed"), ("BorderlessButton", "settings.borderless"),
        ("FullScreenButton", "settings.fullscreen")])),
    labelled("Resolution", "settings.resolution", X2, TOP + 182, dropdown("ResolutionDropDown")),
    labelled("FrameRate", "settings.targetfps", X2, TOP + 308, dropdown("TargetFPSDropDown")),
    toggle_row("VSync", "settings.vsync", X2, TOP + 434, "VSyncToggle"),
    labelled("Quality", "settings.quality", X2, TOP + 506, choices("QualityButtons", [
        ("QualityUltraLow", "settings.quality0"), ("QualityLow", "settings.quality1"),
        ("QualityMedium", "settings.quality2"), ("QualityHigh", "settings.quality3")])),
]

entry = obj("KeyBindingTemplate", rect(size=(COL_W - 20, 54)), {"type": "LayoutElement", "preferredHeight": 54},
            {"type": "KeyBindingEntry", "_bindingName": "@KeyName", "_bindingText": "@KeyText",
             "_bindingButton": "@KeyButton"}, id="KeyBindingTemplate", active=False, children=[
    obj("Name", rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(8, 0), size=(300, 54)), text("", 26, WHITE, key=False),
        id="KeyName"),
    obj("KeyButton", rect(anchor=(1, 0.5), pivot=(1, 0.5), pos=(-4, 0), size=(200, 46)), image(KEY, 12),
        {"type": "Button"}, id="KeyButton", children=[
        obj("Text", rect(**FILL, inset=(6, 0, 6, 0)), text("", 24, WHITE, align=4, bold=True, key=False), id="KeyText"),
    ]),
])

keys = [
    header("KeysHeader", "settings.keys", X3, TOP),
    obj("Hint", rect(pos=(X3, TOP + 52), size=(COL_W, 40)), text("settings.rebindhint", 24, PALE)),
    obj("KeyList", rect(pos=(X3, TOP + 100), size=(COL_W, 640)), image(ROW, 16), {"type": "ScrollList"},
        id="KeyList", children=[
        obj("Content", rect(size=(COL_W - 20, 10), pos=(10, 8)),
            {"type": "VerticalLayoutGroup", "spacing": 4, "fitContent": True}, id="KeyContent",
            children=[entry]),
    ]),
]

card = obj("Card", rect(anchor=(0.5, 0.5), pivot=(0.5, 0.5), size=(1820, 980)), image(INK, 36), children=[
    obj("Title", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 28), size=(1000, 80)),
        text("settings.title", 60, WHITE, align=4, bold=True)),
] + sound + screen + keys + [
    obj("CloseButton", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(380, 90)), image(HUNTER, 26),
        {"type": "Button"}, id="CloseButton", children=[
        obj("Text", rect(**FILL), text("settings.close", 38, WHITE, align=4, bold=True)),
    ]),
])

panel = {
    "name": "SettingsPanel", "active": False,
    "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
        image(SHADE, 0),
        {"type": "UITransition"},
        {"type": "CloseOnEscapePressed"},
        {"type": "SettingsPanel",
         "_sensitivitySlider": "@SensitivitySlider", "_ambientVolumeSlider": "@AmbientVolumeSlider",
         "_musicVolumeSlider": "@MusicVolumeSlider",
         "_screenMode": ["@WindowedButton", "@BorderlessButton", "@FullScreenButton"],
         "_resolutionDropDown": "@ResolutionDropDown", "_inverseYAxisToggle": "@InverseYAxisToggle",
         "_inverseXAxisToggle": "@InverseXAxisToggle", "_vSyncToggle": "@VSyncToggle",
         "_targetFPSDropDown": "@TargetFPSDropDown",
         "_qualitySettings": ["@QualityUltraLow", "@QualityLow", "@QualityMedium", "@QualityHigh"],
         "_keybindingContent": "@KeyContent", "_keyBindingTemplate": "@KeyBindingTemplate",
         "_closeButton": "@CloseButton"},
    ],
    "children": [card],
}

write(os.path.join(HERE, "SettingsPanel.json"), panel)
