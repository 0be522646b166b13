#!/usr/bin/env python3
"""The komdrop window end to end, on an X server of its own (Xvfb).

Checks the start without a display, the window's size and face, real X11
drags and drops (a folder by its path, a folder by a file: URI, an archive),
the two refusal messages, the error box of a failed operation and the return
to idle after it, and a clean close. Exits 77 (skipped) when Xvfb or xdotool
is not installed.

Set KOMDROP_SCREENSHOT=<file.png> to keep the screenshot taken after start.
"""

import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

SKIP = 77
CAPTION = "Vantoria.kom解包打包工具"
NO_DISPLAY = "komdrop: cannot open the display; komdrop needs a graphical session (set DISPLAY)\n"
ONE_ITEM_CAPTION = "提示"
UNKNOWN_ITEM_CAPTION = "坏掉了"
WAIT_SECONDS = 20
# Mean difference per colour channel (0..255) still taken for the same picture.
SAME_PICTURE = 6.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Polls probe() until it returns something true and returns that."""
    deadline = time.monotonic() + seconds
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"gave up waiting for {what}")
        time.sleep(0.1)


class XServer:
    """An Xvfb on a free display number, stopped at the end."""

    def __init__(self, log):
        self.log = log

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([pipe], [], [], WAIT_SECONDS)
                chunk = pipe.read1(16) if ready else b""
                if not chunk:
                    self.__exit__(None, None, None)
                    raise Failure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        # Ready means a client can connect, not only that a number was chosen.
        env = dict(os.environ, DISPLAY=self.display)
        try:
            wait_for(f"Xvfb {self.display} to accept clients",
                     lambda: subprocess.run(["xdotool", "getmouselocation"], env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, timeout=60).returncode == 0)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class LineReader:
    """Lines of a child's output, read as they come."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.pending = b""

    def wait_for(self, what, accept, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                if accept(line.decode()):
                    return
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.pipe], [], [], max(left, 0))
            chunk = os.read(self.pipe.fileno(), 4096) if ready else b""
            if not chunk:
                raise Failure(f"gave up waiting for {what}")
            self.pending += chunk


