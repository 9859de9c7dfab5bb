#!/usr/bin/env python3
"""Packs the launcher's PNG icons into one Windows icon file.

    make-icon.py OUTPUT.ico INPUT.png...

Every image is stored as Windows draws icons best: 32-bit BGRA with an
alpha channel, as a bitmap below 256 pixels and as a PNG at 256. Takes
8-bit PNGs, non-interlaced, in RGB, RGBA or a palette (ours are those).
"""
import struct
import sys
import zlib


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def unfilter(raw, width, height, bpp):
    stride = width * bpp
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + nearest) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown PNG filter {kind}")
        rows.append(bytes(line))
        previous = line
    return rows


def read_rgba(path):
    """The image's size and its rows, top first, as RGBA bytes."""
    with open(path, "rb") as f:
        data = f.read()
    idat, palette, alpha = b"", b"", b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace != 0 or colour not in (2, 3, 6):
        raise ValueError(f"{path}: only 8-bit, non-interlaced RGB, RGBA or palette PNGs")
    bpp = {2: 3, 3: 1, 6: 4}[colour]
    rows = []
    for line in unfilter(zlib.decompress(idat), width, height, bpp):
        if colour == 6:
            rows.append(line)
        elif colour == 2:
            rows.append(b"".join(line[i:i + 3] + b"\xff" for i in range(0, len(line), 3)))
        else:
            rows.append(b"".join(palette[3 * i:3 * i + 3] +
                                 (alpha[i:i + 1] if i < len(alpha) else b"\xff")
                                 for i in line))
    return width, height, rows


def as_bitmap(width, height, rows):
    """An icon image as a bitmap: header, BGRA rows bottom first, an empty mask."""
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(row[i + c] for i in range(0, len(row), 4) for c in (2, 1, 0, 3))
                      for row in reversed(rows))
    mask = bytes(((width + 31) // 32 * 4) * height)
    return header + pixels + mask


def as_png(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    output, inputs = sys.argv[1], sys.argv[2:]
    images = []
    for path in inputs:
        width, height, rows = read_rgba(path)
        image = as_png(width, height, rows) if width >= 256 else as_bitmap(width, height, rows)
        images.append((width, height, image))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    for width, height, image in images:
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                 len(image), offset)
        offset += len(image)
    with open(output, "wb") as f:
        f.write(directory + b"".join(image for _, _, image in images))


if __name__ == "__main__":
    main()
