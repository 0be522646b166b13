#!/usr/bin/env python3
"""kom.exe (under Wine): writers of one archive take turns, and what an
archive is replaced with keeps the archive's attributes.

- Two kom.exe add on one archive: the second waits for the first ("waiting
  for another kom to finish with it", once) instead of failing, and both
  files land; also when both are started together, a few times over. No
  lock file or temporary file is left.
- list reads an archive while a writer holds its lock.
- An archive with the read-only attribute is refused before any work:
  "the archive is read-only; nothing changed", status 1, nothing changes.
- A replaced archive keeps its hidden attribute.

Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
import kom_process  # noqa: E402
from kom_process import snapshot  # noqa: E402
from wine_checks import check, failures  # noqa: E402

MiB = 1024 * 1024
WAITING = "waiting for another kom to finish with it"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()

    env = dict(os.environ, LC_ALL="C.UTF-8")
    scratch = tempfile.mkdtemp(prefix="kom-writers-")

    def command(*arguments):
        return [args.wine, os.path.abspath(args.kom_exe), *arguments]

    def run(*arguments):
        result = subprocess.run(command(*arguments), cwd=scratch, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=240)
        # The console's line ends are \r\n.
        result.err = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        result.out = result.stdout.decode("utf-8", "replace")
        return result

    def start(*arguments):
        return subprocess.Popen(command(*arguments), cwd=scratch, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def names():
        listed = run("list", "d5.Kom")
        check(listed.returncode == 0, "list d5.Kom: %r" % listed.err)
        return {line.split()[-1] for line in listed.out.splitlines()[1:-1]}

    def attributes(name):
        shown = subprocess.run([args.wine, "cmd", "/c", "attrib", name], cwd=scratch, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=240)
        return shown.stdout.decode("utf-8", "replace").split("Z:")[0]

    def clean(what):
        left = [n for n in os.listdir(scratch) if n.endswith(".kom-lock") or kom_process.TEMP_NAME.match(n)]
        check(left == [], "%s leaves %r" % (what, left))

    lock = os.path.join(scratch, ".d5.Kom.kom-lock")
    try:
        folder = os.path.join(scratch, "d5")
        os.mkdir(folder)
        for i in range(3):
            kom_process.write(os.path.join(folder, "m%d.bin" % i), os.urandom(4 * MiB))
        kom_process.write(os.path.join(scratch, "big.bin"), os.urandom(16 * MiB))
        kom_process.write(os.path.join(scratch, "small.txt"), b"small")
        kom_process.write(os.path.join(scratch, "third.txt"), b"third")
        check(run("pack", "-q", "d5").returncode == 0, "pack d5")
        members = {"m0.bin", "m1.bin", "m2.bin"}

        # The first held (stopped) while it writes its archive: the second
        # says it waits, and goes on once the first has finished.
        first = start("add", "d5.Kom", "big.bin")

        def holding():
            # The lock taken and the new archive's data being written.
            return os.path.exists(lock) and any(kom_process.TEMP_NAME.match(n) for n in os.listdir(scratch))

        # Stopped where it holds the lock; a stop that comes just after the
        # moment passed lets it go on and waits for the next one.
        held = False
        while first.poll() is None and not held:
            if not holding():
                time.sleep(0.001)
                continue
            first.send_signal(signal.SIGSTOP)
            held = holding()
            if not held:
                first.send_signal(signal.SIGCONT)
        if not held:
            check(False, "the first add ended before it could be held: %r" % first.stderr.read())
        else:
            listed = run("list", "d5.Kom")
            check(listed.returncode == 0 and listed.out.count("m0.bin") == 1,
                  "list while a writer holds the lock: %r" % listed.err)
            second = start("add", "d5.Kom", "small.txt")
            line = second.stderr.readline().decode("utf-8", "replace").replace("\r\n", "\n")
            check(line == "kom: d5.Kom: %s\n" % WAITING, "the second add says it waits: %r" % line)
            first.send_signal(signal.SIGCONT)
            _, err = first.communicate(timeout=240)
            check(first.returncode == 0, "the first add: %r" % err)
            _, err = second.communicate(timeout=240)
            check(second.returncode == 0 and WAITING.encode() not in err, "the second add: %r" % err)
            check(names() == members | {"big.bin", "small.txt"}, "both adds land: %r" % names())
            clean("two adds")

        # Started together.
        for round in range(3):
            check(run("pack", "-q", "d5").returncode == 0, "pack d5")
            both = [start("add", "d5.Kom", "big.bin"), start("add", "d5.Kom", "third.txt")]
            for process in both:
                _, err = process.communicate(timeout=240)
                check(process.returncode == 0, "add started together (round %d): %r" % (round, err))
            check(names() == members | {"big.bin", "third.txt"}, "both adds land (round %d): %r" % (round, names()))
            clean("adds started together")

        # The read-only attribute: refused before any work.
        check(run("pack", "-q", "d5").returncode == 0, "pack d5")
        subprocess.run([args.wine, "cmd", "/c", "attrib", "+r", "d5.Kom"], cwd=scratch, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
        check("R" in attributes("d5.Kom"), "attrib +r d5.Kom: %r" % attributes("d5.Kom"))
        before = snapshot(scratch)
        for arguments in (["add", "d5.Kom", "small.txt"], ["update", "d5.Kom", "d5"], ["pack", "d5"],
                          ["delete", "d5.Kom", "m0.bin"], ["rename", "d5.Kom", "m0.bin", "n.bin"]):
            refused = run(*arguments)
            check(refused.returncode == 1 and refused.err == "kom: d5.Kom: the archive is read-only; nothing changed\n",
                  "%s on a read-only archive: %r (exit %d)" % (arguments[0], refused.err, refused.returncode))
            check(snapshot(scratch) == before, "%s on a read-only archive changes nothing" % arguments[0])
        subprocess.run([args.wine, "cmd", "/c", "attrib", "-r", "+h", "d5.Kom"], cwd=scratch, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)

        # The hidden attribute stays with the archive it is replaced with.
        shown = attributes("d5.Kom")
        check("H" in shown and "R" not in shown, "attrib -r +h d5.Kom: %r" % shown)
        added = run("add", "d5.Kom", "small.txt")
        check(added.returncode == 0, "add to a hidden archive: %r" % added.err)
        check("small.txt" in names(), "add to a hidden archive lands")
        check("H" in attributes("d5.Kom"), "a replaced archive keeps its hidden attribute: %r" % attributes("d5.Kom"))
        clean("an add to a hidden archive")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print("%d failure(s)" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
