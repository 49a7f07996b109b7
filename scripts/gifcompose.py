"""What the quality scripts share: a GIF's frames as Pillow composes them
over white, as a page shows them, and the PSNR of two such frames."""

import math

from PIL import Image, ImageChops


def composed(path):
    """The frames of the GIF at path, each with the time it starts at (ms)."""
    image = Image.open(path)
    frames = []
    start = 0
    for index in range(getattr(image, "n_frames", 1)):
        image.seek(index)
        rgba = image.convert("RGBA")
        white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
        frames.append((start, Image.alpha_composite(white, rgba).convert("RGB")))
        start += image.info.get("duration", 0)
    return frames


def psnr(a, b):
    """The PSNR of frame b against frame a, in dB; 99 for equal frames."""
    histogram = ImageChops.difference(a, b).histogram()
    total = sum(count * (i % 256) ** 2 for i, count in enumerate(histogram))
    if total == 0:
        return 99.0
    return 10 * math.log10(255 * 255 * a.size[0] * a.size[1] * 3 / total)
