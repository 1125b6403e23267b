#!/usr/bin/env python3
"""Writes the game's music clips (Music/<name>.wav): small synthesised pieces, a stinger and a
loop per game state. Deterministic: run it again and the same files come out.

    python3 content/Music/generate_music.py
"""
import math
import os
import random
import struct
import wave

RATE = 16000
HERE = os.path.dirname(os.path.abspath(__file__))


def note_hz(n):  # MIDI note number
    return 440.0 * 2 ** ((n - 69) / 12.0)


class Track:
    def __init__(self, seconds, loop=True):
        self.buf = [0.0] * int(seconds * RATE)
        self.loop = loop

    def add(self, start, samples):
        i0 = int(start * RATE)
        buf = self.buf
        for k, v in enumerate(samples):
            i = i0 + k
            if i >= len(buf):
                if not self.loop:
                    break  # a one-shot piece just ends
                i -= len(buf)  # wrap: a loop's tail lands at its start, so it joins seamlessly
            buf[i] += v

    def write(self, name):
        if not self.loop:
            # The last 40 ms fade to silence: a stinger cut by the next track ends without a click.
            fade = int(0.04 * RATE)
            for k in range(min(fade, len(self.buf))):
                self.buf[-1 - k] *= k / fade
        peak = max(1e-6, max(abs(v) for v in self.buf))
        gain = 0.8 / peak
        frames = bytearray()
        for v in self.buf:
            x = math.tanh(v * gain * 1.1)  # soft ceiling
            frames += struct.pack('<h', int(x * 30000))
        with wave.open(os.path.join(HERE, name + '.wav'), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(bytes(frames))


def tone(freq, dur, kind='square', vol=0.2, attack=0.005, release=0.08, duty=0.25):
    n = int(dur * RATE)
    out = []
    ph = 0.0
    step = freq / RATE
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * (1.0 if t < dur - release else max(0.0, (dur - t) / release))
        env *= math.exp(-t * 2.2) * 0.6 + 0.4
        if kind == 'square':
            s = 1.0 if (ph % 1.0) < duty else -1.0
        elif kind == 'triangle':
            p = ph % 1.0
            s = 4 * p - 1 if p < 0.5 else 3 - 4 * p
        else:
            s = math.sin(2 * math.pi * ph)
        out.append(s * env * vol)
        ph += step
    return out


def kick(vol=0.5):
    out = []
    ph = 0.0
    for i in range(int(0.18 * RATE)):
        t = i / RATE
        f = 50 + 90 * math.exp(-t * 30)
        ph += f / RATE
        out.append(math.sin(2 * math.pi * ph) * math.exp(-t * 18) * vol)
    return out


def noise(dur, vol, decay, rng):
    return [(rng.random() * 2 - 1) * vol * math.exp(-(i / RATE) * decay) for i in range(int(dur * RATE))]


# Chords as MIDI roots with a major (0) or minor (1) third.
PROGRESSIONS = {
    'bright': [(60, 0), (67, 0), (69, 1), (65, 0)],
    'calm': [(62, 1), (67, 0), (60, 0), (69, 1)],
    'tense': [(57, 1), (53, 0), (55, 0), (52, 0)],
    'fanfare': [(60, 0), (65, 0), (67, 0), (60, 0)],
}
PENTATONIC = [0, 2, 4, 7, 9]


def piece(name, bpm, bars, mood, seed, drums=True, lead=True, seconds=None, loop=True, lead_kind='square'):
    beat = 60.0 / bpm
    bar = beat * 4
    total = seconds if seconds is not None else bars * bar
    tr = Track(total, loop)
    rng = random.Random(seed)
    prog = PROGRESSIONS[mood]
    nbars = int(math.ceil(total / bar))
    for b in range(nbars):
        root, minor = prog[b % len(prog)]
        t0 = b * bar
        third = 3 if minor else 4
        # Pad: the chord held over the bar.
        for off in (0, third, 7):
            tr.add(t0, tone(note_hz(root + off - 12), bar * 0.98, 'sine', 0.05, 0.05, 0.3))
        # Bass on the beats.
        for k in range(4):
            tr.add(t0 + k * beat, tone(note_hz(root - 24 + (7 if k == 2 else 0)), beat * 0.9, 'triangle', 0.22, 0.004, 0.05))
        if drums:
            for k in range(4):
                if k % 2 == 0:
                    tr.add(t0 + k * beat, kick())
                else:
                    tr.add(t0 + k * beat, noise(0.12, 0.16, 25, rng))
                tr.add(t0 + k * beat + beat / 2, noise(0.04, 0.07, 80, rng))
        if lead:
            # A hummable line from the pentatonic scale of the piece, two phrases repeating.
            phrase = b % 2
            r2 = random.Random(seed * 31 + phrase + (b // 4) * 7)
            steps = [1, 1, 0.5, 0.5, 1] if phrase == 0 else [0.5, 0.5, 1, 2]
            t = 0.0
            for s in steps:
                if t >= 4:
                    break
                deg = r2.choice(PENTATONIC) + r2.choice([0, 12])
                tr.add(t0 + t * beat, tone(note_hz(60 + deg), s * beat * 0.9, lead_kind, 0.09, 0.005, 0.06))
                t += s
    if not loop:
        # One-shot pieces end on the tonic with a last chord that rings out.
        root, minor = prog[0]
        for off in (0, 3 if minor else 4, 7, 12):
            tr.add(max(0.0, total - 0.9), tone(note_hz(root + off), 0.85, 'triangle', 0.08, 0.01, 0.5))
    tr.write(name)


def main():
    piece('Intro', 96, 4, 'calm', 1, drums=False)
    piece('MainMenuElevatorMusic', 88, 4, 'calm', 2, drums=True, lead_kind='triangle')
    piece('GameStartedStinger', 140, 1, 'bright', 3, seconds=1.5, loop=False)
    piece('GameStarted', 124, 4, 'bright', 4)
    piece('GoalOpenMusicStinger', 132, 16, 'tense', 5, seconds=28.64, loop=False)
    piece('GoalOpenMusic', 138, 4, 'tense', 6)
    piece('GameOverStinger', 110, 1, 'fanfare', 7, seconds=2.72, loop=False)
    piece('GameOverLoop', 100, 4, 'calm', 8, drums=False)
    piece('Podium', 120, 2, 'fanfare', 9, seconds=4.0, loop=False)
    piece('EndGameMusic', 116, 4, 'fanfare', 10)


if __name__ == '__main__':
    main()
