#!/usr/bin/env python3
"""kom.exe (under Wine) choosing entries and files by name as Windows
compares names: letters of any script in either case, the exact name
first; --exclude and .komignore in any letter case; the archive inside its
own folder and a member given as the archive.

Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from wine_checks import check, failures, folder_contents, windows_path

MEMBERS = {
    "Äbc.txt": b"umlaut",
    "жук.lua": b"beetle",
    "ΣΟΦΊΑ.xml": b"sophia",
    "a[1].txt": b"bracket",
    "a1.txt": b"one",
    "中文.txt": b"chinese",
}


def run(wine, args, cwd, env):
    return subprocess.run(wine + args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)


def names(wine, archive, cwd, env):
    listed = run(wine, ["list", archive], cwd, env)
    return [line.split()[-1] for line in listed.stdout.decode("utf-8", "replace").splitlines()[1:-1]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()
    env = dict(os.environ)
    env["LC_ALL"] = "C.UTF-8"  # Wine turns the command line into UTF-16 by the locale
    wine = [args.wine, os.path.abspath(args.kom_exe)]

    scratch = tempfile.mkdtemp(prefix="kom-choice-")
    try:
        data = os.path.join(scratch, "data")
        os.makedirs(data)
        for name, content in MEMBERS.items():
            with open(os.path.join(data, name), "wb") as f:
                f.write(content)
        result = run(wine, ["pack", "-q", "data"], scratch, env)
        check(result.returncode == 0, "kom.exe packs the folder")
        archive = "data.Kom"

        # Letters of any script in either case, as Windows compares names.
        for operand, expected in [("äBC.TXT", b"umlaut"), ("ЖУК.LUA", b"beetle"), ("σοφία.XML", b"sophia"),
                                  ("a[1].txt", b"bracket"), ("A[1].TXT", b"one"), ("*.LUA", b"beetle")]:
            result = run(wine, ["cat", archive, operand], scratch, env)
            check(result.returncode == 0 and result.stdout == expected,
                  "kom.exe cat %s writes %r (got %r, %s)" % (operand, expected, result.stdout,
                                                              result.stderr.decode("utf-8", "replace").strip()))
        result = run(wine, ["extract", "-o", "out", archive, "äBC.TXT"], scratch, env)
        check(result.returncode == 0 and folder_contents(os.path.join(scratch, "out")) == {"Äbc.txt": b"umlaut"},
              "kom.exe extract äBC.TXT writes Äbc.txt")
        result = run(wine, ["list", archive, "*ЖУК*", "ΣΟΦ*"], scratch, env)
        lines = result.stdout.decode("utf-8", "replace").splitlines()
        check(result.returncode == 0 and lines[-1].endswith(" 2 of 6 entries"),
              "kom.exe list chooses by pattern in any script's case: %r" % lines[-1:])

        # Patterns that leave files out compare names as Windows does too.
        for name in ["Thumbs.db", "old.BAK"]:
            with open(os.path.join(data, name), "wb") as f:
                f.write(b"leftover")
        with open(os.path.join(data, ".komignore"), "wb") as f:
            f.write(b"THUMBS.DB\r\n")
        result = run(wine, ["pack", "--exclude", "*.bak", "data"], scratch, env)
        check(result.returncode == 0 and result.stderr == b"", "kom.exe pack --exclude: %r" % result.stderr)
        check(sorted(names(wine, archive, scratch, env)) == sorted(MEMBERS),
              "kom.exe leaves out what --exclude and .komignore name, in any letter case")

        # The archive inside its own folder: skipped by volume and file index.
        inside = windows_path(os.path.join(data, "inside.kom"))
        first = run(wine, ["pack", "--exclude", "*.bak", "-o", inside, "data"], scratch, env)
        second = run(wine, ["pack", "--exclude", "*.bak", "-o", inside, "data"], scratch, env)
        check(first.returncode == 0 and second.returncode == 0 and
              b"not stored: this is the archive being written" in second.stderr,
              "kom.exe skips the archive inside its folder, with a warning")
        check(sorted(names(wine, inside, scratch, env)) == sorted(MEMBERS), "kom.exe never packs the archive itself")

        result = run(wine, ["pack", "-o", windows_path(os.path.join(data, "A1.TXT")), "data"], scratch, env)
        check(result.returncode == 1 and b"not an archive" in result.stderr,
              "kom.exe refuses to write the archive over a file of the folder")
        with open(os.path.join(data, "a1.txt"), "rb") as f:
            check(f.read() == b"one", "the file of the folder is as it was")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
