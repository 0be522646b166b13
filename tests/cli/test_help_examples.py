#!/usr/bin/env python3
"""Every example of every help text runs as printed: on Linux each line
through sh -c, under Wine each line typed in cmd (a batch file of that one
line, which cmd reads as typed), in English and in Chinese.

The help texts are those kom --help names: kom help for each command it
lists, and each other topic it points to (kom help NAME). A text's examples
are its last block: the heading ("example:" or "examples:", in the help's
language), then the lines indented by two spaces, each typed as it stands.
Every command's and topic's help has examples; kom --help has none.

Each help text's examples run in order, as a reader types them, in a fresh
copy of one fixture that kom made from files the test writes: data.kom and
its folder data (one file edited since), another folder mods/data, two
versions old/ and new/ of the archive, and the files add takes. $EDITOR
(sh) and notepad (cmd) are a stand-in that adds a line to the file, as a
person editing it would. Each line exits 0, but for kom diff, whose 1 says
the fixture's archives and folders differ; a pipe into the pager shows the
entry's bytes. In cmd a line holds no single quote, no '/' (backslashes in
paths), no $ and no # (REM lines comment).

usage: test_help_examples.py [--wine WINE] KOM BUILD_DIR
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "po"))
import catalogs  # noqa: E402

LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")
LANGUAGES = [({"LC_ALL": "C.UTF-8", "LANGUAGE": "C"}, None), ({"LANG": "zh_CN.UTF-8"}, "zh_CN")]

CONFIG = b"<config>\n  <volume>5</volume>\n</config>\n"
# The archive's files; a name no Windows file may have only on Linux.
FILES = {
    "config.xml": CONFIG,
    "a.lua": b"print('a')\n",
    "quest_001.xml": b"<quest id='1'/>\n",
    "quest_002.xml": b"<quest id='2'/>\n",
    "old.xml": b"<old/>\n",
    "old.bak": b"backup\n",
    "ui_main.xml": b"<ui/>\n",
}
LINUX_ONLY_FILES = {"ui*.xml": b"<ui star/>\n"}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Kom:
    """kom itself (Linux) or kom.exe under Wine, run directly, and a line
    run as typed in sh or in cmd."""

    def __init__(self, kom, wine):
        self.kom, self.wine = os.path.abspath(kom), wine
        self.failures = []

    def env(self, settings, tools):
        env = {name: value for name, value in os.environ.items() if name not in LOCALE_VARIABLES}
        env.update(settings)
        if self.wine:
            # cmd finds kom.exe and the stand-in notepad on the PATH, ahead of the system's own.
            env["WINEPATH"] = windows_path(tools) + ";" + windows_path(os.path.dirname(self.kom))
        else:
            env["PATH"] = os.path.dirname(self.kom) + os.pathsep + env.get("PATH", "")
            env["EDITOR"] = os.path.join(tools, "editor")
        return env

    def run(self, args, cwd, settings=None):
        command = [self.wine, self.kom] if self.wine else [self.kom]
        result = subprocess.run(command + args, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL,
                                env=self.env(settings or LANGUAGES[0][0], cwd), timeout=240)
        result.out = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        return result

    def typed(self, line, cwd, settings, tools):
        if self.wine:
            script = os.path.join(os.path.dirname(cwd), "typed.cmd")
            with open(script, "w", encoding="utf-8", newline="\r\n") as f:
                f.write("@" + line + "\n")
            command = [self.wine, "cmd", "/c", windows_path(script)]
        else:
            command = ["sh", "-c", line]
        return subprocess.run(command, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL,
                              env=self.env(settings, tools), timeout=240)

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAILED:", what, file=sys.stderr)
        return condition


def make_tools(kom, tools):
    """The stand-in editor: it adds a line to the file it is given."""
    os.makedirs(tools)
    if kom.wine:
        with open(os.path.join(tools, "notepad.cmd"), "w", newline="\r\n") as f:
            f.write("@echo ^<!-- edited --^>>> %1\n")
    else:
        editor = os.path.join(tools, "editor")
        with open(editor, "w") as f:
            f.write("#!/bin/sh\necho '<!-- edited -->' >> \"$1\"\n")
        os.chmod(editor, 0o755)


def make_fixture(kom, fixture):
    """The folder every help text's examples start from, its archives made by kom."""
    files = dict(FILES, **({} if kom.wine else LINUX_ONLY_FILES))
    for name, data in files.items():
        write(os.path.join(fixture, "data", name), data)
    for args in (["pack", "-q", "-o", "data.kom", "data"], ["pack", "-q", "-o", os.path.join("old", "data.kom"), "data"]):
        os.makedirs(os.path.join(fixture, "old"), exist_ok=True)
        result = kom.run(args, fixture)
        if result.returncode != 0:
            sys.exit(f"kom {' '.join(args)}: {result.stderr!r}")
    # Edited since it was unpacked; another folder; a patched version.
    write(os.path.join(fixture, "data", "config.xml"), CONFIG.replace(b"5", b"9"))
    shutil.copytree(os.path.join(fixture, "data"), os.path.join(fixture, "mods", "data"))
    write(os.path.join(fixture, "mods", "data", "a.lua"), b"print('mod')\n")
    shutil.copytree(os.path.join(fixture, "mods", "data"), os.path.join(fixture, "patched"))
    os.makedirs(os.path.join(fixture, "new"))
    result = kom.run(["pack", "-q", "-o", os.path.join("new", "data.kom"), "patched"], fixture)
    if result.returncode != 0:
        sys.exit(f"kom pack new/data.kom: {result.stderr!r}")
    shutil.rmtree(os.path.join(fixture, "patched"))
    os.makedirs(os.path.join(fixture, "game"))
    write(os.path.join(fixture, "textures", "grass.dds"), b"DDS grass")
    write(os.path.join(fixture, "config.xml"), CONFIG.replace(b"5", b"7"))
    write(os.path.join(fixture, "my-config.xml"), CONFIG.replace(b"5", b"3"))


