#!/usr/bin/env python3
"""Writes the page view's two images (standard library only):
  reader_bg.png   a 32 x 32 tile of soft grey with a faint diagonal grain
  Download.gif    a 64 x 64 spinner of 8 frames, looping
Run: make_images.py OUTDIR
"""
import math
import os
import struct
import sys
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def lzw(indices):
    """9-bit codes with a clear code often enough that the table never widens them."""
    clear, end = 256, 257
    codes = [clear]
    for i, value in enumerate(indices):
        if i % 250 == 0 and i:
            codes.append(clear)
        codes.append(value)
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += 9
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks += bytes([len(part)]) + part
    return bytes(blocks) + b"\0"


def gif(path, size, frames):
    palette = bytearray()
    for i in range(256):
        shade = 255 - i * 150 // 255
        palette += bytes([shade * 60 // 255 + 40, shade * 150 // 255 + 60, 230])
    palette[0:3] = bytes([255, 255, 255])
    with open(path, "wb") as f:
        f.write(b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF7, 0, 0) + bytes(palette))
        f.write(b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00")
        for frame in frames:
            f.write(b"\x21\xF9\x04\x09" + struct.pack("<H", 10) + b"\x00\x00")
            f.write(b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0) + b"\x08")
            f.write(lzw(frame))
        f.write(b"\x3B")


def spinner(size, step, count):
    c = (size - 1) / 2.0
    pixels = []
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - c, y - c)
            if r < size * 0.28 or r > size * 0.45:
                pixels.append(0)
                continue
            angle = (math.atan2(y - c, x - c) / (2 * math.pi) * count - step) % count
            dot = int(angle)
            pixels.append(255 - dot * 255 // count if angle - dot < 0.7 else 0)
    return pixels


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "reader_bg.png"), 32, 32,
        lambda x, y: (222, 226, 232) if (x + y) % 8 else (214, 218, 225))
    gif(os.path.join(out, "Download.gif"), 64, [spinner(64, i, 8) for i in range(8)])


if __name__ == "__main__":
    main()
