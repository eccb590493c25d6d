#!/usr/bin/env python3
"""Adds the hostile seed pictures to the fuzzer's corpus: run-length codes that leave pixels
unset, every layout of BMP bit masks, PNG chunks whose headers claim gigabytes, and zlib
streams of zeros that stand for huge pictures but are cut short. Each is a few hundred bytes.
Only the Python standard library is needed."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
W, H = 24, 16


def save(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def bmp(bpp, compression, pixels, palette=b"", masks=b"", width=W, height=H, info=40):
    offset = 14 + info + len(masks) + len(palette)
    header = struct.pack("<IiiHHIIiiII", info, width, height, 1, bpp, compression, len(pixels),
                         2835, 2835, len(palette) // 4, 0)
    header += bytes(info - 40) if info > 40 else b""
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + masks +
            palette + pixels)


def grey_palette(n):
    return b"".join(bytes((i * 255 // (n - 1),) * 3 + (0,)) for i in range(n))


# Run-length codes that leave pixels unset: an early end of line, an early end of the picture,
# a delta jump, a run past the row, literal pixels past the row.
rle8 = {
    "rle8-early-eol.bmp": b"".join(bytes((5, 200, 0, 0)) for _ in range(H)) + b"\0\1",
    "rle8-early-end.bmp": bytes((W, 100, 0, 0)) * 3 + b"\0\1",
    "rle8-delta.bmp": bytes((4, 50, 0, 2, 10, 5, 4, 250, 0, 0)) + b"\0\1",
    "rle8-run-past-row.bmp": bytes((255, 180, 0, 0)) * H + b"\0\1",
    "rle8-literal-past-row.bmp": (bytes((0, 30)) + bytes(range(30))) * 2 + b"\0\0\0\1",
    "rle8-no-end.bmp": bytes((W, 77, 0, 0)) * (H // 2),
}
for name, codes in rle8.items():
    save(name, bmp(8, 1, codes, grey_palette(256)))
rle4 = {
    "rle4-early-eol.bmp": b"".join(bytes((3, 0x5A, 0, 0)) for _ in range(H)) + b"\0\1",
    "rle4-delta.bmp": bytes((6, 0x12, 0, 2, 7, 3, 5, 0xF0)) + b"\0\1",
    "rle4-odd-literal.bmp": (bytes((0, 5, 0x12, 0x34, 0x50, 0)) + b"\0\0") * H + b"\0\1",
}
for name, codes in rle4.items():
    save(name, bmp(4, 2, codes, grey_palette(16)))


# Every layout of bit masks: 16 bits with and without alpha, 32 bits of 8, 10 and uneven
# widths in any order, masks of zero, and the layouts that are refused (overlapping masks,
# masks with gaps, masks outside the pixel).
def fields(bpp, masks, alpha_field=False, info=40):
    rows = []
    for y in range(H):
        row = b""
        for x in range(W):
            v = ((x * 2654435761) ^ (y * 40503)) & (0xFFFF if bpp == 16 else 0xFFFFFFFF)
            row += struct.pack("<H" if bpp == 16 else "<I", v)
        rows.append(row + bytes((-len(row)) % 4))
    packed = struct.pack("<4I" if alpha_field or info > 40 else "<3I", *masks[:4 if alpha_field or info > 40 else 3])
    if info > 40:
        data = bmp(bpp, 6 if alpha_field else 3, b"".join(rows), info=info)
        data = data[:54] + packed + data[54 + len(packed):]
        return data
    return bmp(bpp, 6 if alpha_field else 3, b"".join(rows), masks=packed)


layouts = {
    "mask16-565.bmp": (16, (0xF800, 0x07E0, 0x001F, 0)),
    "mask16-555.bmp": (16, (0x7C00, 0x03E0, 0x001F, 0)),
    "mask16-4444.bmp": (16, (0x0F00, 0x00F0, 0x000F, 0xF000)),
    "mask16-1555.bmp": (16, (0x7C00, 0x03E0, 0x001F, 0x8000)),
    "mask16-bgr.bmp": (16, (0x001F, 0x07E0, 0xF800, 0)),
    "mask32-101010.bmp": (32, (0x3FF00000, 0x000FFC00, 0x000003FF, 0)),
    "mask32-2101010.bmp": (32, (0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000)),
    "mask32-rgba.bmp": (32, (0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF)),
    "mask32-111110.bmp": (32, (0xFFE00000, 0x001FFC00, 0x000003FF, 0)),
    "mask32-1bit.bmp": (32, (0x1, 0x2, 0x4, 0)),
    "mask32-zero.bmp": (32, (0, 0, 0, 0)),
    "mask32-overlap.bmp": (32, (0x00FFFF00, 0x0000FFFF, 0x000000FF, 0)),
    "mask32-gap.bmp": (32, (0x00F0F000, 0x0000FF00, 0x000000FF, 0)),
    "mask16-outside.bmp": (16, (0x001F0000, 0x07E0, 0x001F, 0)),
}
for name, (bpp, masks) in layouts.items():
    save(name, fields(bpp, masks, alpha_field=masks[3] != 0))
save("mask32-v5-101010.bmp", fields(32, (0x3FF00000, 0x000FFC00, 0x000003FF, 0), info=124))


def chunk(kind, data, length=None):
    size = len(data) if length is None else length
    return struct.pack(">I", size) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def ihdr(w, h, depth=8, colour=2, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))


small = zlib.compress(b"".join(b"\0" + bytes(W * 3) for _ in range(H)))
# Chunk headers that claim 2 GiB, before and after the image data.
for kind in (b"tEXt", b"zTXt", b"iTXt", b"sPLT", b"pCAL", b"sCAL", b"iCCP", b"IDAT", b"abCd"):
    claim = struct.pack(">I", 0x7FFFFFFF) + kind + b"key\0value"
    save("huge-" + kind.decode() + ".png",
         SIGNATURE + ihdr(W, H) + claim + chunk(b"IDAT", small) + chunk(b"IEND", b""))
save("huge-after-idat.png", SIGNATURE + ihdr(W, H) + chunk(b"IDAT", small) +
     struct.pack(">I", 0xFFFFFFF0) + b"tEXt" + b"x" * 16)


# zlib streams of zeros for pictures of billions of pixels, cut after a few hundred bytes, and
# one just inside the size limit, cut too.
def bomb(w, h, depth, colour, interlace, keep):
    z = zlib.compressobj(9)
    stream = z.compress(bytes(1 << 20)) + z.flush(zlib.Z_SYNC_FLUSH)
    return (SIGNATURE + ihdr(w, h, depth, colour, interlace) + chunk(b"IDAT", stream[:keep]) +
            chunk(b"IEND", b""))


save("bomb-tall.png", bomb(1, 0x7FFFFFFF, 8, 2, 0, 600))
save("bomb-square.png", bomb(60000, 60000, 8, 2, 0, 600))
save("bomb-interlaced.png", bomb(60000, 60000, 16, 6, 1, 600))
save("bomb-at-limit.png", bomb(8192, 8192, 8, 0, 0, 600))
# Within the pixel count, but with a side longer than any the converter accepts.
save("bomb-side-too-long.png", bomb(1, 67108864, 8, 0, 0, 600))


# ---- The front door's families: metadata read by the rules, every shape, other formats,
# damaged picture data, BMPs that only look like the picture.

def icc_profile(primaries, gamma):
    """A small ICC v2 RGB profile: colorants, a D50 white and a gamma curve per channel."""
    def s15(v):
        return struct.pack(">i", int(round(v * 65536)))
    def xyz(x, y, z):
        return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)
    curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, int(gamma * 256)) + b"\0\0"
    tags = [(b"wtpt", xyz(0.9642, 1.0, 0.8249))]
    tags += [(name, xyz(*p)) for name, p in zip((b"rXYZ", b"gXYZ", b"bXYZ"), primaries)]
    tags += [(name, curve) for name in (b"rTRC", b"gTRC", b"bTRC")]
    table = struct.pack(">I", len(tags))
    data = b""
    offset = 128 + 4 + 12 * len(tags)
    for name, body in tags:
        table += name + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = offset + len(data)
    header = (struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000) + b"mntrRGB XYZ " +
              b"\0" * 12 + b"acsp" + b"\0" * 24 + s15(0.9642) + s15(1.0) + s15(0.8249) + b"\0" * 48)
    return header + table + data


WIDE = icc_profile(((0.6097, 0.3111, 0.0195), (0.2053, 0.6257, 0.0609), (0.1492, 0.0632, 0.7446)), 2.2)
NARROW = icc_profile(((0.4361, 0.2225, 0.0139), (0.3851, 0.7169, 0.0971), (0.1431, 0.0606, 0.7141)), 1.8)


def tiff_orientation(kind, count, value):
    return (b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1) +
            struct.pack("<HHII", 0x112, kind, count, value) + b"\0\0\0\0")


def png_picture(w, h, chunks_before=b"", chunks_after=b"", colour=2, rows=None):
    channels = {0: 1, 2: 3, 6: 4}[colour]
    raw = rows if rows is not None else b"".join(
        b"\1" + bytes((x * 7 + y * 3 + c * 50) & 255 for x in range(w) for c in range(channels))
        for y in range(h))
    return (SIGNATURE + ihdr(w, h, 8, colour) + chunks_before +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunks_after + chunk(b"IEND", b""))


def iccp(profile):
    return chunk(b"iCCP", b"p\0\0" + zlib.compress(profile))


save("meta-exif-turned.png", png_picture(W, H, chunk(b"eXIf", tiff_orientation(3, 1, 6))))
save("meta-exif-byte.png", png_picture(W, H, chunk(b"eXIf", tiff_orientation(1, 1, 6))))
save("meta-exif-two.png", png_picture(W, H, chunk(b"eXIf", tiff_orientation(3, 1, 8)) +
                                      chunk(b"eXIf", tiff_orientation(3, 1, 6))))
save("meta-iccp.png", png_picture(W, H, iccp(WIDE)))
save("meta-srgb-iccp.png", png_picture(W, H, chunk(b"sRGB", b"\0") + iccp(WIDE)))
save("meta-two-iccp.png", png_picture(W, H, iccp(WIDE) + iccp(NARROW)))
save("meta-exif-after.png", png_picture(W, H, chunks_after=chunk(b"eXIf", tiff_orientation(3, 1, 6))))


def jpeg_with(segments):
    base = open(os.path.join(OUT, "baseline.jpg"), "rb").read()
    return base[:2] + b"".join(segments) + base[2:]


def app(marker, payload):
    return bytes((0xFF, marker)) + struct.pack(">H", len(payload) + 2) + payload


def exif_app(kind, count, value):
    return app(0xE1, b"Exif\0\0" + tiff_orientation(kind, count, value))


def icc_app(number, count, part):
    return app(0xE2, b"ICC_PROFILE\0" + bytes((number, count)) + part)


half = len(WIDE) // 2
save("meta-exif-turned.jpg", jpeg_with([exif_app(3, 1, 6)]))
save("meta-exif-ascii.jpg", jpeg_with([exif_app(2, 2, ord("6"))]))
save("meta-exif-two.jpg", jpeg_with([exif_app(3, 1, 6), exif_app(3, 1, 8)]))
save("meta-icc.jpg", jpeg_with([icc_app(1, 1, WIDE)]))
save("meta-icc-reversed.jpg", jpeg_with([icc_app(2, 2, WIDE[half:]), icc_app(1, 2, WIDE[:half])]))
save("meta-icc-zero.jpg", jpeg_with([icc_app(0, 1, WIDE)]))
save("meta-icc-two.jpg", jpeg_with([icc_app(1, 1, WIDE), icc_app(1, 1, NARROW)]))
save("meta-icc-counts.jpg", jpeg_with([icc_app(1, 2, WIDE[:half]), icc_app(2, 3, WIDE[half:])]))

# Shapes, small enough for a seed: very tall and very wide pictures of a pattern.
save("shape-tall.png", png_picture(1, 200000, colour=0,
                                   rows=b"".join(b"\0" + bytes((y & 255,)) for y in range(200000))))
save("shape-wide.png", png_picture(100000, 2, colour=0,
                                   rows=b"".join(b"\2" + bytes(x & 255 for x in range(100000)) for _ in range(2))))
save("shape-narrow.png", png_picture(64, 4000))

# Other formats, by their first bytes.
for name, data in {
        "other.gif": b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\0\0\0\0\1\0\1\0\0\2\2D\1\0;",
        "other.tif": b"II*\0\x08\0\0\0\0\0",
        "other.webp": b"RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0",
        "other.pdf": b"%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n",
        "other.ppm": b"P6\n1 1\n255\n\0\0\0",
}.items():
    save(name, data)

# Damaged picture data: a wrong Adler-32, a row filter that does not exist, too few rows.
good = png_picture(W, H)
stream = zlib.compress(b"".join(b"\0" + bytes(W * 3) for _ in range(H)))
save("damaged-adler.png", SIGNATURE + ihdr(W, H) + chunk(b"IDAT", stream[:-1] + bytes((stream[-1] ^ 1,))) +
     chunk(b"IEND", b""))
# The same wrong Adler-32 in an IDAT chunk of its own, after the one with the rows.
save("damaged-adler-own-chunk.png", SIGNATURE + ihdr(W, H) + chunk(b"IDAT", stream[:-4]) +
     chunk(b"IDAT", stream[-4:-1] + bytes((stream[-1] ^ 1,))) + chunk(b"IEND", b""))
save("damaged-filter.png", SIGNATURE + ihdr(W, H) +
     chunk(b"IDAT", zlib.compress(b"".join(b"\7" + bytes(W * 3) for _ in range(H)))) + chunk(b"IEND", b""))
save("damaged-rows.png", SIGNATURE + ihdr(W, H) +
     chunk(b"IDAT", zlib.compress(b"".join(b"\0" + bytes(W * 3) for _ in range(H - 1)))) + chunk(b"IEND", b""))

# BMPs: transparent only outside the corner, a run-length picture stored top-down.
pixels = b"".join(struct.pack("<I", ((x * 9) & 255) | (((y * 5) & 255) << 8) |
                              ((0 if x < 4 and y < 4 else 200) << 24))
                  for y in range(H) for x in range(W))
save("bmp-alpha-outside.bmp", bmp(32, 6, pixels, masks=struct.pack("<4I", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
rle = bytearray(bmp(8, 1, bytes((W, 9, 0, 0)) * H + b"\0\1", grey_palette(256)))
rle[22:26] = struct.pack("<i", -H)
save("bmp-rle-top-down.bmp", bytes(rle))
# A run-length BMP within the pixel count whose height is longer than any side the converter
# accepts.
save("bmp-side-too-long.bmp", bmp(8, 1, bytes((1, 9, 0, 0)) * 16 + b"\0\1", grey_palette(256), width=1,
                                  height=4194305))
