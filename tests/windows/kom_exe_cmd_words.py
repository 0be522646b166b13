#!/usr/bin/env python3
"""kom.exe (under Wine) given words as cmd hands them on, typed in cmd.

cmd keeps single quotes as part of a word: an operand or pattern that begins
and ends with ' is refused with how to quote in cmd, exit 2, and nothing is
written ('*.bak' would otherwise exclude nothing); with double quotes the
same command works. An archive or a folder given where the command belongs
(a drop on kom.exe in Explorer) is answered with what was meant.

Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from wine_checks import check, failures, windows_path  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()

    env = dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="C")
    scratch = tempfile.mkdtemp(prefix="kom-cmd-words-")
    kom_exe = windows_path(args.kom_exe)

    def typed(line):
        """line typed in cmd in the scratch folder, kom.exe standing for kom:
        a batch file of that one line, which cmd reads as typed."""
        script = os.path.join(scratch, "typed.cmd")
        with open(script, "w", newline="\r\n") as f:
            f.write("@" + line.replace("kom ", f'"{kom_exe}" ', 1) + "\n")
        result = subprocess.run([args.wine, "cmd", "/c", windows_path(script)], cwd=scratch, env=env,
                                capture_output=True, timeout=240)
        os.remove(script)
        # Wine's own notes on its stderr come before anything kom.exe says.
        err = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        at = err.find("kom: ")
        result.err = err[at:] if at >= 0 else err
        return result

    try:
        folder = os.path.join(scratch, "data folder")
        os.mkdir(folder)
        for name, content in (("a.lua", b"a"), ("b.bak", b"backup"), ("c.xml", b"c")):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)

        refused = [
            ('kom pack --exclude \'*.bak\' "data folder"', "'*.bak'"),
            ("kom extract \"data folder.Kom\" '*.lua' -o scripts", "'*.lua'"),
            ("kom add --as 'x.lua' \"data folder.Kom\" \"data folder\\a.lua\"", "'x.lua'"),
        ]
        for line, word in refused:
            result = typed(line)
            check(result.returncode == 2, f"{line}: exit {result.returncode}, not 2: {result.err!r}")
            check(result.err.startswith(f'kom: {word}') and 'in cmd, quote with "..."' in result.err,
                  f"{line}: says {result.err!r}")
        check(sorted(os.listdir(scratch)) == ["data folder"], f"a refused command wrote {sorted(os.listdir(scratch))}")

        # With double quotes: the .bak file is left out, the scripts extracted.
        result = typed('kom pack -q --exclude "*.bak" "data folder"')
        check(result.returncode == 0, f"pack with double quotes: {result.err!r}")
        listed = typed('kom list "data folder.Kom"')
        check(b"b.bak" not in listed.stdout and b"a.lua" in listed.stdout,
              f"--exclude \"*.bak\" packed {listed.stdout!r}")
        result = typed('kom extract -q "data folder.Kom" "*.lua" -o scripts')
        check(result.returncode == 0 and os.listdir(os.path.join(scratch, "scripts")) == ["a.lua"],
              f"extract with double quotes: {result.err!r}")

        # Dropped on kom.exe: the path alone.
        for operand, meant in (("data folder.Kom", f'kom unpack "data folder.Kom"'), ("data folder", 'kom pack "data folder"')):
            result = typed(f'kom "{operand}"')
            check(result.returncode == 2, f"{operand}: exit {result.returncode}")
            check(result.err == f"kom: {operand}: did you mean {meant}? (or drop it on komdrop.exe)\n",
                  f"{operand}: says {result.err!r}")
        result = typed("kom frobnicate")
        check("unknown command" in result.err, f"an unknown command: {result.err!r}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("kom.exe cmd words test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
