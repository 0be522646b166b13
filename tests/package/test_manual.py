#!/usr/bin/env python3
"""kom's manual page renders with man without a warning, at the widths of a
small and a wide terminal, and has what a manual page must have.

usage: test_manual.py MANUAL VERSION"""
import re
import sys

from kom_docs import render_manual, sections, synopsis


def main(manual, version):
    problems = []
    for width in (60, 80, 200):
        result, text = render_manual(manual, width)
        if result.returncode != 0 or result.stderr.strip():
            problems.append(f"man -l at width {width}: status {result.returncode}, "
                            f"warnings:\n{result.stderr}")
    page = sections(text)
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS",
                    "EXAMPLES", "SEE ALSO"):
        if heading not in page:
            problems.append(f"no {heading} section")
    if f"kom {version}" not in text:
        problems.append(f"the footer does not carry the version: kom {version}")
    # Each command of the synopsis has its own paragraph under COMMANDS.
    commands = set(synopsis(page.get("SYNOPSIS", []))) - {""}
    headed = {m.group(1) for line in page.get("COMMANDS", [])
              for m in [re.match(r"^ {7}([a-z]+)\b", line)] if m}
    for command in sorted(commands - headed):
        problems.append(f"command {command} has no paragraph under COMMANDS")
    # The modder's loop: unpack with the times, change, update.
    examples = "\n".join(page.get("EXAMPLES", []))
    for step in ("kom unpack --times", "kom update"):
        if step not in examples:
            problems.append(f"EXAMPLES lack the modder's loop step '{step}'")
    if problems:
        print("\n".join(problems))
        return 1
    print("manual page renders cleanly")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
