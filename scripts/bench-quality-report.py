#!/usr/bin/python3
"""The figures of scripts/bench-quality: sizes, PSNR of composed frames, time.

Usage: bench-quality-report.py OUT   (the folder bench-quality filled)
"""
import os
import statistics
import sys

from gifcompose import composed, psnr

out = sys.argv[1]
names = [line.split()[0] for line in open(os.path.join(out, "times"))]
times = {line.split()[0]: float(line.split()[1]) for line in open(os.path.join(out, "times"))}
files = sorted(f for f in os.listdir(os.path.join(out, "input")) if f.endswith(".gif"))


def size(name, f):
    return os.path.getsize(os.path.join(out, name, f))


def shown_together(a, b):
    """Pairs of frames of a and b shown at the same time: every frame of a with
    the frame of b on screen when it starts (a file may show repeated frames
    as one)."""
    if len(a) == len(b):
        return [(x, y) for (_, x), (_, y) in zip(a, b)]
    pairs, at = [], 0
    for start, x in a:
        while at + 1 < len(b) and b[at + 1][0] <= start:
            at += 1
        pairs.append((x, b[at][1]))
    return pairs


inputs = sum(size("input", f) for f in files)
print(f"input: {len(files)} files, {inputs} bytes")
o3 = {f: size("gifsicle-O3", f) for f in files}
stripped = {f: size("gifsicle-O3-stripped", f) for f in files}
lossy_quality = len(sys.argv) < 3 or sys.argv[2] != "sizes"
for name in names:
    total = sum(size(name, f) for f in files)
    line = f"{name:24s} {total:9d} bytes  {100 * (inputs - total) / inputs:5.1f}% saved  {times[name]:7.2f} s"
    if name == "lossless":
        over_o3 = sum(1 for f in files if size(name, f) > o3[f])
        over_stripped = sum(1 for f in files if size(name, f) > stripped[f])
        saved_stripped = inputs - sum(stripped.values())
        line += (f"  larger than -O3: {over_o3}, than stripped: {over_stripped};"
                 f" saves {(inputs - total) / max(saved_stripped, 1):.2f}x the stripped run")
    elif lossy_quality and not name.startswith("gifsicle-O3"):
        values, worst = [], []
        for f in files:
            a = composed(os.path.join(out, "input", f))
            b = composed(os.path.join(out, name, f))
            frame_psnr = [psnr(x, y) for x, y in shown_together(a, b)]
            values += frame_psnr
            worst.append(min(frame_psnr))
        values.sort()
        line += (f"  PSNR median {statistics.median(values):5.1f} dB,"
                 f" 5th percentile {values[len(values) // 20]:5.1f} dB,"
                 f" median worst frame {statistics.median(worst):5.1f} dB")
    print(line)
