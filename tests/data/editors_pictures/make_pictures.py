#!/usr/bin/env python3
"""Writes the picture fixtures of the editing-page tests, byte by byte.

Every picture is 100 x 80 pixels (or units): a blue field with a yellow
ellipse or block in the middle, so a test can tell a drawn picture from an
empty one by its colours.

picture.wmf: a placeable Windows metafile at 96 units per inch.
picture.emf: an enhanced metafile on a 1024 x 768 pixel, 320 x 240 mm device.
picture.bmp: 24-bit bottom-up bitmap. picture.png: 8-bit RGB, one IDAT.
picture.gif: GIF89a with a four-colour table, codes written without
compression (a clear code before the table fills). picture.ico: one 32 x 32
entry holding a PNG. picture.jpg is not written here: it was saved once with
Qt's JPEG writer from the same drawing.
"""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
BLUE = 0x00C04020   # COLORREF 0x00BBGGRR
YELLOW = 0x0000E0F0
WIDTH, HEIGHT = 100, 80


def wmf_record(function, *params):
    body = b"".join(struct.pack("<h", p) if isinstance(p, int) else p for p in params)
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def wmf_brush(color):
    return wmf_record(0x02FC, struct.pack("<HIH", 0, color, 0))  # META_CREATEBRUSHINDIRECT


def write_wmf(path):
    records = [
        wmf_record(0x0103, 8),                    # META_SETMAPMODE MM_ANISOTROPIC
        wmf_record(0x020B, 0, 0),                 # META_SETWINDOWORG y, x
        wmf_record(0x020C, HEIGHT, WIDTH),        # META_SETWINDOWEXT y, x
        wmf_brush(BLUE),
        wmf_record(0x012D, 0),                    # META_SELECTOBJECT
        wmf_record(0x041B, HEIGHT, WIDTH, 0, 0),  # META_RECTANGLE bottom, right, top, left
        wmf_record(0x01F0, 0),                    # META_DELETEOBJECT
        wmf_brush(YELLOW),
        wmf_record(0x012D, 0),
        wmf_record(0x0418, HEIGHT - 15, WIDTH - 20, 15, 20),  # META_ELLIPSE
        wmf_record(0x01F0, 0),
        wmf_record(0x0000),                       # META_EOF
    ]
    body = b"".join(records)
    header_words = 9
    size_words = header_words + len(body) // 2
    max_record = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, header_words, 0x0300, size_words, 1, max_record, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, WIDTH, HEIGHT, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    path.write_bytes(placeable + struct.pack("<H", checksum) + header + body)


def emf_record(kind, payload=b""):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def write_emf(path):
    records = [
        emf_record(39, struct.pack("<IIII", 1, 0, BLUE, 0)),        # EMR_CREATEBRUSHINDIRECT
        emf_record(37, struct.pack("<I", 1)),                       # EMR_SELECTOBJECT
        emf_record(43, struct.pack("<iiii", 0, 0, WIDTH, HEIGHT)),  # EMR_RECTANGLE
        emf_record(40, struct.pack("<I", 1)),                       # EMR_DELETEOBJECT
        emf_record(39, struct.pack("<IIII", 1, 0, YELLOW, 0)),
        emf_record(37, struct.pack("<I", 1)),
        emf_record(42, struct.pack("<iiii", 20, 15, WIDTH - 20, HEIGHT - 15)),  # EMR_ELLIPSE
        emf_record(40, struct.pack("<I", 1)),
        emf_record(14, struct.pack("<III", 0, 16, 20)),            # EMR_EOF
    ]
    body = b"".join(records)
    total = 88 + len(body)
    # Reference device 1024 x 768 pixels on 320 x 240 mm: 0.3125 mm a pixel.
    frame_w = round(WIDTH * 31.25) - 1
    frame_h = round(HEIGHT * 31.25) - 1
    header = struct.pack(
        "<II iiii iiii IIII HH III ii ii",
        1, 88,
        0, 0, WIDTH - 1, HEIGHT - 1,
        0, 0, frame_w, frame_h,
        0x464D4520, 0x00010000, total, len(records) + 1,
        2, 0,
        0, 0, 0,
        1024, 768,
        320, 240,
    )
    assert len(header) == 88
    path.write_bytes(header + body)


def pixel(x, y, width=WIDTH, height=HEIGHT):
    """RGB of the raster drawing: yellow block in the middle of a blue field."""
    inside = width // 5 <= x < width - width // 5 and height // 5 <= y < height - height // 5
    return (0xF0, 0xE0, 0x00) if inside else (0x20, 0x40, 0xC0)


def write_bmp(path):
    row_bytes = (WIDTH * 3 + 3) & ~3
    rows = []
    for y in reversed(range(HEIGHT)):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(WIDTH))
        rows.append(row + b"\0" * (row_bytes - len(row)))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    path.write_bytes(header + info + pixels)


def png_bytes(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y, width, height)) for x in range(width))
                   for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def write_png(path):
    path.write_bytes(png_bytes(WIDTH, HEIGHT))


def write_ico(path):
    image = png_bytes(32, 32)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image), 6 + 16)
    path.write_bytes(directory + entry + image)


def write_gif(path):
    palette = [(0x20, 0x40, 0xC0), (0xF0, 0xE0, 0x00), (0, 0, 0), (0xFF, 0xFF, 0xFF)]
    indexes = [palette.index(pixel(x, y)) for y in range(HEIGHT) for x in range(WIDTH)]
    min_code_size = 2
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    # Three-bit codes throughout: a clear code every few codes keeps the
    # decoder's table from growing past what three bits can name.
    codes = []
    for i, index in enumerate(indexes):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    bits, nbits, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255])
                      for i in range(0, len(data), 255)) + b"\0"
    screen = struct.pack("<6sHHBBB", b"GIF89a", WIDTH, HEIGHT, 0xF1, 0, 0)
    table = b"".join(bytes(c) for c in palette)
    image = struct.pack("<BHHHHB", 0x2C, 0, 0, WIDTH, HEIGHT, 0)
    path.write_bytes(screen + table + image + bytes([min_code_size]) + blocks + b";")


if __name__ == "__main__":
    write_bmp(HERE / "picture.bmp")
    write_png(HERE / "picture.png")
    write_ico(HERE / "picture.ico")
    write_gif(HERE / "picture.gif")
    write_wmf(HERE / "picture.wmf")
    write_emf(HERE / "picture.emf")
