#!/usr/bin/env python3
"""kom.exe (under Wine) on names that Windows resolves otherwise than typed.

add without --as names the entry as the file is named in its folder: with
td.txt on disk, "td.txt.", "td.txt " and "TD.TXT" reach that file, and each
add replaces the one entry td.txt. "kom pack Z:" packs the current folder of
drive Z, as every other command takes "Z:".

Exit status: 0 passed, 1 failed.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

from wine_checks import check, failures, windows_path  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()

    env = dict(os.environ)
    env["LC_ALL"] = "C.UTF-8"
    scratch = tempfile.mkdtemp(prefix="kom-typed-")

    def run(*arguments, cwd=scratch):
        result = subprocess.run([args.wine, os.path.abspath(args.kom_exe)] + list(arguments), cwd=cwd, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        result.err = result.stderr.decode("utf-8", "replace")
        return result

    try:
        os.mkdir(os.path.join(scratch, "td"))
        with open(os.path.join(scratch, "td", "x"), "wb") as f:
            f.write(b"x")
        check(run("pack", "td").returncode == 0, "pack td")
        with open(os.path.join(scratch, "td.txt"), "wb") as f:
            f.write(b"typed")
        for typed in ("td.txt.", "td.txt ", "TD.TXT", "td.txt"):
            result = run("add", "td.Kom", typed)
            check(result.returncode == 0, "add %r: %s" % (typed, result.err))
        listed = run("list", "--json", "td.Kom")
        names = [e["name"] for e in json.loads(listed.stdout)["entries"]] if listed.returncode == 0 else None
        check(names == ["x", "td.txt"], "one entry named as the file is: %r" % (names,))

        # The current folder of the drive, with no path after the colon.
        drive = windows_path(scratch)[:2]
        result = run("pack", drive, cwd=os.path.join(scratch, "td"))
        check(result.returncode == 0, "pack %s: %s" % (drive, result.err))
        check(os.path.isfile(os.path.join(scratch, "td.Kom")), "pack %s writes td.Kom beside the folder" % drive)
        listed = run("list", "--json", "td.Kom")
        names = [e["name"] for e in json.loads(listed.stdout)["entries"]] if listed.returncode == 0 else None
        check(names == ["x"], "pack %s stores the folder's files: %r" % (drive, names))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
