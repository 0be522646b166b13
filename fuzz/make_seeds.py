#!/usr/bin/env python3
"""Makes the seed corpus of the fuzz targets in a scratch folder.

usage: make_seeds.py KOM OUT [ARCHIVE...]

Packs a few folders with the given kom program (ordinary files, an empty
file, an empty folder, names with markup and non-ASCII characters, data
that does and does not compress), copies the given archives, and wraps a
few hostile tables in headers. OUT/reader gets whole archives, OUT/table
the table texts alone, OUT/preview the preview's inputs: the pictures and
texts of tests/data/fuzz/preview and a few hostile pictures, each behind
the selector byte of preview_fuzzer.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from kom_layout import header  # noqa: E402

FOLDERS = {
    "plain": {"a.txt": b"abc", "empty.bin": b"", "lorem.txt": b"lorem ipsum dolor sit amet " * 120},
    "names": {
        "a&b'c\"<>.dat": b"markup",
        "\u4e2d\u6587 \u540d.txt": "\u4f60\u597d".encode() * 20,
        ".hidden": b"h",
        "tab\there": b"t",
        "line\nbreak": b"n",
        "&amp;&#38;": b"e",
    },
    "empty": {},
    "mixed": {
        "random.bin": random.Random(7).randbytes(3000),
        "blocks.txt": b"".join(b"line %05d of a longer text\n" % i for i in range(600)),
    },
    "many": {"f%02d" % i: bytes([i]) * i for i in range(24)},
}

HOSTILE_TABLES = [
    b'<?xml version="1.0"?><!DOCTYPE Files [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
    b'<Files><File Name="&x;" CompressedSize="8"/></Files>',
    b'<?xml version="1.0"?><!DOCTYPE Files [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;">]>'
    b'<Files><File Name="&b;" CompressedSize="8"/></Files>',
    b'<Files><File Name="../x" CompressedSize="8"/><File Name="/abs" CompressedSize="8"/></Files>',
    b'<Files><File Name="a\\b" CompressedSize="8"/><File Name="c:x" CompressedSize="8"/></Files>',
    b'<Files><File Name="" CompressedSize="8"/><File Name="." CompressedSize="8"/><File Name=".." CompressedSize="8"/></Files>',
    b'<Files><File Name="n&#0;ul" CompressedSize="8"/><File Name="&#x10FFFF;" CompressedSize="8"/></Files>',
    b'<Files><File Name="x" CompressedSize="-1"/><File Name="y" CompressedSize="0x10"/>'
    b'<File Name="z" CompressedSize="2147483648"/><File Name="w"/></Files>',
    b'<Files><!-- c --><?pi x?><File Name="p"><![CDATA[<File/>]]></File>text<Other Name="q" CompressedSize="8"/></Files>',
    b"\xef\xbb\xbf<Files><File Name='bom' CompressedSize='8' Size='0'/></Files>",
    "<Files><File Name=\"utf16\" CompressedSize=\"8\"/></Files>".encode("utf-16"),
    # references a parser might wrap round to 0, in both encodings
    "<Files><File Name=\"n&#0;ul\" CompressedSize=\"8\"/></Files>".encode("utf-16"),
    b'<Files><File Name="n&#4294967296;ul" CompressedSize="8"/><File Name="&#x100000000;" CompressedSize="8"/>'
    b'<File Name="&#x1000000000000;" CompressedSize="8"/><File Name="&#xD800;&#1;" CompressedSize="8"/></Files>',
    # a repeated attribute and a second document element
    b'<Files><File Name="a.txt" Name="../evil" CompressedSize="8"/></Files>',
    b'<Files><File Name="a" CompressedSize="8"/></Files><Files><File Name="../evil" CompressedSize="8"/></Files>',
    b'<Files><File Name="a" CompressedSize="+-8" Size="-+1"/></Files>',
]

EMPTY_STREAM = bytes.fromhex("789c030000000001")

PREVIEW_INPUTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "fuzz", "preview")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_of(width, height, rows):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(rows))
            + png_chunk(b"IEND", b""))


# Selector byte, then the picture (see fuzz/preview_fuzzer.cpp).
HOSTILE_PICTURES = {
    # a declared size at the cap whose rows are a zlib bomb
    "png-bomb": b"\x00" + png_of(16384, 16384, bytes(1 << 20)),
    "png-small": b"\x00" + png_of(3, 2, bytes(2 * 13)),
    # LZW codes past the table right after the clear code
    "gif-lzw": b"\x02GIF89a\x04\x00\x04\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
               b"\x2c\x00\x00\x00\x00\x04\x00\x04\x00\x00\x02\x04\xfc\xff\xff\xff\x00\x3b",
    # RLE8 bitmap, 4 x 4, runs and an absolute run
    "bmp-rle8": b"\x03BM" + struct.pack("<IHHI", 0, 0, 0, 54 + 8) + struct.pack("<IiiHHIIiiII", 40, 4, 4, 1, 8, 1,
                                                                              0, 0, 0, 2, 0)
                + b"\x00\x00\x00\x00\xff\xff\xff\x00" + b"\x04\x01\x00\x00\x00\x04\x00\x01\x01\x00\x00\x00\x00\x01",
}


def table_of(archive):
    (size,) = struct.unpack_from("<i", archive, 68)
    return archive[72:72 + size] if 0 <= size <= len(archive) - 72 else b""


def main():
    kom, out, archives = sys.argv[1], sys.argv[2], sys.argv[3:]
    folders = os.path.join(out, "folders")
    reader = os.path.join(out, "reader")
    table = os.path.join(out, "table")
    shutil.rmtree(out, ignore_errors=True)
    for path in (folders, reader, table):
        os.makedirs(path)

    for name, files in FOLDERS.items():
        folder = os.path.join(folders, name)
        os.mkdir(folder)
        for entry, content in files.items():
            with open(os.path.join(folder, entry), "wb") as f:
                f.write(content)
        subprocess.run([kom, "pack", "--quiet", "-j", "1", folder], check=True)
        archives.append(folder + ".Kom")

    for path in archives:
        with open(path, "rb") as f:
            archive = f.read()
        name = os.path.basename(path)
        with open(os.path.join(reader, name), "wb") as f:
            f.write(archive)
        with open(os.path.join(table, name + ".xml"), "wb") as f:
            f.write(table_of(archive))

    preview = os.path.join(out, "preview")
    shutil.copytree(PREVIEW_INPUTS, preview)
    for name, picture in HOSTILE_PICTURES.items():
        with open(os.path.join(preview, name), "wb") as f:
            f.write(picture)

    for i, text in enumerate(HOSTILE_TABLES):
        with open(os.path.join(table, "hostile%02d.xml" % i), "wb") as f:
            f.write(text)
        with open(os.path.join(reader, "hostile%02d.kom" % i), "wb") as f:
            f.write(header(1, len(text)) + text + EMPTY_STREAM)


if __name__ == "__main__":
    main()
