"""The archive header for the project's Python tools and tests: the one
copy of the signature and of the header's layout outside the C++ code."""

import struct

SIGNATURE = b"KOG GC TEAM MASSFILE V.0.3."
TABLE_TIME = 0x40D978D8  # 25 June 2012 15:06:48, as MS-DOS date-time


def header(count, table_size, table_time=TABLE_TIME):
    """The 72 header bytes: signature and zeros, entry count, 1, 0, table time, table size."""
    return SIGNATURE + bytes(52 - len(SIGNATURE)) + struct.pack("<IIIIi", count, 1, 0, table_time, table_size)