def help_texts(kom, settings, scratch):
    """{what was typed: the help text} for kom --help and every text it names."""
    general = kom.run(["--help"], scratch, settings)
    kom.check(general.returncode == 0, f"kom --help with {settings}: exit {general.returncode}")
    texts = {"kom --help": general.out}
    names = [m.group(1) for line in general.out.splitlines() for m in [re.match(r"  ([a-z]+)  +\S", line)] if m]
    names += ["help"] + [n for n in re.findall(r"\bkom help ([a-z]+)\b", general.out) if n not in names]
    kom.check(len(names) > 2, f"kom --help with {settings} lists no commands: {general.out!r}")
    for name in names:
        result = kom.run(["help", name], scratch, settings)
        kom.check(result.returncode == 0, f"kom help {name} with {settings}: exit {result.returncode}")
        texts[f"kom help {name}"] = result.out
    return texts


def examples(kom, what, text, language, build):
    """The lines of the text's examples, as printed."""
    headings = {"example:", "examples:"}
    if language:
        catalog = catalogs.built_catalog(build, language)
        headings = {catalogs.translated_plural(catalog, "example:", "examples:", n) for n in (1, 2)}
    block = text.rstrip("\n").split("\n\n")[-1].split("\n")
    if block[0] not in headings:
        kom.check(what == "kom --help", f"{what} ({language or 'English'}): no examples at its end: {block!r}")
        return []
    kom.check(what != "kom --help", f"kom --help ({language or 'English'}) has examples")
    lines = block[1:]
    kom.check(lines and all(line.startswith("  ") and line[2] != " " for line in lines),
              f"{what} ({language or 'English'}): examples not indented by two spaces: {lines!r}")
    return [line[2:] for line in lines]


def run_examples(kom, what, lines, settings, language, fixture, scratch, tools):
    where = os.path.join(scratch, "run", "here")
    shutil.rmtree(os.path.dirname(where), ignore_errors=True)
    shutil.copytree(fixture, where)
    for line in lines:
        said = f"{what} ({language or 'English'}): {line!r}"
        if kom.wine:
            kom.check(not re.search(r"['/$#%]", line) and " less" not in line and "$EDITOR" not in line,
                      f"{said}: not in cmd's form")
        result = kom.typed(line, where, settings, tools)
        wanted = 1 if re.match(r"kom diff\b", line) else 0
        kom.check(result.returncode == wanted,
                  f"{said}: exit {result.returncode}, not {wanted}: "
                  f"{result.stderr.decode('utf-8', 'replace')[-600:]!r}")
        if "|" in line and "config.xml" in line:
            kom.check(result.stdout.replace(b"\r\n", b"\n").startswith(CONFIG),
                      f"{said}: the pager shows {result.stdout[:200]!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine")
    parser.add_argument("kom")
    parser.add_argument("build")
    args = parser.parse_args()
    kom = Kom(args.kom, args.wine)
    with tempfile.TemporaryDirectory(prefix="kom-help-examples-") as scratch:
        tools, fixture = os.path.join(scratch, "tools"), os.path.join(scratch, "fixture")
        make_tools(kom, tools)
        make_fixture(kom, fixture)
        ran = 0
        for settings, language in LANGUAGES:
            for what, text in help_texts(kom, settings, scratch).items():
                lines = examples(kom, what, text, language, args.build)
                run_examples(kom, what, lines, settings, language, fixture, scratch, tools)
                ran += len(lines)
    if kom.failures:
        print(f"{len(kom.failures)} check(s) failed", file=sys.stderr)
        return 1
    print(f"every help example ran as printed ({ran} lines, {'cmd under Wine' if args.wine else 'sh'})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
