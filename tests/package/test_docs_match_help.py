#!/usr/bin/env python3
"""The manual page and the bash completion describe the commands, options
and exit statuses that `kom --help` (and `kom help COMMAND`) give.

usage: test_docs_match_help.py KOM MANUAL COMPLETION

Each mismatch is named; the test fails when there is any."""
import re
import sys

from kom_docs import (complete, manual_source, option_groups, option_tokens, render_manual, run,
                      sections, synopsis, tags)

def exit_statuses(lines):
    """The numbers of an 'Exit status' paragraph."""
    text, inside = "", False
    for line in lines:
        if re.match(r"\s*exit status", line, re.I):
            inside = True
        elif inside and not line.strip():
            break
        if inside:
            text += " " + line
    return set(re.findall(r"\b(\d+)\b", text))

def main(kom, manual, completion):
    problems = []

    def compare(what, ours, theirs, where):
        if ours != theirs:
            missing, extra = sorted(theirs - ours), sorted(ours - theirs)
            problems.append(f"{where}: {what}: missing {missing}, not in kom's help {extra}")

    usage = run([kom, "--help"])
    if usage.returncode != 0:
        sys.exit(f"kom --help failed: {usage.stderr}")
    help_lines = usage.stdout.splitlines()
    helped = synopsis(help_lines)
    commands = set(helped) - {""}
    if not commands:
        sys.exit("no 'kom COMMAND ...' usage lines in kom --help:\n" + usage.stdout)

    # What each command's own help says, where there is one.
    detailed = {}
    for command in sorted(commands - {"help"}):
        result = run([kom, "help", command])
        if result.returncode != 0:
            reason = (result.stderr.strip().splitlines() or ["no reason"])[0]
            print(f"note: 'kom help {command}' is not available ({reason}); "
                  "comparing with kom --help only")
            break
        detailed[command] = option_tokens(result.stdout) - {"--"}

    # The manual page. A short option and its long form are one option
    # (-q, --quiet), whichever of them a usage line shows.
    rendered, text = render_manual(manual)
    if rendered.returncode != 0:
        sys.exit(f"man could not render {manual}: {rendered.stderr}")
    source = manual_source(manual)
    groups = option_groups(source)

    def same_option(option):
        spellings = set().union({option}, *[g for g in groups if option in g])
        return "/".join(sorted(spellings))

    def options(tokens):
        return {same_option(t) for t in tokens} - {same_option("--help")}

    described = synopsis(sections(text).get("SYNOPSIS", []))
    compare("commands", set(described) - {""}, commands, "manual SYNOPSIS")
    for command in sorted(commands & set(described)):
        compare(f"options of {command}", options(described[command]), options(helped[command]),
                "manual SYNOPSIS")
        if command in detailed:
            compare(f"options of {command}", options(described[command]), options(detailed[command]),
                    f"manual SYNOPSIS against 'kom help {command}'")
    compare("options without a command", options(described.get("", set())),
            options(helped.get("", set())), "manual SYNOPSIS")
    # Every option of the synopsis has its paragraph under OPTIONS, and no
    # paragraph is there for an option that no command takes.
    explained = {same_option(t) for g in groups for t in g}
    used = options(set().union(*described.values()))
    for option in sorted(used - explained):
        problems.append(f"manual: option {option} is in the SYNOPSIS but not under OPTIONS")
    for option in sorted(explained - used - {same_option("--help"), "--"}):
        problems.append(f"manual: option {option} is under OPTIONS but no command takes it")
    statuses = {tag for tag in tags(source, "EXIT STATUS") if tag.isdigit()}
    compare("exit statuses", statuses, exit_statuses(help_lines), "manual EXIT STATUS")

    # The completion.
    compare("commands", set(complete(completion, ["kom", ""])), commands, "completion")
    compare("commands after help", set(complete(completion, ["kom", "help", ""])),
            commands, "completion")
    compare("options without a command", options(complete(completion, ["kom", "-"])),
            options(helped.get("", set())), "completion")
    for command in sorted(commands - {"help"}):
        offered = options(complete(completion, ["kom", command, "-"]))
        compare(f"options of {command}", offered, options(helped[command]), "completion")
        if command in detailed:
            compare(f"options of {command}", offered, options(detailed[command]),
                    f"completion against 'kom help {command}'")

    if problems:
        print("The manual page or the completion and kom's help differ:")
        for problem in problems:
            print("  " + problem)
        return 1
    print("manual and completion match kom's help")
    return 0

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
