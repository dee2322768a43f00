#!/usr/bin/env python3
"""Writes the demo karaoke song songs/Twinkle_Twinkle_Little_Star.kar.

The tune is the traditional French melody "Ah! vous dirai-je, maman" and the words the first
verse of Jane Taylor's "The Star" (1806), both in the public domain. Melody, accompaniment and
lyric track are this project's own arrangement.

Tracks (format 1, 480 ticks a quarter note, 100 BPM, 4/4):
  0 conductor: title, time signature, tempo
  1 "Words": karaoke headers (@K, @V, @L, @T title lines) and one text event per syllable, at the
    tick of its melody note; "\\" starts a verse, "/" a new line
  2 melody, channel 1, flute
  3 accompaniment, channel 2, strings: a chord a bar
  4 a soft brush on the drum channel (10) on each beat
"""
import os
import struct

DIVISION = 480
Q = DIVISION          # quarter note
H = 2 * DIVISION      # half note
TEMPO = 600000        # µs a quarter: 100 BPM

C4, D4, E4, F4, G4, A4 = 60, 62, 64, 65, 67, 69

# (note, length, syllable) per line: six quarters and a half.
LINES = [
    [(C4, Q, "Twin"), (C4, Q, "kle, "), (G4, Q, "twin"), (G4, Q, "kle, "), (A4, Q, "lit"), (A4, Q, "tle "), (G4, H, "star,")],
    [(F4, Q, "How "), (F4, Q, "I "), (E4, Q, "won"), (E4, Q, "der "), (D4, Q, "what "), (D4, Q, "you "), (C4, H, "are!")],
    [(G4, Q, "Up "), (G4, Q, "a"), (F4, Q, "bove "), (F4, Q, "the "), (E4, Q, "world "), (E4, Q, "so "), (D4, H, "high,")],
    [(G4, Q, "Like "), (G4, Q, "a "), (F4, Q, "dia"), (F4, Q, "mond "), (E4, Q, "in "), (E4, Q, "the "), (D4, H, "sky.")],
    [(C4, Q, "Twin"), (C4, Q, "kle, "), (G4, Q, "twin"), (G4, Q, "kle, "), (A4, Q, "lit"), (A4, Q, "tle "), (G4, H, "star,")],
    [(F4, Q, "How "), (F4, Q, "I "), (E4, Q, "won"), (E4, Q, "der "), (D4, Q, "what "), (D4, Q, "you "), (C4, H, "are!")],
]
# A chord a bar (two bars a line): root position triads under the melody.
CHORDS = [
    ["C", "F"], ["G", "C"], ["C", "G"], ["C", "G"], ["C", "F"], ["G", "C"],
]
TRIADS = {"C": (48, 52, 55), "F": (53, 57, 60), "G": (55, 59, 62)}
INTRO = 2 * 4 * Q     # two bars of accompaniment before the singing starts
BAR = 4 * Q


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def meta(kind, data):
    return bytes([0xFF, kind]) + vlq(len(data)) + data


def track(events):
    """events: (tick, bytes) in any order; returns an MTrk chunk ending with end of track."""
    events = sorted(events, key=lambda e: e[0])
    body = b""
    now = 0
    for tick, data in events:
        body += vlq(tick - now) + data
        now = tick
    body += vlq(0) + meta(0x2F, b"")
    return b"MTrk" + struct.pack(">I", len(body)) + body


def main():
    song_end = INTRO + len(LINES) * 2 * BAR
    conductor = [
        (0, meta(0x03, b"Twinkle Twinkle Little Star")),
        (0, meta(0x58, bytes([4, 2, 24, 8]))),
        (0, meta(0x51, TEMPO.to_bytes(3, "big"))),
    ]
    words = [
        (0, meta(0x03, b"Words")),
        (0, meta(0x01, b"@KMIDI KARAOKE FILE")),
        (0, meta(0x01, b"@V0100")),
        (0, meta(0x01, b"@LENG")),
        (0, meta(0x01, b"@TTwinkle Twinkle Little Star")),
        (0, meta(0x01, b"@TTraditional, words by Jane Taylor")),
        (0, meta(0x01, b"@TTunelarke demo song")),
    ]
    melody = [(0, bytes([0xC0, 73]))]
    tick = INTRO
    for index, line in enumerate(LINES):
        for position, (note, length, syllable) in enumerate(line):
            text = syllable.encode("ascii")
            if position == 0:
                # A new verse at the start and after the second line's pair; a new line otherwise.
                text = (b"\\" if index in (0, 2, 4) else b"/") + text
            words.append((tick, meta(0x01, text)))
            melody.append((tick, bytes([0x90, note, 100])))
            melody.append((tick + length - 20, bytes([0x80, note, 0])))
            tick += length
    accompaniment = [(0, bytes([0xC1, 48])), (0, bytes([0xB1, 7, 70]))]
    bars = ["C", "C"] + [chord for pair in CHORDS for chord in pair]
    for bar, chord in enumerate(bars):
        start = bar * BAR
        for note in TRIADS[chord]:
            accompaniment.append((start, bytes([0x91, note, 70])))
            accompaniment.append((start + BAR - 10, bytes([0x81, note, 0])))
    drums = []
    for beat in range(song_end // Q):
        drums.append((beat * Q, bytes([0x99, 42, 45 if beat % 4 else 60])))
        drums.append((beat * Q + Q // 2, bytes([0x89, 42, 0])))

    header = b"MThd" + struct.pack(">IHHH", 6, 1, 5, DIVISION)
    data = header + b"".join(track(t) for t in (conductor, words, melody, accompaniment, drums))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "songs", "Twinkle_Twinkle_Little_Star.kar")
    with open(out, "wb") as f:
        f.write(data)
    print(out, len(data), "bytes")


if __name__ == "__main__":
    main()
