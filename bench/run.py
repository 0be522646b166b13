#!/usr/bin/env python3
"""Benchmark `kom pack` / `kom unpack` against zlib's in-memory speed and
against zip/unzip and tar+pigz, all on the same freshly generated corpus.

Usage:
  run.py --kom PATH [--limit PATH] [--big] [--runs N] [--seed S] [--keep]
         [--scratch DIR] [--json FILE]
  run.py --kom PATH --table-memory [--entries N] [--scratch DIR] [--keep]
  run.py --kom PATH --edits [--runs N] [--scratch DIR] [--keep]

Steps:
  1. generate the corpus (make_corpus.py, deterministic from --seed) in a
     new scratch folder under --scratch DIR (default ${TMPDIR:-/tmp}),
     removed at the end unless --keep or something failed;
  2. time `kom pack -j N --quiet` and `kom unpack -j N --quiet`, N the cores
     this process may use (usable_cores: what nproc says under taskset),
     given to pigz and the limit alike (median of --runs runs,
     with --big twice: the huge member first in table order, then last,
     the previous output removed between runs), with each run's peak
     resident memory (ru_maxrss from wait4 on kom itself, see run_timed);
     check the archive is byte-identical across runs and with
     `kom pack -j 1` (one extra run; warns loudly when not); check every
     unpacked file matches the corpus (size and SHA-256; fails when not);
  2b. with --big, the huge member alone in a folder: `kom pack -j 1`
     against `-j 2` (and -j with every core), in turn, beside the speed-up
     that its 1 MiB pieces allow on N threads if they cost the same, and
     the size of its stored stream against one zlib-6 stream of it;
  3. run kom_zlib_limit (--limit) on the same files: zlib compress2 level 6,
     zlib uncompress and libdeflate decode in memory, one stream per file
     (files of 8 MiB or more in kom's 1 MiB pieces, every piece a job),
     largest first, on as many threads as kom (usable_cores), wall time of
     all threads = the limit; one run right after each run of kom pack, so
     that both meet the machine in the same state (the limit is the median
     of these runs; with --big, each placement's rows are compared with the
     median of the runs that followed its own, as the machine's speed
     drifts over minutes); once more on one thread, after `pack -j 1`;
  4. time zip -6 / unzip and tar | pigz -6 -p N / pigz -d | tar where installed;
  5. replace whole files making up about 1 % of the corpus's bytes (same
     sizes, new content) in a copy of the corpus and time `kom update` of
     the packed archive against `kom pack -o` of the same folder, in turn
     (bench_update).

--table-memory measures something else, alone: the peak resident memory of
`kom list` and `kom verify` (and of `kom rename` and `kom delete` of 1 and of
100 names, timed against `kom list`) on generated archives whose tables are large
(--entries entries, default 1,000,000: a realistic table; the same number of
the smallest elements that pass as entries; and a table of zero bytes),
each against the bound 6 x table size + 64 MiB; the edits on the realistic
table and on one of the smallest elements that each have a name of their
own. Exit status 1 when a run
fails unexpectedly or passes the bound.

--edits measures kom add, delete, rename and diff on archives of about
1 GB against cp and plain reading, alone (bench/edit_bench.py).

Caches are not dropped: the corpus has just been written, so all timings are
warm-cache. Before every timed run, what earlier steps wrote is written out
(sync), so that no run pays for the writeback of another. Speeds use
MB = 10^6 bytes: corpus bytes for packing, unpacked bytes (the same amount)
for unpacking.

Exit status: 0 when every kom run succeeded, every unpacked file matched
the corpus and kom's own peak memory stayed inside the bounds the README
states (check_peak: 64 MiB on the standard corpus, 128 MiB with --big);
1 otherwise (the scratch folder is then kept); 2 for bad arguments.
Archives that differ between runs are reported as warnings. Speed never
fails the run: the targets are printed as met or not met.
"""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import platform
import re
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # write nothing (no __pycache__) into the source tree
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tools"))
import kom_layout  # noqa: E402
import make_corpus  # noqa: E402

MB = 1_000_000
MIB = 1024 * 1024


def usable_cores() -> int:
    """The cores this process may run on (taskset, a cgroup's cpuset), as
    nproc counts them; not os.cpu_count, which counts the whole machine.
    kom, pigz and the limit are each given this many threads explicitly:
    pigz's own default counts the whole machine."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1

# Where --big puts its huge member in table order: before every other name
# of the corpus, and after every other.
HUGE_FIRST = "a_huge.dds"
HUGE_LAST = "zz_huge.dds"

# The peak memory of the kom process that the README promises (MiB).
PEAK_BOUND_STANDARD_MIB = 64     # the standard corpus
PEAK_BOUND_BIG_MIB = 128         # any member size (the --big corpus)

# The peak of pack, unpack, update, verify and every edit at -j N, on either
# corpus: a constant and a little per thread (MiB), as the README states.
PEAK_BOUND_BASE_MIB = 64
PEAK_BOUND_PER_THREAD_MIB = 1.5
THREAD_COUNTS = (1, 15, 64)     # -j 64: more threads than this machine's cores


def peak_bound_mib(threads: int) -> float:
    return PEAK_BOUND_BASE_MIB + PEAK_BOUND_PER_THREAD_MIB * threads


# What went over a stated bound; any entry makes the run fail.
PEAK_FAILURES: list[str] = []


def check_peak(what: str, peak_kib, bound_mib: float) -> None:
    """Fail the run when kom's own peak (GNU time, kom alone) passes bound_mib.

    A peak that was not measured with GNU time fails too: the harness's
    own wait4 figure includes Python's memory and cannot show the bound."""
    if peak_kib is None or not GNU_TIME:
        PEAK_FAILURES.append(f"{what}: peak memory not measured (GNU time is needed: apt-get install time)")
    elif peak_kib > bound_mib * 1024:
        PEAK_FAILURES.append(f"{what}: peak memory {peak_kib / 1024:.1f} MiB passes the bound of {bound_mib:g} MiB")


class BenchError(Exception):
    pass


# --------------------------------------------------------------------------
# Running children
# --------------------------------------------------------------------------

def find_gnu_time():
    """/usr/bin/time when it is GNU time (it reports its child's own peak RSS)."""
    for cand in ("/usr/bin/time", shutil.which("gtime")):
        if cand and os.access(cand, os.X_OK):
            try:
                res = subprocess.run([cand, "--version"], capture_output=True, text=True, timeout=10)
            except (OSError, subprocess.SubprocessError):
                continue
            if "GNU" in res.stdout + res.stderr:
                return cand
    return None


GNU_TIME = find_gnu_time()


