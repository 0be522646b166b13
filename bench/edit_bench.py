"""The editing commands on a large archive (run.py --edits).

`kom add` of one 1 MiB file into an archive of about 1 GB, `kom delete` and
`kom rename` of one entry, each beside `cp` of the same archive on the same
file system (the time to copy it is the least an edit that rewrites the
archive can take; kom also flushes the new archive to the disk before it
renames it into place, so `cp` followed by `sync` of the copy is shown too);
and `kom diff` of two such archives that share 99 % of their streams beside
reading both files once (`cat A B > /dev/null`). The runs of one comparison
alternate, so that both meet the machine in the same state; each figure is a
median. Targets (printed as met or not, never failing the run): at most 1.5x
`cp` for add, delete and rename, at most 1.5x the reading for diff; kom's
peak memory under 64 MiB (a run that passes it fails the benchmark).

Then what hostile patterns cost (bench/pattern_bench.py).

The archives are written here, not packed: 1,000 entries of 1 MiB of random
bytes each in stored zlib streams, with their running checksums."""

from __future__ import annotations

import os
import shutil
import statistics
import zlib
from pathlib import Path

ENTRIES = 1000
ENTRY_SIZE = 1 << 20
CHANGED_SHARE = 0.01
PEAK_BOUND_MIB = 64
TARGET_RATIO = 1.5


def write_archive(path: Path, contents, kom_layout, running_checksum):
    """An archive of the named contents in stored zlib streams, written as
    the packer chains its checksums."""
    elements, streams, reg = [], [], 0
    for name, content in contents:
        stream = zlib.compress(content, 0)
        reg = running_checksum(reg, stream)
        elements.append(f'<File Name="{name}" Size="{len(content)}" CompressedSize="{len(stream)}" '
                        f'CheckSum="{reg:08x}" FileTime="40d978d8" Algorithm="0"/>')
        streams.append(stream)
    table = ('<?xml version="1.0"?><Files>' + "".join(elements) + "</Files>").encode()
    with open(path, "wb") as f:
        f.write(kom_layout.header(len(elements), len(table)))
        f.write(table)
        for stream in streams:
            f.write(stream)


