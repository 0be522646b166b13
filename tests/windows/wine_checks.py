"""What the tests of kom.exe under Wine share: failures gathered rather than
stopping at the first, and the host's files and paths as Wine sees them."""

import os
import sys

# Every failed check, in order; a test fails when this is not empty.
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)
    return condition


def windows_path(path):
    """The host path as Wine shows it: the host's root is drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def folder_contents(path):
    contents = {}
    for name in os.listdir(path):
        with open(os.path.join(path, name), "rb") as f:
            contents[name] = f.read()
    return contents


def kom_exe_runner(folder):
    """The command line's --kom-exe and --wine, as run(*arguments): kom.exe
    run under Wine in folder, its output in .stdout and as text (UTF-8, line
    ends as "\\n") in .out and .err. Wine turns the command line into UTF-16
    by the locale: UTF-8 here."""
    import argparse
    import subprocess
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()
    env = dict(os.environ, LC_ALL="C.UTF-8")

    def run(*arguments):
        result = subprocess.run([args.wine, os.path.abspath(args.kom_exe)] + list(arguments), cwd=folder, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        result.out = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        result.err = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        return result
    return run
