#!/usr/bin/env python3
"""Writes the two metafile fixtures of the picture tests, record by record.

picture.wmf: a placeable Windows metafile, 100 x 80 units at 96 units per
inch: a blue rectangle over the whole picture with a yellow ellipse on it.
picture.emf: an enhanced metafile of the same drawing, 100 x 80 pixels.
"""
import struct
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


if __name__ == "__main__":
    write_wmf(HERE / "picture.wmf")
    write_emf(HERE / "picture.emf")
