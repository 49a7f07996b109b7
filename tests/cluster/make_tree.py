#!/usr/bin/env python3
"""Writes the tree of GIF files the cluster test optimises: many small
generated images in nested folders (some names with spaces and non-ASCII
letters), the repository's readable conformance samples, and a few larger
animations. Every file carries a comment, which the optimiser drops, so
every one of them is made smaller.

    make_tree.py ROOT CORPUS SMALL LARGE
"""
import os
import random
import sys

from PIL import Image

COMMENT = b"made for the cluster test " * 4

# Samples of the corpus that are no readable GIF: left out, as they would be
# sent out again on every run.
UNREADABLE = {
    "image-outside-bg.gif", "image-overlap-bg.gif", "image-zero-height.gif",
    "image-zero-size.gif", "image-zero-width.gif", "invalid-code.gif",
    "invalid-colors.gif", "max-size.gif", "no-data.gif", "overflow-codes-max.gif",
    "overflow-codes.gif", "zero-height.gif", "zero-size.gif", "zero-width.gif",
}


def with_comment(data):
    """The GIF with a comment extension after its screen and global table."""
    flags = data[10]
    table = 3 * (1 << ((flags & 7) + 1)) if flags & 0x80 else 0
    at = 13 + table
    block = b"\x21\xfe" + bytes([len(COMMENT)]) + COMMENT + b"\x00"
    return data[:at] + block + data[at:]


def small_image(rng, index):
    width, height = rng.randint(4, 24), rng.randint(4, 24)
    image = Image.new("P", (width, height))
    image.putpalette([rng.randrange(256) for _ in range(3 * 16)])
    image.putdata([rng.randrange(16) if rng.random() < 0.3 else index % 16
                   for _ in range(width * height)])
    return image


def large_animation(rng, path, frames, width, height):
    images = []
    base = Image.effect_noise((width, height), 40).convert("RGB")
    for frame in range(frames):
        shifted = Image.new("RGB", (width, height))
        shifted.paste(base, (frame * 3 % width, 0))
        shifted.paste(base, (frame * 3 % width - width, 0))
        box = (rng.randrange(width // 2), rng.randrange(height // 2))
        shifted.paste((rng.randrange(256), 40, 200), box + (box[0] + 30, box[1] + 20))
        images.append(shifted.quantize(colors=200))
    images[0].save(path, save_all=True, append_images=images[1:], duration=40, loop=0,
                   comment=COMMENT)


def main():
    root, corpus, small, large = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    rng = random.Random(28)
    folders = ["", "a", "a/b", "a/b/c", "deep/er/still", "with space", "gr\u00fcn"]
    folders += ["many/%02d" % i for i in range(24)]
    for folder in folders:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for index in range(small):
        folder = folders[index % len(folders)]
        name = "img %d.gif" % index if index % 97 == 0 else "img%05d.gif" % index
        small_image(rng, index).save(os.path.join(root, folder, name), comment=COMMENT)
    os.makedirs(os.path.join(root, "samples"), exist_ok=True)
    for name in sorted(os.listdir(corpus)):
        if not name.endswith(".gif") or name in UNREADABLE:
            continue
        with open(os.path.join(corpus, name), "rb") as sample:
            data = with_comment(sample.read())
        with open(os.path.join(root, "samples", name), "wb") as copy:
            copy.write(data)
    os.makedirs(os.path.join(root, "large"), exist_ok=True)
    for index in range(large):
        large_animation(rng, os.path.join(root, "large", "anim%d.gif" % index), 20, 400, 300)


main()
