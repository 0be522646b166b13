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
