#!/usr/bin/env python3
"""Writes the player character's sound clips (small mono 16-bit WAV files) to content/sounds/player.

Every clip is synthesised from a few oscillators and envelopes, so the sounds are ours and can be
made again at any time: python3 scripts/make_sounds.py. The output is deterministic (fixed seed).
"""
import math
import os
import random
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sounds", "player")
rng = random.Random(20261222)


def env(t, length, attack=0.01, release=None):
    """Linear attack, exponential-ish decay to zero at `length`."""
    if t < attack:
        return t / attack
    rest = (t - attack) / max(length - attack, 1e-6)
    if release is None:
        return max(0.0, (1.0 - rest)) ** 2
    return max(0.0, 1.0 - rest) ** release


def sweep(f0, f1, length, wave_fn=math.sin, shape=1.0, attack=0.005, release=None):
    out, phase = [], 0.0
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        k = (t / length) ** shape
        f = f0 + (f1 - f0) * k
        phase += 2 * math.pi * f / RATE
        out.append(wave_fn(phase) * env(t, length, attack, release))
    return out


def square(p):
    return 1.0 if math.sin(p) >= 0 else -1.0


def tri(p):
    return 2.0 / math.pi * math.asin(math.sin(p))


def noise(length, colour=0.5, attack=0.005, release=None):
    out, last = [], 0.0
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        last = last * colour + rng.uniform(-1, 1) * (1 - colour)
        out.append(last * 3.0 * env(t, length, attack, release))
    return out


def mix(*tracks, gains=None):
    n = max(len(t) for t in tracks)
    gains = gains or [1.0] * len(tracks)
    return [sum(g * (t[i] if i < len(t) else 0.0) for t, g in zip(tracks, gains)) for i in range(n)]


def delay(track, seconds):
    return [0.0] * int(seconds * RATE) + track


def write(name, samples, peak=0.8):
    top = max(1e-6, max(abs(s) for s in samples))
    scale = peak / top
    os.makedirs(OUT, exist_ok=True)
    with wave.open(os.path.join(OUT, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s * scale)) * 32767)) for s in samples))


def boing(base, length, wobble):
    """A springy jump: a rising chirp with a little vibrato, brighter for small props."""
    out, phase = [], 0.0
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        f = base * (1 + 0.9 * (t / length) ** 0.6) * (1 + 0.04 * math.sin(2 * math.pi * wobble * t))
        phase += 2 * math.pi * f / RATE
        out.append((math.sin(phase) + 0.3 * math.sin(2 * phase)) * env(t, length, 0.004))
    return out


def main():
    # Jumps: three variants per prop size; small props sound high and quick, big ones low and round.
    for size, base, length in (("Small", 520, 0.16), ("Medium", 330, 0.2), ("Big", 170, 0.26)):
        for i, (detune, wob) in enumerate(((1.0, 9), (1.12, 12), (0.9, 7)), start=1):
            thump = sweep(base * 0.5 * detune, base * 0.25, 0.06, release=3)
            write(f"Jump{size}{i}", mix(boing(base * detune, length, wob), thump, gains=[1.0, 0.7]))

    # Skills: dive (whoosh down), speed boost (rising zip), stun burst (crackling pop).
    write("SkillDive", mix(noise(0.45, 0.8, 0.08, 1.5), sweep(500, 120, 0.45, release=2), gains=[1.0, 0.4]))
    write("SkillSpeed", mix(sweep(200, 1400, 0.4, tri, 1.5, release=1.5), noise(0.4, 0.3, 0.2, 1), gains=[1.0, 0.25]))
    write("SkillStun", mix(sweep(900, 90, 0.35, square, 0.5), noise(0.35, 0.2), gains=[0.5, 0.6]))

    # Grapple: throw (airy rising whoosh) and catch (a metallic clank with ring-out).
    write("HookThrow", mix(noise(0.3, 0.85, 0.12, 1.2), sweep(300, 700, 0.3, release=1.5), gains=[1.0, 0.3]))
    clank = mix(sweep(1320, 1250, 0.5, release=4), sweep(1980, 1900, 0.4, release=5), noise(0.05, 0.1),
                gains=[0.6, 0.35, 0.8])
    write("HookCatch", clank)

    # Transformation poof: a soft burst of filtered noise with a bubbly pop.
    write("Transform", mix(noise(0.4, 0.9, 0.01, 2.5), sweep(180, 600, 0.12, release=2), gains=[1.0, 0.6]))
    # Laser shot: a falling zap.
    write("Laser", mix(sweep(2400, 300, 0.3, square, 0.4, release=2), sweep(1200, 150, 0.3, release=2),
                       gains=[0.35, 0.7]))
    # The capture link breaking: a sharp snap and a falling twang.
    write("CaptureBreak", mix(noise(0.04, 0.0), sweep(700, 120, 0.3, tri, 0.5, release=2.5), gains=[0.8, 0.8]))
    # The capture link loop: a steady electric hum that loops cleanly (whole cycles, no envelope).
    hum = []
    n = int(1.0 * RATE)
    for i in range(n):
        t = i / RATE
        hum.append(0.6 * math.sin(2 * math.pi * 110 * t) + 0.3 * math.sin(2 * math.pi * 220 * t)
                   + 0.15 * math.sin(2 * math.pi * 330 * t) * (0.6 + 0.4 * math.sin(2 * math.pi * 4 * t)))
    write("CaptureLink", hum, peak=0.5)
    # Captured: a three-note rising chime.
    chime = mix(*(delay(sweep(f, f, 0.35, release=3), d) for f, d in ((660, 0.0), (880, 0.09), (1320, 0.18))))
    write("Capture", chime)
    # Escape: a bright little fanfare.
    notes = ((523, 0.0, 0.14), (659, 0.12, 0.14), (784, 0.24, 0.14), (1047, 0.36, 0.5))
    write("Escape", mix(*(delay(mix(sweep(f, f, l, tri, release=1.5), sweep(2 * f, 2 * f, l, release=3),
                                    gains=[1.0, 0.3]), d) for f, d, l in notes)))
    # Footsteps loop: two soft taps per cycle.
    step = mix(noise(0.07, 0.7, 0.002, 3), sweep(140, 80, 0.07, release=3), gains=[0.6, 0.8])
    cycle = [0.0] * int(0.5 * RATE)
    for start in (0.0, 0.25):
        s = int(start * RATE)
        for i, v in enumerate(step):
            cycle[s + i] += v
    write("Footsteps", cycle, peak=0.6)
    # Frozen: an icy shimmer of high partials.
    shimmer = mix(*(sweep(f, f * 1.02, 0.7, release=1.5) for f in (1760, 2217, 2637, 3520)), noise(0.7, 0.0, 0.3, 1),
                  gains=[0.5, 0.4, 0.35, 0.25, 0.1])
    write("Freeze", shimmer)


if __name__ == "__main__":
    main()
