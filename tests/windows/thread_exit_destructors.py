#!/usr/bin/env python3
"""No object of kom's own libraries, as built for Windows, registers a
destructor to run as a thread ends (__cxa_thread_atexit: a thread_local
object with a destructor). mingw-w64 emulates thread-local storage and
gives it back before such a destructor runs, which then destroys freed
memory: each worker that ends corrupts the heap a little. An object of a
thread's own is a ThreadOwned (platform/ThreadOwned.h).

usage: thread_exit_destructors.py NM LIBRARY...
Exit status: 0 passed, 1 failed.
"""

import subprocess
import sys


def main(nm, *libraries):
    found = []
    for library in libraries:
        listed = subprocess.run([nm, "-A", library], capture_output=True, text=True, check=True).stdout
        for line in listed.splitlines():
            if line.split()[-2:] == ["U", "__cxa_thread_atexit"]:   # a use, not the library's own
                archive, member = line.split(":")[:2]
                found.append("%s (%s)" % (member, archive))
    for where in found:
        print("a thread_local object with a destructor:", where, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
