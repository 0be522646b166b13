#!/usr/bin/env python3
"""What the bash completion offers at each place of a kom command line:
archives (.kom in any letter case) and folders to reach them where an
archive goes, folders where a folder goes, nothing where only the archive
knows the names or a number goes, and after an archive the names of its
entries, as kom lists them. Names with spaces stay one word.

usage: test_completion.py COMPLETION KOM"""
import os
import subprocess
import sys
import tempfile

from kom_docs import complete

FOLDERS = ["data", "my mod"]
ARCHIVES = ["a.kom", "B.KOM", "c d.Kom"]
OTHERS = ["notes.txt", "kom"]

CASES = [
    # words (the last is being completed), expected offers
    (["kom", "unpack", ""], ARCHIVES + FOLDERS),
    (["kom", "unpack", "a.kom", ""], ARCHIVES + FOLDERS),
    (["kom", "unpack", "-j", "4", "-q", "B"], ["B.KOM"]),
    (["kom", "unpack", "-j", ""], []),
    (["kom", "verify", "--json", "c"], ["c d.Kom"]),
    (["kom", "list", "m"], ["my mod"]),
    (["kom", "pack", ""], FOLDERS),
    (["kom", "pack", "-o", ""], ARCHIVES + FOLDERS),
    (["kom", "pack", "--output", "out.kom", "d"], ["data"]),
    (["kom", "update", ""], ARCHIVES + FOLDERS),
    (["kom", "update", "a.kom", ""], FOLDERS),
    (["kom", "update", "-v", "a.kom", "m"], ["my mod"]),
    (["kom", "extract", ""], ARCHIVES + FOLDERS),
    (["kom", "extract", "-o", ""], FOLDERS),
    (["kom", "extract", "-o", "data", "a"], ["a.kom"]),
    (["kom", "extract", "a.kom", ""], []),
    (["kom", "cat", "a.kom", ""], []),
    (["kom", "add", ""], ARCHIVES + FOLDERS),
    (["kom", "add", "a.kom", "n"], ["notes.txt"]),
    (["kom", "add", "--as", ""], []),
    (["kom", "add", "--as", "x", "a.kom", "k"], ["kom"]),
    (["kom", "delete", "a.kom", ""], []),
    (["kom", "rename", "-q", "a.kom", ""], []),
    (["kom", "diff", "a.kom", ""], ARCHIVES + FOLDERS),
    (["kom", "update", "--delete", "-n", "a.kom", "d"], ["data"]),
    (["kom", "help", "u"], ["unpack", "update"]),
    (["kom", "help", "d"], ["delete", "diff"]),
    (["kom", "--version", "p"], ["pack"]),
    (["kom", "nonsense", ""], []),
]


# An archive of these entries, at PACKED (an absolute path), and what
# completing after it offers.
ENTRIES = ["config.xml", "quest 001.lua", "quest_002.lua", 'say "hi".txt', "任务.lua"]
PACKED = "@packed"
ENTRY_CASES = [
    (["kom", "extract", PACKED, "q"], ["quest 001.lua", "quest_002.lua"]),
    (["kom", "extract", "-o", "data", PACKED, "config.xml", ""], ENTRIES),
    (["kom", "cat", "-i", PACKED, "c"], ["config.xml"]),
    (["kom", "list", PACKED, "s"], ['say "hi".txt']),
    (["kom", "delete", PACKED, "任"], ["任务.lua"]),
    (["kom", "rename", PACKED, "quest_"], ["quest_002.lua"]),
    (["kom", "rename", PACKED, "quest_002.lua", "q"], []),   # the new name: nothing knows it
    (["kom", "unpack", PACKED, "q"], []),                     # more archives, none named q
    (["kom", "extract", "missing.kom", ""], []),
]


def main(completion, kom):
    failures = []
    # The completion calls kom as the shell finds it.
    os.environ["PATH"] = os.path.dirname(os.path.abspath(kom)) + os.pathsep + os.environ["PATH"]
    with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as packs:
        os.mkdir(os.path.join(packs, "mod"))
        for name in ENTRIES:
            open(os.path.join(packs, "mod", name), "w").close()
        subprocess.run([kom, "pack", "-q", "-o", os.path.join(packs, "mod.kom"), os.path.join(packs, "mod")],
                       check=True)
        for words, expected in ENTRY_CASES:
            words = [os.path.join(packs, "mod.kom") if word == PACKED else word for word in words]
            offered = complete(completion, words, cwd=packs)
            if offered != sorted(expected):
                failures.append(f"{' '.join(words)!r}: offered {offered}, expected {sorted(expected)}")
        for name in FOLDERS:
            os.mkdir(os.path.join(scratch, name))
        for name in ARCHIVES + OTHERS:
            open(os.path.join(scratch, name), "wb").close()
        for words, expected in CASES:
            offered = complete(completion, words, cwd=scratch)
            if offered != sorted(expected):
                failures.append(f"{' '.join(words)!r}: offered {offered}, expected {sorted(expected)}")
    if failures:
        print("\n".join(failures))
        return 1
    print("completion offers the right words")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
