#!/usr/bin/env python3
"""kom.exe (under Wine) on entry names that a Windows folder merges or refuses.

Names equal but for letter case (A.txt and a.txt, and Ä.txt and ä.txt, which
Windows folds with its Unicode table) are one file: the last of them in the
table is written, on any thread count, and each earlier one is named in a
warning. delete chooses as extract does: an operand that is exactly an
entry's name deletes that entry, not its twin in another letter case; any
other operand matches without regard to letter case. Names with a character
Windows forbids (tab, line feed, carriage
return, ?) or a device name (CONIN$, conout$.txt, COM0, LPT¹.log) are
damaged entries: every other entry is written, each refusal is printed, and
the exit status is 1. The same for extract.

Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
import kom_process  # noqa: E402
from wine_checks import check, failures, folder_contents, windows_path  # noqa: E402

# (name as the table holds it, already escaped, name as text, content); in table order.
ENTRIES = [
    ("\u00c4.txt", "\u00c4.txt", b"first-AUML, the longer one to write" * 2000),
    ("A.txt", "A.txt", b"first-A, the longer one to write" * 2000),
    ("tab&#9;here", "tab\there", b"tab"),
    ("line&#10;feed", "line\nfeed", b"line feed"),
    ("cr&#13;", "cr\r", b"carriage return"),
    ("what?.txt", "what?.txt", b"question"),
    ("CONIN$", "CONIN$", b"console in"),
    ("conout$.txt", "conout$.txt", b"console out"),
    ("COM0", "COM0", b"port 0"),
    ("LPT\u00b9.log", "LPT\u00b9.log", b"printer 1"),
    ("good.txt", "good.txt", b"good"),
    ("\u00e4.txt", "\u00e4.txt", b"second-auml"),
    ("a.txt", "a.txt", b"second-a"),
]
REFUSED = [text for _, text, _ in ENTRIES[2:10]]
WRITTEN = {"good.txt": b"good", "\u00e4.txt": b"second-auml", "a.txt": b"second-a"}
MERGED = [("\u00c4.txt", "\u00e4.txt"), ("A.txt", "a.txt")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()

    env = dict(os.environ)
    env["LC_ALL"] = "C.UTF-8"
    scratch = tempfile.mkdtemp(prefix="kom-names-")

    def run(*arguments):
        result = subprocess.run([args.wine, os.path.abspath(args.kom_exe)] + list(arguments), cwd=scratch, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        result.err = result.stderr.decode("utf-8", "replace")
        return result

    try:
        streams = [kom_process.stream(content) for _, _, content in ENTRIES]
        table = kom_process.table(*[{"Name": name, "Size": str(len(content)), "CompressedSize": str(len(stream))}
                                    for (name, _, content), stream in zip(ENTRIES, streams)])
        archive = os.path.join(scratch, "names.kom")
        kom_process.write(archive, kom_process.archive(table, b"".join(streams), count=len(ENTRIES)))

        for threads in ("1", "4"):
            for command in (["unpack", "-j", threads, windows_path(archive)],
                            ["extract", "-j", threads, "-o", windows_path(os.path.join(scratch, "out")),
                             windows_path(archive)]):
                folder = os.path.join(scratch, "names" if command[0] == "unpack" else "out")
                shutil.rmtree(folder, ignore_errors=True)
                what = " ".join(command[:3])
                result = run(*command)
                check(result.returncode == 1, "%s: exit status 1 for the refused names" % what)
                lines = result.err.splitlines()
                for name in REFUSED:
                    shown = name.replace("\t", "\\x09").replace("\n", "\\x0a").replace("\r", "\\x0d")  # as kom shows them
                    check(any(": %s: " % shown in line and "Windows" in line and "warning" not in line
                              for line in lines),
                          "%s: the refusal of %r is printed: %r" % (what, name, lines))
                for earlier, later in MERGED:
                    check(any(line.endswith(": %s: warning: not written: its name is the same file as %s in this "
                                            "folder" % (earlier, later)) for line in lines),
                          "%s: %s is named as replaced by %s: %r" % (what, earlier, later, lines))
                check(folder_contents(folder) == WRITTEN,
                      "%s: the later of each pair and the good entry are written, nothing else: %r"
                      % (what, sorted(os.listdir(folder))))

        # delete: the exact name first, then any letter case.
        dup = os.path.join(scratch, "dup.kom")
        twins = [("a.txt", b"lower"), ("A.txt", b"upper"), ("b.txt", b"bee")]
        twin_streams = [kom_process.stream(content) for _, content in twins]
        kom_process.write(dup, kom_process.archive(
            kom_process.table(*[{"Name": name, "Size": str(len(content)), "CompressedSize": str(len(stream))}
                                for (name, content), stream in zip(twins, twin_streams)]),
            b"".join(twin_streams), count=len(twins)))

        def names_in(path):
            data = kom_process.read(path)
            size = int.from_bytes(data[68:72], "little")
            return re.findall(r'Name="([^"]*)"', data[72:72 + size].decode())

        for operand, left in (("a.txt", ["A.txt", "b.txt"]), ("B.TXT", ["A.txt"])):
            result = run("delete", windows_path(dup), operand)
            check(result.returncode == 0, "delete %s: exit status 0: %r" % (operand, result.err))
            check(names_in(dup) == left, "delete %s leaves %r: %r" % (operand, left, names_in(dup)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
