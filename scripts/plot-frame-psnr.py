#!/usr/bin/python3
"""Per-frame PSNR of optimised copies of an animation, as a line plot PNG.

Usage: plot-frame-psnr.py ORIGINAL OUT.png LABEL=FILE...

Frames are composed by Pillow over white, as a page shows them; each curve
is one FILE's frames against ORIGINAL's. Also prints each curve's first,
lowest and last values. Needs only Pillow.
"""
import math
import sys

from PIL import Image, ImageDraw

from gifcompose import composed, psnr

COLOURS = [(31, 119, 180), (255, 127, 14), (44, 160, 44), (214, 39, 40), (148, 103, 189),
           (140, 86, 75), (227, 119, 194), (127, 127, 127)]


def main():
    original, out = sys.argv[1], sys.argv[2]
    reference = composed(original)
    curves = []
    for item in sys.argv[3:]:
        label, path = item.split("=", 1)
        values = [psnr(a, b) for (_, a), (_, b) in zip(reference, composed(path))]
        curves.append((label, values))
        print(f"{label}: first {values[0]:.1f} dB, lowest {min(values):.1f} dB, "
              f"last {values[-1]:.1f} dB")
    width, height, left, right, top, bottom = 900, 480, 60, 170, 20, 40
    low = math.floor(min(min(v) for _, v in curves) / 5) * 5
    high = math.ceil(min(60, max(max(v) for _, v in curves)) / 5) * 5
    frames = max(len(v) for _, v in curves)
    image = Image.new("RGB", (width, height), "white")
    draw = ImageDraw.Draw(image)
    plot_w, plot_h = width - left - right, height - top - bottom

    def point(frame, value):
        x = left + plot_w * frame / max(frames - 1, 1)
        y = top + plot_h * (high - min(value, high)) / max(high - low, 1)
        return x, y

    for db in range(int(low), int(high) + 1, 5):
        _, y = point(0, db)
        draw.line([(left, y), (left + plot_w, y)], fill=(225, 225, 225))
        draw.text((8, y - 6), f"{db} dB", fill="black")
    for frame in range(0, frames, max(1, frames // 10)):
        x, _ = point(frame, low)
        draw.text((x - 6, top + plot_h + 8), str(frame), fill="black")
    draw.text((left + plot_w // 2 - 20, height - 16), "frame", fill="black")
    draw.rectangle([left, top, left + plot_w, top + plot_h], outline="black")
    for index, (label, values) in enumerate(curves):
        colour = COLOURS[index % len(COLOURS)]
        draw.line([point(f, v) for f, v in enumerate(values)], fill=colour, width=2)
        y = top + 10 + index * 18
        draw.line([(left + plot_w + 10, y + 6), (left + plot_w + 30, y + 6)], fill=colour, width=3)
        draw.text((left + plot_w + 36, y), label, fill="black")
    image.save(out)


main()
