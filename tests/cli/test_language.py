#!/usr/bin/env python3
"""kom speaks the language the user's environment names, from the catalogs
msgfmt made beside it (build/locale), and its own English where the
environment says C or names a language without a catalog. The user's
locale need not be generated on the machine: LANG=zh_CN.UTF-8 is enough.

Its help, and komdrop's terminal texts, follow the same settings (the
window itself speaks Chinese whatever they say).

usage: test_language.py KOM BUILD_DIR [KOMDROP]"""
import os
import shutil
import subprocess
import sys
import tempfile

import catalogs

LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")

# The environment's language settings -> the catalog kom speaks from (None:
# its own English).
CASES = [
    ({"LANG": "zh_CN.UTF-8"}, "zh_CN"),
    ({"LC_ALL": "zh_CN.UTF-8", "LANG": "C"}, "zh_CN"),
    ({"LC_MESSAGES": "zh_CN.UTF-8", "LANG": "C"}, "zh_CN"),
    ({"LANGUAGE": "zh_CN", "LANG": "C.UTF-8"}, "zh_CN"),
    ({"LANGUAGE": "zh_CN:en", "LANG": "en_US.UTF-8"}, "zh_CN"),
    ({}, None),
    ({"LANG": "C"}, None),
    ({"LANG": "C.UTF-8"}, None),
    ({"LANG": "en_US.UTF-8"}, None),
    ({"LANG": "no_SUCH.UTF-8"}, None),
    # A locale no system generates names the language all the same.
    ({"LANG": "zh_CN.UTF-8@kom"}, "zh_CN"),
    ({"LC_ALL": "zh_CN.UTF-8@kom"}, "zh_CN"),
    # An item of LANGUAGE that is a path is dropped; the next one counts.
    ({"LANGUAGE": "../../x:zh_CN", "LANG": "C.UTF-8"}, "zh_CN"),
    # How to force English: LANGUAGE=C, or LC_ALL=C over any other setting.
    ({"LANGUAGE": "C", "LANG": "zh_CN.UTF-8"}, None),
    ({"LC_ALL": "C", "LANG": "zh_CN.UTF-8"}, None),
    ({"LC_ALL": "C", "LANGUAGE": "zh_CN"}, None),
]


def speak(kom, args, settings, cwd):
    env = {name: value for name, value in os.environ.items() if name not in LOCALE_VARIABLES}
    env.update(settings)
    return subprocess.run([kom, *args], capture_output=True, text=True, env=env, cwd=cwd)


def help_problems(kom, komdrop, build, scratch):
    """kom help and komdrop --help in the language each environment names."""
    catalog = catalogs.built_catalog(build, "zh_CN")
    failures = []
    texts = [(kom, ["help"], "show the entries of an archive")]
    if komdrop:
        # The last paragraph of komdrop's help, a text of its own.
        texts.append((komdrop, ["--help"],
                      "Exit status: 0 when the window is closed or the PATHs were handed to the open window, 1 when it\n"
                      "cannot start (no graphical session).\n"))
    for settings, language in CASES:
        for program, args, english in texts:
            wanted = catalogs.translated(catalog, english) if language else english
            result = speak(program, args, settings, scratch)
            if result.returncode != 0 or wanted not in result.stdout:
                failures.append(f"{os.path.basename(program)} {' '.join(args)} with {settings}: exit "
                                f"{result.returncode}, no {wanted!r} in {result.stdout[:200]!r}")
    return failures