def run_timed(argv, cwd: Path, log: Path, shell: bool = False, rss: bool = False):
    """Run one child; return (seconds, exit code, peak RSS in KiB or None).

    The child is reaped with os.wait4. On Linux a child's ru_maxrss starts
    from the high-water mark of the process that forked it (it is carried
    over exec), so a child forked straight from this Python process would
    report at least this process's own peak (~30 MiB). With rss=True the
    program is therefore started through GNU time, a small process, whose
    own wait4 on the program gives the program's peak alone; without GNU
    time the figure comes from our wait4 and is only an upper bound.
    """
    rss_file = log.with_suffix(".rss")
    # What earlier steps wrote reaches the disk now, not while this run is
    # timed (the kernel's writeback would take its cores and its disk).
    os.sync()
    if rss and GNU_TIME and not shell:
        argv = [GNU_TIME, "-f", "%M", "-o", str(rss_file), "--"] + list(argv)
    sampled = {"RssAnon": 0, "RssFile": 0, "RssShmem": 0}
    with open(log, "wb") as out:
        t0 = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, shell=shell)
        if rss and GNU_TIME and not shell:
            # kom's memory by kind, every 2 ms, as long as it runs.
            while True:
                pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
                if pid:
                    break
                sample_memory(proc.pid, sampled)
                time.sleep(0.002)
        else:
            _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    proc.returncode = code  # reaped here; keep Popen from waiting again
    peak = None
    if rss:
        peak = usage.ru_maxrss
        if GNU_TIME and not shell:
            try:
                peak = int(rss_file.read_text().split()[-1])
            except (OSError, ValueError, IndexError):
                peak = None
            # Pages of files kom maps (a large member decoded straight into
            # its file) are the page cache's, written out and dropped as the
            # system needs, yet counted in the peak RSS: kom's own memory is
            # then its anonymous memory, as sampled.
            if peak is not None and sampled["RssFile"] > MAPPED_FILE_KIB:
                MAPPED_NOTES.append(f"kom {argv[7]} {Path(argv[-1]).name}: mapped a file "
                                    f"({sampled['RssFile'] / 1024:.0f} MiB of file pages seen); its peak is its "
                                    f"anonymous memory sampled every 2 ms, GNU time's RSS was {peak / 1024:.0f} MiB")
                peak = sampled["RssAnon"] + sampled["RssShmem"]
    return seconds, code, peak


# Above this many file pages mapped, a run's peak is its anonymous memory.
MAPPED_FILE_KIB = 32 * 1024
MAPPED_NOTES: list[str] = []


def sample_memory(time_pid: int, most: dict) -> None:
    """The most RssAnon, RssFile and RssShmem (KiB) seen so far of the program
    GNU time (time_pid) runs."""
    try:
        children = Path(f"/proc/{time_pid}/task/{time_pid}/children").read_text().split()
        if not children:
            return
        for line in Path(f"/proc/{children[0]}/status").read_text().splitlines():
            key, _, value = line.partition(":")
            if key in most:
                most[key] = max(most[key], int(value.split()[0]))
    except (OSError, ValueError, IndexError):
        pass


def first_difference(x: bytes, y: bytes) -> int:
    """Offset of the first differing byte of two unequal blocks (binary search)."""
    lo, hi = 0, min(len(x), len(y))
    if x[:hi] == y[:hi]:
        return hi
    while hi - lo > 1:  # invariant: x[:lo] == y[:lo], x[:hi] != y[:hi]
        mid = (lo + hi) // 2
        if x[:mid] == y[:mid]:
            lo = mid
        else:
            hi = mid
    return lo


TABLE_TIME = slice(64, 68)  # the header's table time: the moment of packing


def files_differ(a: Path, b: Path, block: int = 1 << 20, mask=TABLE_TIME):
    """None when equal (apart from the bytes in mask, in the first block),
    else a short description of where they differ."""
    sa, sb = a.stat().st_size, b.stat().st_size
    first, blocks = None, 0
    with open(a, "rb") as fa, open(b, "rb") as fb:
        pos = 0
        while True:
            x, y = fa.read(block), fb.read(block)
            if not x or not y:
                break
            if pos == 0 and mask is not None:
                x, y = bytearray(x), bytearray(y)
                x[mask] = bytes(len(x[mask]))
                y[mask] = bytes(len(y[mask]))
            if x != y:
                blocks += 1
                if first is None:
                    first = pos + first_difference(x, y)
            pos += min(len(x), len(y))
    if first is None and sa == sb:
        return None
    if first is None:
        first = min(sa, sb)
    text = f"first difference at byte offset {first}, {blocks} differing 1 MiB block(s)"
    if sa != sb:
        text += f", sizes {sa} and {sb}"
    return text


def tail(path: Path, n: int = 30) -> str:
    try:
        lines = path.read_text(errors="replace").splitlines()
    except OSError:
        return ""
    return "\n".join(lines[-n:])


def remove(path: Path) -> None:
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()


def must_succeed(what: str, code: int, log: Path) -> None:
    if code != 0:
        raise BenchError(f"{what} exited with {code}; last output ({log}):\n{tail(log)}")


# --------------------------------------------------------------------------
# Hashing and comparing trees
# --------------------------------------------------------------------------

def file_sha256(path: Path) -> str:
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def manifest(root: Path) -> dict[str, tuple[int, str]]:
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            p = Path(dirpath) / name
            rel = p.relative_to(root).as_posix()
            out[rel] = (p.stat().st_size, file_sha256(p))
    return out


def compare(expected: dict, got: dict) -> list[str]:
    problems = []
    for rel in sorted(expected.keys() - got.keys()):
        problems.append(f"missing: {rel}")
    for rel in sorted(got.keys() - expected.keys()):
        problems.append(f"unexpected: {rel}")
    for rel in sorted(expected.keys() & got.keys()):
        (es, eh), (gs, gh) = expected[rel], got[rel]
        if es != gs:
            problems.append(f"size differs: {rel}: expected {es}, got {gs}")
        elif eh != gh:
            problems.append(f"content differs: {rel}")
    return problems


# --------------------------------------------------------------------------
# Measurements
# --------------------------------------------------------------------------

class Row:
    def __init__(self, tool, op, seconds, rss_kib=None, note="", size=None):
        self.tool, self.op, self.seconds, self.rss_kib, self.note = tool, op, seconds, rss_kib, note
        self.size = size  # bytes worked through, when not the whole corpus


def repeat(what, runs, before, argv, cwd, logs: Path, shell=False, after=None, rss=False):
    """Run argv `runs` times; return (median seconds, max peak RSS KiB or None, all times)."""
    times, peaks = [], []
    for i in range(runs):
        before()
        log = logs / f"{re.sub(r'[^A-Za-z0-9.-]+', '_', what).strip('_')}_{i + 1}.log"
        s, code, r = run_timed(argv, cwd, log, shell=shell, rss=rss)
        must_succeed(f"{what} (run {i + 1})", code, log)
        times.append(s)
        peaks.append(r)
        if after:
            after(i)
    known = [p for p in peaks if p is not None]
    return statistics.median(times), (max(known) if known else None), times


def combined_limits(results: list[dict]) -> dict:
    """The limit program's results of several runs as one: medians of the
    times, the spread over all runs."""
    out = dict(results[0])
    for key, spread in (("compress_seconds", "compress_spread"), ("uncompress_seconds", "uncompress_spread"),
                        ("libdeflate_seconds", None)):
        values = [r[key] for r in results if r.get(key) is not None]
        if not values:
            continue
        out[key] = statistics.median(values)
        if spread:
            out[spread] = [min(r[spread][0] for r in results), max(r[spread][1] for r in results)]
    out["runs"] = len(results)
    return out


def fmt_times(times):
    return ", ".join(f"{t:.2f}" for t in times)


