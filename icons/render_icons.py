#!/usr/bin/env python3
"""Renders the application icon set into this folder: a white disc with soft edges on a
transparent background, carrying a dark grey emblem (a chevron that squeezes inwards).

Pure Python (zlib + struct), so the output is the same on every machine:
32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
EMBLEM = (30, 41, 59)  # slate grey, reads well on white and matches the window's dark theme
CHEVRON = [(0.30, 0.34), (0.50, 0.66), (0.70, 0.34)]
STROKE = 0.115


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def coverage(signed_distance_px):
    """Antialiased coverage of a shape edge, for a distance in pixels (negative inside)."""
    return max(0.0, min(1.0, 0.5 - signed_distance_px))


def render(size):
    px = 1.0 / size
    soft = max(1.0, size / 64.0)  # the disc's edge fades over about this many pixels
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u, v = (x + 0.5) * px, (y + 0.5) * px
            disc_d = (math.hypot(u - 0.5, v - 0.5) - 0.46) / px
            disc = max(0.0, min(1.0, 0.5 - disc_d / soft))
            line_d = min(segment_distance(u, v, CHEVRON[i], CHEVRON[i + 1]) for i in range(2))
            emblem = coverage((line_d - STROKE / 2) / px) * disc
            r = round(255 * (1 - emblem) + EMBLEM[0] * emblem)
            g = round(255 * (1 - emblem) + EMBLEM[1] * emblem)
            b = round(255 * (1 - emblem) + EMBLEM[2] * emblem)
            row += bytes((r, g, b, round(255 * disc)))
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icns(pngs):
    # PNG-payload entries: icp4 16, icp5 32, ic07 128, ic08 256, ic09 512.
    kinds = {16: b"icp4", 32: b"icp5", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(kinds[s] + struct.pack(">I", len(d) + 8) + d for s, d in sorted(pngs.items()))
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(pngs):
    sizes = sorted(pngs)
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    entries, data = b"", b""
    for s in sizes:
        d = pngs[s]
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(d), offset + len(data))
        data += d
    return header + entries + data


def main():
    pngs = {s: png(render(s)) for s in (16, 32, 48, 128, 256, 512)}
    files = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.icns": icns({s: pngs[s] for s in (16, 32, 128, 256, 512)}),
        "icon.ico": ico({s: pngs[s] for s in (16, 32, 48, 256)}),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
