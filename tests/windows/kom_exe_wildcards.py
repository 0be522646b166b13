#!/usr/bin/env python3
"""kom.exe (under Wine) expands "*" and "?" as cmd leaves them to it.

The operands that name files on disk (unpack's and verify's archives, add's
files, the archive of every command) stand for the names their last part
matches, in the order Windows lists a folder; entry names, patterns and
option values are never expanded. An operand that matches nothing, a
wildcard in a folder part, and several names where one archive is taken are
errors that name the operand, and nothing is done.

Exit status: 0 passed, 1 failed.
"""

import json
import os
import shutil
import sys
import tempfile

from wine_checks import check, failures, kom_exe_runner, windows_path  # noqa: E402

BASIC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "basic.kom")
BASIC_ENTRIES = ["a.txt", "empty.bin", "lorem.txt"]


def main():
    scratch = tempfile.mkdtemp(prefix="kom-wildcards-")
    run = kom_exe_runner(scratch)

    def path(*parts):
        return os.path.join(scratch, *parts)

    def entries(archive):
        listed = run("list", "--json", archive)
        return [e["name"] for e in json.loads(listed.stdout)["entries"]] if listed.returncode == 0 else None

    def write(name, data=b"x"):
        with open(path(name), "wb") as f:
            f.write(data)

    try:
        # Made in an order that is not the one Windows lists them in.
        for name in ("c.kom", "中文.kom", "B.KOM", "a.kom"):
            shutil.copy(BASIC, path(name))
        os.makedirs(path("sub"))
        shutil.copy(BASIC, path("sub", "d.kom"))
        os.makedirs(path("wf"))
        for name in ("z.dds", "中.dds", "A.dds", "m.txt", "a[1].dds"):
            write(os.path.join("wf", name), name.encode())
        write("x.txt")   # a file on disk that entry patterns must not turn into
        os.makedirs(path("ox"))
        everything = sorted(os.listdir(scratch))

        # Archives: every match, in the order Windows lists the folder.
        verified = ["a.kom", "B.KOM", "c.kom", "中文.kom"]
        for typed, names in (("*.kom", verified), ("*.KoM", verified), ("中*", ["中文.kom"]),
                             ("sub\\*.kom", ["sub\\d.kom"]), ("sub/?.kom", ["sub/d.kom"]),
                             (windows_path(path("sub")) + "\\*", [windows_path(path("sub", "d.kom"))]),
                             ("\\\\?\\" + windows_path(path("sub")) + "\\d.*", ["\\\\?\\" + windows_path(path("sub", "d.kom"))])):
            result = run("verify", typed)
            said = [line.split(": OK")[0] for line in result.out.splitlines() + result.err.splitlines()]
            check(result.returncode == 0 and said == names, "verify %s: %s %r %s" % (typed, result.returncode, said,
                                                                                       result.err))

        # An operand that matches nothing, or whose folder part holds a
        # wildcard, or that names several archives where one is taken: an
        # error that names it, and nothing is done (a.kom is not verified).
        for arguments, status, said in (
                (["verify", "a.kom", "*.kox"], 1, "kom: *.kox: no file matches it\n"),
                (["verify", "a.kom", "s*b\\d.kom"], 2,
                 "kom: s*b\\d.kom: a wildcard (* or ?) is taken only in the last part of a path\n"),
                (["list", "?.kom"], 2, "kom: ?.kom matches 3 files, but list takes one there\n"),
                (["unpack", "nosuch\\*.kom"], 1, "kom: nosuch\\: cannot list folder: "),
                (["add", "a.kom", "wf\\*.png"], 1, "kom: wf\\*.png: no file matches it\n")):
            result = run(*arguments)
            check(result.returncode == status and result.err.startswith(said) and result.out == "",
                  "%s: %s %r" % (arguments, result.returncode, result.err))
        check(sorted(os.listdir(scratch)) == everything, "the failures changed nothing: %r" % os.listdir(scratch))

        # unpack: "?" is one character; 中文.kom has two before ".kom".
        result = run("unpack", "-q", "?.kom")
        check(result.returncode == 0, "unpack ?.kom: %s" % result.err)
        check(sorted(set(os.listdir(scratch)) - set(everything)) == ["B", "a", "c"],
              "unpack ?.kom made the folders a, B, c: %r" % sorted(os.listdir(scratch)))
        check(sorted(os.listdir(path("a"))) == BASIC_ENTRIES, "unpack a.kom: %r" % os.listdir(path("a")))

        # add: the files as Windows lists them, "[" plain; -o never expanded.
        result = run("add", "c.kom", "wf\\*.dds")
        check(result.returncode == 0, "add c.kom wf\\*.dds: %s" % result.err)
        check(entries("c.kom") == BASIC_ENTRIES + ["A.dds", "a[1].dds", "z.dds", "中.dds"],
              "add c.kom wf\\*.dds: %r" % entries("c.kom"))
        result = run("add", "c.kom", "wf\\a[1]*")
        check(result.returncode == 0 and "a[1].dds: unchanged" in result.err, "add wf\\a[1]*: %s" % result.err)
        result = run("extract", "a.kom", "a.txt", "-o", "o*")
        check(result.returncode != 0 and "o*" in result.err and os.listdir(path("ox")) == [],
              "-o o* is a name, not a wildcard: %s %r" % (result.err, os.listdir(path("ox"))))

        # Entry names and patterns are the archive's, never files on disk.
        result = run("list", "a.kom", "*.txt")
        check(result.returncode == 0 and "lorem.txt" in result.out and "x.txt" not in result.out,
              "list a.kom *.txt: %s %s" % (result.out, result.err))
        result = run("cat", "a.kom", "?.txt")
        check(result.returncode == 0 and result.stdout == b"abc", "cat a.kom ?.txt: %r %s" % (result.stdout,
                                                                                          result.err))
        result = run("extract", "-q", "a.kom", "*.txt", "-o", "ox")
        check(result.returncode == 0 and sorted(os.listdir(path("ox"))) == ["a.txt", "lorem.txt"],
              "extract a.kom *.txt: %s %r" % (result.err, os.listdir(path("ox"))))
        result = run("delete", "B.KOM", "*.bin")
        check(result.returncode == 0 and entries("B.KOM") == ["a.txt", "lorem.txt"],
              "delete B.KOM *.bin: %s %r" % (result.err, entries("B.KOM")))
        result = run("rename", "中文.kom", "a.txt", "*.txt")
        check(result.returncode == 0 and entries("中文.kom") == ["*.txt", "empty.bin", "lorem.txt"],
              "rename's NEW is an entry name, not expanded: %s %r" % (result.err, entries("中文.kom")))

        # The archive itself among the files a wildcard gives: refused, the
        # archive as it was.
        before = open(path("a.kom"), "rb").read()
        result = run("add", "a.kom", "*")
        check(result.returncode != 0 and open(path("a.kom"), "rb").read() == before,
              "add a.kom * changed a.kom: %s" % result.err)

        # Fifteen hundred files, as a mod folder holds.
        os.makedirs(path("mod"))
        names = ["f%04d.xml" % i for i in range(1500)]
        for name in reversed(names):
            write(os.path.join("mod", name), name.encode())
        shutil.copy(BASIC, path("mod.kom"))
        result = run("add", "-q", "mod.kom", "mod\\*.xml")
        check(result.returncode == 0 and entries("mod.kom") == BASIC_ENTRIES + names,
              "add mod.kom mod\\*.xml: %s" % result.err)
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
