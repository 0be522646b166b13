#!/usr/bin/env python3
"""What the bash completion offers at each place of a kom command line:
archives (.kom in any letter case) and folders to reach them where an
archive goes, folders where a folder goes, nothing where only the archive
knows the names or a number goes. Names with spaces stay one word.

usage: test_completion.py COMPLETION"""
import os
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


def main(completion):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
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
