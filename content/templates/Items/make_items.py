#!/usr/bin/env python3
"""Writes the cosmetic items: the hunter models, hats, faces and prop items built here, the
price tag (Item component) on every item, and the catalogue the game lists them from.

Models are made of the engine's primitives, sized to read at game distance. Remake with
    python3 content/templates/Items/make_items.py
"""
import copy
import json
import os

ROOT = os.path.dirname(os.path.abspath(__file__))


def load(kind, name):
    with open(os.path.join(ROOT, kind, name + ".json")) as f:
        return json.load(f)


def save(kind, name, data):
    with open(os.path.join(ROOT, kind, name + ".json"), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def part(name, primitive, color, position, scale, rotation=None, layer="Players"):
    p = {"name": name, "position": position, "scale": scale,
         "components": [{"type": "MeshRenderer", "primitive": primitive, "color": color + [1]}], "layer": layer}
    if rotation:
        p["rotation"] = rotation
    return p


def priced(data, price, hidden=False):
    comps = [c for c in data.get("components", []) if c.get("type") != "Item"]
    item = {"type": "Item", "_unlockPrice": price}
    if hidden:
        item["_hidden"] = True
    data["components"] = comps + [item]
    return data


# ---- hunters: the default body in other colours, each with a detail of its own

def hunter(name, body, legs, skin, gun, extras=()):
    data = copy.deepcopy(load("Hunters", "Default"))
    data["name"] = name
    for child in data["children"]:
        mesh = next((c for c in child.get("components", []) if c.get("type") == "MeshRenderer"), None)
        if mesh is None:
            continue
        if child["name"] in ("Body", "ArmL", "ArmR"):
            mesh["color"] = body + [1]
        elif child["name"] in ("Legs", "Belt"):
            mesh["color"] = legs + [1]
        elif child["name"] == "Head":
            mesh["color"] = skin + [1]
        elif child["name"] == "Gun":
            mesh["color"] = gun + [1]
            for sub in child.get("children", []):
                for c in sub.get("components", []):
                    if c.get("type") == "MeshRenderer":
                        c["color"] = body + [1]
    data["children"].extend(extras)
    return data


HUNTERS = {
    "Knight": (hunter("Knight", [0.62, 0.65, 0.7], [0.3, 0.32, 0.36], [1.0, 0.84, 0.7], [0.45, 0.3, 0.15],
                      [part("Shield", "cylinder", [0.75, 0.15, 0.15], [-0.44, 0.9, 0.12], [0.36, 0.03, 0.36], [0, 0, 90]),
                       part("Plume", "sphere", [0.85, 0.1, 0.1], [0, 1.68, -0.12], [0.1, 0.22, 0.28])]), 600),
    "Chef": (hunter("Chef", [0.96, 0.96, 0.94], [0.2, 0.2, 0.25], [1.0, 0.8, 0.66], [0.6, 0.6, 0.65],
                    [part("Apron", "box", [0.85, 0.3, 0.3], [0, 0.72, 0.2], [0.4, 0.32, 0.04])]), 400),
    "Astronaut": (hunter("Astronaut", [0.95, 0.95, 0.98], [0.85, 0.85, 0.9], [1.0, 0.86, 0.74], [0.3, 0.5, 0.9],
                         [part("Pack", "box", [0.7, 0.72, 0.78], [0, 0.9, -0.3], [0.44, 0.5, 0.2]),
                          part("Patch", "sphere", [0.2, 0.4, 0.9], [0.18, 1.0, 0.22], [0.1, 0.1, 0.03])]), 800),
    "Pirate": (hunter("Pirate", [0.55, 0.12, 0.12], [0.15, 0.12, 0.1], [0.92, 0.74, 0.6], [0.5, 0.35, 0.2],
                      [part("Sash", "cylinder", [0.95, 0.8, 0.2], [0, 0.64, 0], [0.62, 0.06, 0.52])]), 500),
    # The level-49 reward: never sold, listed once owned.
    "GlueGunBlackYellow": (hunter("GlueGunBlackYellow", [0.12, 0.12, 0.14], [0.95, 0.8, 0.1], [1.0, 0.84, 0.7],
                                  [0.95, 0.8, 0.1],
                                  [part("Stripe", "cylinder", [0.95, 0.8, 0.1], [0, 0.95, 0], [0.58, 0.05, 0.48])]),
                           0, True),
}
EXISTING_HUNTERS = {"Default": 0, "Ninja": 300, "Ranger": 300, "Robot": 500}

# ---- hats (position 0 forward, 1 back) and faces (position 2)


def item(name, position, parts):
    return {"name": name, "position": [0, 0, 0], "components": [{"type": "PositionOnHunter", "_position": position}],
            "children": parts}


HATS = {
    "Beanie": (item("Beanie", 1, [part("Cap", "sphere", [0.2, 0.6, 0.35], [0, 0, 0], [0.48, 0.3, 0.48]),
                                  part("Pompom", "sphere", [0.95, 0.95, 0.9], [0, 0.16, 0], [0.12, 0.12, 0.12])]), 150),
    "Cowboy": (item("Cowboy", 1, [part("Brim", "cylinder", [0.55, 0.35, 0.18], [0, 0, 0], [0.8, 0.02, 0.8]),
                                  part("Crown", "cylinder", [0.5, 0.3, 0.15], [0, 0.12, 0], [0.4, 0.12, 0.4]),
                                  part("Band", "cylinder", [0.2, 0.12, 0.08], [0, 0.04, 0], [0.41, 0.03, 0.41])]), 300),
    "ChefHat": (item("ChefHat", 1, [part("Band", "cylinder", [0.97, 0.97, 0.97], [0, 0.04, 0], [0.4, 0.08, 0.4]),
                                    part("Puff", "sphere", [0.99, 0.99, 0.99], [0, 0.24, 0], [0.56, 0.34, 0.56])]), 250),
    "Helmet": (item("Helmet", 1, [part("Shell", "sphere", [0.85, 0.2, 0.2], [0, 0, 0], [0.52, 0.34, 0.56]),
                                  part("Stripe", "box", [0.95, 0.95, 0.95], [0, 0.08, 0], [0.08, 0.2, 0.56])]), 350),
    "Halo": (item("Halo", 1, [part("Ring", "cylinder", [1.0, 0.9, 0.35], [0, 0.28, 0], [0.46, 0.02, 0.46])]), 500),
    "Propeller": (item("Propeller", 1, [part("Cap", "sphere", [0.3, 0.4, 0.9], [0, 0, 0], [0.46, 0.26, 0.46]),
                                        part("Stick", "cylinder", [0.2, 0.2, 0.2], [0, 0.16, 0], [0.03, 0.08, 0.03]),
                                        part("BladeA", "box", [0.95, 0.8, 0.1], [0, 0.25, 0], [0.6, 0.02, 0.08]),
                                        part("BladeB", "box", [0.9, 0.2, 0.2], [0, 0.25, 0], [0.08, 0.02, 0.6])]), 400),
    # Level rewards: listed once owned.
    "Antennas": (item("Antennas", 1, [part("Band", "cylinder", [0.15, 0.15, 0.18], [0, 0, 0], [0.46, 0.04, 0.46]),
                                      part("StalkL", "cylinder", [0.15, 0.15, 0.18], [-0.12, 0.16, 0], [0.03, 0.16, 0.03], [0, 0, 20]),
                                      part("StalkR", "cylinder", [0.15, 0.15, 0.18], [0.12, 0.16, 0], [0.03, 0.16, 0.03], [0, 0, -20]),
                                      part("BallL", "sphere", [0.4, 0.95, 0.3], [-0.18, 0.32, 0], [0.1, 0.1, 0.1]),
                                      part("BallR", "sphere", [0.4, 0.95, 0.3], [0.18, 0.32, 0], [0.1, 0.1, 0.1])]), 0, True),
    "ToyWinder": (item("ToyWinder", 1, [part("Shaft", "cylinder", [0.7, 0.7, 0.72], [0, 0.1, 0], [0.05, 0.12, 0.05]),
                                        part("KeyL", "sphere", [0.8, 0.65, 0.2], [-0.14, 0.24, 0], [0.2, 0.14, 0.04]),
                                        part("KeyR", "sphere", [0.8, 0.65, 0.2], [0.14, 0.24, 0], [0.2, 0.14, 0.04])]), 0, True),
    "SteampunkHat": (item("SteampunkHat", 1, [part("Brim", "cylinder", [0.35, 0.22, 0.12], [0, 0, 0], [0.66, 0.02, 0.66]),
                                              part("Crown", "cylinder", [0.3, 0.18, 0.1], [0, 0.2, 0], [0.4, 0.2, 0.4]),
                                              part("GogglesL", "cylinder", [0.8, 0.6, 0.2], [-0.1, 0.1, 0.2], [0.12, 0.03, 0.12], [90, 0, 0]),
                                              part("GogglesR", "cylinder", [0.8, 0.6, 0.2], [0.1, 0.1, 0.2], [0.12, 0.03, 0.12], [90, 0, 0])]), 0, True),
}
EXISTING_HATS = {"None": 0, "Cap": 100, "Crown": 600, "PartyHat": 200, "TopHat": 300}

FACES = {
    "Monocle": (item("Monocle", 2, [part("Glass", "cylinder", [0.85, 0.75, 0.3], [0.08, 0.12, 0.02], [0.1, 0.01, 0.1], [90, 0, 0])]), 200),
    "Sunglasses": (item("Sunglasses", 2, [part("LensL", "box", [0.05, 0.05, 0.06], [-0.09, 0.12, 0.02], [0.13, 0.08, 0.02]),
                                          part("LensR", "box", [0.05, 0.05, 0.06], [0.09, 0.12, 0.02], [0.13, 0.08, 0.02]),
                                          part("Bridge", "box", [0.05, 0.05, 0.06], [0, 0.13, 0.02], [0.06, 0.02, 0.02])]), 250),
    "Beard": (item("Beard", 2, [part("Beard", "sphere", [0.4, 0.25, 0.12], [0, -0.1, -0.02], [0.3, 0.22, 0.14])]), 200),
    "Blush": (item("Blush", 2, [part("CheekL", "sphere", [0.95, 0.5, 0.55], [-0.13, 0.04, -0.02], [0.08, 0.05, 0.03]),
                                part("CheekR", "sphere", [0.95, 0.5, 0.55], [0.13, 0.04, -0.02], [0.08, 0.05, 0.03])]), 100),
    "EyePatch": (item("EyePatch", 2, [part("Patch", "sphere", [0.08, 0.08, 0.08], [0.1, 0.12, 0.02], [0.1, 0.1, 0.03]),
                                      part("Strap", "box", [0.08, 0.08, 0.08], [0, 0.16, 0.0], [0.44, 0.02, 0.02], [0, 0, -12])]), 250),
    "Visor": (item("Visor", 2, [part("Visor", "box", [0.3, 0.85, 0.95], [0, 0.12, 0.03], [0.34, 0.07, 0.03])]), 300),
    # The level-9 reward: a grand curled moustache.
    "Muskestache": (item("Muskestache", 2, [part("Left", "capsule", [0.15, 0.1, 0.06], [-0.08, 0, 0.01], [0.05, 0.09, 0.04], [0, 0, 60]),
                                            part("Right", "capsule", [0.15, 0.1, 0.06], [0.08, 0, 0.01], [0.05, 0.09, 0.04], [0, 0, -60]),
                                            part("CurlL", "sphere", [0.15, 0.1, 0.06], [-0.16, 0.04, 0.0], [0.04, 0.04, 0.04]),
                                            part("CurlR", "sphere", [0.15, 0.1, 0.06], [0.16, 0.04, 0.0], [0.04, 0.04, 0.04])]), 0, True),
}
EXISTING_FACES = {"None": 0, "Glasses": 150, "Mustache": 150, "Clown": 300}

# ---- prop items: a player's own object placed into the map at the start of a round


def prop(name, size, mass, parts):
    for p in parts:
        p["layer"] = "Props"
    parts[0]["components"].append({"type": "MeshCollider", "mesh": parts[0]["components"][0]["primitive"], "convex": True})
    return {"name": name, "tag": "Prop", "layer": "Props",
            "components": [{"type": "Prop", "_propSize": size, "resourcePath": "Items/Props/" + name},
                           {"type": "Rigidbody", "mass": mass}, {"type": "NetworkView"},
                           # A copy thrown by the portal's shower takes its shove on every client.
                           {"type": "ShowerPush"}],
            "children": [{"name": "Model", "layer": "Props", "children": parts}]}


PROPS = {
    "DuckToy": (prop("DuckToy", 0, 1, [part("Body", "sphere", [1.0, 0.85, 0.15], [0, 0.2, 0], [0.42, 0.34, 0.5]),
                                      part("Head", "sphere", [1.0, 0.85, 0.15], [0, 0.45, 0.14], [0.26, 0.26, 0.26]),
                                      part("Beak", "box", [0.95, 0.45, 0.1], [0, 0.43, 0.3], [0.12, 0.05, 0.1])]), 200),
    "GiftBox": (prop("GiftBox", 0, 2, [part("Box", "box", [0.85, 0.2, 0.3], [0, 0.25, 0], [0.5, 0.5, 0.5]),
                                      part("RibbonA", "box", [0.95, 0.85, 0.3], [0, 0.25, 0], [0.52, 0.52, 0.1]),
                                      part("RibbonB", "box", [0.95, 0.85, 0.3], [0, 0.25, 0], [0.1, 0.52, 0.52]),
                                      part("Bow", "sphere", [0.95, 0.85, 0.3], [0, 0.54, 0], [0.2, 0.1, 0.2])]), 250),
    "TeddyBear": (prop("TeddyBear", 1, 2, [part("Body", "sphere", [0.6, 0.4, 0.22], [0, 0.3, 0], [0.5, 0.6, 0.45]),
                                          part("Head", "sphere", [0.6, 0.4, 0.22], [0, 0.75, 0], [0.4, 0.38, 0.38]),
                                          part("EarL", "sphere", [0.5, 0.32, 0.18], [-0.16, 0.92, 0], [0.14, 0.14, 0.08]),
                                          part("EarR", "sphere", [0.5, 0.32, 0.18], [0.16, 0.92, 0], [0.14, 0.14, 0.08]),
                                          part("Snout", "sphere", [0.85, 0.7, 0.5], [0, 0.7, 0.17], [0.14, 0.1, 0.1])]), 350),
    "Rocket": (prop("Rocket", 1, 3, [part("Hull", "cylinder", [0.92, 0.92, 0.95], [0, 0.6, 0], [0.34, 0.5, 0.34]),
                                    part("Nose", "cone", [0.85, 0.2, 0.2], [0, 1.25, 0], [0.34, 0.3, 0.34]),
                                    part("Window", "sphere", [0.3, 0.6, 0.95], [0, 0.8, 0.16], [0.14, 0.14, 0.05]),
                                    part("Fin", "box", [0.85, 0.2, 0.2], [0, 0.2, 0], [0.7, 0.3, 0.05])]), 500),
    "Cactus": (prop("Cactus", 1, 3, [part("Stem", "capsule", [0.3, 0.62, 0.3], [0, 0.55, 0], [0.3, 0.5, 0.3]),
                                    part("ArmL", "capsule", [0.3, 0.62, 0.3], [-0.25, 0.6, 0], [0.14, 0.22, 0.14], [0, 0, 30]),
                                    part("ArmR", "capsule", [0.3, 0.62, 0.3], [0.24, 0.75, 0], [0.14, 0.2, 0.14], [0, 0, -30]),
                                    part("Pot", "cylinder", [0.75, 0.4, 0.25], [0, 0.1, 0], [0.42, 0.1, 0.42])]), 300),
    "Donut": (prop("Donut", 0, 1, [part("Ring", "cylinder", [0.85, 0.6, 0.35], [0, 0.1, 0], [0.6, 0.1, 0.6]),
                                  part("Icing", "cylinder", [0.95, 0.5, 0.7], [0, 0.18, 0], [0.56, 0.03, 0.56]),
                                  part("Hole", "cylinder", [0.25, 0.15, 0.1], [0, 0.2, 0], [0.18, 0.04, 0.18])]), 150),
    # Level rewards.
    "PirateTomato": (prop("PirateTomato", 0, 1, [part("Tomato", "sphere", [0.9, 0.15, 0.1], [0, 0.28, 0], [0.56, 0.5, 0.56]),
                                                part("Hat", "cone", [0.1, 0.1, 0.1], [0, 0.6, 0], [0.4, 0.16, 0.24]),
                                                part("Patch", "sphere", [0.05, 0.05, 0.05], [0.1, 0.34, 0.27], [0.1, 0.1, 0.03]),
                                                part("Leaf", "box", [0.3, 0.6, 0.2], [0, 0.54, -0.1], [0.2, 0.03, 0.08])]), 0, True),
    "BananaMonster": (prop("BananaMonster", 1, 2, [part("Banana", "capsule", [1.0, 0.88, 0.3], [0, 0.55, 0], [0.3, 0.55, 0.3], [0, 0, 14]),
                                                  part("EyeL", "sphere", [0.98, 0.98, 0.98], [-0.06, 0.75, 0.14], [0.1, 0.1, 0.06]),
                                                  part("EyeR", "sphere", [0.98, 0.98, 0.98], [0.08, 0.77, 0.14], [0.1, 0.1, 0.06]),
                                                  part("Mouth", "box", [0.25, 0.1, 0.05], [0.01, 0.55, 0.15], [0.14, 0.04, 0.02]),
                                                  part("Tip", "sphere", [0.35, 0.25, 0.1], [0.13, 1.06, 0], [0.08, 0.08, 0.08])]), 0, True),
    "RobotToy": (prop("RobotToy", 0, 2, [part("Body", "box", [0.6, 0.65, 0.72], [0, 0.25, 0], [0.36, 0.4, 0.26]),
                                        part("Head", "box", [0.6, 0.65, 0.72], [0, 0.58, 0], [0.26, 0.22, 0.22]),
                                        part("Eyes", "box", [0.3, 0.9, 1.0], [0, 0.6, 0.12], [0.18, 0.05, 0.02]),
                                        part("Antenna", "sphere", [0.95, 0.25, 0.2], [0, 0.76, 0], [0.06, 0.06, 0.06])]), 0, True),
    "Rubiscube": (prop("Rubiscube", 0, 2, [part("Cube", "box", [0.1, 0.1, 0.1], [0, 0.25, 0], [0.5, 0.5, 0.5]),
                                          part("Red", "box", [0.85, 0.15, 0.15], [0, 0.25, 0.251], [0.46, 0.46, 0.01]),
                                          part("Blue", "box", [0.15, 0.35, 0.85], [0.251, 0.25, 0], [0.01, 0.46, 0.46]),
                                          part("Yellow", "box", [0.95, 0.85, 0.15], [0, 0.501, 0], [0.46, 0.01, 0.46]),
                                          part("Green", "box", [0.2, 0.7, 0.3], [-0.251, 0.25, 0], [0.01, 0.46, 0.46]),
                                          part("White", "box", [0.95, 0.95, 0.95], [0, 0.25, -0.251], [0.46, 0.46, 0.01])]), 0, True),
}

TAUNTS = [("hahaha", 0), ("hehehe", 100), ("boo", 100), ("honk", 150), ("whistle", 150), ("hohoho", 200),
          ("yoohoo", 200), ("nananana", 250), ("boing", 250), ("cuckoo", 300), ("tada", 300), ("raspberry", 400)]


def main():
    catalogue = {"HUNTER": [], "HAT": [], "FACE": [], "TAUNT": [], "PROP": ["Items/Props/None"]}
    for kind, key, made, existing in (("Hunters", "HUNTER", HUNTERS, EXISTING_HUNTERS), ("Hats", "HAT", HATS, EXISTING_HATS),
                                      ("Faces", "FACE", FACES, EXISTING_FACES)):
        for name, price in existing.items():
            save(kind, name, priced(load(kind, name), price))
            catalogue[key].append(f"Items/{kind}/{name}")
        for name, entry in made.items():
            data, price, hidden = (entry + (False,))[:3]
            save(kind, name, priced(data, price, hidden))
            catalogue[key].append(f"Items/{kind}/{name}")
    save("Props", "None", priced({"name": "None", "components": [], "children": []}, 0))
    for name, entry in PROPS.items():
        data, price, hidden = (entry + (False,))[:3]
        save("Props", name, priced(data, price, hidden))
        catalogue["PROP"].append("Items/Props/" + name)
    catalogue["TAUNT"] = [{"name": n, "price": p} for n, p in TAUNTS]
    with open(os.path.join(ROOT, "Catalogue.json"), "w") as f:
        json.dump(catalogue, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
