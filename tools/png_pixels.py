#!/usr/bin/env python3
"""Compares the pixels (RGB) of PNG files pairwise: tools/png_pixels.py A1 B1 [A2 B2 ...].

Decodes 8-bit RGB and RGBA PNGs with zlib alone (no imaging library needed), so two
builds' screenshots can be compared whatever compression each wrote them with. Prints
one line per pair and exits 1 when any pair differs.
"""
import struct
import sys
import zlib


def rgb_rows(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, w, h, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype not in (2, 6):
                raise ValueError(f"{path}: only 8-bit RGB or RGBA")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append(bytes(line) if bpp == 3 else bytes(v for k, v in enumerate(line) if k % 4 != 3))
    return w, h, rows


def main():
    args = sys.argv[1:]
    if len(args) < 2 or len(args) % 2:
        sys.exit(__doc__)
    differ = False
    for a, b in zip(args[::2], args[1::2]):
        wa, ha, ra = rgb_rows(a)
        wb, hb, rb = rgb_rows(b)
        if (wa, ha) != (wb, hb):
            print(f"{a} {b}: sizes differ ({wa}x{ha} / {wb}x{hb})")
            differ = True
            continue
        bad = sum(1 for x, y in zip(ra, rb) for i in range(0, len(x), 3) if x[i:i + 3] != y[i:i + 3])
        print(f"{a} {b}: {'identical' if bad == 0 else f'{bad} pixels differ'}")
        differ = differ or bad > 0
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
