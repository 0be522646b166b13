#!/usr/bin/env python3
"""komdrop loses its display (the X server ends) in the middle of a pack: it
ends, the temporary files of the pack are gone and the previous archive is
as it was. komdrop is stopped (SIGSTOP) at a moment its temporary files are
seen, the server is killed, and komdrop goes on: it finds the display gone
while the files are there, whatever the speed of the machine. Exits 77
(skipped) when Xvfb is not installed."""

import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIP = 77
TEMP_NAME = re.compile(r"^\..+\.[a-z0-9]{10}\.tmp$")
PREVIOUS = b"the previous archive, kept byte for byte"


def temporaries(folder):
    return sorted(name for name in os.listdir(folder) if TEMP_NAME.match(name))


def start_xvfb(log):
    """An Xvfb on a free display number; returns it and the display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "640x480x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        # The number is written once the server takes clients.
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([pipe], [], [], 60)
            chunk = pipe.read1(16) if ready else b""
            if not chunk:
                server.kill()
                server.wait()
                raise SystemExit("FAIL: Xvfb did not start")
            number += chunk
    return server, ":" + number.decode().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--komdrop", required=True)
    args = parser.parse_args()
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed")
        return SKIP

    with tempfile.TemporaryDirectory(prefix="komdrop-lost-display-") as work, \
            open(Path(work) / "xvfb.log", "w+") as xvfb_log:
        work = Path(work)
        folder = work / "资源"
        folder.mkdir()
        for i in range(3):  # files of zeros: no room on disk, long to pack
            with open(folder / f"zeros{i}.bin", "wb") as f:
                f.truncate(1 << 30)
        (work / "资源.Kom").write_bytes(PREVIOUS)

        server, display = start_xvfb(xvfb_log)
        # No runtime folder: it meets no other komdrop, and leaves no socket
        # behind in the user's as it ends.
        env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
        komdrop = subprocess.Popen([args.komdrop, str(folder)], env=dict(env, DISPLAY=display),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            while True:
                komdrop.send_signal(signal.SIGSTOP)
                _, status = os.waitpid(komdrop.pid, os.WUNTRACED)
                if not os.WIFSTOPPED(status):
                    print("FAIL: komdrop ended before its temporary files were seen")
                    return 1
                if temporaries(work):
                    break
                komdrop.send_signal(signal.SIGCONT)
                time.sleep(0.01)
            server.kill()
            server.wait()
            komdrop.send_signal(signal.SIGCONT)
            output, _ = komdrop.communicate(timeout=120)
        finally:
            for process in (komdrop, server):
                if process.poll() is None:
                    process.kill()
                    process.wait()

        failures = []
        if komdrop.returncode != 1:
            failures.append(f"komdrop exited {komdrop.returncode}, not 1")
        if output != "komdrop: lost the connection to the display\n".encode():
            failures.append(f"komdrop printed {output!r}")
        if temporaries(work):
            failures.append(f"temporary files left: {temporaries(work)}")
        if (work / "资源.Kom").read_bytes() != PREVIOUS:
            failures.append("the previous archive changed")
        for failure in failures:
            print("FAIL:", failure)
        if not failures:
            print("OK: komdrop removed its temporary files when the display went away")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
