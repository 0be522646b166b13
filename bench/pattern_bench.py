"""What hostile patterns cost (run.py --edits runs it after the edits).

- `kom pack` of a folder of 1,500 small files beside a `.komignore` of
  1 MiB, in three shapes: 524,288 lines of one character each (mostly the
  same few lines again); 1 MiB of different lines (names to leave out and
  wildcard patterns, none of them matching a file); and 1 MiB of different
  wildcard patterns whose last line leaves out every file (so that each
  file is left out by the last of 100,000 patterns). Target: under 1 s each.
- The same with 1,500 files of 240-character names and 1 MiB of different
  patterns that begin and end with "*" around sets and a plain run every
  name holds ("*[!z]N.q[!x]*" and the like), none matching: no lookup by a
  first, last or held character passes any of them by: the set's bound
  (1,024 steps for each character of a name) refuses it, exit status 1.
- `kom list` of an archive whose one entry has a name of 1 MB, with a
  pattern of 1,000 characters that fails only at its end: with a matcher
  whose cost grows as name x pattern this takes seconds. Target: under
  1 s, about what listing the archive with no pattern takes.

Each figure is a median of the runs, with kom's peak memory."""

from __future__ import annotations

import statistics
import zlib
from pathlib import Path

FILES = 1500
IGNORE_SIZE = 1 << 20
TARGET_SECONDS = 1.0
LONG_NAME = 1_000_000
LONG_PATTERN = 1000


def one_character_lines() -> bytes:
    """524,288 lines of one character: letters no file is named."""
    letters = b"qwxzQWXZ"
    return b"".join(letters[i % len(letters):i % len(letters) + 1] + b"\n" for i in range(IGNORE_SIZE // 2))


def different_lines() -> bytes:
    """At most 1 MiB (what kom reads) of different lines: every fourth a
    wildcard pattern."""
    lines, size, i = [], 0, 0
    while True:
        line = (f"*.x{i:06d}" if i % 4 == 0 else f"gone{i:07d}.dat").encode() + b"\n"
        if size + len(line) > IGNORE_SIZE:
            return b"".join(lines)
        lines.append(line)
        size += len(line)
        i += 1


def wildcards_then_all() -> bytes:
    """At most 1 MiB of different wildcard patterns, the last "*.dat"."""
    last = b"*.dat\n"
    lines, size, i = [], len(last), 0
    while True:
        line = f"*.x{i:06d}\n".encode()
        if size + len(line) > IGNORE_SIZE:
            return b"".join(lines) + last
        lines.append(line)
        size += len(line)
        i += 1


def held_everywhere() -> bytes:
    """At most 1 MiB of different patterns "*[!A]N.qB[!C]*" (A, B, C letters,
    B and C never in the names): each holds "N.q", which every name holds."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    lines, size, i = [], 0, 0
    while True:
        a, b, c = letters[i % 26], letters[i // 26 % 26], letters[i // 676 % 26]
        line = f"*[!{a}]N.q{b}{c}[!{letters[i // 17576 % 26]}]*\n".encode()
        if size + len(line) > IGNORE_SIZE:
            return b"".join(lines)
        lines.append(line)
        size += len(line)
        i += 1


def long_name_archive(path: Path, kom_layout, running_checksum) -> None:
    stream = zlib.compress(b"", 9)
    name = "a" * LONG_NAME
    table = (f'<?xml version="1.0"?><Files><File Name="{name}" Size="0" CompressedSize="{len(stream)}" '
             f'CheckSum="{running_checksum(0, stream):08x}" FileTime="40d978d8" Algorithm="0"/></Files>').encode()
    with open(path, "wb") as f:
        f.write(kom_layout.header(1, len(table)))
        f.write(table)
        f.write(stream)


def pattern_bench(kom: Path, scratch: Path, runs: int, run_timed, running_checksum, say) -> list[str]:
    """Returns the lines of the summary; run_timed and running_checksum are run.py's."""
    import kom_layout

    work = scratch / "patterns"
    work.mkdir()
    logs = scratch / "logs"
    logs.mkdir(exist_ok=True)
    folder = work / "files"
    folder.mkdir()
    for i in range(FILES):
        (folder / f"file{i:04d}.dat").write_bytes(b"x" * (i % 64))

    def timed(label, argv, expect=0):
        log = logs / f"patterns_{label}.log"
        seconds, code, peak = run_timed(argv, work, log, rss=True)
        if code != expect:
            raise RuntimeError(f"{label}: exit status {code}, not {expect}; see {log}")
        return seconds, peak

    def line(what, measured, target):
        seconds = statistics.median(s for s, _ in measured)
        peak = max((p for _, p in measured if p is not None), default=None)
        met = "met" if seconds < target else "NOT met"
        peak_text = f"{peak / 1024:.1f} MiB" if peak else "peak not measured"
        return f"  {what:<52}{seconds:7.2f} s  ({met}; target < {target:.0f} s); {peak_text}"

    lines = []
    archive = work / "files.kom"
    for label, shape, content in (("short", "524,288 lines of one character", one_character_lines()),
                                  ("different", "1 MiB of different lines", different_lines()),
                                  ("last", "wildcards, the last leaving out all", wildcards_then_all())):
        (folder / ".komignore").write_bytes(content)
        say(f"kom pack of {FILES} files with a .komignore of {shape}, x{runs} ...")
        measured = []
        for i in range(runs):
            archive.unlink(missing_ok=True)
            measured.append(timed(f"pack_{label}_{i + 1}",
                                  [str(kom), "pack", "-q", "-o", str(archive), str(folder)]))
        lines.append(line(f"pack, .komignore of {shape}", measured, TARGET_SECONDS))

    # Names that hold the plain run of every pattern, but none of what follows it.
    held = work / "held"
    held.mkdir()
    for i in range(FILES):
        (held / (f"N.q{i:04d}".ljust(236, "0") + ".dat")).write_bytes(b"x" * (i % 64))
    (held / ".komignore").write_bytes(held_everywhere())
    # Refused by the set's bound (matching them all took 184 s before it).
    say(f"kom pack of {FILES} files of 240-character names with a .komignore of patterns every name "
        f"passes the lookups of, x{runs} ...")
    measured = []
    for i in range(runs):
        archive.unlink(missing_ok=True)
        measured.append(timed(f"pack_held_{i + 1}", [str(kom), "pack", "-q", "-o", str(archive), str(held)],
                              expect=1))
    lines.append(line("pack, 240-character names, patterns held by all", measured, TARGET_SECONDS))

    long_archive = work / "long.kom"
    long_name_archive(long_archive, kom_layout, running_checksum)
    # Between two stars, what the name holds everywhere but for the last
    # letter: every place of the name starts a try that fails only at its end.
    pattern = "*" + "a" * (LONG_PATTERN - 3) + "b*"
    say(f"kom list of a {LONG_NAME:,}-byte name, with no pattern and with one of {len(pattern)} characters, "
        f"x{runs} ...")
    plain = [timed(f"list_long_{i + 1}", [str(kom), "list", str(long_archive)]) for i in range(runs)]
    matched = [timed(f"list_long_pattern_{i + 1}", [str(kom), "list", str(long_archive), pattern], expect=1)
               for i in range(runs)]
    lines.append(line(f"list of a {LONG_NAME:,}-byte name", plain, TARGET_SECONDS))
    lines.append(line(f"list of it with a {len(pattern)}-character pattern", matched, TARGET_SECONDS))
    return lines
