#!/usr/bin/env python3
"""A komdrop started for paths while another komdrop window of the same user
is open on the same display, end to end on an X server of its own (Xvfb).

Checks that the second komdrop exits 0 at once and the open window works
the path (and comes to the top); that two komdrops started while the window
is busy hand their paths over, which it works in turn after its pack, with
one box naming all three; that a socket left by a komdrop that was killed is
replaced; and that what is not the user's own is not trusted (a runtime
folder open to others, no runtime folder, a regular file at the socket's
name, and, as root, a socket of another user and a socket of ours another
user listens on): the new komdrop opens its own window and works the path
itself, sends nothing and leaves what it found as it was; and, as root, that
the window refuses paths from another user's process. Exits 77 (skipped)
when Xvfb or xdotool is not installed.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
from pathlib import Path

from komdrop_x11_test import (CAPTION, SERIES_CAPTION, QUESTION_CAPTION, SKIP, START_SECONDS, WAIT_SECONDS, Failure,
                              LineReader, Session, XServer, check, finish, folder_contents, make_folder,
                              make_zero_files, start, stop, wait_for)

OTHER_USER = 4242
FILES = {"a.txt": b"hello\n", "c.bin": bytes(range(256)) * 16}

def socket_path(session):
    display = session.env["DISPLAY"]
    return session.runtime / ("komdrop-" + display.replace(":", "%3A") + ".socket")


def hand(session, *paths, env=None):
    """komdrop started with paths that an open window takes: it ends at once,
    with 0, having printed nothing."""
    result = subprocess.run([session.args.komdrop, *map(str, paths)], env=env or session.komdrop_env,
                            capture_output=True, text=True, timeout=START_SECONDS, cwd=session.work)
    check(result.returncode == 0 and result.stdout == "" and result.stderr == "",
          f"komdrop {' '.join(map(str, paths))} handing over: exit {result.returncode}, "
          f"output {result.stdout!r} {result.stderr!r}")


def stacking(session):
    """The top-level windows from bottom to top, as decimal ids (xwininfo
    lists them from the top)."""
    ids = []
    for line in session.run("xwininfo", "-root", "-children").splitlines():
        word = line.strip().split(" ", 1)[0]
        if word.startswith("0x"):
            ids.append(str(int(word, 16)))
    return ids[::-1]


def exercise_idle_window(session):
    work = session.work / "idle"
    work.mkdir()
    make_folder(work / "资源 one", FILES)
    process, main = start(session)
    try:
        # A window of another komdrop that does not meet it (no runtime
        # folder) lies over it, where a new window goes.
        alone_env = {k: v for k, v in session.komdrop_env.items() if k != "XDG_RUNTIME_DIR"}
        other = subprocess.Popen([session.args.komdrop], env=alone_env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            cover = session.window_named(CAPTION, other_than=(main,), seconds=START_SECONDS)
            check(stacking(session).index(cover) > stacking(session).index(main), "the new window is not on top")
            # Relative to the working folder of the komdrop that hands it.
            hand(session, Path("idle") / "资源 one")
            wait_for("the archive", lambda: (work / "资源 one.Kom").is_file())
            wait_for("the outcome", lambda: session.shows_outcome(main))
            check(stacking(session).index(main) > stacking(session).index(cover),
                  "the window that took the path did not come to the top")
            check(sorted(w for w, n in session.windows() if n == CAPTION) == sorted([main, cover]),
                  "handing the path over opened a window")
        finally:
            stop(other)
        finish(session, process, main)
    finally:
        stop(process)
    check(not socket_path(session).exists(), "the socket stays after its window closed")


def exercise_busy_window(session):
    work = session.work / "busy"
    work.mkdir()
    big = work / "大 资源"
    make_zero_files(big, 2, 1000 << 20)
    make_folder(work / "second", FILES)
    make_folder(work / "third", FILES)
    process, main = start(session, big)
    try:
        wait_for("busy", lambda: session.shows_busy(main))
        # The question on closing holds the pack's commit until it is
        # answered: the pack cannot end before both paths are handed.
        session.close(main)
        question = session.window_named(QUESTION_CAPTION)
        hand(session, work / "second")
        hand(session, work / "third")
        check(not (work / "second.Kom").exists() and not (work / "third.Kom").exists(),
              "a path was worked before the pack that runs")
        session.close(question)   # no: the pack goes on
        session.wait_gone(question)
        box = wait_for("the summary", lambda: next((w for w, n in session.windows() if n == SERIES_CAPTION), None),
                       seconds=600)
        kept = os.environ.get("KOMDROP_HANDOFF_SCREENSHOT")
        if kept:
            session.run("import", "-window", "root", kept)
        check(sorted(p.name for p in work.iterdir()) == ["second", "second.Kom", "third", "third.Kom", "大 资源",
                                                          "大 资源.Kom"], "the three paths were not all worked")
        # In turn: each began when the one before it had ended.
        times = [(work / name).stat().st_mtime_ns for name in ("大 资源.Kom", "second.Kom", "third.Kom")]
        check(times == sorted(times), "the paths were not worked in turn")
        session.close(box)
        session.wait_gone(box)
        check([n for _, n in session.windows()].count(CAPTION) == 1, "handing paths over opened a window")
        finish(session, process, main)
    finally:
        stop(process)


def exercise_killed_window(session):
    work = session.work / "killed"
    work.mkdir()
    make_folder(work / "one", FILES)
    make_folder(work / "two", FILES)
    process, main = start(session)
    process.send_signal(signal.SIGKILL)
    process.wait()
    process.log.close()
    session.wait_gone(main)
    check(socket_path(session).is_socket(), "no socket was left behind by the killed komdrop")
    # The next one takes its place, and takes what the one after it hands.
    process, main = start(session, work / "one")
    try:
        wait_for("the first archive", lambda: (work / "one.Kom").is_file())
        hand(session, work / "two")
        wait_for("the second archive", lambda: (work / "two.Kom").is_file())
        wait_for("idle", lambda: session.shows_idle(main))
        check([n for _, n in session.windows()].count(CAPTION) == 1, "handing the path over opened a window")
        finish(session, process, main)
    finally:
        stop(process)


class Planted:
    """A socket at the name, listened to by another user."""

    def __init__(self, session, ours, ended=False):
        self.session = session
        self.ours = ours
        self.ended = ended   # its listener gone: what a komdrop of that user left as it died
        self.pid = None

    def __enter__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="komdrop-planted-"))
        os.chown(self.folder, OTHER_USER, OTHER_USER)
        bound = self.folder / "s"
        read_end, write_end = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            self.listen(bound, write_end)
        os.close(write_end)
        self.said = os.fdopen(read_end, "rb", buffering=0)
        LineReader(self.said).wait_for("the planted listener", lambda line: line == "ready")
        os.rename(bound, socket_path(self.session))
        if self.ours:
            os.chown(socket_path(self.session), os.geteuid(), os.getegid())
        if self.ended:
            self.stop()
        return self

    @staticmethod
    def listen(bound, say):
        """In the child, as the other user: says "ready", then "got N" for
        every connection, N the bytes sent on it before it closed."""
        try:
            os.setgroups([])
            os.setgid(OTHER_USER)
            os.setuid(OTHER_USER)
            listening = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listening.bind(str(bound))
            listening.listen(4)
            os.write(say, b"ready\n")
            while True:
                connection, _ = listening.accept()
                got = 0
                while chunk := connection.recv(65536):
                    got += len(chunk)
                os.write(say, b"got %d\n" % got)
                connection.close()
        finally:
            os._exit(1)

    def stop(self):
        if self.pid:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.pid = None

    def heard(self):
        """What the listener was sent: the number of bytes of each connection."""
        self.stop()
        return [int(line.split()[1]) for line in self.said.read().decode().splitlines() if line.startswith("got")]

    def __exit__(self, *exc):
        self.stop()
        if hasattr(self, "said"):
            self.said.close()
        shutil.rmtree(self.folder)


def exercise_untrusted(session):
    """Each case readies the runtime folder and what is at the socket's name;
    a komdrop started without a path may be open. The komdrop started with a
    path then opens its own window and works the path itself."""
    work = session.work / "untrusted"
    work.mkdir()
    runtime = session.runtime
    name = socket_path(session)
    cases = [
        ("a runtime folder open to others", lambda: os.chmod(runtime, 0o755), True, None),
        ("no runtime folder", None, True, "unset"),
        ("a regular file at the socket's name", lambda: name.write_bytes(b"not a socket"), False, None),
    ]
    if os.geteuid() == 0:
        cases += [("a socket of another user", "theirs", False, None),
                  ("a socket another user's komdrop left as it died", "theirs ended", False, None),
                  ("a socket of ours another user listens on", "ours", False, None)]
    else:
        print(f"SKIP: sockets of another user (uid {OTHER_USER}) need root")
    for number, (what, ready, with_window, env_change) in enumerate(cases):
        folder = work / f"case {number}"
        make_folder(folder, FILES)
        env = dict(session.komdrop_env)
        if env_change == "unset":
            del env["XDG_RUNTIME_DIR"]
        planted = (Planted(session, ready == "ours", ready == "theirs ended")
                   if ready in ("theirs", "theirs ended", "ours") else None)
        first = None
        try:
            if with_window:
                first = start(session)
            if callable(ready):
                ready()
            if planted:
                planted.__enter__()
            log = open(session.work / "komdrop-untrusted.log", "w+")
            process = subprocess.Popen([session.args.komdrop, str(folder)], env=env, stdout=log,
                                       stderr=subprocess.STDOUT, cwd=session.work)
            process.log = log
            try:
                others = (first[1],) if first else ()
                main = session.window_named(CAPTION, other_than=others, seconds=START_SECONDS)
                wait_for(f"{what}: the archive", lambda: (folder.parent / (folder.name + ".Kom")).is_file())
                wait_for(f"{what}: idle", lambda: session.shows_idle(main))
                check(process.poll() is None, f"{what}: the new komdrop ended")
                if first:
                    check(first[0].poll() is None, f"{what}: the first window ended")
                finish(session, process, main)
            finally:
                stop(process)
            if planted:
                check(name.is_socket(), f"{what}: the socket found there was removed")
                heard = planted.heard()
                check(all(count == 0 for count in heard), f"{what}: the paths were sent to {heard}")
            if not with_window and not planted:
                check(name.read_bytes() == b"not a socket", f"{what}: the file at the socket's name changed")
        finally:
            if planted:
                planted.__exit__(None, None, None)
            if first:
                finish(session, *first)
                stop(first[0])
            os.chmod(runtime, 0o700)
            if name.exists() or name.is_symlink():
                name.unlink()


def exercise_other_sender(session):
    """As root: a process of another user that reaches the socket (its folder
    and itself opened to others) is refused, and the paths it sends are not
    worked."""
    if os.geteuid() != 0:
        print(f"SKIP: a sender of another user (uid {OTHER_USER}) needs root")
        return
    work = session.work / "other sender"
    work.mkdir()
    os.chmod(work, 0o755)
    make_folder(work / "theirs", FILES)
    make_folder(work / "ours", FILES)
    process, main = start(session)
    try:
        for folder in (session.work, session.runtime):
            os.chmod(folder, 0o711)
        os.chmod(socket_path(session), 0o666)
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(read_end)
                os.setgroups([])
                os.setgid(OTHER_USER)
                os.setuid(OTHER_USER)
                sender = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sender.connect(str(socket_path(session)))
                sender.sendall(b"komdrop paths 1\n" + os.fsencode(work / "theirs") + b"\0")
                sender.shutdown(socket.SHUT_WR)
                answer = sender.recv(1)
                os.write(write_end, b"answer %r\n" % answer if answer else b"refused\n")
            except (BrokenPipeError, ConnectionResetError):
                # Closed by the window before it all was sent.
                os.write(write_end, b"refused\n")
            except OSError as error:
                os.write(write_end, os.fsencode(f"{error}\n"))
            finally:
                os._exit(0)
        os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as said:
            answer = b""
            while chunk := said.read(64):
                answer += chunk
        os.waitpid(pid, 0)
        for folder in (session.work, session.runtime):
            os.chmod(folder, 0o700)
        check(answer == b"refused\n", f"the window answered another user's process: {answer!r}")
        # What the window takes after it is worked after anything it took before.
        hand(session, work / "ours")
        wait_for("the archive handed by the user", lambda: (work / "ours.Kom").is_file())
        wait_for("idle", lambda: session.shows_idle(main))
        check(not (work / "theirs.Kom").exists(), "the window worked a path another user's process sent")
        finish(session, process, main)
    finally:
        for folder in (session.work, session.runtime):
            os.chmod(folder, 0o700)
        stop(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--komdrop", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--resources", required=True, type=Path)
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    for tool, package in (("xwininfo", "x11-utils"), ("import", "imagemagick")):
        check(shutil.which(tool), f"{tool} is not installed (Debian package {package})")

    with tempfile.TemporaryDirectory(prefix="komdrop-handoff-") as work, \
            open(Path(work) / "xvfb.log", "w+") as xvfb_log, XServer(xvfb_log) as server:
        session = Session(args, server.display, Path(work))
        try:
            exercise_idle_window(session)
            exercise_busy_window(session)
            exercise_killed_window(session)
            exercise_untrusted(session)
            exercise_other_sender(session)
        except Failure as failure:
            xvfb_log.seek(0)
            raise Failure(f"{failure}\n  Xvfb {server.display}: exit status {server.process.poll()}, "
                          f"output {xvfb_log.read()!r}") from None
        left = sorted(str(p.relative_to(session.home)) for p in session.home.rglob("*"))
        check(left == [], f"komdrop wrote into its home folder: {left}")
    print("komdrop hand-off test passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
