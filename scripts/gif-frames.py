#!/usr/bin/python3
"""The frames of GIF files as Pillow composes them, for comparing files.

Usage: gif-frames.py same A.gif B.gif   exit 0 when both show the same frames
       gif-frames.py psnr A.gif B.gif   per-frame PSNR of B against A, one a line

Frames are compared as RGBA; a transparent pixel counts as transparent
whatever colour it carries. Delays and the loop count are compared by
"same" too; a frame that shows what the frame before it shows, both for at
least 20 ms, is one frame shown for both delays, as browsers show it.
"""
import math
import sys

from PIL import Image


def frames(path, merge):
    """(RGBA bytes with transparent pixels zeroed, delay) per frame, and the loop;
    with merge, repeated frames as one (see above)."""
    image = Image.open(path)
    shown = []
    for index in range(getattr(image, "n_frames", 1)):
        image.seek(index)
        rgba = image.convert("RGBA")
        data = bytearray(rgba.tobytes())
        for i in range(3, len(data), 4):
            if data[i] == 0:
                data[i - 3] = data[i - 2] = data[i - 1] = 0
        frame, delay = bytes(data), image.info.get("duration", 0)
        if merge and shown and shown[-1][0] == frame and min(shown[-1][1], delay) >= 20 and \
                shown[-1][1] + delay <= 655350:
            shown[-1] = (frame, shown[-1][1] + delay)
        else:
            shown.append((frame, delay))
    return image.size, shown, image.info.get("loop")


def psnr(first, second):
    total = 0
    for a, b in zip(first, second):
        total += (a - b) * (a - b)
    if total == 0:
        return 99.0
    mse = total / len(first)
    return 10 * math.log10(255 * 255 / mse)


def main():
    mode, first, second = sys.argv[1:4]
    size_a, frames_a, loop_a = frames(first, mode == "same")
    size_b, frames_b, loop_b = frames(second, mode == "same")
    if mode == "same":
        if size_a != size_b or len(frames_a) != len(frames_b) or loop_a != loop_b:
            print(f"differ: size {size_a} {size_b}, frames {len(frames_a)} {len(frames_b)}, "
                  f"loop {loop_a} {loop_b}")
            return 1
        for index, (a, b) in enumerate(zip(frames_a, frames_b)):
            if a != b:
                print(f"differ: frame {index}" + (" delay" if a[0] == b[0] else ""))
                return 1
        return 0
    for (a, _), (b, _) in zip(frames_a, frames_b):
        # Colour channels only, as they are seen over black.
        print(f"{psnr(a, b):.3f}")
    return 0


sys.exit(main())
