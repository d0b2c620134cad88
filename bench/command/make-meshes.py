#!/usr/bin/env python3
"""Writes two grids in the filter's temporary mesh format (the tag 1, the grid's width and
height as 32-bit integers, then dx, dy of every node as 32-bit floats), shaped like REST, the
filter's own resting grid for the picture: a swirl about the grid's centre and a local edit, a
small swirl that moves only a square patch of the picture. Usage:
    make-meshes.py REST PICTURE_WIDTH SWIRL_OUT LOCAL_OUT [PATCH_PIXELS]
"""
import math
import struct
import sys

SPACING = 4  # preview pixels between nodes


def read_rest(path):
    with open(path, "rb") as file:
        tag, width, height = struct.unpack("<iii", file.read(12))
    if tag != 1 or width < 2 or height < 2:
        sys.exit(f"{path}: not the filter's mesh file")
    return width, height


def write_mesh(path, width, height, node):
    body = bytearray(struct.pack("<iii", 1, width, height))
    for j in range(height):
        for i in range(width):
            body += struct.pack("<ff", *node(i, j))
    with open(path, "wb") as file:
        file.write(bytes(body))


def swirl(centre_x, centre_y, radius, turn):
    """Rotates every node inside the disc about its centre, less towards the rim, so every
    source position stays inside the disc."""

    def node(i, j):
        px, py = i * SPACING - centre_x, j * SPACING - centre_y
        d = math.hypot(px, py)
        if d >= radius:
            return 0.0, 0.0
        a = turn * (1.0 - d / radius) ** 2
        return (math.cos(a) * px - math.sin(a) * py - px, math.sin(a) * px + math.cos(a) * py - py)

    return node


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    width, height = read_rest(sys.argv[1])
    picture_width, swirl_out, local_out = int(sys.argv[2]), sys.argv[3], sys.argv[4]
    patch = int(sys.argv[5]) if len(sys.argv) == 6 else 600
    centre_x, centre_y = (width - 1) * SPACING / 2.0, (height - 1) * SPACING / 2.0
    # The swirl the benchmarks use: 0.9 rad at the centre, over a disc 0.9 of the shorter side.
    write_mesh(swirl_out, width, height, swirl(centre_x, centre_y, 0.9 * min(centre_x, centre_y), 0.9))
    # A patch of `patch` picture pixels, a third of the way into the picture: the preview shows
    # the picture reduced by about picture width / preview width.
    preview_per_picture = (width - 1) * SPACING / picture_width
    radius = patch / 2.0 * preview_per_picture
    write_mesh(local_out, width, height, swirl(centre_x * 2 / 3, centre_y * 2 / 3, radius, 0.9))


main()
