#!/usr/bin/env python3
"""Who wins the rounds of bot games: reads the event logs of `bin/mimicry --bots` games and prints,
per map and overall, the rounds the hunters won (every prop captured) and the rounds the props
won (at least one got away or stayed hidden to the end), with captures and escapes.

    scripts/bot_balance.py LOG...        # one --event-log file per game
"""
import collections
import json
import sys


def rounds_of(path):
    """Per round of one game: (props, captures, escapes), as the clients saw it."""
    events = [json.loads(line) for line in open(path) if line.strip()]
    clients = sorted({e["client"] for e in events})
    first = clients[0]
    team = {}        # client -> last team it heard for itself
    round_of = {}    # client -> round it is in
    props = collections.Counter()     # round -> clients that started it as props
    counted = set()
    captures = collections.Counter()
    escapes = collections.Counter()
    taken = collections.defaultdict(list)  # round -> names captured, as the first client heard them
    ended = set()    # rounds the first client saw end (a game cut short counts only those)
    for e in events:
        c, kind = e["client"], e["event"]
        if kind == "team":
            team[c] = e.get("team")
        elif kind == "state":
            round_of[c] = e["round"]
            if c == first and e["state"] in ("ROUNDEND", "GAMEEND"):
                ended.add(e["round"])
            if e["state"] == "INGAME" and (c, e["round"]) not in counted:
                counted.add((c, e["round"]))
                if team.get(c) == "PROPS":
                    props[e["round"]] += 1
        elif c == first and kind == "capture":
            captures[round_of.get(c, 0)] += 1
            taken[round_of.get(c, 0)].append(e.get("captured"))
        elif c == first and kind == "escape":
            escapes[round_of.get(c, 0)] += 1
    for r in sorted(props):
        twice = [n for n, k in collections.Counter(taken[r]).items() if k > 1]
        if r in ended and (captures[r] > props[r] or twice):
            print(f"{path}: round {r + 1}: {captures[r]} captures of {props[r]} props, twice: {twice}")
    return [(props[r], captures[r], escapes[r]) for r in sorted(props) if r in ended]


def main(paths):
    by_map = collections.defaultdict(list)
    for path in paths:
        name = path.rsplit("/", 1)[-1].split("-")[0]
        by_map[name].extend(rounds_of(path))
    total = []
    for name in sorted(by_map):
        total.extend(by_map[name])
        report(name, by_map[name])
    report("all", total)


def report(name, rounds):
    n = len(rounds)
    if n == 0:
        return
    hunters = sum(1 for p, c, e in rounds if p > 0 and c >= p)
    props = sum(p for p, c, e in rounds)
    caught = sum(min(c, p) for p, c, e in rounds)
    escaped = sum(e for p, c, e in rounds)
    print(f"{name:10s} rounds {n:3d}  hunters won {hunters:3d} ({100 * hunters / n:3.0f}%)  props won {n - hunters:3d} "
          f"({100 * (n - hunters) / n:3.0f}%)  prop-rounds {props:4d}: captured {caught} ({100 * caught / max(props, 1):.0f}%), "
          f"escaped {escaped}, hidden to the end {props - caught - escaped}")


if __name__ == "__main__":
    main(sys.argv[1:])