def edit_bench(kom: Path, scratch: Path, runs: int, run_timed, check_peak, running_checksum, say) -> bool:
    """run_timed, check_peak and running_checksum are run.py's."""
    import kom_layout

    work = scratch / "edits"
    work.mkdir()
    logs = scratch / "logs"
    logs.mkdir(exist_ok=True)
    say(f"writing two archives of {ENTRIES} entries of {ENTRY_SIZE >> 20} MiB, "
        f"{CHANGED_SHARE:.0%} of the entries different ...")
    contents = [(f"e{i:04d}.bin", os.urandom(ENTRY_SIZE)) for i in range(ENTRIES)]
    base = work / "base.kom"
    write_archive(base, contents, kom_layout, running_checksum)
    changed = set(range(0, ENTRIES, int(1 / CHANGED_SHARE)))
    other = [(name, os.urandom(ENTRY_SIZE) if i in changed else content)
             for i, (name, content) in enumerate(contents)]
    patched = work / "patched.kom"
    write_archive(patched, other, kom_layout, running_checksum)
    del contents, other
    added = work / "added.bin"
    added.write_bytes(os.urandom(ENTRY_SIZE))
    size = base.stat().st_size
    say(f"archives of {size / 1e9:.2f} GB each")

    edited = work / "edited.kom"
    copy = work / "copy.kom"

    def timed(label, argv, expect=0, rss=True, shell=False):
        log = logs / f"edits_{label}.log"
        seconds, code, peak = run_timed(argv, work, log, shell=shell, rss=rss)
        if code != expect:
            raise RuntimeError(f"{label}: exit status {code}, not {expect}; see {log}")
        if rss:
            check_peak(f"kom {label}", peak, PEAK_BOUND_MIB)
        return seconds, peak

    results = {}
    edits = {
        "add": [str(kom), "add", "-q", str(edited), str(added)],
        "delete": [str(kom), "delete", "-q", str(edited), "e0500.bin"],
        "rename": [str(kom), "rename", "-q", str(edited), "e0500.bin", "renamed.bin"],
    }
    say(f"kom add, delete and rename against cp, in turn, x{runs} ...")
    cp_times, cp_sync_times = [], []
    for i in range(runs):
        copy.unlink(missing_ok=True)
        cp_times.append(timed(f"cp_{i + 1}", ["cp", str(base), str(copy)], rss=False)[0])
        copy.unlink()
        cp_sync_times.append(timed(f"cp_sync_{i + 1}", ["sh", "-c", f'cp "{base}" "{copy}" && sync "{copy}"'],
                                   rss=False)[0])
        copy.unlink()
        for name, argv in edits.items():
            shutil.copyfile(base, edited)
            seconds, peak = timed(f"{name}_{i + 1}", argv)
            results.setdefault(name, []).append((seconds, peak))
    edited.unlink(missing_ok=True)

    say(f"kom diff against reading both archives, in turn, x{runs} ...")
    read_times, diff_results = [], []
    for i in range(runs):
        read_times.append(timed(f"read_both_{i + 1}", f'cat "{base}" "{patched}" > /dev/null',
                                rss=False, shell=True)[0])
        diff_results.append(timed(f"diff_{i + 1}", [str(kom), "diff", "-q", str(base), str(patched)], expect=1))
    # The differences found are the changed entries, no more.
    log = logs / "edits_diff_output.log"
    run_timed([str(kom), "diff", str(base), str(patched)], work, log)
    # One line per changed entry, then the line that counts each kind.
    lines = log.read_text().splitlines()
    expected = [f"M e{i:04d}.bin" for i in sorted(changed)] + [f"{len(changed)} modified, 0 added, 0 deleted"]
    if lines != expected:
        raise RuntimeError(f"kom diff printed {lines[:5]}...{lines[-1:]}, expected {expected[:5]}...{expected[-1:]}")

    cp_median = statistics.median(cp_times)
    cp_sync_median = statistics.median(cp_sync_times)
    read_median = statistics.median(read_times)
    say("")
    say(f"edits of an archive of {size / 1e9:.2f} GB ({ENTRIES} entries), medians of {runs} runs:")
    say(f"  cp of the archive             {cp_median:7.2f} s")
    say(f"  cp, then sync of the copy     {cp_sync_median:7.2f} s")
    for name, measured in results.items():
        seconds = statistics.median(s for s, _ in measured)
        peak = max((p for _, p in measured if p is not None), default=None)
        ratio = seconds / cp_median
        met = "met" if ratio <= TARGET_RATIO else "NOT met"
        peak_text = f"{peak / 1024:.1f} MiB" if peak else "peak not measured"
        say(f"  kom {name:<26}{seconds:7.2f} s  {ratio:.2f}x cp ({met}; target {TARGET_RATIO}x), "
            f"{seconds / cp_sync_median:.2f}x cp + sync; {peak_text}")
    diff_seconds = statistics.median(s for s, _ in diff_results)
    diff_peak = max((p for _, p in diff_results if p is not None), default=None)
    ratio = diff_seconds / read_median
    say(f"  reading both archives         {read_median:7.2f} s")
    say(f"  kom diff of the two           {diff_seconds:7.2f} s  {ratio:.2f}x reading "
        f"({'met' if ratio <= TARGET_RATIO else 'NOT met'}; target {TARGET_RATIO}x); "
        + (f"{diff_peak / 1024:.1f} MiB" if diff_peak else "peak not measured"))
    shutil.rmtree(work)

    from pattern_bench import pattern_bench
    lines = pattern_bench(kom, scratch, runs, run_timed, running_checksum, say)
    say("")
    say(f"hostile patterns, medians of {runs} runs:")
    for line in lines:
        say(line)
    return True
