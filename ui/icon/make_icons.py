#!/usr/bin/env python3
"""Draws the hailstone icon: a hailstone sequence rising and falling on a
blue tile, ending in a hailstone. Writes the 32x32 16-colour picture (PNG
and ICO, the window's and the Windows program's icon), larger full-colour
renderings, and an SVG of the same shapes. Standard library only, so the
pictures can be made again anywhere; the outputs are committed.

Usage: make_icons.py [OUTPUT_DIR]   (default: the folder of this script)
"""
import math
import os
import struct
import sys
import zlib

# Shapes in unit coordinates, y downwards; drawn in this order.
TILE = dict(inset=0.03, radius=0.2, fill=(0x1D, 0x4F, 0x91), edge=(0x0E, 0x2C, 0x5A), edge_width=0.045)
PATH = [(0.13, 0.72), (0.27, 0.40), (0.39, 0.60), (0.53, 0.16), (0.66, 0.52)]
PATH_COLOR = (0xFF, 0xC8, 0x2E)
PATH_WIDTH = 0.085
STONE = dict(cx=0.70, cy=0.70, r=0.19, fill=(0xE4, 0xF4, 0xFF), edge=(0x7F, 0xBF, 0xEA), edge_width=0.05)
GLINT = dict(cx=0.645, cy=0.645, r=0.055, fill=(0xFF, 0xFF, 0xFF))


def rounded_rect_inside(x, y, inset, radius):
    lo, hi = inset, 1 - inset
    if x < lo or x > hi or y < lo or y > hi:
        return False, 0.0
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    d = math.hypot(x - cx, y - cy)
    if d > radius:
        return False, 0.0
    # distance to the outline, for the edge band
    edge = radius - d if (cx != x or cy != y) else min(x - lo, hi - x, y - lo, hi - y)
    return True, edge


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def sample(x, y):
    """Colour (r, g, b, a) of the picture at one point."""
    inside, edge = rounded_rect_inside(x, y, TILE["inset"], TILE["radius"])
    if not inside:
        return (0, 0, 0, 0)
    colour = TILE["edge"] if edge < TILE["edge_width"] else TILE["fill"]
    if any(segment_distance(x, y, *PATH[i], *PATH[i + 1]) <= PATH_WIDTH / 2
           for i in range(len(PATH) - 1)):
        colour = PATH_COLOR
    d = math.hypot(x - STONE["cx"], y - STONE["cy"])
    if d <= STONE["r"]:
        colour = STONE["edge"] if d > STONE["r"] - STONE["edge_width"] else STONE["fill"]
    if math.hypot(x - GLINT["cx"], y - GLINT["cy"]) <= GLINT["r"]:
        colour = GLINT["fill"]
    return colour + (255,)


def render(size, supersample=6):
    pixels = []
    n = supersample
    for row in range(size):
        line = []
        for col in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample((col + (sx + 0.5) / n) / size, (row + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            if acc[3] == 0:
                line.append((0, 0, 0, 0))
            else:
                line.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(acc[3] / (n * n)),))
        pixels.append(line)
    return pixels


def quantize(pixels, colours=15, rounds=25):
    """Opaque pixels to a palette of `colours` by k-means; index 0 stays for
    transparent pixels. Returns (palette of 16 RGB, rows of indices)."""
    opaque = [p[:3] for row in pixels for p in row if p[3] >= 128]
    distinct = sorted(set(opaque))
    centres = [distinct[i * len(distinct) // colours] for i in range(colours)]
    for _ in range(rounds):
        groups = [[] for _ in centres]
        for p in opaque:
            k = min(range(len(centres)), key=lambda i: sum((a - b) ** 2 for a, b in zip(p, centres[i])))
            groups[k].append(p)
        centres = [tuple(round(sum(c[j] for c in g) / len(g)) for j in range(3)) if g else centres[i]
                   for i, g in enumerate(groups)]
    palette = [(0, 0, 0)] + centres
    indices = []
    for row in pixels:
        out = []
        for p in row:
            if p[3] < 128:
                out.append(0)
            else:
                out.append(1 + min(range(len(centres)),
                                   key=lambda i: sum((a - b) ** 2 for a, b in zip(p[:3], centres[i]))))
        indices.append(out)
    return palette, indices


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png_rgba(path, pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def write_png_indexed(path, palette, indices):
    size = len(indices)
    rows = []
    for row in indices:
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
        rows.append(b"\0" + packed)
    trns = bytes([0] + [255] * (len(palette) - 1))
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
            + png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
            + png_chunk(b"tRNS", trns)
            + png_chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def write_ico(path, palette, indices):
    """One 32x32 image, 4 bits a pixel, with its transparency mask."""
    size = len(indices)
    xor = b"".join(bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
                   for row in reversed(indices))
    mask_rows = []
    for row in reversed(indices):
        bits = 0
        for i, v in enumerate(row):
            if v == 0:
                bits |= 1 << (size - 1 - i)
        mask_rows.append(bits.to_bytes(size // 8, "big").ljust(4, b"\0"))
    mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    image = header + colours + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


def hex_colour(c):
    return "#%02x%02x%02x" % c


def write_svg(path):
    s = 256
    t = TILE
    inset, radius = t["inset"] * s, t["radius"] * s
    half_edge = t["edge_width"] * s / 2
    points = " ".join("%g,%g" % (x * s, y * s) for x, y in PATH)
    st, gl = STONE, GLINT
    svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" viewBox="0 0 {s} {s}">
  <title>hailstone</title>
  <rect x="{inset + half_edge:g}" y="{inset + half_edge:g}" width="{s - 2 * inset - 2 * half_edge:g}" height="{s - 2 * inset - 2 * half_edge:g}" rx="{radius - half_edge:g}" fill="{hex_colour(t['fill'])}" stroke="{hex_colour(t['edge'])}" stroke-width="{2 * half_edge:g}"/>
  <polyline points="{points}" fill="none" stroke="{hex_colour(PATH_COLOR)}" stroke-width="{PATH_WIDTH * s:g}" stroke-linecap="round" stroke-linejoin="round"/>
  <circle cx="{st['cx'] * s:g}" cy="{st['cy'] * s:g}" r="{(st['r'] - st['edge_width'] / 2) * s:g}" fill="{hex_colour(st['fill'])}" stroke="{hex_colour(st['edge'])}" stroke-width="{st['edge_width'] * s:g}"/>
  <circle cx="{gl['cx'] * s:g}" cy="{gl['cy'] * s:g}" r="{gl['r'] * s:g}" fill="{hex_colour(gl['fill'])}" stroke="none"/>
</svg>
"""
    with open(path, "w") as f:
        f.write(svg)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    small = render(32)
    palette, indices = quantize(small)
    write_png_indexed(os.path.join(out, "hailstone-32.png"), palette, indices)
    write_ico(os.path.join(out, "hailstone.ico"), palette, indices)
    for size in (48, 64, 128, 256):
        write_png_rgba(os.path.join(out, f"hailstone-{size}.png"), render(size, 4 if size > 64 else 6))
    write_svg(os.path.join(out, "hailstone.svg"))


if __name__ == "__main__":
    main()