class Session:
    def __init__(self, args, display, work):
        self.args = args
        self.work = work
        self.env = dict(os.environ, DISPLAY=display)
        # Only read by a build with sanitizers: leaks of FLTK and fontconfig.
        suppressions = Path(__file__).resolve().parent / "komdrop.lsan.supp"
        self.env["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"),
                                                          f"suppressions={suppressions}", "print_suppressions=0"]))
        self.drags = 0

    def run(self, *command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise Failure(f"{' '.join(map(str, command))} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def windows(self):
        """Visible top-level windows as (id, name)."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=self.env,
                               capture_output=True, text=True, timeout=60)
        out = []
        for wid in found.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", wid], env=self.env, capture_output=True,
                                  text=True, timeout=60)
            if name.returncode == 0:
                out.append((wid, name.stdout.rstrip("\n")))
        return out

    def window_named(self, name, other_than=()):
        try:
            return wait_for(f"a window named {name!r}",
                            lambda: next((w for w, n in self.windows() if n == name and w not in other_than), None))
        except Failure as failure:
            raise Failure(f"{failure}; windows shown: {self.windows()}") from None

    def wait_gone(self, wid):
        wait_for(f"window {wid} to close", lambda: all(w != wid for w, _ in self.windows()))

    def geometry(self, wid):
        info = {}
        for line in self.run("xwininfo", "-id", wid).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def screenshot(self, wid, name):
        path = self.work / name
        self.run("import", "-window", wid, str(path))
        return path

    def difference(self, shot, x, y, picture):
        return float(self.run(self.args.helper, "compare", str(shot), str(x), str(y),
                              str(self.args.resources / picture)))

    def shows_idle(self, wid):
        """The screenshot when the status picture reads idle, else None."""
        shot = self.screenshot(wid, "status.png")
        idle = self.difference(shot, 8, 158, "idle.jpg")
        busy = self.difference(shot, 8, 158, "busy.jpg")
        return shot if idle < SAME_PICTURE and busy > idle + SAME_PICTURE else None

    def drag(self, text, target):
        """Drags text from a window of the helper onto the target window, as a
        user does with the mouse. Returns the helper, which must stay alive to
        hand the text over."""
        self.drags += 1
        title = f"komdrop test drag source {self.drags}"
        source = subprocess.Popen([self.args.helper, "drag", "600", "500", title, text], env=self.env,
                                  stdout=subprocess.PIPE)
        lines = LineReader(source.stdout)
        try:
            source_window = self.window_named(title)
            sx, sy, sw, sh = self.geometry(source_window)
            tx, ty, tw, th = self.geometry(target)
            start = (sx + sw // 2, sy + sh // 2)
            end = (tx + tw // 2, ty + th // 2)
            self.run("xdotool", "mousemove", str(start[0]), str(start[1]))
            self.run("xdotool", "mousedown", "1")
            lines.wait_for("the drag to start", lambda line: line.startswith("dragging "))
            steps = 12
            for i in range(1, steps + 1):
                x = start[0] + (end[0] - start[0]) * i // steps
                y = start[1] + (end[1] - start[1]) * i // steps
                self.run("xdotool", "mousemove", str(x), str(y))
            # Two passes of the drag's loop with the pointer over the target:
            # the second one began after the pointer got there, so the target
            # has been told of the drag before the button goes up.
            over_target = f"dragging {end[0]} {end[1]}"
            lines.wait_for("the drag to reach the target", lambda line: line == over_target)
            lines.wait_for("the drag to reach the target", lambda line: line == over_target)
            self.run("xdotool", "mouseup", "1")
            lines.wait_for("the drop", lambda line: line == "dropped")
        except BaseException:
            stop(source)
            raise
        return source

    def close(self, wid):
        self.run(self.args.helper, "close", wid)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def check_no_display(komdrop):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = subprocess.run([komdrop], env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 1, f"without a display komdrop exits {result.returncode}, not 1")
    check(result.stderr == NO_DISPLAY, f"without a display komdrop says {result.stderr!r}")
    check(result.stdout == "", f"without a display komdrop prints {result.stdout!r} on stdout")


def make_folder(path, files):
    path.mkdir()
    for name, data in files.items():
        (path / name).write_bytes(data)


def folder_contents(path):
    return {p.name: p.read_bytes() for p in path.iterdir()}


def exercise(session, komdrop):
    work = session.work
    main = session.window_named(CAPTION)
    _, _, width, height = session.geometry(main)
    check((width, height) == (423, 182), f"client area is {width}x{height}, not 423x182")

    # The face: banner, idle status; busy hidden.
    shot = wait_for("the idle picture", lambda: session.shows_idle(main))
    banner = session.difference(shot, 0, 0, "banner.jpg")
    check(banner < SAME_PICTURE, f"the banner differs from its picture by {banner:.1f}")
    kept = os.environ.get("KOMDROP_SCREENSHOT")
    if kept:
        shutil.copyfile(shot, kept)

    def drop(text, outcome, what):
        source = session.drag(text, main)
        try:
            return wait_for(what, outcome)
        finally:
            stop(source)

    # A folder by its plain path: packed beside itself, then idle again.
    files = {"a.txt": b"hello\n", "b.bin": bytes(range(256)) * 64}
    make_folder(work / "pack me", files)
    drop(str(work / "pack me"), lambda: (work / "pack me.Kom").is_file(), "pack me.Kom")
    wait_for("idle after packing", lambda: session.shows_idle(main))

    # A folder by a file: URI with escapes (space, Chinese).
    chinese = work / "文件夹 two"
    make_folder(chinese, files)
    uri = "file://" + urllib.parse.quote(str(chinese)) + "\r\n"
    drop(uri, lambda: (work / "文件夹 two.Kom").is_file(), "文件夹 two.Kom")
    wait_for("idle after packing", lambda: session.shows_idle(main))   # busy refuses drops

    # The archive unpacks to the same files.
    chinese.rename(work / "original")
    drop(str(work / "文件夹 two.Kom"), lambda: chinese.is_dir() and len(list(chinese.iterdir())) == len(files),
         "the unpacked folder")
    wait_for("idle after unpacking", lambda: session.shows_idle(main))
    check(folder_contents(chinese) == files, "the unpacked files differ from the packed ones")

    # Refusals: a plain file, two items. Each shows its message box.
    (work / "notes.txt").write_text("text")
    for text, caption in [(str(work / "notes.txt"), UNKNOWN_ITEM_CAPTION),
                          (f"{work / 'notes.txt'}\n{work / 'pack me'}\n", ONE_ITEM_CAPTION)]:
        box = drop(text, lambda c=caption: session.window_named(c), f"the {caption} message")
        session.close(box)
        session.wait_gone(box)

    # A folder named like an archive: the unpack fails, the error box shows,
    # and after it the window is idle and takes the next drop.
    (work / "broken.kom").mkdir()
    error_box = drop(str(work / "broken.kom"), lambda: session.window_named(CAPTION, other_than=(main,)),
                     "the error box")
    session.close(error_box)
    session.wait_gone(error_box)
    wait_for("idle after the error box", lambda: session.shows_idle(main))
    check(not (work / "broken").exists(), "a failed unpack left a folder")
    make_folder(work / "after error", files)
    drop(str(work / "after error"), lambda: (work / "after error.Kom").is_file(), "after error.Kom")
    wait_for("idle after packing", lambda: session.shows_idle(main))   # busy refuses to close

    # Closing the window ends the program cleanly.
    session.close(main)
    code = komdrop.wait(timeout=WAIT_SECONDS)
    check(code == 0, f"komdrop exited {code} after its window was closed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--komdrop", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--resources", required=True, type=Path)
    args = parser.parse_args()

    check_no_display(args.komdrop)

    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    for tool, package in (("xwininfo", "x11-utils"), ("import", "imagemagick")):
        check(shutil.which(tool), f"{tool} is not installed (Debian package {package})")

    with tempfile.TemporaryDirectory(prefix="komdrop-x11-") as work, \
            open(Path(work) / "xvfb.log", "w+") as xvfb_log, XServer(xvfb_log) as server:
        session = Session(args, server.display, Path(work))
        log = open(Path(work) / "komdrop.log", "w+")
        komdrop = subprocess.Popen([args.komdrop], env=session.env, stdout=log, stderr=subprocess.STDOUT,
                                   cwd=work)
        try:
            try:
                exercise(session, komdrop)
            except Failure as failure:
                log.seek(0)
                xvfb_log.seek(0)
                raise Failure(f"{failure}\n  komdrop: exit status {komdrop.poll()}, output {log.read()!r}"
                              f"\n  Xvfb {server.display}: exit status {server.process.poll()}, "
                              f"output {xvfb_log.read()!r}") from None
            log.seek(0)
            output = log.read()
            check(output == "", f"komdrop printed {output!r}")
        finally:
            stop(komdrop)
            log.close()
    print("komdrop X11 test passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
