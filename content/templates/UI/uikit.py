"""The pieces every widget-template generator of the game builds its screens from: the
palette the screens share, text alignments, rectangles, scene objects, and writing a template.

Canvas units: 1920 x 1080, y down. Each generator keeps its own texts, images and the inks of
its panels (a menu card, a HUD backdrop and a modal card are see-through by different amounts).
"""
import json
import os

WHITE = [1, 1, 1, 1]
HUNTER = [0.93, 0.36, 0.30, 1]
PROP = [0.30, 0.62, 0.93, 1]
GOAL = [0.99, 0.80, 0.25, 1]
GRASS = [0.47, 0.74, 0.38, 1]
PALE = [0.86, 0.90, 0.97, 1]
FIELD = [0.93, 0.95, 0.99, 1]

# Alignments by keypad order: 0 top left .. 4 centre .. 8 bottom right.
ALIGN = ["topLeft", "top", "topRight", "left", "center", "right", "bottomLeft", "bottom", "bottomRight"]


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 40), pivot=None, stretch=None, inset=(0, 0, 0, 0),
         placed=True):
    """A RectTransform: `size` at `anchor` (its `pivot` there, moved by `pos`), or, with
    `stretch` = (anchorMin, anchorMax), between two anchors inset by (left, top, right, bottom);
    a stretched one is moved by `pos` about `pivot` unless `placed` is off."""
    if stretch is not None:
        r = {"type": "RectTransform", "anchorMin": list(stretch[0]), "anchorMax": list(stretch[1]),
             "offsetMin": [inset[0], inset[1]], "offsetMax": [inset[2], inset[3]]}
        if placed:
            r["anchoredPosition"] = list(pos)
        r["pivot"] = list(pivot or (0.5, 0.5))
        return r
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "pivot": list(pivot or anchor), "anchoredPosition": list(pos), "size": list(size)}


FILL = dict(stretch=((0, 0), (1, 1)))


def obj(name, r, *components, children=None, id=None, active=True, tag=None):
    """A scene object with its rectangle first; a list among `components` adds each of its own."""
    o = {"name": name}
    if id:
        o["id"] = id
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    comps = [r]
    for c in components:
        comps.extend(c if isinstance(c, list) else [c])
    o["components"] = comps
    if children:
        o["children"] = children
    return o


def write(path, tree, ascii_only=False):
    """Writes a template as the engine reads it: one space of indent, a newline at the end."""
    with open(path, "w") as f:
        json.dump(tree, f, indent=1, ensure_ascii=ascii_only)
        f.write("\n")
