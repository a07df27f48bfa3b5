#!/usr/bin/env python3
"""Shrinks a PNG by a whole factor (the mean of each factor x factor block), for scripts/screens.sh.

Reads 8-bit RGB and RGBA PNGs as the journeys save them; writes 8-bit RGB (the screens are opaque).
Usage: png_shrink.py in.png out.png factor   (a whole number, or "fit:W": the smallest whole factor that
makes the picture at most W pixels wide)
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            channels = {2: 3, 6: 4}.get(colour)
            if depth != 8 or channels is None or interlace:
                raise SystemExit(f"{path}: only 8-bit RGB or RGBA, not interlaced")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind, line = raw[base], bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def shrink(width, height, channels, rows, factor):
    w, h = width // factor, height // factor
    out = []
    n = factor * factor
    for y in range(h):
        line = bytearray()
        block = rows[y * factor:(y + 1) * factor]
        for x in range(w):
            for ch in range(3):
                total = 0
                for r in block:
                    start = x * factor * channels + ch
                    total += sum(r[start:start + factor * channels:channels])
                line.append(total // n)
        out.append(line)
    return w, h, out


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    src, dst, wanted = sys.argv[1], sys.argv[2], sys.argv[3]
    width, height, channels, rows = read_png(src)
    if wanted.startswith("fit:"):
        most = int(wanted[4:])
        factor = max(1, -(-width // most))
    else:
        factor = int(wanted)
    w, h, out = shrink(width, height, channels, rows, max(1, factor))
    write_png(dst, w, h, out)


if __name__ == "__main__":
    main()
