#!/usr/bin/python3
"""Measures a render of the music section by section: levels, spectrum balance, key, beat.

usage: listen.py RENDER.wav TIMELINE.txt
TIMELINE.txt is the output of `modcheck FILE --rows`; the sections run from cue to cue, and
onsets are measured against the rows' start times. Needs python3-numpy.
"""
import re
import sys
import wave

import numpy as np

NAMES = {1: "intro", 2: "build", 3: "morphs", 9: "pictures", 13: "sine 1", 14: "sine 2",
         15: "sine 3", 16: "sine 4", 17: "cubes", 18: "discs", 19: "tunnel", 20: "ring"}
BANDS = [(20, 150), (150, 600), (600, 2500), (2500, 6000), (6000, 16000)]
PITCHES = "C C# D D# E F F# G G# A A# B".split()


def read(path):
    with wave.open(path) as w:
        rate, n, ch = w.getframerate(), w.getnframes(), w.getnchannels()
        x = np.frombuffer(w.readframes(n), dtype=np.int16).astype(np.float64) / 32768
    return rate, x.reshape(-1, ch)


def db(v):
    return 20 * np.log10(max(v, 1e-9))


def row_times(timeline_path):
    rows = []
    for line in open(timeline_path):
        m = re.match(r"\s*([\d.]+) order", line)
        if m:
            rows.append(float(m.group(1)))
    return np.array(rows)


def sections(timeline_path, end):
    cues = []
    for line in open(timeline_path):
        m = re.match(r"\s*(\d+)\s+([\d.]+)\s", line)
        if m:
            cues.append((int(m.group(1)), float(m.group(2))))
        m = re.match(r"end\s+([\d.]+)", line)
        if m:
            end = float(m.group(1))
    bounds = [(0, 0.0)] + [(c, t) for c, t in cues if c in NAMES and c != 1]
    out = []
    for i, (c, t) in enumerate(bounds):
        stop = bounds[i + 1][1] if i + 1 < len(bounds) else end
        out.append((NAMES.get(c if c else 1, str(c)) if c else "intro", t, stop))
    return cues, out


def main():
    rate, x = read(sys.argv[1])
    mono = x.mean(axis=1)
    cues, parts = sections(sys.argv[2], len(mono) / rate)
    print(f"whole: peak {db(np.abs(x).max()):6.1f} dBFS, rms {db(np.sqrt((x ** 2).mean())):6.1f} dBFS, "
          f"full-scale samples {int((np.abs(x) >= 32767 / 32768).sum())}")
    print(f"{'section':10} {'from':>7} {'to':>7} {'peak':>6} {'rms':>6}  " +
          " ".join(f"{lo}-{hi}".rjust(10) for lo, hi in BANDS) + "   key profile (top 7)")
    for name, a, b in parts:
        seg = mono[int(a * rate):int(b * rate)]
        if len(seg) < rate // 2:
            continue
        spec = np.zeros(len(BANDS))
        chroma = np.zeros(12)
        win = 8192
        for s in range(0, len(seg) - win, win):
            f = np.abs(np.fft.rfft(seg[s:s + win] * np.hanning(win))) ** 2
            freqs = np.fft.rfftfreq(win, 1 / rate)
            for i, (lo, hi) in enumerate(BANDS):
                spec[i] += f[(freqs >= lo) & (freqs < hi)].sum()
            sel = (freqs > 180) & (freqs < 2000)
            pc = np.round(12 * np.log2(freqs[sel] / 440.0)).astype(int) % 12
            np.add.at(chroma, (pc + 9) % 12, f[sel])
        spec_db = [db(np.sqrt(v / spec.sum())) for v in spec]
        top = [PITCHES[i] for i in np.argsort(chroma)[::-1][:7]]
        print(f"{name:10} {a:7.2f} {b:7.2f} {db(np.abs(seg).max()):6.1f} {db(np.sqrt((seg ** 2).mean())):6.1f}  " +
              " ".join(f"{v:10.1f}" for v in spec_db) + "   " + " ".join(top))
    # Beat: onset strength (spectral flux in 2.5 ms steps) by its distance from the start of the
    # row it falls in. A voice sounds five timer interrupts after its row tick; music on the
    # grid puts its onsets into the first bins.
    rows = row_times(sys.argv[2]) + 5 * 1193 / 1193182
    if len(rows) < 2:
        return
    hop, win = rate // 400, 512
    frames = (len(mono) - win) // hop
    window = np.hanning(win)
    previous = None
    rise = np.zeros(frames)
    for i in range(frames):  # spectral flux: how much new energy each 2.5 ms step brings
        mag = np.abs(np.fft.rfft(mono[i * hop:i * hop + win] * window))
        if previous is not None:
            rise[i] = np.maximum(0, mag - previous).sum()
        previous = mag
    times = (np.arange(frames) * hop + win / 2) / rate
    index = np.searchsorted(rows, times, side="right") - 1
    valid = (index >= 0) & (index < len(rows) - 1)
    length = rows[index[valid] + 1] - rows[index[valid]]
    phase = np.minimum(11, ((times[valid] - rows[index[valid]]) / length * 12).astype(int))
    rise = rise[valid]
    hist = np.bincount(phase, weights=rise, minlength=12)
    hist = hist / hist.sum()
    print("onset strength by position within a row (12 bins of a twelfth of a row, bin 0 = note start):")
    print("  " + " ".join(f"{100 * v:4.1f}" for v in hist))


if __name__ == "__main__":
    main()
