"""A reader of the archive layout written apart from the C++ code, used to
check what kom writes rule by rule: header words, table text forms and
attribute order, default-level zlib streams, the checksum chain and local
MS-DOS times."""

import os
import re
import struct
import sys
import time
import xml.dom.minidom
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "tools"))
from kom_layout import SIGNATURE  # noqa: E402

ATTRIBUTES = ["Name", "Size", "CompressedSize", "CheckSum", "FileTime", "Algorithm"]


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (0xEDB88320 ^ (c >> 1)) if c & 1 else c >> 1
        table.append(c)
    return table


TABLE = crc_table()


def running(reg, data):
    for b in data:
        reg = TABLE[(b ^ reg) & 0xFF] ^ (reg >> 8)
    return reg


def hex_text(value):
    return "%04x" % value


def dos_time(seconds):
    t = time.localtime(seconds)
    if t.tm_year < 1980:
        return 0x00210000
    return ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 | t.tm_hour << 11
            | t.tm_min << 5 | min(t.tm_sec, 59) // 2)


def check_archive(path, files):
    """files: {name: (content bytes, mtime seconds)}. Returns a list of faults."""
    faults = []
    with open(path, "rb") as archive:
        data = archive.read()
    if data[:27] != SIGNATURE or data[27:52] != bytes(25):
        faults.append("signature")
    count, flag, zero, table_time, table_size = struct.unpack("<IIIIi", data[52:72])
    if flag != 1 or zero != 0:
        faults.append("flag or zero word")
    table = data[72:72 + table_size]
    if not table.startswith(b'<?xml version="1.0"?>'):
        faults.append("declaration: %r" % table[:40])
    if re.search(rb">\s+<", table):
        faults.append("whitespace between elements")
    document = xml.dom.minidom.parseString(table)
    root = document.documentElement
    if root.tagName != "Files":
        faults.append("document element " + root.tagName)
    elements = [n for n in root.childNodes]
    if count != len(elements):
        faults.append("entry count %d for %d elements" % (count, len(elements)))
    position = 72 + table_size
    reg = 0
    seen = set()
    for element in elements:
        if element.nodeType != element.ELEMENT_NODE or element.tagName != "File" or element.childNodes:
            faults.append("not an empty File element")
            continue
        order = [element.attributes.item(i).name for i in range(element.attributes.length)]
        name = element.getAttribute("Name")
        # minidom keeps attributes in document order
        if order != ATTRIBUTES:
            faults.append("%s: attributes %s" % (name, order))
        size = int(element.getAttribute("Size"))
        csize = int(element.getAttribute("CompressedSize"))
        stream = data[position:position + csize]
        position += csize
        reg = running(reg, stream)
        if element.getAttribute("CheckSum") != hex_text(reg):
            faults.append("%s: CheckSum %s, expected %s" % (name, element.getAttribute("CheckSum"), hex_text(reg)))
        if element.getAttribute("Algorithm") != "0":
            faults.append(name + ": Algorithm")
        if name not in files:
            faults.append("unexpected entry " + name)
            continue
        seen.add(name)
        content, mtime = files[name]
        if size != len(content) or element.getAttribute("Size") != str(size):
            faults.append("%s: Size %d" % (name, size))
        compressor = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
        if stream != compressor.compress(content) + compressor.flush():
            faults.append(name + ": stream differs from zlib's default level")
        if element.getAttribute("FileTime") != hex_text(dos_time(mtime)):
            faults.append("%s: FileTime %s, expected %s" % (name, element.getAttribute("FileTime"),
                                                             hex_text(dos_time(mtime))))
    if position != len(data):
        faults.append("data region ends at %d of %d" % (position, len(data)))
    missing = set(files) - seen
    if missing:
        faults.append("missing entries %s" % sorted(missing))
    return faults
