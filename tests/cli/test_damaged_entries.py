#!/usr/bin/env python3
"""Damaged entries, as a person reads of them, in English and in Chinese:
each reason in kom's own words (never zlib's), diff and update -n calling a
damaged entry damaged (not modified, exit 2 for diff, listed in --json's
"damaged"), and unpack, extract and verify ending with a count.

usage: test_damaged_entries.py KOM BUILD_DIR"""
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import catalogs

LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")
# zlib's own texts, which must never reach a person.
ZLIB_TEXTS = ("data error", "incorrect data check", "incorrect header check", "invalid block type",
              "invalid distance", "stream error", "unknown compression method")

# entry -> (how its stored bytes are spoiled, kom's reason)
SPOILED = {
    "quest_001.lua": (lambda data: data[:-1] + bytes([data[-1] ^ 1]), "the checksum of the decoded bytes is wrong"),
    "quest_003.lua": (lambda data: b"\x00" + data[1:], "the data does not begin as a zlib stream"),
    "quest_004.lua": (lambda data: data[:2] + b"\xff" + data[3:], "the compressed data is damaged"),
}
NAMES = [f"quest_{i:03}.lua" for i in range(6)]


def run(kom, args, cwd, language):
    env = {name: value for name, value in os.environ.items() if name not in LOCALE_VARIABLES}
    env["LANG"] = "zh_CN.UTF-8" if language else "C"
    return subprocess.run([kom, *args], capture_output=True, text=True, env=env, cwd=cwd)


def entry_spans(path):
    """name -> (offset, compressed size) of each entry, from the table."""
    import xml.dom.minidom
    with open(path, "rb") as f:
        data = f.read()
    table_size = struct.unpack("<i", data[68:72])[0]
    offset = 72 + table_size
    spans = {}
    for element in xml.dom.minidom.parseString(data[72:72 + table_size]).getElementsByTagName("File"):
        size = int(element.getAttribute("CompressedSize"))
        spans[element.getAttribute("Name")] = (offset, size)
        offset += size
    return spans


def spoil(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for name, (offset, size) in entry_spans(path).items():
        if name in SPOILED:
            data[offset:offset + size] = SPOILED[name][0](bytes(data[offset:offset + size]))
    with open(path, "wb") as f:
        f.write(data)


def main(kom, build):
    catalog = catalogs.built_catalog(build, "zh_CN")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "data")
        os.makedirs(folder)
        generator = random.Random(5)
        for name in NAMES:
            with open(os.path.join(folder, name), "w") as f:
                f.write("".join(f"print({generator.randrange(10 ** 6)})\n" for _ in range(3000)))
        subprocess.run([kom, "pack", "-q", "data"], cwd=scratch, check=True)
        spoil(os.path.join(scratch, "data.Kom"))
        originals = os.path.join(scratch, "originals")
        shutil.copytree(folder, originals)

        for language in (False, True):
            def said(text, *values):
                if isinstance(text, tuple):
                    one, many, count = text
                    text = catalogs.translated_plural(catalog, one, many, count) if language else \
                        (one if count == 1 else many)
                elif language:
                    text = catalogs.translated(catalog, text)
                return catalogs.fill(text, *values)

            tongue = "zh_CN" if language else "C"
            reasons = {name: said(reason) for name, (_, reason) in SPOILED.items()}
            named = [f"kom: data.Kom: {name}: {reason}" for name, reason in reasons.items()]

            def damaged_count(others, written):
                return "kom: data.Kom: " + said("{0}; {1}",
                                                said(("{0} entry is damaged", "{0} entries are damaged", 3), "3"),
                                                said(("the other {0} was written", "the other {0} were written", 3)
                                                     if written else
                                                     ("the other {0} is intact", "the other {0} are intact", 3),
                                                     str(others)))

            def check(args, status, stdout_lines=(), stderr_lines=(), last=None):
                result = run(kom, args, scratch, language)
                out = result.stdout.splitlines()
                err = result.stderr.splitlines()
                where = f"kom {' '.join(args)} ({tongue})"
                if result.returncode != status:
                    failures.append(f"{where}: exit {result.returncode}, wanted {status}: {result.stderr!r}")
                for line in stdout_lines:
                    if line not in out:
                        failures.append(f"{where}: no line {line!r} on stdout: {result.stdout!r}")
                for line in stderr_lines:
                    if line not in err:
                        failures.append(f"{where}: no line {line!r} on stderr: {result.stderr!r}")
                if last is not None and (not err or err[-1] != last):
                    failures.append(f"{where}: last line {err[-1:]!r}, wanted {last!r}")
                for text in ZLIB_TEXTS:
                    if text in result.stdout + result.stderr:
                        failures.append(f"{where}: zlib's own {text!r} reached the user: {result.stderr!r}")
                return result

            check(["verify", "data.Kom"], 1, stderr_lines=named, last=damaged_count(3, False))
            shutil.rmtree(folder)
            check(["unpack", "data.Kom"], 1, stderr_lines=named, last=damaged_count(3, True))
            extracted = os.path.join(scratch, "out")
            check(["extract", "data.Kom", "-o", "out"], 1, stderr_lines=named, last=damaged_count(3, True))
            shutil.rmtree(extracted)
            # The folder holds the original files of the damaged entries.
            shutil.rmtree(folder)
            shutil.copytree(originals, folder)
            letters = [f"! {name}" for name in SPOILED]
            result = check(["diff", "data.Kom"], 2, stdout_lines=letters, stderr_lines=named)
            if any(line.startswith("M ") for line in result.stdout.splitlines()):
                failures.append(f"diff ({tongue}): a damaged entry shown as modified: {result.stdout!r}")
            result = check(["diff", "--json", "data.Kom"], 2)
            report = json.loads(result.stdout)
            if sorted(d["entry"] for d in report["damaged"]) != sorted(SPOILED) or \
                    sorted(d["name"] for d in report["differences"] if d["change"] == "!") != sorted(SPOILED) or \
                    any(d["change"] == "M" for d in report["differences"]):
                failures.append(f"diff --json ({tongue}): {result.stdout!r}")
            replaces = [f"kom: data.Kom: {name}: " +
                        said("damaged ({0}); update replaces it with its file", reason)
                        for name, reason in reasons.items()]
            check(["update", "-n", "data.Kom"], 0, stdout_lines=letters, stderr_lines=replaces)
        # update mends them, saying so; afterwards nothing differs.
        replaced = [f"kom: data.Kom: {name}: damaged ({reason}); replaced with its file"
                    for name, (_, reason) in SPOILED.items()]
        result = run(kom, ["update", "data.Kom"], scratch, False)
        if result.returncode != 0 or any(line not in result.stderr.splitlines() for line in replaced):
            failures.append(f"update: exit {result.returncode}, said {result.stderr!r}")
        result = run(kom, ["verify", "data.Kom"], scratch, False)
        if result.returncode != 0:
            failures.append(f"verify after update: {result.stderr!r}")
    if failures:
        print("\n".join(failures))
        return 1
    print("damaged entries are told as damaged, in kom's words, in both languages")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
