#!/usr/bin/env python3
"""Remakes the images of the environment-lit sample: sky.hdr (a latitude-longitude sky with a
sun, Radiance RGBE with run-length scanlines) and checker.png (the texture of the cube)."""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def sky_radiance(x, y, z):
    # Sun towards azimuth 120 degrees, elevation 35 degrees.
    az, el = math.radians(120.0), math.radians(35.0)
    sun = (math.cos(el) * math.cos(az), math.cos(el) * math.sin(az), math.sin(el))
    cos_sun = x * sun[0] + y * sun[1] + z * sun[2]
    if cos_sun > math.cos(math.radians(2.5)):
        return (900.0, 820.0, 680.0)
    if z < 0.0:
        # Ground: a dark warm grey, a little lighter towards the horizon.
        k = 0.25 + 0.1 * (1.0 + z)
        return (0.45 * k, 0.38 * k, 0.3 * k)
    # Sky: white haze at the horizon to blue at the zenith, a glow around the sun.
    t = z ** 0.5
    base = (1.1 * (1 - t) + 0.25 * t, 1.15 * (1 - t) + 0.45 * t, 1.2 * (1 - t) + 1.1 * t)
    glow = 2.0 * max(cos_sun, 0.0) ** 16
    return tuple(0.8 * c + glow for c in base)


def rgbe(r, g, b):
    m = max(r, g, b)
    if m < 1e-32:
        return bytes(4)
    e = math.frexp(m)[1]
    scale = math.ldexp(1.0, -e) * 256.0
    return bytes((int(r * scale), int(g * scale), int(b * scale), e + 128))


def rle(values):
    """One channel of a scanline: runs of equal bytes as (128 + n, byte), the rest as literals."""
    out = bytearray()
    literal = bytearray()
    i = 0
    while i < len(values):
        run = 1
        while i + run < len(values) and run < 127 and values[i + run] == values[i]:
            run += 1
        if run >= 4:
            for start in range(0, len(literal), 128):
                out += bytes((len(literal[start:start + 128]),)) + literal[start:start + 128]
            literal.clear()
            out += bytes((128 + run, values[i]))
            i += run
        else:
            literal.append(values[i])
            i += 1
    for start in range(0, len(literal), 128):
        out += bytes((len(literal[start:start + 128]),)) + literal[start:start + 128]
    return out


def write_hdr(path, width, height):
    out = bytearray(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n")
    out += f"-Y {height} +X {width}\n".encode()
    for row in range(height):
        # Row 0 is the top of the picture: straight up.
        theta = math.pi * (row + 0.5) / height
        pixels = []
        for col in range(width):
            phi = 2.0 * math.pi * (col + 0.5) / width
            d = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
            pixels.append(rgbe(*sky_radiance(*d)))
        out += bytes((2, 2, width >> 8, width & 255))
        for channel in range(4):
            out += rle(bytes(p[channel] for p in pixels))
    path.write_bytes(bytes(out))


def write_png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    path.write_bytes(png)


def checker(x, y):
    return (230, 120, 30) if ((x // 32) + (y // 32)) % 2 == 0 else (245, 235, 210)


if __name__ == "__main__":
    write_hdr(HERE / "sky.hdr", 512, 256)
    write_png(HERE / "checker.png", 256, 256, checker)
