#!/usr/bin/env python3
"""Writes the taunt, UI and impact sounds (small 16-bit mono WAVs) under content/sounds/.

Everything is synthesised here, so the files can be remade at any time:
    python3 scripts/make_taunt_sounds.py
"""
import math
import os
import random
import struct
import wave

RATE = 22050
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sounds")


def write(path, samples):
    path = os.path.join(ROOT, path + ".wav")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        peak = max(1e-6, max(abs(s) for s in samples))
        scale = 0.8 * 32767 / peak
        w.writeframes(b"".join(struct.pack("<h", int(s * scale)) for s in samples))


def envelope(i, n, attack=0.01, release=0.3):
    t = i / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = min(1.0, (n - i) / (release * RATE)) if release > 0 else 1.0
    return a * r


def voice(freqs, syllable, gap):
    """A "ha"-like vowel per frequency: a buzzy tone with two formants and a breathy start."""
    rng = random.Random(7)
    out = []
    for f in freqs:
        n = int(syllable * RATE)
        phase = 0.0
        for i in range(n):
            t = i / RATE
            glide = f * (1.0 - 0.15 * t / syllable)
            phase += 2 * math.pi * glide / RATE
            buzz = sum(math.sin(k * phase) / k for k in range(1, 8))
            formant = 0.6 * math.sin(2 * math.pi * 800 * t) * buzz + 0.3 * math.sin(2 * math.pi * 1200 * t) * buzz
            breath = (rng.random() * 2 - 1) * max(0.0, 1 - t / 0.04)
            out.append((0.5 * buzz + formant + 0.8 * breath) * envelope(i, n, 0.01, syllable * 0.5))
        out.extend([0.0] * int(gap * RATE))
    return out


def sweep(f0, f1, seconds, shape=math.sin):
    n = int(seconds * RATE)
    out, phase = [], 0.0
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * f / RATE
        out.append(shape(phase) * envelope(i, n, 0.02, seconds * 0.3))
    return out


def square(phase):
    return 1.0 if math.sin(phase) >= 0 else -1.0


def impact(seed, modes, decay, noise, seconds):
    """A struck body: a noise burst and a few decaying resonances."""
    rng = random.Random(seed)
    n = int(seconds * RATE)
    detune = [f * (1 + rng.uniform(-0.06, 0.06)) for f in modes]
    out = []
    for i in range(n):
        t = i / RATE
        ring = sum(math.sin(2 * math.pi * f * t) / (k + 1) for k, f in enumerate(detune))
        burst = (rng.random() * 2 - 1) * math.exp(-t / 0.01) * noise
        out.append((ring * math.exp(-t / decay) + burst) * envelope(i, n, 0.0005, 0.02))
    return out


def main():
    write("taunts/hahaha", voice([220, 210, 200], 0.18, 0.08))
    write("taunts/hehehe", voice([330, 320, 310, 300], 0.12, 0.06))
    write("taunts/boo", voice([140], 0.7, 0.0))
    write("taunts/whistle", sweep(900, 2200, 0.35) + sweep(2200, 700, 0.45))
    write("taunts/honk", sweep(300, 280, 0.25, square) + [0.0] * 1500 + sweep(300, 260, 0.35, square))
    write("taunts/hohoho", voice([150, 140, 130], 0.22, 0.1))
    write("taunts/yoohoo", voice([280], 0.2, 0.05) + voice([420], 0.4, 0.0))
    write("taunts/nananana", voice([392, 330, 392, 330], 0.16, 0.04))
    write("taunts/boing", sweep(120, 900, 0.12) + sweep(900, 200, 0.3) + sweep(200, 500, 0.2))
    write("taunts/cuckoo", sweep(660, 650, 0.18) + [0.0] * 1200 + sweep(520, 510, 0.3))
    write("taunts/tada", sweep(523, 523, 0.12, square) + [0.0] * 600 + sweep(784, 784, 0.45, square))
    write("taunts/raspberry", [math.sin(2 * math.pi * 70 * i / RATE) * (1 + random.Random(i).random()) *
                               envelope(i, int(0.6 * RATE), 0.02, 0.2) for i in range(int(0.6 * RATE))])

    write("ui/Click", impact(1, [2400, 3600], 0.008, 0.6, 0.05))

    materials = {
        "Wood": ([180, 410, 720], 0.05, 0.8, 0.25),
        "Metal": ([520, 1340, 2210, 3100], 0.35, 0.4, 0.8),
        "Plastic": ([330, 900, 1700], 0.03, 1.0, 0.18),
        "Stone": ([90, 260, 540], 0.025, 1.4, 0.2),
    }
    for name, (modes, decay, noise, seconds) in materials.items():
        for k in range(1, 4):
            write(f"impact/{name}{k}", impact(sum(map(ord, name)) * 10 + k, modes, decay, noise, seconds))


if __name__ == "__main__":
    main()
