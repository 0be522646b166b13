#!/usr/bin/env python3
"""The manual page, the bash completion and the README describe the
commands, options and exit statuses that `kom --help` (and `kom help
COMMAND`) give; every option the manual explains is in kom's help; and what
kom prints (update -v's words, pack's warnings) is what the help, the manual
and the README say it prints.

usage: test_docs_match_help.py KOM MANUAL COMPLETION README

Each mismatch is named; the test fails when there is any."""
import os
import re
import subprocess
import sys
import tempfile

from kom_docs import (complete, manual_source, option_groups, option_tokens, render_manual, roff_text, run,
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

def readme_usage(readme):
    """The usage lines of the README's `kom` section, without their comments."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^## Using `kom`\n(.*?)^## ", text, re.S | re.M)
    block = re.search(r"```sh\n(.*?)```", section.group(1), re.S) if section else None
    if not block:
        sys.exit(f"{readme}: no ```sh block under '## Using `kom`'")
    return text, [line.split("#", 1)[0] for line in block.group(1).splitlines()]


def paragraph(source, heading, option):
    """The text of the .TP paragraph under `heading` whose tag names `option`."""
    found, inside, after_tp, taking = [], False, False, False
    for line in source.splitlines():
        if line.startswith(".SH"):
            inside, taking = roff_text(line[3:]) == heading, False
        elif inside and after_tp:
            taking = option in option_tokens(roff_text(line))
        elif inside and line.strip() in (".TP", ".PP"):
            taking = False
        elif taking:
            found.append(roff_text(line))
        after_tp = inside and line.strip() == ".TP"
    return " ".join(found)


def update_words(kom):
    """The words `kom update -v -v` starts its entry lines with, from a run that
    keeps and replaces an entry, adds one, finds one without a file and one
    whose file --exclude leaves out, then a run with --delete that drops the
    one without a file."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "data")
        os.mkdir(folder)
        for name in ("keep.txt", "change.txt", "drop.txt", "skip.txt"):
            with open(os.path.join(folder, name), "w") as f:
                f.write(name)
        subprocess.run([kom, "pack", "-q", folder], check=True, capture_output=True)
        with open(os.path.join(folder, "change.txt"), "w") as f:
            f.write("changed")
        os.remove(os.path.join(folder, "drop.txt"))
        with open(os.path.join(folder, "add.txt"), "w") as f:
            f.write("new")
        words = set()
        for more in (["--exclude", "skip.txt"], ["--delete"]):
            result = run([kom, "update", "-v", "-v", *more, os.path.join(scratch, "data.Kom"), folder])
            if result.returncode != 0:
                sys.exit(f"kom update -v {' '.join(more)} failed: {result.stderr}")
            words |= {line.split(" ", 1)[0] for line in result.stdout.splitlines() if not line.startswith(scratch)}
    return words


# Each kind of warning pack gives, what brings it about, and a phrase that
# the help, the manual and the README use for it.
PACK_WARNINGS = [
    ("a sub-folder", lambda folder: os.mkdir(os.path.join(folder, "inner")), "sub-folder"),
    ("a name Windows cannot hold", lambda folder: open(os.path.join(folder, "what?.txt"), "w").close(),
     "Windows cannot hold"),
    ("names equal but for letter case",
     lambda folder: [open(os.path.join(folder, n), "w").close() for n in ("Same.txt", "same.txt")],
     "equal but for letter case"),
]


def pack_warnings(kom):
    """The warning lines of a pack of a folder that has one of each kind."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "data")
        os.mkdir(folder)
        for _, make, _ in PACK_WARNINGS:
            make(folder)
        result = run([kom, "pack", folder])
        if result.returncode != 0:
            sys.exit(f"kom pack failed: {result.stderr}")
    return [line for line in result.stderr.splitlines() if ": warning: " in line]


def main(kom, manual, completion, readme):
    problems = []

    def compare(what, ours, theirs, where):
        if ours != theirs:
            missing, extra = sorted(theirs - ours), sorted(ours - theirs)
            problems.append(f"{where}: {what}: missing {missing}, not in kom's help {extra}")

    usage = run([kom, "--help"])
    if usage.returncode != 0:
        sys.exit(f"kom --help failed: {usage.stderr}")
    help_lines = usage.stdout.splitlines()
    # kom --help lists the commands one line each ("  unpack   unpack each ..."),
    # with the usage lines of help and of the options without a command.
    helped = synopsis(help_lines)
    commands = {match.group(1) for line in help_lines
                for match in [re.match(r"  ([a-z]+)  +\S", line)] if match} | (set(helped) - {""})
    if not commands:
        sys.exit("no commands listed in kom --help:\n" + usage.stdout)

    # What each command's own help says; help too, as the usage offers it.
    # Each command's usage line, with its options, is in its own help.
    detailed, helps = {}, {}
    for command in sorted(commands):
        result = run([kom, "help", command])
        if result.returncode != 0 or not result.stdout.startswith(f"usage: kom {command}"):
            problems.append(f"'kom help {command}' fails ({result.returncode}): {result.stderr.strip()}")
            continue
        helps[command] = result.stdout
        detailed[command] = option_tokens(result.stdout) - {"--"}
        usage_lines = []
        for line in result.stdout.splitlines():
            if not line.strip():
                break
            usage_lines.append(line)
        helped.setdefault(command, set()).update(synopsis(usage_lines).get(command, set()))
    every_help = usage.stdout + "".join(helps.values())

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
    # Every option the manual explains, "--" too, is in kom's help.
    for tag in tags(source, "OPTIONS"):
        for option in option_tokens(tag) | ({"--"} if tag == "--" else set()):
            if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", every_help):
                problems.append(f"manual: option {option} is under OPTIONS but in no help of kom")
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

    # The README's usage block.
    readme_text, readme_lines = readme_usage(readme)
    listed = synopsis(readme_lines)
    compare("commands", set(listed) - {""}, commands, "README usage")
    for command in sorted(commands & set(listed)):
        compare(f"options of {command}", options(listed[command]), options(helped[command]), "README usage")
    compare("options without a command", options(listed.get("", set())), options(helped.get("", set())),
            "README usage")
    if not re.search(r"`--`", readme_text):
        problems.append("README: '--' (the end of the options) is not described")

    # What kom prints is what the texts say it prints.
    words = update_words(kom)
    if words != {"kept", "replaced", "added", "dropped", "no-file", "excluded"}:
        problems.append(f"kom update -v printed the words {sorted(words)}; this test expects six")
    # The option's line, and the indented lines that go on with its text.
    verbose, taking = [], False
    for line in helps.get("update", "").splitlines():
        taking = "--verbose" in line or (taking and line.startswith(" " * 8))
        if taking:
            verbose.append(line)
    for where, said in [("'kom help update'", " ".join(verbose)),
                        ("manual -v", paragraph(source, "OPTIONS", "--verbose")),
                        ("README", readme_text)]:
        for word in sorted(words):
            if not re.search(rf"\b{word}\b", said):
                problems.append(f"{where} does not name update -v's word '{word}'")
    warnings = pack_warnings(kom)
    pack_texts = [("'kom help pack'", helps.get("pack", "")),
                  ("manual pack", text_of_command(sections(text).get("COMMANDS", []), "pack")),
                  ("README", readme_text)]
    for kind, _, phrase in PACK_WARNINGS:
        for where, said in pack_texts:
            if phrase.lower() not in " ".join(said.split()).lower():
                problems.append(f"{where} does not mention pack's warning of {kind} ('{phrase}')")
    if len(warnings) != len(PACK_WARNINGS):
        problems.append(f"kom pack gave {len(warnings)} warnings for the {len(PACK_WARNINGS)} kinds this test "
                        f"knows: {warnings}; name each new kind in the help, the manual and the README, then here")

    if problems:
        print("The manual page, the completion or the README and kom's help differ:")
        for problem in problems:
            print("  " + problem)
        return 1
    print("manual and completion match kom's help")
    return 0

def text_of_command(commands_lines, command):
    """A command's paragraph under COMMANDS of the rendered page."""
    found, taking = [], False
    for line in commands_lines:
        if re.match(r"^ {7}\S", line):
            taking = re.match(rf"^ {{7}}{re.escape(command)}\b", line) is not None
        if taking:
            found.append(line)
    return "\n".join(found)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
