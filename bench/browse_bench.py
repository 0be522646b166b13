#!/usr/bin/env python3
"""The archive browser's model (komview's list) on a 1,000,000-entry archive.

Usage: browse_bench.py --kom PATH --bench PATH [--entries N] [--runs N] [--scratch DIR] [--keep]

Generates an archive of --entries entries (default 1,000,000), each a small
zlib stream of a few hundred bytes, names in no particular order, sizes and
times that vary, then measures, warm-cache, medians of --runs runs:
  1. opening until the rows can be drawn (kom_browse_bench open: the table
     read, the first rows' cells and the status line made; the process
     ends there) against `kom list ARCHIVE >/dev/null` (goal <= 1.2 x), with
     the peak resident memory of the browser's process while it also
     checks (kom_browse_bench check) against the README's reading bound
     (6 x table size + 64 MiB);
  2. the background check (open, then every entry checked) against
     `kom verify ARCHIVE` (goal: >= 0.9 x its throughput);
  3. sorting by each column, both ways and back (goal <= 0.5 s each), and
     filter keystrokes, each narrowing, a pattern and a clearing (goal
     <= 50 ms a keystroke).
Speed never fails the run: the goals are printed as met or not met. Exit
status 1 when a run fails or the peak passes the bound.
"""

from __future__ import annotations

import argparse
import shutil
import statistics
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tools"))
import kom_layout  # noqa: E402
from run import GNU_TIME, MIB, run_timed, running_checksum  # noqa: E402

WORDS = ["texture", "model", "script", "sound", "map", "ui", "effect", "shader", "font", "config"]
EXTENSIONS = ["dds", "lua", "wav", "xml", "dat", "txt"]


def write_archive(path: Path, entries: int) -> int:
    """The archive; returns its table's size."""
    streams = {}
    elements = [b'<?xml version="1.0"?><Files>']
    data = []
    reg = 0
    for i in range(entries):
        # Names out of table order; a few hundred kinds of content.
        k = (i * 7919) % entries
        name = f"{WORDS[k % len(WORDS)]}_{k:07d}.{EXTENSIONS[i % len(EXTENSIONS)]}"
        kind = i % 500
        if kind not in streams:
            content = (f"entry of kind {kind} " * (1 + kind % 40)).encode()
            streams[kind] = (content, zlib.compress(content, 6))
        content, stream = streams[kind]
        reg = running_checksum(reg, stream)
        dos_time = 0x3A210000 + ((i * 37) % 100000)
        elements.append(b'<File Name="%s" Size="%d" CompressedSize="%d" CheckSum="%08x" FileTime="%08x" '
                        b'Algorithm="0"/>' % (name.encode(), len(content), len(stream), reg, dos_time))
        data.append(stream)
    elements.append(b"</Files>")
    table = b"".join(elements)
    with open(path, "wb") as f:
        f.write(kom_layout.header(entries, len(table)))
        f.write(table)
        for piece in data:
            f.write(piece)
    return len(table)


def fields(log: Path) -> dict:
    """The lines "name seconds ..." that kom_browse_bench printed."""
    found = {}
    for line in log.read_text().splitlines():
        parts = line.split()
        if len(parts) >= 2:
            try:
                found[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return found


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--kom", type=Path, required=True)
    ap.add_argument("--bench", type=Path, required=True, help="kom_browse_bench")
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--scratch", type=Path, default=None)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    args.kom, args.bench = args.kom.resolve(), args.bench.resolve()
    scratch = Path(tempfile.mkdtemp(prefix="kom-browse-bench-", dir=args.scratch))
    ok = True
    try:
        archive = scratch / "many.kom"
        print(f"generating a {args.entries}-entry archive ...", file=sys.stderr, flush=True)
        table_size = write_archive(archive, args.entries)
        archive_size = archive.stat().st_size
        bound = 6 * table_size + 64 * MIB

        def timed(argv, name, rss=False, shell=False):
            nonlocal ok
            times, peaks, outputs = [], [], []
            for run in range(args.runs):
                log = scratch / f"{name}-{run}.log"
                seconds, code, peak = run_timed(argv, scratch, log, shell=shell, rss=rss)
                if code != 0:
                    ok = False
                    print(f"{name}: exit {code} (log {log})", file=sys.stderr)
                times.append(seconds)
                peaks.append(peak)
                outputs.append(log)
            return statistics.median(times), peaks, outputs

        print("timing kom list, kom verify and the model ...", file=sys.stderr, flush=True)
        list_s, _, _ = timed(f"'{args.kom}' list '{archive}' >/dev/null", "list", shell=True)
        verify_s, _, _ = timed([str(args.kom), "verify", str(archive)], "verify")
        open_s, _, open_logs = timed([str(args.bench), "open", str(archive)], "open")
        check_s, check_peaks, check_logs = timed([str(args.bench), "check", str(archive)], "check", rss=True)
        steps_log = scratch / "steps.log"
        _, code, _ = run_timed([str(args.bench), "steps", str(archive)], scratch, steps_log)
        ok = ok and code == 0

        opened_in = statistics.median(fields(log).get("open", float("nan")) for log in open_logs)
        peak = max((p for p in check_peaks if p is not None), default=None)
        peak_bytes = peak * 1024 if peak is not None else None
        within = peak_bytes is not None and peak_bytes <= bound and GNU_TIME is not None
        ok = ok and within

        def goal(met: bool) -> str:
            return "goal met" if met else "GOAL NOT MET"

        print()
        print(f"the archive browser's model: {args.entries} entries, table {table_size / MIB:.1f} MiB, "
              f"archive {archive_size / MIB:.1f} MiB, median of {args.runs} runs, warm cache")
        print(f"  open until rows can be drawn  {open_s:7.3f} s (in the process {opened_in:.3f} s)   "
              f"kom list >/dev/null {list_s:7.3f} s   {open_s / list_s:.2f} x  (<= 1.2 x: {goal(open_s <= 1.2 * list_s)})")
        print(f"  peak memory, open and check   {peak_bytes / MIB if peak_bytes else float('nan'):7.1f} MiB   "
              f"bound 6 x table + 64 MiB = {bound / MIB:.1f} MiB   {'ok' if within else 'PAST THE BOUND'}"
              f"{'' if GNU_TIME else ' (GNU time is needed to measure it)'}")
        speed = verify_s / check_s
        print(f"  background check              {check_s:7.3f} s   kom verify {verify_s:7.3f} s   "
              f"{speed:.2f} x its throughput  (>= 0.9 x: {goal(speed >= 0.9)})")
        steps = fields(steps_log)
        for name, seconds in steps.items():
            if name in ("open", "check"):
                continue
            limit = 0.05 if name.startswith(("keystroke", "pattern", "clear")) else 0.5
            print(f"  {name:32} {seconds * 1000:8.1f} ms   (<= {limit * 1000:.0f} ms: {goal(seconds <= limit)})")
        for line in steps_log.read_text().splitlines():
            if "shown" in line:
                print(f"    {line}")
    finally:
        if ok and not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            print(f"kept {scratch}", file=sys.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