def planted_catalog_problems(kom, scratch):
    """Settings that name a folder instead of a language, where a catalog was
    planted that says "PLANTED" for every message: kom reads no catalog but
    its own, whichever variable names the folder."""
    planted = os.path.join(scratch, "planted")
    os.makedirs(os.path.join(planted, "LC_MESSAGES"))
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "po", "kom.pot")
    english = subprocess.run(["msgen", template], capture_output=True, check=True).stdout
    said = subprocess.run(["msgfilter", "--keep-header", "-i", "-", "sed", "-e", "s/.*/PLANTED/"], input=english,
                          capture_output=True, check=True).stdout
    subprocess.run(["msgfmt", "-o", os.path.join(planted, "LC_MESSAGES", "kom.mo"), "-"], input=said, check=True)
    upward = "../" * 12 + planted.lstrip("/")
    failures = []
    for settings in ({"LANG": upward}, {"LC_ALL": upward}, {"LC_MESSAGES": upward, "LANG": "C"},
                     {"LANGUAGE": upward, "LANG": "en_US.UTF-8"}, {"LANGUAGE": planted + ":zh_CN"},
                     {"LANG": planted}):
        result = speak(kom, ["help"], settings, scratch)
        if result.returncode != 0 or "PLANTED" in result.stdout:
            failures.append(f"kom help with {settings}: exit {result.returncode}, {result.stdout[:200]!r}")
    return failures


def message_problems(kom, build, scratch):
    """A table of mistakes a user makes, each said in English and in Chinese:
    command line -> the message, as its catalog entry reads filled in."""
    catalog = catalogs.built_catalog(build, "zh_CN")
    os.makedirs(os.path.join(scratch, "game"))
    for name, data in (("a.txt", b"one"), ("b.txt", b"two" * 1000), ("c.txt", b"three" * 1000)):
        with open(os.path.join(scratch, "game", name), "wb") as f:
            f.write(data)
    subprocess.run([kom, "pack", "-q", "game"], cwd=scratch, check=True)
    with open(os.path.join(scratch, "newfile.lua"), "w") as f:
        f.write("print(1)\n")
    with open(os.path.join(scratch, "game.Kom"), "rb") as f:
        whole = f.read()
    with open(os.path.join(scratch, "cut.kom"), "wb") as f:
        f.write(whole[:-10])
    size = len(whole)

    def one(text):
        return lambda translate: translate(text)

    def grouped(n):
        return f"{n:,}"
    # (arguments, a line kom writes on stderr, given a translation function)
    cases = [
        (["upack", "game.Kom"], lambda t: "kom: " + catalogs.fill(t('unknown command "{0}"; did you mean {1}?'),
                                                                "upack", "unpack")),
        (["add", "newfile.lua", "game.Kom"],
         lambda t: "kom: newfile.lua: " + catalogs.fill(t("not a KOM archive; {0} is one: give the archive first"),
                                                        "game.Kom")),
        (["pack", "mymod"], lambda t: "kom: mymod: " + t("no such folder")),
        ([], lambda t: "kom: " + t("no command given")),
        ([], lambda t: t("(kom help lists every command)")),
        (["delete", "game.Kom", "nothing.txt"], lambda t: "kom: game.Kom: nothing.txt: " +
         t("no entry matches this name or pattern")),
        (["list", "cut.kom"],
         lambda t: "kom: " + catalogs.fill(t(("{0} is cut off at {1} of {2} bytes: {3} entry lost",
                                              "{0} is cut off at {1} of {2} bytes: {3} entries lost", 1)),
                                           "cut.kom", grouped(size - 10), grouped(size), "1")),
    ]

    def english(text):
        return text if isinstance(text, str) else (text[0] if text[2] == 1 else text[1])

    def chinese(text):
        if isinstance(text, str):
            return catalogs.translated(catalog, text)
        return catalogs.translated_plural(catalog, *text)
    failures = []
    # kom --help fits a terminal of 24 lines in each language.
    for settings in ({"LANG": "C"}, {"LANG": "zh_CN.UTF-8"}):
        usage = speak(kom, ["--help"], settings, scratch).stdout
        if usage.count("\n") > 23:
            failures.append(f"kom --help with {settings} takes {usage.count(chr(10))} lines")
    # The help quotes what kom prints, in the language it prints it.
    for settings, translate in (({"LANG": "C"}, english), ({"LANG": "zh_CN.UTF-8"}, chinese)):
        # Lines of Chinese break between any two characters: compared without spaces.
        helped = "".join(speak(kom, ["help", "unpack"], settings, scratch).stdout.split())
        cut = catalogs.fill(translate(("{0} is cut off at {1} of {2} bytes: {3} entry lost",
                                       "{0} is cut off at {1} of {2} bytes: {3} entries lost", 330)),
                            "ARCHIVE", "40,000,000", "66,281,514", "330")
        if f'"{"".join(cut.split())}"' not in helped:
            failures.append(f"kom help unpack with {settings} does not quote {cut!r}: {helped!r}")
    # The header row of list, in each language, its words over their columns; --json keeps its keys.
    words = ["Size", "Compressed", "Ratio", "CheckSum", "FileTime", "Name"]
    for settings, translate in (({"LANG": "C"}, english), ({"LANG": "zh_CN.UTF-8"}, chinese)):
        listed = speak(kom, ["list", "game.Kom"], settings, scratch).stdout.splitlines()
        wanted = [translate(word) for word in words]
        if not listed or listed[0].split() != wanted:
            failures.append(f"kom list with {settings}: header {listed[:1]!r}, wanted the words {wanted!r}")
        elif any(len(word.encode("gbk")) > width for word, width in zip(wanted, (12, 12, 7, 8, 19))):
            failures.append(f"kom list with {settings}: a header word is wider than its column: {wanted!r}")
        keys = speak(kom, ["list", "--json", "game.Kom"], settings, scratch).stdout
        if '"compressedSize"' not in keys or '"totalSize"' not in keys:
            failures.append(f"kom list --json with {settings}: its keys changed: {keys[:200]!r}")
    for args, said in cases:
        for settings, translate in (({"LANG": "C"}, english), ({"LANG": "zh_CN.UTF-8"}, chinese)):
            wanted = said(translate) + "\n"
            result = speak(kom, args, settings, scratch)
            if result.returncode == 0 or wanted not in result.stderr.splitlines(keepends=True):
                failures.append(f"kom {' '.join(args)} with {settings}: exit {result.returncode}, said "
                                f"{result.stderr!r}; wanted the line {wanted!r}")
            if not args and len(result.stderr.splitlines()) != 2:
                failures.append(f"kom alone with {settings}: more than its two lines: {result.stderr!r}")
            if translate is chinese and wanted == said(english) + "\n":
                failures.append(f"kom {' '.join(args)}: the zh_CN catalog does not translate its message")
    return failures


