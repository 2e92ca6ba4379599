#!/usr/bin/env python3
"""Writes the small hand-made image fixtures of the image reader tests (HDR, TGA, TIFF, PNG).

Run from anywhere: python3 testdata/images/make_fixtures.py. The files are committed; this script
documents their bytes and makes them again. The EXR fixtures in exr/ are written by the OpenEXR
library (the tests make their own EXR files the same way).
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


# ---- Radiance HDR ----

def hdr(header_lines, resolution, pixels):
    text = "#?RADIANCE\n" + "".join(line + "\n" for line in header_lines) + "\n" + resolution + "\n"
    return text.encode() + bytes(pixels)


FLAT_6 = [128, 64, 0, 129, 10, 20, 30, 128, 1, 2, 3, 130, 4, 5, 6, 131, 7, 8, 9, 132, 11, 12, 13, 133]
write("hdr", "flat.hdr", hdr(["FORMAT=32-bit_rle_rgbe", "# a comment line"], "-Y 2 +X 3", FLAT_6))
write("hdr", "bad_magic.hdr", b"#?RGBE\n\n-Y 1 +X 1\n" + bytes(4))
write("hdr", "magic_cr.hdr", b"#?RADIANCE\r\n\n-Y 1 +X 1\n" + bytes(4))
write("hdr", "eof_header.hdr", b"#?RADIANCE\n")
write("hdr", "no_line_feed.hdr", b"#?RADIANCE")
write("hdr", "bad_format.hdr", hdr(["FORMAT=32-bit_rle_xyze"], "-Y 1 +X 1", [1, 2, 3, 128]))
write("hdr", "bad_resolution.hdr", hdr([], "-Y 02 +X 3", FLAT_6))
write("hdr", "huge.hdr", hdr([], "-Y 99999999999 +X 3", FLAT_6))
write("hdr", "huge_product.hdr", hdr([], "-Y 65535 +X 65535", FLAT_6))
# Run-length scanline whose length bytes say 4 for a width of 5.
write("hdr", "rle_length.hdr", hdr([], "-Y 1 +X 5", [2, 2, 0, 4] + [0x85, 7] * 4))
# A run of 6 at position 0 of a scanline of 5.
write("hdr", "rle_overrun.hdr", hdr([], "-Y 1 +X 5", [2, 2, 0, 5, 0x86, 7]))
# A flat scanline that starts with a repeat record.
write("hdr", "repeat_first.hdr", hdr([], "-Y 1 +X 3", [1, 1, 1, 2, 5, 5, 5, 128]))
write("hdr", "truncated.hdr", hdr([], "-Y 2 +X 3", FLAT_6[:10]))
# Run-length scanlines of 5: red a run of 5, green literals, blue a run, exponent a run.
RLE_LINE = [2, 2, 0, 5, 0x85, 100, 5, 1, 2, 3, 4, 5, 0x85, 50, 0x85, 129]
write("hdr", "rle.hdr", hdr(["EXPOSURE=2", "EXPOSURE=2", "GAMMA=2.2"], "-Y 2 +X 5", RLE_LINE * 2))
# Repeat records (1,1,1,2) then (1,1,1,1): the pixel 2 and then 256 more times.
write("hdr", "repeats.hdr", hdr([], "-Y 1 +X 259", [9, 8, 7, 130, 1, 1, 1, 2, 1, 1, 1, 1]))


# ---- TGA ----

def tga(image_type, width, height, bpp, descriptor=0, pixels=b"", id_field=b""):
    header = struct.pack("<BBB5sHHHHBB", len(id_field), 0, image_type, bytes(5), 0, 0, width, height, bpp,
                         descriptor)
    return header + id_field + bytes(pixels)


write("tga", "rgb24.tga", tga(2, 2, 1, 24, 0, [10, 20, 30, 40, 50, 60], b"id"))
write("tga", "rgb24_top.tga", tga(2, 1, 2, 24, 0x20, [10, 20, 30, 40, 50, 60]))
write("tga", "grey8_type2.tga", tga(2, 2, 1, 8, 0, [7, 200]))
write("tga", "grey8_type3.tga", tga(3, 2, 1, 8, 0, [7, 200]))
# 2 x 4, 32 bits, run-length: a run packet 0x83 (4 pixels) and a raw packet 0x03 (4 pixels).
write("tga", "rle32.tga", tga(10, 2, 4, 32, 0, [0x83, 1, 2, 3, 4,
                                                0x03, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33,
                                                40, 41, 42, 43]))
write("tga", "rle8.tga", tga(11, 3, 1, 8, 0, [0x81, 9, 0x00, 77]))
# A run of 4 in an image of 3 pixels: cut short at the last pixel.
write("tga", "rle_overrun.tga", tga(10, 3, 1, 24, 0, [0x83, 1, 2, 3]))
write("tga", "type0.tga", tga(0, 1, 1, 24))
write("tga", "colour_mapped.tga", tga(1, 1, 1, 8, 0, [0]))
write("tga", "bits16.tga", tga(2, 1, 1, 16, 0, [0, 0]))
write("tga", "zero_width.tga", tga(2, 0, 1, 24))
write("tga", "huge.tga", tga(2, 65535, 65535, 24, 0, [1, 2, 3]))
write("tga", "short_header.tga", tga(2, 1, 1, 24)[:10])
write("tga", "short_pixels.tga", tga(2, 2, 2, 24, 0, [1, 2, 3, 4, 5]))
write("tga", "short_rle.tga", tga(10, 2, 2, 24, 0, [0x81, 1, 2, 3]))


# ---- TIFF (uncompressed, little-endian, one strip unless said otherwise) ----

SHORT, LONG = 3, 4


def tiff(width, height, bps, spp, photometric, data, extra=None, tags=None, tiles=None, planar=1, cut=0):
    """data: the bytes of the strip (or of the tiles, in order). tiles: (tile width, tile length).
    cut: bytes of the data left out of the file (after the directory has been laid out)."""
    entries = {
        256: (SHORT, [width]),
        257: (SHORT, [height]),
        258: (SHORT, [bps] * spp),
        259: (SHORT, [1]),
        262: (SHORT, [photometric]),
        277: (SHORT, [spp]),
        284: (SHORT, [planar]),
    }
    if extra is not None:
        entries[338] = (SHORT, [extra])
    for tag, value in (tags or {}).items():
        entries[tag] = value
    chunks = data if isinstance(data, list) else [data]
    if tiles:
        entries[322] = (SHORT if tiles[0] < 65536 else LONG, [tiles[0]])
        entries[323] = (SHORT if tiles[1] < 65536 else LONG, [tiles[1]])
    else:
        entries[278] = (SHORT, [height])
    offset_tag, count_tag = (324, 325) if tiles else (273, 279)
    entries[offset_tag] = (LONG, [0] * len(chunks))
    entries[count_tag] = (LONG, [len(c) for c in chunks])

    # Layout: header, chunk data, then out-of-line tag values, then the directory.
    out = bytearray(b"II*\x00" + bytes(4))
    offsets = []
    for c in chunks:
        offsets.append(len(out))
        out += c
        if len(out) % 2:
            out += b"\0"
    entries[offset_tag] = (LONG, offsets)
    values = {}
    for tag, (typ, vals) in sorted(entries.items()):
        size = 2 if typ == SHORT else 4
        raw = b"".join(struct.pack("<H" if typ == SHORT else "<I", v) for v in vals)
        if len(raw) > 4:
            values[tag] = len(out)
            out += raw
            if len(out) % 2:
                out += b"\0"
    ifd = len(out)
    struct.pack_into("<I", out, 4, ifd)
    out += struct.pack("<H", len(entries))
    for tag, (typ, vals) in sorted(entries.items()):
        raw = b"".join(struct.pack("<H" if typ == SHORT else "<I", v) for v in vals)
        field = struct.pack("<I", values[tag]) if tag in values else raw.ljust(4, b"\0")
        out += struct.pack("<HHI", tag, typ, len(vals)) + field
    out += struct.pack("<I", 0)
    if cut:
        return tiff_with_data_at_end(width, height, bps, spp, photometric, chunks[0], cut)
    return bytes(out)


def tiff_with_data_at_end(width, height, bps, spp, photometric, strip, cut, compression=1):
    """One strip placed after the directory, its last `cut` bytes missing from the file."""
    entries = [(256, SHORT, width), (257, SHORT, height), (258, SHORT, bps), (259, SHORT, compression),
               (262, SHORT, photometric), (273, LONG, 0), (277, SHORT, spp), (278, SHORT, height),
               (279, LONG, len(strip)), (284, SHORT, 1)]
    ifd_size = 2 + 12 * len(entries) + 4
    data_offset = 8 + ifd_size
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, typ, value in entries:
        if tag == 273:
            value = data_offset
        field = struct.pack("<H", value).ljust(4, b"\0") if typ == SHORT else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, typ, 1) + field
    out += struct.pack("<I", 0)
    return bytes(out) + strip[:len(strip) - cut]


def u16(values):
    return struct.pack("<%dH" % len(values), *values)


# 2 x 2 grey, top row 0 and 65535, bottom row 32768 and 1000.
write("tiff", "grey16.tif", tiff(2, 2, 16, 1, 1, u16([0, 65535, 32768, 1000])))
# The same picture stored bottom row first (orientation 4, bottom-left).
write("tiff", "grey16_bottom.tif", tiff(2, 2, 16, 1, 1, u16([32768, 1000, 0, 65535]), tags={274: (SHORT, [4])}))
write("tiff", "grey16_white.tif", tiff(2, 2, 16, 1, 0, u16([0, 65535, 32768, 1000])))
RGB16 = [65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 32768, 16384, 8192]
write("tiff", "rgb16.tif", tiff(2, 2, 16, 3, 2, u16(RGB16)))
write("tiff", "rgba16.tif", tiff(1, 2, 16, 4, 2, u16([65535, 32768, 0, 32768, 1, 2, 3, 65535]), extra=2))
# Planes stored separately: all red, then all green, then all blue.
write("tiff", "rgb16_planar.tif",
      tiff(2, 2, 16, 3, 2, [u16(RGB16[0::3]), u16(RGB16[1::3]), u16(RGB16[2::3])], planar=2,
           tags={278: (SHORT, [2])}))
# 20 x 3 grey in 16 x 16 tiles: value = 1000 * row + column.
TILE_W, TILE_H = 16, 16
tiles = []
for tx in range(0, 20, TILE_W):
    tile = [0] * (TILE_W * TILE_H)
    for r in range(3):
        for c in range(TILE_W):
            if tx + c < 20:
                tile[r * TILE_W + c] = 1000 * r + tx + c
    tiles.append(u16(tile))
write("tiff", "grey16_tiled.tif", tiff(20, 3, 16, 1, 1, tiles, tiles=(TILE_W, TILE_H)))
write("tiff", "rgba8.tif", tiff(2, 1, 8, 4, 2, bytes([255, 0, 0, 255, 10, 20, 30, 128]), extra=2))
write("tiff", "rgb8.tif", tiff(2, 1, 8, 3, 2, bytes([255, 0, 0, 10, 20, 30])))
write("tiff", "grey8.tif", tiff(2, 1, 8, 1, 1, bytes([7, 200])))
# Colour-mapped: index 0 red, index 1 green (maps are 16 bits per entry, 2 entries per colour).
write("tiff", "palette1.tif", tiff(2, 1, 1, 1, 3, bytes([0b01000000]),
                                   tags={320: (SHORT, [65535, 0, 0, 65535, 0, 0])}))
write("tiff", "not_tiff.tif", b"This is not a TIFF file at all.\n")
write("tiff", "bits64.tif", tiff(1, 1, 64, 1, 1, bytes(8)))
# The strip is shorter than the image needs.
write("tiff", "short_strip8.tif", tiff(4, 4, 8, 3, 2, bytes(48), cut=40))
write("tiff", "short_strip16.tif", tiff(4, 4, 16, 1, 1, bytes(32), cut=20))
# Headers claiming buffers far beyond what the picture needs, with a few bytes of data: 65535
# samples per pixel in one deflate strip of 2^48 bytes; a 2^20 x 2^20 tile for a 16 x 16 picture.
write("tiff", "many_samples16.tif", tiff_with_data_at_end(65535, 32767, 16, 65535, 1, bytes(16), 0, compression=8))
write("tiff", "giant_tile16.tif", tiff(16, 16, 16, 1, 1, bytes(512), tiles=(1 << 20, 1 << 20)))

# ---- PNG (for the wxImage path) ----

def png(width, height, colour_type, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(r) for r in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


# Grey pictures stored as RGB: the top row 10, 20, the bottom row 30, 40.
write("wx", "grey_rgb.png", png(2, 2, 2, [[10, 10, 10, 20, 20, 20], [30, 30, 30, 40, 40, 40]]))
write("wx", "grey_rgba.png", png(2, 2, 6, [[10, 10, 10, 255, 20, 20, 20, 128], [30, 30, 30, 0, 40, 40, 40, 1]]))
write("wx", "colour.png", png(2, 1, 2, [[255, 0, 0, 0, 0, 255]]))
write("wx", "corrupt.png", png(2, 1, 2, [[255, 0, 0, 0, 0, 255]])[:40])


# ---- Tiny files claiming big pictures (claims/) ----
# Each header claims 8192 x 8192 pixels in a few bytes: the readers must refuse them before the
# picture is reserved, for its size (below a lowered pixel limit) or for the missing data.

BIG = 8192


def bmp(width, height, bpp, compression, data=b"", palette=b""):
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, len(data), 2835, 2835,
                       len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


write("claims", "big.bmp", bmp(BIG, BIG, 24, 0))
# 54 bytes, 8 x 83,886,074 stored from the top: the decoder reserved 2 GB for it.
write("claims", "topdown_cut_short.bmp", bmp(8, -83886074, 24, 0))
# Run-length coded, ending at once (end of bitmap).
write("claims", "rle_cut_short.bmp", bmp(BIG, BIG, 8, 1, b"\x00\x01", bytes(8)))


def png_chunk(kind, body, length=None):
    size = len(body) if length is None else length
    return struct.pack(">I", size) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
write("claims", "big.png", PNG_SIGNATURE + png_chunk(b"IHDR", struct.pack(">IIBBBBB", BIG, BIG, 8, 2, 0, 0, 0)) +
      png_chunk(b"IDAT", zlib.compress(b"\0" + bytes(3 * BIG))) + png_chunk(b"IEND", b""))
# 2 x 2 with an unknown ancillary chunk that says it is 2 GB long: the decoder read and
# checksummed 2 GB past the file's end.
write("claims", "chunk_past_end.png",
      PNG_SIGNATURE + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
      png_chunk(b"zzZz", b"abcd", 0x7FFFFFF0) + png_chunk(b"IDAT", zlib.compress(bytes(14))) +
      png_chunk(b"IEND", b""))

# The JPEG fixture with its frame header's size replaced.
with open(os.path.join(HERE, "wx", "tiny.jpg"), "rb") as f:
    jpeg = bytearray(f.read())
at = 2
while jpeg[at + 1] not in (0xC0, 0xC1, 0xC2):
    at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]
struct.pack_into(">HH", jpeg, at + 5, BIG, BIG)
write("claims", "big.jpg", bytes(jpeg))

# Two colours; the image's LZW data: clear, 0, end.
write("claims", "big.gif", b"GIF89a" + struct.pack("<HHBBB", BIG, BIG, 0x80, 0, 0) + bytes(6) +
      b"\x2c" + struct.pack("<HHHHB", 0, 0, BIG, BIG, 0) + b"\x02\x02\x44\x01\x00\x3b")
write("claims", "big.tga", tga(2, BIG, BIG, 24, 0, [1, 2, 3]))
write("claims", "big.tif", tiff(BIG, BIG, 8, 1, 1, bytes(16)))
write("claims", "big.hdr", hdr([], "-Y %d +X %d" % (BIG, BIG), FLAT_6))


def exr_attribute(name, kind, value):
    return name + b"\0" + kind + b"\0" + struct.pack("<i", len(value)) + value


# A scan-line header and nothing else (no line offsets, no pixels).
window = struct.pack("<iiii", 0, 0, BIG - 1, BIG - 1)
write("claims", "big.exr", struct.pack("<ii", 20000630, 2) +
      exr_attribute(b"channels", b"chlist", b"G\0" + struct.pack("<iBxxxii", 1, 0, 1, 1) + b"\0") +
      exr_attribute(b"compression", b"compression", b"\0") +
      exr_attribute(b"dataWindow", b"box2i", window) + exr_attribute(b"displayWindow", b"box2i", window) +
      exr_attribute(b"lineOrder", b"lineOrder", b"\0") +
      exr_attribute(b"pixelAspectRatio", b"float", struct.pack("<f", 1.0)) +
      exr_attribute(b"screenWindowCenter", b"v2f", struct.pack("<ff", 0.0, 0.0)) +
      exr_attribute(b"screenWindowWidth", b"float", struct.pack("<f", 1.0)) + b"\0")
