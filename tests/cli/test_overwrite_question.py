#!/usr/bin/env python3
"""unpack and extract ask before they overwrite files whose bytes differ,
when standard input and standard error are a terminal (a pseudo-terminal
here): once, naming the first 10 and counting the rest; overwrite, keep (the
default, also at the end of the input) or cancel. --overwrite and -k decide
without asking; without a terminal nothing is asked and the
files are overwritten, as scripts expect. In English and in Chinese.

usage: test_overwrite_question.py KOM BUILD_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

import catalogs

LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")
NAMES = [f"quest_{i:03}.lua" for i in range(14)]
EDITED = NAMES[:12]          # 12 differ: 10 named, then "and 2 more"
ORIGINAL = {name: f"print('{name}')\n" * 50 for name in NAMES}


def environment(chinese):
    env = {name: value for name, value in os.environ.items() if name not in LOCALE_VARIABLES}
    env["LANG"] = "zh_CN.UTF-8" if chinese else "C"
    return env


def run_on_terminal(kom, args, cwd, chinese, answer):
    """Runs kom with stdin and stderr on a pseudo-terminal; types answer
    (None: ends the input) once the question's last line is there, if it
    comes. Returns (exit status, what the terminal showed)."""
    master, slave = os.openpty()
    process = subprocess.Popen([kom, *args], cwd=cwd, env=environment(chinese), stdin=slave,
                               stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown = b""
    answered = False
    ended = False
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:   # the program ended: the terminal is closed
            break
        if not chunk:
            break
        shown += chunk
        if not answered and b"[k] " in shown:
            answered = True
            os.write(master, b"\x04" if answer is None else answer.encode() + b"\n")
        elif answered and not ended and shown.count(b"[k] ") > 1:
            # Asked again: the end of the input ends the run (and the test names it).
            ended = True
            os.write(master, b"\x04")
    os.close(master)
    return process.wait(), shown.decode("utf-8", "replace").replace("\r\n", "\n")


def main(kom, build):
    catalog = catalogs.built_catalog(build, "zh_CN")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "data")
        os.makedirs(folder)
        for name, text in ORIGINAL.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        subprocess.run([kom, "pack", "-q", "data"], cwd=scratch, check=True)
        os.rename(os.path.join(scratch, "data.Kom"), os.path.join(scratch, "data.kom"))

        def edit():
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            for name, text in ORIGINAL.items():
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text.upper() if name in EDITED else text)

        def kept():
            """Which edited files still hold the user's edit."""
            held = []
            for name in EDITED:
                with open(os.path.join(folder, name)) as f:
                    held.append(f.read() != ORIGINAL[name])
            return held

        for chinese in (False, True):
            def said(text, *values):
                if isinstance(text, tuple):
                    one, many, count = text
                    text = catalogs.translated_plural(catalog, one, many, count) if chinese else \
                        (one if count == 1 else many)
                elif chinese:
                    text = catalogs.translated(catalog, text)
                return catalogs.fill(text, *values)
            tongue = "zh_CN" if chinese else "C"
            def asking(count):
                """The question about the first count edited files."""
                return [
                    "kom: " + said(("{0} file in {1} has other bytes than its entry in {2}:",
                                    "{0} files in {1} have other bytes than their entries in {2}:", count),
                                   str(count), "data", "data.kom"),
                    *[f"  {name}" for name in EDITED[:min(count, 10)]],
                    *(["  " + said(("and {0} more", "and {0} more", count - 10), str(count - 10))]
                      if count > 10 else []),
                    said("Overwrite them (o), keep them (k) or cancel (c)? [k] "),
                ]
            question = asking(12)
            cancelled = "kom: data.kom: " + said("cancelled; nothing was written")
            # (arguments, answer typed, exit status, asked, edits kept, a line the terminal shows)
            cases = [
                (["unpack", "data.kom"], "o", 0, True, False, None),
                (["unpack", "data.kom"], "k", 0, True, True, None),
                (["unpack", "data.kom"], "", 0, True, True, None),
                (["unpack", "data.kom"], None, 0, True, True, None),
                (["unpack", "data.kom"], "c", 1, True, True, cancelled),
                (["extract", "data.kom", "-o", "data"], "o", 0, True, False, None),
                (["extract", "data.kom", "-o", "data", "quest_00*"], "c", 1, True, True, cancelled),
                (["unpack", "--overwrite", "data.kom"], "k", 0, False, False, None),
                (["extract", "--overwrite", "-o", "data", "data.kom"], "k", 0, False, False, None),
                (["unpack", "-k", "data.kom"], "o", 0, False, True, None),
                (["extract", "-k", "data.kom", "-o", "data"], "o", 0, False, True, None),
            ]
            for args, answer, status, asked, edits_kept, line in cases:
                where = f"kom {' '.join(args)} answered {answer!r} ({tongue})"
                edit()
                code, shown = run_on_terminal(kom, args, scratch, chinese, answer)
                if code != status:
                    failures.append(f"{where}: exit {code}, wanted {status}: {shown!r}")
                # A pattern asks only about the files it would write: quest_00* chooses 10.
                wanted = asking(10 if "quest_00*" in args else 12)
                if asked and "\n".join(wanted) not in shown:
                    failures.append(f"{where}: no question {wanted!r} in {shown!r}")
                if not asked and question[-1] in shown:
                    failures.append(f"{where}: asked although told: {shown!r}")
                if shown.count(question[-1]) > 1:
                    failures.append(f"{where}: asked more than once: {shown!r}")
                if kept() != [edits_kept] * len(EDITED):
                    failures.append(f"{where}: edits kept {kept()}, wanted all {edits_kept}")
                if line is not None and line not in shown.splitlines():
                    failures.append(f"{where}: no line {line!r} in {shown!r}")
            # Without a terminal nothing is asked: the files are overwritten, with the warning.
            edit()
            result = subprocess.run([kom, "unpack", "data.kom"], cwd=scratch, env=environment(chinese),
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if result.returncode != 0 or question[-1] in result.stderr or any(kept()):
                failures.append(f"kom unpack without a terminal ({tongue}): exit {result.returncode}, "
                                f"kept {kept()}, said {result.stderr!r}")
        # -k and --overwrite together are a usage error.
        result = subprocess.run([kom, "unpack", "-k", "--overwrite", "data.kom"], cwd=scratch, capture_output=True)
        if result.returncode != 2:
            failures.append(f"kom unpack -k --overwrite: exit {result.returncode}")
    if failures:
        print("\n".join(failures))
        return 1
    print("unpack and extract ask before they overwrite, on a terminal only")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
