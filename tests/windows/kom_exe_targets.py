#!/usr/bin/env python3
"""kom.exe (under Wine): what an archive or an unpacked folder may be
written as, checked before any work, and one reading of every operand.

- Archive targets: a path ending in a separator, a device name (`NUL`,
  `con.kom`) and a folder are refused by pack -o with what they are, before
  anything is read or written; extract -o onto a device name says so too.
- The folder an archive unpacks into follows the Windows name rules: "sp .kom",
  "NUL.kom", "con.kom" and "x..kom" are refused before anything is created,
  through plain and extended paths alike.
- An extended path typed with "/" and the "\\??\\" prefix are read alike by
  list and unpack.

Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
import kom_process  # noqa: E402
from kom_process import snapshot  # noqa: E402
from wine_checks import check, failures, windows_path  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()

    env = dict(os.environ, LC_ALL="C.UTF-8")
    scratch = tempfile.mkdtemp(prefix="kom-targets-")

    def run(*arguments):
        result = subprocess.run([args.wine, os.path.abspath(args.kom_exe), *arguments], cwd=scratch, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        result.err = result.stderr.decode("utf-8", "replace")
        result.out = result.stdout.decode("utf-8", "replace")
        return result

    def refused(result, typed, reason, what):
        """Exit 1 and the one line "kom: TYPED: ...REASON..." and nothing else."""
        lines = result.err.splitlines()
        return check(result.returncode == 1 and len(lines) == 1 and lines[0].startswith("kom: %s: " % typed)
                     and reason in lines[0], "%s: %r (exit %d)" % (what, result.err, result.returncode))

    try:
        source = os.path.join(scratch, "src")
        os.makedirs(os.path.join(source, "sub"))   # a pack that started would warn of it
        kom_process.write(os.path.join(source, "a.txt"), b"alpha")
        kom_process.write(os.path.join(scratch, "victim"), b"a file of the user's")
        os.mkdir(os.path.join(scratch, "afolder"))

        before = snapshot(scratch)
        for typed, reason in [("victim\\", "cannot write: ends in a separator"),
                              ("gone\\", "cannot write: ends in a separator"),
                              ("NUL", "cannot write: is a device name"),
                              ("con.kom", "cannot write: is a device name"),
                              ("Aux.txt", "cannot write: is a device name"),
                              ("afolder", "cannot write: is a folder")]:
            refused(run("pack", "-o", typed, "src"), typed, reason, "pack -o %s is refused before any work" % typed)
            check(snapshot(scratch) == before, "pack -o %s changes nothing" % typed)

        check(run("pack", "-q", "-o", "m.kom", "src").returncode == 0, "kom.exe packs src into m.kom")
        before = snapshot(scratch)
        for typed in ["CON", "aux.txt"]:
            refused(run("extract", "-o", typed, "m.kom"), typed, "is a device name",
                    "extract -o %s names the device name" % typed)
        check(snapshot(scratch) == before, "extract -o onto a device name changes nothing")

        # The unpack folder's name, by plain and extended paths.
        for name, left in [("sp .kom", "sp "), ("NUL.kom", "NUL"), ("con.kom", "con"), ("x..kom", "x.")]:
            shutil.copy(os.path.join(scratch, "m.kom"), os.path.join(scratch, name))
            before = snapshot(scratch)
            for typed in [name, "\\\\?\\" + windows_path(os.path.join(scratch, name))]:
                refused(run("unpack", typed), typed, 'leaves "%s" for its folder, which Windows cannot hold' % left,
                        "unpack %s is refused" % typed)
                check(snapshot(scratch) == before, "unpack %s creates nothing" % typed)
            os.remove(os.path.join(scratch, name))

        # One reading of an operand for every command.
        archive = windows_path(os.path.join(scratch, "m.kom"))
        folder = os.path.join(scratch, "m")
        for typed in ["\\\\?\\" + archive[:archive.rindex("\\")] + "/m.kom", "\\??\\" + archive]:
            listed = run("list", typed)
            check(listed.returncode == 0 and listed.out.splitlines()[1].endswith(" a.txt"),
                  "list %s: %r %r" % (typed, listed.out, listed.err))
            unpacked = run("unpack", typed)
            check(unpacked.returncode == 0 and os.listdir(folder) == ["a.txt"],
                  "unpack %s: %r" % (typed, unpacked.err))
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print("%d failure(s)" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