# --------------------------------------------------------------------------
# Peak memory of reading large tables (--table-memory)
# --------------------------------------------------------------------------

EMPTY_STREAM = bytes.fromhex("789c030000000001")  # the zlib stream of no bytes


def running_checksum(reg: int, data: bytes) -> int:
    """The archive's running register: CRC-32 steps without the inversions."""
    import zlib
    return ~zlib.crc32(data, ~reg & 0xFFFFFFFF) & 0xFFFFFFFF


def write_table_archive(path: Path, elements, count: int, data: bytes) -> int:
    """Header, the table made of `elements` (bytes pieces), then data. Returns the table size."""
    table = b"".join(elements)
    with open(path, "wb") as f:
        f.write(kom_layout.header(count, len(table)))
        f.write(table)
        f.write(data)
    return len(table)


def table_memory(kom: Path, scratch: Path, entries: int) -> bool:
    """Peak RSS of kom list / kom verify on large tables, against 6 x T + 64 MiB."""
    def say(msg):
        print(msg, file=sys.stderr, flush=True)

    logs = scratch / "logs"
    logs.mkdir(exist_ok=True)
    cases = []

    say(f"generating a {entries}-entry archive ...")
    reg = 0
    sums = []
    for _ in range(entries):
        reg = running_checksum(reg, EMPTY_STREAM)
        sums.append(reg)
    realistic = scratch / "many.kom"
    size = write_table_archive(
        realistic,
        [b'<?xml version="1.0"?><Files>']
        + [b'<File Name="file%07d.dat" Size="0" CompressedSize="8" CheckSum="%08x" FileTime="40d978d8" Algorithm="0"/>'
           % (i, sums[i]) for i in range(entries)]
        + [b"</Files>"],
        entries, EMPTY_STREAM * entries)
    cases.append((f"{entries} entries", realistic, size, 0))

    smallest = scratch / "smallest.kom"
    size = write_table_archive(smallest, [b"<a>"] + [b'<a Name="x" CompressedSize="0"/>'] * entries + [b"</a>"],
                               0, b"")  # the header's count lies: no room is reserved up front
    cases.append((f"{entries} smallest elements", smallest, size, 0))

    zeros = scratch / "zeros.kom"
    size = write_table_archive(zeros, [bytes(64 << 20)], 0, b"")
    cases.append(("64 MiB of zero bytes", zeros, size, 1))

    ok = True
    lines = []
    for what, archive, table_size, expected_code in cases:
        bound = 6 * table_size + 64 * MIB
        for command in ("list", "verify"):
            log = logs / f"table_{archive.stem}_{command}.log"
            say(f"kom {command}: {what} ...")
            seconds, code, peak = run_timed([str(kom), command, str(archive)], scratch, log, rss=True)
            # verify reports damage with 1; the zero table is refused with 1.
            if code not in (0, expected_code) and not (command == "verify" and code == 1):
                ok = False
                lines.append(f"  kom {command} on {what}: exit {code} (log {log})")
                continue
            peak_bytes = peak * 1024 if peak is not None else None
            within = peak_bytes is not None and peak_bytes <= bound
            ok = ok and within
            lines.append(f"  kom {command:6} {what:32} table {table_size / MIB:8.1f} MiB  "
                         f"peak {peak_bytes / MIB if peak_bytes else float('nan'):8.1f} MiB  "
                         f"bound {bound / MIB:8.1f} MiB  {'ok' if within else 'PAST THE BOUND'}  "
                         f"({seconds:.2f} s, exit {code})")
    # Edits are held to the same bound, of the realistic table and of one of
    # the smallest elements an edit takes (each of a name of its own): each
    # works on a fresh copy. Deleting 100 names is timed against listing.
    named = scratch / "smallest-named.kom"
    named_size = write_table_archive(
        named, [b"<a>"] + [b'<a Name="%d" CompressedSize="0"/>' % i for i in range(entries)] + [b"</a>"],
        entries, b"")
    for label, source, table_size, names in (
            (f"{entries} entries", realistic, next(size for _, a, size, _ in cases if a == realistic),
             [f"file{i:07d}.dat" for i in range(0, entries, max(1, entries // 100))][:100]),
            (f"{entries} smallest named", named, named_size,
             [str(i) for i in range(0, entries, max(1, entries // 100))][:100])):
        list_seconds = None
        bound = 6 * table_size + 64 * MIB
        for what, argv in (("list", ["list"]),
                           ("rename", ["rename", "-q", None, names[0], "renamed.dat"]),
                           ("delete 1 name", ["delete", "-q", None, names[-1]]),
                           (f"delete {len(names)} names", ["delete", "-q", None, *names])):
            edited = scratch / "edited.kom"
            shutil.copyfile(source, edited)
            argv = [str(edited) if a is None else a for a in argv]
            if what == "list":
                argv.append(str(edited))
            log = logs / f"table_edit_{source.stem}_{what.replace(' ', '_')}.log"
            say(f"kom {what}: {label} ...")
            seconds, code, peak = run_timed([str(kom), *argv], scratch, log, rss=True)
            if code != 0:
                ok = False
                lines.append(f"  kom {what} on {label}: exit {code} (log {log})")
                continue
            if what == "list":
                list_seconds = seconds
            peak_bytes = peak * 1024 if peak is not None else None
            within = peak_bytes is not None and peak_bytes <= bound
            ok = ok and within
            versus = f", {seconds / list_seconds:.1f} x list" if list_seconds else ""
            lines.append(f"  kom {what:22} {label:26} table {table_size / MIB:8.1f} MiB  "
                         f"peak {peak_bytes / MIB if peak_bytes else float('nan'):8.1f} MiB  "
                         f"bound {bound / MIB:8.1f} MiB  {'ok' if within else 'PAST THE BOUND'}  "
                         f"({seconds:.2f} s{versus})")
            remove(edited)
    print()
    print("peak resident memory of reading and editing large tables (bound: 6 x table size + 64 MiB)")
    print(f"peak RSS: {'GNU time on kom itself' if GNU_TIME else 'os.wait4 upper bound (no GNU time)'}")
    for line in lines:
        print(line)
    return ok


def bench_update(kom: Path, corpus: Path, scratch: Path, logs: Path, runs: int, say, cores: int,
                 share: float = 0.01):
    """`kom update` after whole files making up about `share` of the corpus's
    bytes got new content of the same size, against `kom pack -o` of the same
    folder. Works on copies; returns (rows, notes, warnings)."""
    work = scratch / "update"
    remove(work)
    work.mkdir()
    folder = work / "corpus"
    shutil.copytree(corpus, folder)
    archive = work / "base.kom"
    log = logs / "kom_update_base_pack.log"
    _, code, _ = run_timed([str(kom), "pack", "-j", str(cores), "--quiet", "-o", str(archive), str(folder)], work, log)
    must_succeed("kom pack of the base archive", code, log)
    files = sorted(p for p in folder.iterdir() if p.is_file() and p.stat().st_size > 1)
    random.Random(1).shuffle(files)
    total = sum(p.stat().st_size for p in folder.iterdir() if p.is_file())
    chosen, changed = [], 0
    for p in files:
        if changed >= total * share * 0.95:
            break
        if changed + p.stat().st_size > total * share * 1.05:
            continue  # would overshoot: a smaller file comes later
        data = p.read_bytes()
        half = len(data) // 2
        new = bytearray(data[half:] + data[:half])  # same size, alike to compress, other bytes
        new[0] ^= 0x01
        p.write_bytes(bytes(new))
        chosen.append(p.name)
        changed += len(data)

    updated = work / "corpus.kom"
    packed = work / "packed.kom"
    say(f"kom update ({len(chosen)} files, {changed / total * 100:.2f} % of the bytes changed) and kom pack -o "
        f"of the same folder, in turn, x{runs} ...")
    # In turn, so that both meet the machine in the same state.
    times_u, times_p, peaks_u, peaks_p = [], [], [], []
    for i in range(runs):
        _, rss, (t,) = repeat(f"kom update {i + 1}", 1, lambda: shutil.copyfile(archive, updated),
                              [str(kom), "update", "-j", str(cores), "--quiet", str(updated), str(folder)], work, logs, rss=True)
        times_u.append(t)
        peaks_u.append(rss)
        _, rss, (t,) = repeat(f"kom pack -o {i + 1}", 1, lambda: remove(packed),
                              [str(kom), "pack", "-j", str(cores), "--quiet", "-o", str(packed), str(folder)], work, logs, rss=True)
        times_p.append(t)
        peaks_p.append(rss)
    # Where update's time goes: comparing every file with its entry
    # (update -n decides without writing), of which decoding every entry
    # (verify); the rest is compressing the changed files, copying the kept
    # streams, and syncing and renaming the new archive.
    dry = work / "dry.kom"
    shutil.copyfile(archive, dry)
    med_n, _, times_n = repeat("kom update -n", runs, lambda: None,
                               [str(kom), "update", "-n", "-j", str(cores), "--quiet", str(dry), str(folder)],
                               work, logs)
    med_v, _, times_v = repeat("kom verify base", runs, lambda: None,
                               [str(kom), "verify", "-j", str(cores), "--quiet", str(archive)], work, logs)
    med_u, med_p = statistics.median(times_u), statistics.median(times_p)
    rss_u = max((p for p in peaks_u if p is not None), default=None)
    rss_p = max((p for p in peaks_p if p is not None), default=None)

    warnings = []
    # The updated archive must hold what the folder holds, soundly chained.
    log = logs / "kom_update_verify.log"
    _, code, _ = run_timed([str(kom), "verify", "--quiet", str(updated)], work, log)
    must_succeed("kom verify of the updated archive", code, log)
    out = work / "unpacked"
    out.mkdir()
    shutil.move(str(updated), out / "corpus.kom")
    log = logs / "kom_update_unpack.log"
    _, code, _ = run_timed([str(kom), "unpack", "-j", str(cores), "--quiet", str(out / "corpus.kom")], out, log)
    must_succeed("kom unpack of the updated archive", code, log)
    problems = compare(manifest(folder), manifest(out / "corpus"))
    if problems:
        raise BenchError("the updated archive does not unpack to the changed folder:\n  " + "\n  ".join(problems[:20]))
    ratio = med_p / med_u if med_u > 0 else float("inf")
    if ratio < 5:
        warnings.append(f"kom update is only {ratio:.1f}x faster than kom pack after a {share:.0%} change (aim: 5x)")
    rows = [Row("kom", "update, 1 % changed", med_u, rss_u, f"runs: {fmt_times(times_u)}"),
            Row("kom", "pack -o, same folder", med_p, rss_p, f"runs: {fmt_times(times_p)}")]
    notes = [f"kom update after {changed / MB:.1f} MB in {len(chosen)} files changed "
             f"({changed / total * 100:.2f} % of the bytes): {ratio:.1f}x faster than kom pack of the same folder "
             f"({med_u:.2f} s against {med_p:.2f} s); unpacks to the changed folder: yes",
             f"kom update's parts: comparing every file with its entry (update -n) {med_n:.2f} s "
             f"({fmt_times(times_n)}), of which decoding every entry (verify) {med_v:.2f} s ({fmt_times(times_v)}); "
             f"the rest, {max(med_u - med_n, 0):.2f} s, compresses the changed files, copies the kept streams, "
             f"syncs and renames"]
    remove(work)
    return rows, notes, warnings


def threads_memory(kom: Path, scratch: Path, seed: int = 1) -> bool:
    """Peak memory of pack, unpack, verify, update and the edits (add,
    delete, rename) on the standard and the --big corpus at each -j of
    THREAD_COUNTS, against 64 MiB + 1.5 MiB per thread; the archives of
    every -j must be the same bytes (the table's time aside)."""
    def say(msg):
        print(msg, file=sys.stderr, flush=True)

    logs = scratch / "logs"
    logs.mkdir(exist_ok=True)
    lines = []
    same_bytes = True
    for big in (False, True):
        label = "big" if big else "standard"
        corpus = scratch / f"corpus-{label}"
        remove(corpus)
        make_corpus.make_corpus(seed, str(corpus), big, verbose=False)
        extra = scratch / "extra.bin"
        extra.write_bytes(random.Random(seed).randbytes(3 * MIB))
        for threads in THREAD_COUNTS:
            work = scratch / f"threads-{label}-{threads}"
            remove(work)
            work.mkdir()
            archive = work / "corpus.kom"
            j = ["-j", str(threads)]
            steps = [
                ("pack", [str(kom), "pack", *j, "--quiet", "-o", str(archive), str(corpus)], None),
                ("unpack", [str(kom), "unpack", *j, "--quiet", str(work / "u" / "corpus.kom")],
                 lambda: ((work / "u").mkdir(), shutil.copyfile(archive, work / "u" / "corpus.kom"))),
                ("verify", [str(kom), "verify", *j, "--quiet", str(archive)], None),
                ("update", [str(kom), "update", *j, "--quiet", str(archive), str(work / "u" / "corpus")],
                 lambda: (work / "u" / "corpus" / "cfg_0001.ini").write_bytes(b"changed=1\n")),
                ("add", [str(kom), "add", *j, "--quiet", str(archive), str(extra)], None),
                ("rename", [str(kom), "rename", "--quiet", str(archive), "extra.bin", "extra2.bin"], None),
                ("delete", [str(kom), "delete", "--quiet", str(archive), "extra2.bin"], None),
            ]
            for op, argv, before in steps:
                if before:
                    before()
                log = logs / f"threads_{label}_{threads}_{op}.log"
                seconds, code, peak = run_timed(argv, work, log, rss=True)
                must_succeed(f"kom {op} -j {threads} ({label})", code, log)
                bound = peak_bound_mib(threads)
                what = f"kom {op} -j {threads}, {label} corpus"
                check_peak(what, peak, bound)
                peak_text = f"{peak / 1024:7.1f}" if peak is not None else "      ?"
                within = peak is not None and peak <= bound * 1024
                lines.append(f"  {label:8s} {op:7s} -j {threads:<3d} {peak_text} MiB  bound {bound:6.1f} MiB  "
                             f"{'ok' if within else 'PAST THE BOUND'}  {seconds:6.2f} s")
                if op == "pack":
                    first = scratch / f"first-{label}.kom"
                    if threads == THREAD_COUNTS[0]:
                        shutil.copyfile(archive, first)
                    elif files_differ(archive, first):
                        same_bytes = False
                    say(f"kom -j {threads} on the {label} corpus ...")
            remove(work)
        remove(corpus)
        remove(scratch / f"first-{label}.kom")
    print(f"peak memory at -j {', '.join(map(str, THREAD_COUNTS))} (bound: {PEAK_BOUND_BASE_MIB} MiB + "
          f"{PEAK_BOUND_PER_THREAD_MIB:g} MiB x threads; GNU time on kom alone; one run each)")
    print("\n".join(lines))
    print(f"pack gives the same bytes at every -j: {'yes' if same_bytes else 'NO'}")
    for note in MAPPED_NOTES:
        print(f"  {note}")
    for failure in PEAK_FAILURES:
        print(f"*** {failure}", file=sys.stderr)
    return same_bytes and not PEAK_FAILURES


PIECED_FROM = 8 * MIB   # kom compresses a member this large or larger in pieces
PIECE = MIB             # of this size


def bench_one_member(kom: Path, member: Path, scratch: Path, logs: Path, runs: int, say):
    """The huge member alone in a folder: `kom pack -j 1` against `-j 2` (and
    -j with every core where there are more), in turn, with the speed-up
    that pieces of equal cost allow on N threads beside it; and the size of
    its pieced stream against one zlib-6 stream of the whole member (Python's
    zlib, the same library and settings). Moves member there and back;
    returns (rows, notes, warnings)."""
    import math
    import zlib
    work = scratch / "alone"
    remove(work)
    folder = work / "member"
    folder.mkdir(parents=True)
    alone = folder / member.name
    member.rename(alone)
    try:
        size = alone.stat().st_size
        archive = work / "member.Kom"
        cores = usable_cores()
        counts = [1, 2] + ([cores] if cores > 2 else [])
        times = {n: [] for n in counts}
        peaks = {n: [] for n in counts}
        say(f"kom pack of the huge member alone, -j {', '.join(map(str, counts))} in turn, x{runs} ...")
        streams = {}
        for i in range(runs):
            for n in counts:
                _, rss, (t,) = repeat(f"kom pack alone -j {n} {i + 1}", 1, lambda: remove(archive),
                                      [str(kom), "pack", "-j", str(n), "--quiet", str(folder)], work, logs, rss=True)
                times[n].append(t)
                peaks[n].append(rss)
                data = archive.read_bytes()
                masked = bytearray(data)
                masked[TABLE_TIME] = bytes(4)
                streams.setdefault(n, set()).add(hashlib.sha256(masked).hexdigest())
        warnings, notes, rows = [], [], []
        if len(set().union(*streams.values())) != 1:
            warnings.append("kom pack of the huge member alone does NOT give the same bytes on every -j")
        med = {n: statistics.median(times[n]) for n in counts}
        for n in counts:
            rss = max((p for p in peaks[n] if p is not None), default=None)
            rows.append(Row("kom alone", f"pack -j {n}, huge member", med[n], rss, f"runs: {fmt_times(times[n])}",
                            size))
        pieces = max(1, math.ceil(size / PIECE)) if size >= PIECED_FROM else 1
        model = lambda n: pieces / math.ceil(pieces / n)
        speedup = med[1] / med[2]
        notes.append(f"huge member alone ({size / MIB:.0f} MiB, {pieces} piece(s) of {PIECE // MIB} MiB): "
                     f"pack -j 2 is {speedup:.2f}x pack -j 1 (target >= 1.80: {'met' if speedup >= 1.8 else 'NOT met'})"
                     + (f"; -j {cores}: {med[1] / med[cores]:.2f}x" if cores > 2 else ""))
        notes.append("  model, pieces of equal cost on N threads (speed-up = pieces / ceil(pieces / N)): "
                     + ", ".join(f"N={n}: {model(n):.2f}x" for n in (1, 2, 4, 8, 16) + ((cores,) if cores > 16 else ())))
        # The stored stream's size against one stream of the whole member.
        table = data[72:72 + int.from_bytes(data[68:72], "little")].decode("utf-8", "replace")
        stored = int(re.search(r'CompressedSize="(\d+)"', table).group(1))
        say("one zlib-6 stream of the huge member (Python's zlib) ...")
        one = len(zlib.compress(alone.read_bytes(), 6))
        extra = (stored - one) / one * 100
        notes.append(f"  stored stream {stored / MB:.2f} MB against one zlib-6 stream {one / MB:.2f} MB: {extra:+.3f} % "
                     f"(target within 0.5 %: {'met' if abs(extra) <= 0.5 else 'NOT met'})")
        remove(archive)
        return rows, notes, warnings
    finally:
        alone.rename(member)
        remove(work)


def main() -> int:
    ap = argparse.ArgumentParser(description="Benchmark kom pack/unpack.")
    ap.add_argument("--kom", required=True, help="path of the kom program")
    ap.add_argument("--limit", help="path of kom_zlib_limit (limit columns are skipped without it)")
    ap.add_argument("--floor", help="path of kom_fs_floor (the file system's floor is skipped without it)")
    ap.add_argument("--big", action="store_true", help="add one 300 MB file to the corpus")
    ap.add_argument("--runs", type=int, default=3, help="timed runs per measurement (median; default 3)")
    ap.add_argument("--seed", type=int, default=1, help="corpus seed (default 1)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--scratch", metavar="DIR",
                    help="make the scratch folder inside DIR (default: $TMPDIR or /tmp)")
    ap.add_argument("--json", help="also write the results as JSON to this file")
    ap.add_argument("--table-memory", action="store_true",
                    help="measure only the peak memory of kom list/verify on large tables")
    ap.add_argument("--entries", type=int, default=1_000_000,
                    help="entries of the large tables (--table-memory; default 1000000)")
    ap.add_argument("--threads-memory", action="store_true",
                    help="measure only the peak memory of every operation at -j 1, 15 and 64, both corpora")
    ap.add_argument("--edits", action="store_true",
                    help="measure only kom add, delete, rename and diff on archives of about 1 GB")
    args = ap.parse_args()
    if args.runs < 1:
        ap.error("--runs must be at least 1")

    kom = Path(args.kom).resolve()
    if not (kom.is_file() and os.access(kom, os.X_OK)):
        print(f"run.py: kom program not found or not executable: {args.kom}", file=sys.stderr)
        return 2
    limit_prog = None
    if args.limit:
        limit_prog = Path(args.limit).resolve()
        if not (limit_prog.is_file() and os.access(limit_prog, os.X_OK)):
            print(f"run.py: limit program not found or not executable: {args.limit}", file=sys.stderr)
            return 2

    parent = Path(args.scratch) if args.scratch else Path(os.environ.get("TMPDIR") or "/tmp")
    parent.mkdir(parents=True, exist_ok=True)
    scratch = Path(tempfile.mkdtemp(prefix="kom-bench-", dir=parent)).resolve()

    ok = False
    try:
        if args.edits:
            from edit_bench import edit_bench
            ok = edit_bench(kom, scratch, args.runs, run_timed, check_peak, running_checksum,
                            lambda m: print(m, file=sys.stderr, flush=True))
            for failure in PEAK_FAILURES:
                print(f"*** {failure}", file=sys.stderr)
            ok = ok and not PEAK_FAILURES
        elif args.threads_memory:
            ok = threads_memory(kom, scratch, args.seed)
        elif args.table_memory:
            ok = table_memory(kom, scratch, args.entries)
        else:
            ok = bench(args, kom, limit_prog, scratch)
    except (BenchError, RuntimeError) as e:
        print(f"\n*** BENCHMARK FAILED ***\n{e}", file=sys.stderr)
    except KeyboardInterrupt:
        print("\ninterrupted", file=sys.stderr)
    finally:
        if args.keep or not ok:
            print(f"scratch folder kept: {scratch}", file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0 if ok else 1


def bench(args, kom: Path, limit_prog, scratch: Path) -> bool:
    t_start = time.perf_counter()
    cores = usable_cores()
    runs = args.runs
    logs = scratch / "logs"
    logs.mkdir(exist_ok=True)
    warnings: list[str] = []  # printed loudly; do not change the exit status
    notes: list[str] = []

    def say(msg):
        print(msg, file=sys.stderr, flush=True)

    # 1. Corpus -----------------------------------------------------------
    corpus = scratch / "corpus"
    remove(corpus)
    n_files, corpus_bytes = make_corpus.make_corpus(args.seed, str(corpus), args.big, verbose=True)
    expected = manifest(corpus)

    rows: list[Row] = []
    sizes: dict[str, int] = {}

    # 4. zlib limits -----------------------------------------------------------
    # The same number of threads as kom, one stream per file, largest first:
    # what kom could reach with zlib (and with libdeflate's decoder) at best.
    # One run right after each run of kom pack, so that both meet the machine
    # in the same state.
    limit_runs: list[dict] = []
    limit_runs_of: dict[str, list[dict]] = {}   # by placement of the huge member (row suffix)
    limit1 = None

    def run_limit(threads):
        os.sync()   # as before every timed run (run_timed)
        res = subprocess.run([str(limit_prog), "--runs", "1", "--threads", str(threads), str(corpus)],
                             capture_output=True, text=True)
        if res.returncode != 0:
            raise BenchError(f"{limit_prog} failed: {res.stderr.strip()}")
        out = json.loads(res.stdout)
        if out["input_bytes"] != corpus_bytes:
            raise BenchError(f"limit program read {out['input_bytes']} bytes, corpus has {corpus_bytes}")
        return out

    def measure_kom(suffix: str, expected) -> None:
        nonlocal limit1
        # 2. kom pack -----------------------------------------------------------
        # Run 1's archive is kept (it is the one unpacked below); every later
        # run, and one with -j 1, must give the same bytes.
        archive = scratch / "corpus.Kom"
        unpack_dir = scratch / "kom-unpack"
        remove(unpack_dir)
        unpack_dir.mkdir()
        kept = unpack_dir / "corpus.Kom"
        pack_diffs: list[str] = []

        def check_pack(i):
            if not archive.is_file():
                raise BenchError(f"kom pack did not write {archive}")
            if i == 0:
                archive.rename(kept)
            else:
                d = files_differ(kept, archive)
                if d:
                    pack_diffs.append(f"run {i + 1} differs from run 1: {d}")
                remove(archive)

        def check_pack_then_limit(i):
            check_pack(i)
            if limit_prog:
                limit_runs.append(run_limit(cores))
                limit_runs_of.setdefault(suffix, []).append(limit_runs[-1])

        say(f"kom pack{suffix} x{runs}" + (", each followed by the zlib limits" if limit_prog else "") + " ...")
        med, rss, times = repeat(f"kom pack{suffix}", runs, lambda: remove(archive),
                                 [str(kom), "pack", "-j", str(cores), "--quiet", str(corpus)], scratch, logs,
                                 after=check_pack_then_limit, rss=True)
        rows.append(Row("kom", f"pack{suffix}", med, rss, f"runs: {fmt_times(times)}"))
        sizes[f"kom{suffix}"] = kept.stat().st_size
        if runs < 2:
            notes.append(f"kom pack{suffix}: byte-identical across runs: not checked (--runs 1)")
        elif not pack_diffs:
            notes.append(f"kom pack{suffix}: archive byte-identical across {runs} runs: yes (sha256 {file_sha256(kept)[:16]}...)")
        else:
            warnings.append(f"kom pack{suffix} archives are NOT byte-identical across runs:\n    " + "\n    ".join(pack_diffs))

        say(f"kom pack -j 1{suffix} ...")
        remove(archive)
        log = logs / f"kom_pack_j1{re.sub(r'[^A-Za-z0-9.-]+', '_', suffix).rstrip('_')}.log"
        s, code, rss1 = run_timed([str(kom), "pack", "-j", "1", "--quiet", str(corpus)], scratch, log, rss=True)
        must_succeed("kom pack -j 1", code, log)
        if not archive.is_file():
            raise BenchError(f"kom pack -j 1 did not write {archive}")
        rows.append(Row("kom", f"pack -j 1{suffix}", s, rss1, "1 run; limit ratio vs 1 thread"))
        if limit_prog and limit1 is None:
            say("zlib limits, 1 thread ...")
            limit1 = run_limit(1)
        d = files_differ(kept, archive)
        if d is None:
            notes.append(f"kom pack -j 1{suffix}: same bytes as -j {cores}: yes")
        else:
            warnings.append(f"kom pack -j 1{suffix} does NOT give the same bytes as -j {cores}: {d}")
        remove(archive)

        # 3. kom unpack -----------------------------------------------------------
        # The output is compared with the corpus after every run.
        out_dir = unpack_dir / "corpus"

        def check_unpack(i):
            problems = compare(expected, manifest(out_dir))
            if problems:
                shown = "\n  ".join(problems[:20])
                more = f"\n  ... and {len(problems) - 20} more" if len(problems) > 20 else ""
                raise BenchError(f"kom unpack (run {i + 1}) output differs from the corpus "
                                 f"({len(problems)} problem(s)):\n  {shown}{more}")

        say(f"kom unpack{suffix} x{runs} ...")
        med, rss, times = repeat(f"kom unpack{suffix}", runs, lambda: remove(out_dir),
                                 [str(kom), "unpack", "-j", str(cores), "--quiet", str(kept)], unpack_dir, logs,
                                 after=check_unpack, rss=True)
        rows.append(Row("kom", f"unpack{suffix}", med, rss, f"runs: {fmt_times(times)}"))
        notes.append(f"kom unpack{suffix}: output matches the corpus ({n_files} files, sizes + sha256): yes")
        remove(out_dir)


    # 2./3. kom pack and unpack, for every place of the huge member ---------
    # With --big the huge member is measured first in table order (where a
    # name like "huge.dat" puts it among these names) and last.
    placements = [("", None)]
    if args.big:
        placements = [(" (huge first)", HUGE_FIRST), (" (huge last)", HUGE_LAST)]
    bound = PEAK_BOUND_BIG_MIB if args.big else PEAK_BOUND_STANDARD_MIB
    current = corpus / make_corpus.BIG_NAME if args.big else None
    for suffix, huge_name in placements:
        if huge_name:
            current.rename(corpus / huge_name)
            current = corpus / huge_name
            expected = manifest(corpus)
        measure_kom(suffix, expected)
    if args.big:
        alone_rows, alone_notes, alone_warnings = bench_one_member(kom, current, scratch, logs, runs, say)
        rows += alone_rows
        notes += alone_notes
        warnings += alone_warnings
    for r in rows:
        if r.tool.startswith("kom"):
            check_peak(f"{r.tool} {r.op}", r.rss_kib, bound)

    # 3b. kom update after a small change (standard corpus) -----------------
    if not args.big:
        update_rows, update_notes, update_warnings = bench_update(kom, corpus, scratch, logs, runs, say, cores)
        rows += update_rows
        notes += update_notes
        warnings += update_warnings

    limit = None
    if limit_runs:
        limit = combined_limits(limit_runs)
        sizes["zlib (per file)"] = limit["compressed_bytes"]
        spread = lambda key: f"runs {limit[key][0]:.2f}..{limit[key][1]:.2f}"
        rows.append(Row("zlib-6 limit", "pack", limit["compress_seconds"], None,
                        f"{cores} threads, largest first; {spread('compress_spread')}"))
        rows.append(Row("zlib limit", "unpack", limit["uncompress_seconds"], None,
                        f"inflate, {cores} threads, largest first; {spread('uncompress_spread')}"))
        if limit.get("libdeflate_seconds") is not None:
            rows.append(Row("libdeflate limit", "unpack", limit["libdeflate_seconds"], None,
                            f"decoder's ceiling, {cores} threads, largest first"))
        if len(limit_runs_of) > 1:
            for placement, results in limit_runs_of.items():
                times = [r["compress_seconds"] for r in results]
                notes.append(f"zlib-6 limit after each kom pack{placement}: median {statistics.median(times):.2f} s "
                             f"({fmt_times(times)}); the x limit of the{placement} rows")
    else:
        notes.append("zlib limit: skipped (no --limit)")

    # 5./6. The peers: zip / unzip and tar + pigz ---------------------------------
    def timed_peer(tool, needs, missing, archive_name, size_label, shell, pack, unpack):
        """A peer's pack and unpack of the corpus, `runs` times each, as rows;
        returns their medians. pack(archive) and unpack(archive, out) give
        (label, command, description); out exists and is empty before each
        unpack."""
        if not all(shutil.which(program) for program in needs):
            notes.append(missing)
            return {}
        work = scratch / re.sub(r"[^A-Za-z0-9]+", "_", tool)
        remove(work)
        work.mkdir()
        archive = work / archive_name
        out = work / "out"

        def fresh_out():
            remove(out)
            out.mkdir()

        medians = {}
        for op, before, (label, cmd, description) in (("pack", lambda: remove(archive), pack(archive)),
                                                      ("unpack", fresh_out, unpack(archive, out))):
            say(f"{label} x{runs} ...")
            med, _, times = repeat(label, runs, before, cmd, scratch, logs, shell=shell)
            rows.append(Row(tool, op, med, None, f"{description}; runs: {fmt_times(times)}"))
            medians[op] = med
            if op == "pack":
                sizes[size_label] = archive.stat().st_size
        remove(work)
        return medians

    zip_ref = timed_peer(
        "zip", ["zip", "unzip"], "zip/unzip: skipped (not installed; apt-get install zip unzip)",
        "corpus.zip", "zip -6", False,
        lambda archive: ("zip -6", ["zip", "-6", "-q", "-r", str(archive), "corpus"], "zip -6 -q -r"),
        lambda archive, out: ("unzip", ["unzip", "-q", str(archive), "-d", str(out)], "unzip -q"))
    pigz_ref = timed_peer(
        "tar+pigz", ["tar", "pigz"], "tar+pigz: skipped (pigz not installed; apt-get install pigz)",
        "corpus.tar.gz", "tar + pigz -6", True,
        lambda archive: ("tar | pigz -6", f"tar -cf - corpus | pigz -6 -p {cores} > '{archive}'",
                         f"tar -cf - | pigz -6 -p {cores}"),
        lambda archive, out: ("pigz -d | tar", f"pigz -d -p {cores} < '{archive}' | tar -xf - -C '{out}'",
                              "pigz -d | tar -xf -"))

    # 7. Report ----------------------------------------------------------------------
    def mbps(seconds):
        return corpus_bytes / MB / seconds if seconds > 0 else float("inf")

    def base_op(op):
        return op.split()[0].rstrip(",")

    def ratio(row, ref_seconds):
        if ref_seconds is None:
            return "-"
        return f"{mbps(row.seconds) / mbps(ref_seconds):.2f}"

    # The file system's floor: the corpus's files written from memory as
    # kom writes them (and, with the folder synced after each rename, as
    # kom will), and read as kom reads them; nothing computed.
    floor_secs = {}
    floor_prog = Path(args.floor).resolve() if args.floor else None
    if floor_prog and floor_prog.is_file():
        floors = {}
        for sync in (False, True):
            os.sync()
            res = subprocess.run([str(floor_prog), "--runs", str(runs), "--threads", str(cores),
                                  *(["--folder-sync"] if sync else []), str(corpus), str(scratch)],
                                 capture_output=True, text=True)
            if res.returncode != 0:
                raise BenchError(f"{floor_prog} failed: {res.stderr.strip()}")
            floors[sync] = json.loads(res.stdout)
        plain, synced = floors[False], floors[True]
        rows.append(Row("fs floor", "pack (read)", plain["read_seconds"], None,
                        f"{cores} threads, 256 KiB reads, warm cache"))
        rows.append(Row("fs floor", "unpack (write)", plain["write_seconds"], None,
                        f"temporary name, mode, rename; best of {cores} threads "
                        f"({plain['write_seconds_threads']:.3f} s) and 1 ({plain['write_seconds_one']:.3f} s)"))
        rows.append(Row("fs floor", "unpack (write, sync)", synced["write_seconds"], None,
                        f"the same and the folder synced after each rename; {cores} threads "
                        f"{synced['write_seconds_threads']:.3f} s, 1: {synced['write_seconds_one']:.3f} s"))
        floor_secs = {"pack": plain["read_seconds"], "unpack": plain["write_seconds"]}

    limit_secs = {}
    if limit:
        limit_secs = {"pack": limit["compress_seconds"], "unpack": limit["uncompress_seconds"]}
    # The machine's speed drifts over minutes (seen here: one placement's
    # pack runs 4 % slower than the other's, either one from run to run), so
    # a placement's rows are compared with the limit runs that followed its
    # own pack runs.
    own_limit_secs = {}
    for placement, results in limit_runs_of.items():
        own = combined_limits(results)
        own_limit_secs[placement] = {"pack": own["compress_seconds"], "unpack": own["uncompress_seconds"]}

    def limit_of(row):
        op = base_op(row.op)
        placement = row.op[len(row.op.split()[0]):]
        return own_limit_secs.get(placement, limit_secs).get(op)

    def limit_ratio(row):
        if not limit or row.tool == "fs floor":
            return "-"
        if row.op.startswith("pack -j 1"):  # compared with the one-thread limit
            return ratio(row, limit1["compress_seconds"])
        return ratio(row, limit_of(row))

    def floor_ratio(row):
        # Against the larger of the two limits: the compute limit, or the
        # file system's floor.
        if row.tool != "kom" or row.op.startswith(("pack -j 1", "pack -o")):
            return "-"
        op = base_op(row.op)
        candidates = [x for x in (limit_of(row) if limit else None, floor_secs.get(op)) if x is not None]
        return ratio(row, max(candidates)) if candidates else "-"

    header = ["tool", "operation", "seconds", "MB/s", "x limit", "x max(limit, fs)", "x zip", "x pigz",
              "peak RSS MiB"]
    table = []
    for r in rows:
        op = base_op(r.op)
        if r.size is not None:  # another input than the corpus: no ratios with the corpus's rows
            table.append([r.tool, r.op, f"{r.seconds:.2f}", f"{r.size / MB / r.seconds:.1f}", "-", "-", "-", "-",
                          f"{r.rss_kib / 1024:.1f}" if r.rss_kib is not None else "-"])
            continue
        table.append([
            r.tool, r.op, f"{r.seconds:.2f}", f"{mbps(r.seconds):.1f}", limit_ratio(r), floor_ratio(r),
            ratio(r, zip_ref.get(op)), ratio(r, pigz_ref.get(op)),
            f"{r.rss_kib / 1024:.1f}" if r.rss_kib is not None else "-",
        ])
    widths = [max(len(h), *(len(t[i]) for t in table)) for i, h in enumerate(header)]

    def line(cells):
        return "  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))

    cpu = ""
    try:
        for l in Path("/proc/cpuinfo").read_text().splitlines():
            if l.startswith("model name"):
                cpu = l.split(":", 1)[1].strip()
                break
    except OSError:
        pass

    print()
    print(f"kom benchmark: {n_files} files, {corpus_bytes / MB:.1f} MB (seed {args.seed}"
          f"{', --big' if args.big else ''}), {runs} run(s) each, median shown")
    print(f"machine: {cores} usable cores (of {os.cpu_count()}; kom -j {cores}, pigz -p {cores}, limit {cores} threads) {cpu}; {platform.system()} {platform.release()}")
    print(f"kom: {kom}")
    if limit:
        print(f"limit: zlib {limit['zlib_version']} compress2 level {limit['level']} / uncompress "
              f"(and libdeflate), in memory, {limit['threads']} threads, one stream per file, largest first "
              f"(largest file {limit['largest_bytes'] / MIB:.1f} MiB); files of {limit['pieced_from'] / MIB:g} MiB "
              f"or more in pieces of {limit['piece_bytes'] / MIB:g} MiB as kom makes them, every piece a job "
              f"({limit['pieced_files']} such file(s))")
    print("caches: not dropped (warm cache; corpus just written); written out (sync) before every timed run")
    if GNU_TIME:
        print(f"peak RSS: kom's own ru_maxrss (kom started through {GNU_TIME}, which reaps it with wait4)")
    else:
        _, _, floor = run_timed(["true"], scratch, logs / "rss_floor.log", rss=True)
        print(f"peak RSS: upper bound from os.wait4 (no GNU time): a child forked from this harness "
              f"reports at least {floor / 1024:.1f} MiB; apt-get install time for exact figures")
    print()
    print(line(header))
    print(line(["-" * w for w in widths]))
    for t in table:
        print(line(t))
    print()
    print("MB = 10^6 bytes of corpus (packing) or of unpacked files (unpacking); "
          "x columns: speed / that row's speed (>1 = faster)")
    print("pack -j 1: x limit is against the one-thread limit")
    if limit:
        # Throughput targets: kom's time <= the limit's time / share.
        print()
        print("targets (kom's speed as a share of the limit's):")
        unpack_share = 0.95 if args.big else 1.0
        for r in rows:
            op = base_op(r.op)
            # pack -j 1 has its own limit; update and its pack -o twin are compared with each other.
            if r.tool != "kom" or op not in limit_secs or r.op.startswith(("pack -j 1", "pack -o")):
                continue
            share = 0.95 if op == "pack" else unpack_share
            got = limit_of(r) / r.seconds
            print(f"  kom {r.op:<22} {got:5.2f} x {'zlib-6' if op == 'pack' else 'zlib inflate'} limit "
                  f"(target >= {share:.2f}): {'met' if got >= share else 'NOT met'}")
            if op == "unpack" and limit.get("libdeflate_seconds"):
                got = limit["libdeflate_seconds"] / r.seconds
                print(f"  kom {r.op:<22} {got:5.2f} x libdeflate limit (target >= 0.80): "
                      f"{'met' if got >= 0.8 else 'NOT met'}")
                if floor_secs.get("unpack"):
                    both = max(limit["libdeflate_seconds"], floor_secs["unpack"])
                    print(f"  kom {r.op:<22} {both / r.seconds:5.2f} x the larger of the libdeflate limit and "
                          f"the file system's floor ({both:.3f} s)")
    if pigz_ref.get("pack"):
        share = 0.9 if args.big else 1.0
        for r in rows:
            if r.tool == "kom" and base_op(r.op) == "pack" and not r.op.startswith(("pack -j 1", "pack -o")):
                got = pigz_ref["pack"] / r.seconds
                print(f"  kom {r.op:<22} {got:5.2f} x tar | pigz -6 (target >= {share:.2f}): "
                      f"{'met' if got >= share else 'NOT met'}")
    print()
    print("peak memory bounds (kom alone, GNU time): "
          f"{PEAK_BOUND_BIG_MIB if args.big else PEAK_BOUND_STANDARD_MIB} MiB: "
          + ("kept" if not PEAK_FAILURES else "PASSED"))
    for f in PEAK_FAILURES:
        print(f"*** OVER A BOUND: {f}")
    for note in MAPPED_NOTES:
        print(f"  {note}")
    print()
    print("sizes:")
    print(f"  corpus               {corpus_bytes / MB:9.1f} MB")
    for k, v in sizes.items():
        print(f"  {k:<20} {v / MB:9.1f} MB  ({corpus_bytes / v:.2f}x)")
    print()
    print("runs:")
    for r in rows:
        print(f"  {r.tool} {r.op}: {r.note}")
    print()
    for n in notes:
        print(n)
    for w in warnings:
        print(f"*** WARNING: {w}")
    total = time.perf_counter() - t_start
    print(f"\nbenchmark took {total:.0f} s")

    if args.json:
        result = {
            "seed": args.seed, "big": args.big, "runs": runs, "cores": cores, "files": n_files,
            "corpus_bytes": corpus_bytes, "limit": limit, "sizes": sizes,
            "rows": [{"tool": r.tool, "operation": r.op, "seconds": r.seconds,
                      "mb_per_s": mbps(r.seconds), "peak_rss_kib": r.rss_kib, "note": r.note} for r in rows],
            "warnings": warnings, "notes": notes, "total_seconds": total, "peak_failures": PEAK_FAILURES,
        }
        Path(args.json).write_text(json.dumps(result, indent=2) + "\n")
    return not PEAK_FAILURES


if __name__ == "__main__":
    sys.exit(main())