def main(kom, build, komdrop=None):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        open(os.path.join(scratch, "ITEM.KOM"), "wb").close()
        # Found from where the program lies, not from how it was called.
        link = os.path.join(scratch, "kom-link")
        os.symlink(kom, link)
        for settings, language in CASES:
            catalog = catalogs.built_catalog(build, language) if language else None

            def said(text):
                return catalogs.translated(catalog, text) if catalog else text
            for program in (kom, link):
                for operand, reason in (("missing.kom", said("no such archive")),
                                        ("item.kom", said("no such archive; did you mean {0}?")
                                         .replace("{0}", "ITEM.KOM"))):
                    result = speak(program, ["list", operand], settings, scratch)
                    wanted = f"kom: {operand}: {reason}\n"
                    if result.returncode != 1 or result.stderr != wanted:
                        failures.append(f"{os.path.basename(program)} list {operand} with {settings}: "
                                        f"exit {result.returncode}, said {result.stderr!r}; wanted {wanted!r}")
        failures += help_problems(kom, komdrop, build, scratch)
        failures += planted_catalog_problems(kom, scratch)
        failures += message_problems(kom, build, scratch)
        if catalogs.translated(catalogs.built_catalog(build, "zh_CN"), "no such archive") == "no such archive":
            failures.append("the zh_CN catalog does not translate 'no such archive'")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"kom speaks as each of {len(CASES)} environments asks")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
