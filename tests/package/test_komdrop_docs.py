#!/usr/bin/env python3
"""komdrop's manual page renders without warnings and describes the options
and exit statuses that `komdrop --help` gives; `komdrop --help` and
`--version` print on standard output and exit 0 without a display; the
README shows them.

usage: test_komdrop_docs.py KOMDROP MANUAL README VERSION"""
import os
import re
import sys

from kom_docs import manual_source, option_groups, option_tokens, render_manual, run, sections, tags


def main(komdrop, manual, readme, version):
    problems = []
    no_display = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def program(*args):
        result = run([komdrop, *args], env=no_display, timeout=60)
        if (result.returncode, result.stderr) != (0, ""):
            problems.append(f"komdrop {' '.join(args)}: status {result.returncode}, stderr {result.stderr!r}")
        return result.stdout

    helped = program("--help")
    if not helped.startswith("usage: komdrop"):
        problems.append(f"komdrop --help prints {helped!r}")
    if program("-h") != helped:
        problems.append("komdrop -h and komdrop --help differ")
    said = program("--version")
    if said != f"komdrop {version}\n":
        problems.append(f"komdrop --version prints {said!r}, not 'komdrop {version}'")

    for width in (60, 80, 200):
        result, text = render_manual(manual, width)
        if result.returncode != 0 or result.stderr.strip():
            problems.append(f"man -l {manual} at width {width}: status {result.returncode}, "
                            f"warnings:\n{result.stderr}")
    page = sections(text)
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "SEE ALSO"):
        if heading not in page:
            problems.append(f"manual: no {heading} section")
    if f"kom {version}" not in text:
        problems.append(f"manual: the footer does not carry the version: kom {version}")

    # The options of the usage, the synopsis and OPTIONS are the same, "--"
    # too; a short form and its long one are one option.
    source = manual_source(manual)
    groups = option_groups(source)

    def options(text):
        tokens = option_tokens(text) | ({"--"} if re.search(r"(?<![\w-])--(?![\w-])", text) else set())
        return {"/".join(sorted(set().union({t}, *[g for g in groups if t in g]))) for t in tokens}

    usage = "\n".join(line for line in helped.splitlines() if line.strip().startswith(("usage:", "komdrop")))
    for where, found in [("SYNOPSIS", options("\n".join(page.get("SYNOPSIS", [])))),
                         ("OPTIONS", options(" ".join(t for t in tags(source, "OPTIONS") if t.startswith("-"))))]:
        if found != options(helped):
            problems.append(f"manual {where}: options {sorted(found)}, komdrop --help: {sorted(options(helped))}")
    if options(usage) - options(helped):
        problems.append("komdrop --help's usage names options its text does not")
    statuses = {tag for tag in tags(source, "EXIT STATUS") if tag.isdigit()}
    said = re.search(r"Exit status:(.*)", helped, re.S)
    if not said or set(re.findall(r"\b(\d+)\b", said.group(1))) != statuses:
        problems.append(f"manual EXIT STATUS {sorted(statuses)} and komdrop --help's exit status differ")

    with open(readme, encoding="utf-8") as f:
        if "komdrop --help | --version" not in f.read():
            problems.append("README does not show komdrop --help | --version")

    if problems:
        print("\n".join(problems))
        return 1
    print("komdrop's manual, help and README agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
