#!/usr/bin/env python3
"""Writes the sounds of the map mechanisms (small mono 16-bit WAV files) to content/sounds/mechanisms.

Synthesised from noise and oscillators, deterministic: python3 scripts/make_mechanism_sounds.py.
"""
import math
import os
import random
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sounds", "mechanisms")
rng = random.Random(20261225)


def write(name, samples):
    os.makedirs(OUT, exist_ok=True)
    peak = max(1e-6, max(abs(s) for s in samples))
    with wave.open(os.path.join(OUT, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s / peak * 0.8)) * 32767)) for s in samples))


def noise_lowpass(length, cutoff):
    out, y = [], 0.0
    a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    for _ in range(int(length * RATE)):
        y += a * (rng.uniform(-1, 1) - y)
        out.append(y)
    return out


def envelope(samples, attack, release):
    n = len(samples)
    out = []
    for i, s in enumerate(samples):
        t = i / RATE
        rest = (n - i) / RATE
        out.append(s * min(1.0, t / max(attack, 1e-4), rest / max(release, 1e-4)))
    return out


def click():
    return envelope([math.sin(2 * math.pi * 1800 * i / RATE) * math.exp(-i / RATE * 60) for i in range(int(0.08 * RATE))], 0.001, 0.02)


def creak(length=1.6):
    # A door on old hinges: a slowly wandering squeal over rumbling wood.
    out, phase = [], 0.0
    body = noise_lowpass(length, 300)
    for i in range(int(length * RATE)):
        t = i / RATE
        f = 420 + 160 * math.sin(t * 5.3) + 60 * math.sin(t * 13.1)
        phase += 2 * math.pi * f / RATE
        squeal = (math.sin(phase) + 0.4 * math.sin(2 * phase)) * (0.5 + 0.5 * math.sin(t * 9))
        out.append(0.35 * squeal + body[i] * 2.5)
    return envelope(out, 0.05, 0.3)


def motor(length=2.0):
    # An electric motor with gears: a hum and a rattle.
    out = []
    rattle = noise_lowpass(length, 1200)
    for i in range(int(length * RATE)):
        t = i / RATE
        hum = math.sin(2 * math.pi * 90 * t) + 0.5 * math.sin(2 * math.pi * 180 * t) + 0.25 * math.sin(2 * math.pi * 270 * t)
        out.append(0.5 * hum + rattle[i] * (1.5 + math.sin(2 * math.pi * 24 * t)))
    return envelope(out, 0.15, 0.3)


def splash():
    out = noise_lowpass(1.2, 2500)
    return envelope([s * math.exp(-i / RATE * 3.5) for i, s in enumerate(out)], 0.005, 0.2)


def boing():
    out, phase = [], 0.0
    for i in range(int(0.5 * RATE)):
        t = i / RATE
        f = 180 + 260 * t + 40 * math.sin(t * 60)
        phase += 2 * math.pi * f / RATE
        out.append(math.sin(phase) * math.exp(-t * 5))
    return envelope(out, 0.003, 0.05)


def whoosh():
    base = noise_lowpass(0.7, 3000)
    return envelope([s * math.sin(math.pi * i / len(base)) for i, s in enumerate(base)], 0.01, 0.1)


def fire(length=3.0):
    base = noise_lowpass(length, 700)
    crackle = [(rng.random() < 0.002) * rng.uniform(-1, 1) * 4 for _ in base]
    return envelope([b * 3 + c for b, c in zip(base, crackle)], 0.1, 0.3)


def portal(length=4.0):
    out = []
    for i in range(int(length * RATE)):
        t = i / RATE
        f = 110 + 30 * math.sin(t * 1.7)
        out.append(math.sin(2 * math.pi * f * t) * 0.5 + math.sin(2 * math.pi * f * 1.5 * t + math.sin(t * 7)) * 0.4)
    return envelope(out, 0.4, 0.6)


def beep():
    return envelope([math.copysign(1, math.sin(2 * math.pi * 1320 * i / RATE)) * 0.5 for i in range(int(0.25 * RATE))], 0.005, 0.03)


if __name__ == "__main__":
    write("ButtonClick", click())
    write("DoorCreak", creak())
    write("Motor", motor())
    write("Splash", splash())
    write("Bounce", boing())
    write("Whoosh", whoosh())
    write("Torch", fire())
    write("Portal", portal())
    write("Beep", beep())
