#!/usr/bin/env python3
"""The komdrop window end to end, on an X server of its own (Xvfb).

Checks the start without a display, the window's size and face, real X11
drags and drops (a folder by its path, a folder by a file: URI, an archive),
the outcome shown after success, the two refusal messages, the error box of a
failed operation and the return to idle after it, and a clean close; paths
given at start (one folder, one archive, two paths) handled as drops; and a
close during a long pack, answered no (the pack goes on) and yes (the pack
stops, the previous archive stays, the window closes); and that none of it
writes into komdrop's home folder (no FLTK preferences). Exits 77 (skipped)
when Xvfb or xdotool is not installed.

Set KOMDROP_SCREENSHOT=<file.png> to keep the screenshot taken after start,
KOMDROP_OUTCOME_SCREENSHOT=<file.png> the window after a successful pack, and
KOMDROP_ERROR_SCREENSHOT=<file.png> the screen with a failed unpack's error box,
KOMDROP_DAMAGED_SCREENSHOT the error box of an archive with 14 damaged entries,
KOMDROP_REFUSAL_SCREENSHOT the box refusing an unknown item,
KOMDROP_QUESTION_SCREENSHOT the question on closing while busy,
KOMDROP_OVERWRITE_SCREENSHOT the question before files are overwritten and
KOMDROP_LEFT_OUT_SCREENSHOT the question before a pack leaves entries out,
KOMDROP_SUB_FOLDER_SCREENSHOT the window after a pack that left a sub-folder
out, KOMDROP_CANCELLED_SCREENSHOT the window after the overwrite question was
cancelled and KOMDROP_DAMAGED_OUTCOME_SCREENSHOT the window after the error
box of damaged entries.

Also: the question before an unpack replaces edited files (its default
button, Escape and closing it cancel; the other button overwrites; a plain
re-unpack asks nothing), the question before a pack over an archive whose
entries have no file in the folder (the same answers; a pack that leaves
nothing out asks nothing), the default button of the question on closing,
a pack that ends while that question is open (nothing committed until the
answer: yes keeps the previous archive, no commits), and the width of the
error box of 14 damaged entries with long ASCII and Chinese names on the
whole screen and on smaller work areas (every edge inside), the outcome after
it and after a cancelled question, and, with a window manager that places
the window away from the corner, every box for a path given at start
centred over the window.
"""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import struct
import tempfile
import time
import urllib.parse
import zlib
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "tools"))
from kom_layout import SIGNATURE, header  # noqa: E402

SKIP = 77
HEADER_SIZE = 72
CAPTION = "Vantoria.kom解包打包工具"
NO_DISPLAY = "komdrop: cannot open the display; komdrop needs a graphical session (set DISPLAY)\n"
ONE_ITEM_CAPTION = "提示"
UNKNOWN_ITEM_CAPTION = "坏掉了"
QUESTION_CAPTION = "提示"
SERIES_CAPTION = "提示"
# The screen of the test's X server, and the margin a box keeps from its edges.
SCREEN = (1024, 768)
PLACED = (360, 420)   # where the test's window manager puts a new window
BOX_MARGIN = 24
# Where the progress and the outcome are written, beside the status picture.
STATUS_TEXT_AREA = (84, 158, 160, 16)
# Dark pixels there that show text is written.
SOME_TEXT = 20
WAIT_SECONDS = 20
# A program's first window, on a machine busy with other tests.
START_SECONDS = 90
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
            # -noreset: an X server resets when its last client leaves and
            # refuses connections meanwhile; the next komdrop must not meet that.
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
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
        # komdrop's own home, empty: it must stay so (FLTK's preference files
        # go there when a program asks FLTK's options).
        self.home = work / "home"
        self.home.mkdir()
        # Its own runtime folder, where the komdrops of this test meet and no
        # other komdrop of the machine's user.
        self.runtime = work / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.komdrop_env = dict(self.env, HOME=str(self.home), XDG_RUNTIME_DIR=str(self.runtime))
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

    def window_named(self, name, other_than=(), seconds=WAIT_SECONDS):
        try:
            return wait_for(f"a window named {name!r}",
                            lambda: next((w for w, n in self.windows() if n == name and w not in other_than), None),
                            seconds)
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

    def shows_busy(self, wid):
        shot = self.screenshot(wid, "status.png")
        idle = self.difference(shot, 8, 158, "idle.jpg")
        busy = self.difference(shot, 8, 158, "busy.jpg")
        return busy < SAME_PICTURE and idle > busy + SAME_PICTURE

    def shows_outcome(self, wid):
        """The screenshot when the window is idle with text beside the status
        picture, else None. Busy, the text there is the progress: the files
        may all be written while the operation has yet to end, and closing
        the window then asks whether to stop it."""
        shot = self.shows_idle(wid)
        return shot if shot and self.status_text_ink(shot) >= SOME_TEXT else None

    def status_text_ink(self, shot):
        """Dark pixels beside the status picture: how much text is written there."""
        x, y, w, h = STATUS_TEXT_AREA
        return int(self.run(self.args.helper, "ink", str(shot), str(x), str(y), str(w), str(h)))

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
    main = session.window_named(CAPTION, seconds=START_SECONDS)
    _, _, width, height = session.geometry(main)
    check((width, height) == (423, 182), f"client area is {width}x{height}, not 423x182")

    # The face: banner, idle status; busy hidden.
    shot = wait_for("the idle picture", lambda: session.shows_idle(main))
    banner = session.difference(shot, 0, 0, "banner.jpg")
    check(banner < SAME_PICTURE, f"the banner differs from its picture by {banner:.1f}")
    kept = os.environ.get("KOMDROP_SCREENSHOT")
    if kept:
        shutil.copyfile(shot, kept)
    check(session.status_text_ink(shot) < SOME_TEXT, "text beside the status picture before any drop")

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
    shot = wait_for("idle after packing", lambda: session.shows_idle(main))
    # The outcome is written beside the idle picture.
    shot = wait_for("the outcome", lambda: (lambda s: s if session.status_text_ink(s) >= SOME_TEXT else None)(
        session.screenshot(main, "outcome.png")))
    kept = os.environ.get("KOMDROP_OUTCOME_SCREENSHOT")
    if kept:
        shutil.copyfile(shot, kept)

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
        kept = os.environ.get("KOMDROP_REFUSAL_SCREENSHOT")
        if kept and caption == UNKNOWN_ITEM_CAPTION:
            session.run("import", "-window", "root", kept)
        session.close(box)
        session.wait_gone(box)

    # A folder named like an archive: the unpack fails, the error box shows,
    # and after it the window is idle and takes the next drop.
    (work / "broken.kom").mkdir()
    error_box = drop(str(work / "broken.kom"), lambda: session.window_named(CAPTION, other_than=(main,)),
                     "the error box")
    kept = os.environ.get("KOMDROP_ERROR_SCREENSHOT")
    if kept:
        session.run("import", "-window", "root", kept)
    session.close(error_box)
    session.wait_gone(error_box)
    shot = wait_for("idle after the error box", lambda: session.shows_idle(main))
    check(session.status_text_ink(shot) < SOME_TEXT, "an outcome is shown after a failure")
    check(not (work / "broken").exists(), "a failed unpack left a folder")
    make_folder(work / "after error", files)
    drop(str(work / "after error"), lambda: (work / "after error.Kom").is_file(), "after error.Kom")
    wait_for("idle after packing", lambda: session.shows_idle(main))   # busy refuses to close

    # Closing the window ends the program cleanly.
    session.close(main)
    code = komdrop.wait(timeout=WAIT_SECONDS)
    check(code == 0, f"komdrop exited {code} after its window was closed")


def start(session, *arguments):
    """komdrop started with arguments in the work folder, and its window."""
    log = open(session.work / "komdrop-args.log", "w+")
    process = subprocess.Popen([session.args.komdrop, *map(str, arguments)], env=session.komdrop_env, stdout=log,
                               stderr=subprocess.STDOUT, cwd=session.work)
    process.log = log
    try:
        return process, session.window_named(CAPTION, seconds=START_SECONDS)
    except Failure as failure:
        stop(process)
        log.seek(0)
        raise Failure(f"{failure}\n  komdrop {' '.join(map(str, arguments))}: exit status {process.returncode}, "
                      f"output {log.read()!r}") from None
    except BaseException:
        stop(process)
        raise


def answer_question(session, path, keys, screenshot=None):
    """Starts komdrop on path and answers the question it asks: keys pressed
    in the box (the last one held down), or None to close the box. Returns
    the process and its main window once the box is gone."""
    process, main = start(session, path)
    try:
        question = session.window_named(QUESTION_CAPTION)
        if screenshot:
            session.run("import", "-window", "root", screenshot)
        if keys is None:
            session.close(question)
        else:
            for key in keys[:-1]:
                session.run("xdotool", "key", "--window", question, key)
            session.run("xdotool", "keydown", "--window", question, keys[-1])
        session.wait_gone(question)
        return process, main
    except BaseException:
        stop(process)
        raise


def finish(session, process, main):
    """Closes the window; komdrop must end with 0 and print nothing."""
    session.close(main)
    code = process.wait(timeout=WAIT_SECONDS)
    process.log.seek(0)
    output = process.log.read()
    process.log.close()
    check(code == 0, f"komdrop exited {code} after its window was closed; output {output!r}")
    check(output == "", f"komdrop printed {output!r}")


def exercise_arguments(session):
    work = session.work / "arguments"
    work.mkdir()
    files = {"a.txt": b"hello\n", "c.bin": bytes(range(256)) * 16}

    # One folder, its path with spaces and Chinese characters: packed; its
    # sub-folder is not, and the outcome counts the files it holds.
    folder = work / "资源 包 one"
    make_folder(folder, files)
    make_folder(folder / "子文件夹", {"left out 1": b"1", "left out 2": b"2"})
    process, main = start(session, folder)
    try:
        wait_for("the archive", lambda: (work / "资源 包 one.Kom").is_file())
        shot = wait_for("idle after packing", lambda: session.shows_idle(main))
        shot = wait_for("the outcome", lambda: (lambda s: s if session.status_text_ink(s) >= SOME_TEXT else None)(
            session.screenshot(main, "outcome.png")))
        kept = os.environ.get("KOMDROP_SUB_FOLDER_SCREENSHOT")
        if kept:
            shutil.copyfile(shot, kept)
        finish(session, process, main)
    finally:
        stop(process)

    # One archive named in capitals, given relative to the current folder.
    (work / "资源 包 one.Kom").rename(work / "存档.KOM")
    process, main = start(session, Path("arguments") / "存档.KOM")
    try:
        unpacked = work / "存档"
        wait_for("the unpacked folder", lambda: unpacked.is_dir() and len(list(unpacked.iterdir())) == len(files))
        wait_for("idle after unpacking", lambda: session.shows_idle(main))
        check(folder_contents(unpacked) == files, "the unpacked files differ from the packed ones")
        finish(session, process, main)
    finally:
        stop(process)

    # Three paths (a file manager's action on a selection): worked in turn,
    # then one box that names what came of each; what is neither an archive
    # nor a folder is named there only.
    (work / "notes.txt").write_bytes(b"notes")
    shutil.rmtree(work / "存档")
    process, main = start(session, folder, work / "notes.txt", work / "存档.KOM")
    try:
        box = session.window_named(SERIES_CAPTION)
        kept = os.environ.get("KOMDROP_SERIES_SCREENSHOT")
        if kept:
            session.run("import", "-window", "root", kept)
        check((work / "资源 包 one.Kom").is_file(), "the first path was not packed before the summary")
        check(folder_contents(work / "存档") == files, "the last path was not unpacked before the summary")
        session.close(box)
        session.wait_gone(box)
        shot = wait_for("idle after the summary", lambda: session.shows_idle(main))
        check(session.status_text_ink(shot) >= SOME_TEXT, "no summary beside the status picture")
        check(sorted(p.name for p in work.iterdir()) == ["notes.txt", "存档", "存档.KOM", "资源 包 one", "资源 包 one.Kom"],
              "three paths at start left other files")
        finish(session, process, main)
    finally:
        stop(process)


def make_zero_files(folder, count, size):
    """Files of zeros that take no room on disk, but take long to pack."""
    folder.mkdir()
    for i in range(count):
        with open(folder / f"zeros{i}.bin", "wb") as f:
            f.truncate(size)


def exercise_close_while_busy(session):
    work = session.work / "closing"
    work.mkdir()
    previous = b"the previous archive, kept byte for byte"

    # No: the pack goes on and ends as usual; the window stays.
    folder = work / "大 资源"
    make_zero_files(folder, 2, 1000 << 20)
    process, main = start(session, folder)
    try:
        wait_for("busy", lambda: session.shows_busy(main))
        session.close(main)
        question = session.window_named(QUESTION_CAPTION)
        check(session.shows_busy(main), "not busy while the question is open")
        kept = os.environ.get("KOMDROP_QUESTION_SCREENSHOT")
        if kept:
            session.run("import", "-window", "root", kept)
        session.close(question)   # closing the question answers no
        session.wait_gone(question)
        # Return answers no: its default button is 否.
        session.close(main)
        question = session.window_named(QUESTION_CAPTION)
        # Only the press: the box is gone before a key release could reach it.
        session.run("xdotool", "keydown", "--window", question, "Return")
        session.wait_gone(question)
        # Escape answers no.
        session.close(main)
        question = session.window_named(QUESTION_CAPTION)
        session.run("xdotool", "keydown", "--window", question, "Escape")
        session.wait_gone(question)
        check(process.poll() is None, "komdrop ended after the close question was answered no")
        wait_for("the archive", lambda: (work / "大 资源.Kom").is_file(), seconds=600)
        wait_for("idle after packing", lambda: session.shows_idle(main))
        check(sorted(p.name for p in work.iterdir()) == ["大 资源", "大 资源.Kom"], "files left beside the archive")
        # Idle: closing asks nothing.
        finish(session, process, main)
    finally:
        stop(process)

    # Yes: the pack stops, nothing is left of it, the window closes.
    shutil.rmtree(folder)
    make_zero_files(folder, 4, 1900 << 20)
    (work / "大 资源.Kom").write_bytes(previous)
    process, main = start(session, folder)
    try:
        wait_for("busy", lambda: session.shows_busy(main))
        session.close(main)
        question = session.window_named(QUESTION_CAPTION)
        # 是 is the other button: focus moves to it, and space presses it;
        # the window is gone before a key release could reach it.
        session.run("xdotool", "key", "--window", question, "shift+Tab")
        session.run("xdotool", "keydown", "--window", question, "space")
        code = process.wait(timeout=WAIT_SECONDS)
        process.log.seek(0)
        output = process.log.read()
        check(code == 0, f"komdrop exited {code} after the stop; output {output!r}")
        check(output == "", f"komdrop printed {output!r}")
        check((work / "大 资源.Kom").read_bytes() == previous, "the previous archive changed")
        check(sorted(p.name for p in work.iterdir()) == ["大 资源", "大 资源.Kom"],
              f"files left after the stop: {sorted(p.name for p in work.iterdir())}")
    finally:
        stop(process)
        process.log.close()


def damaged_archive(path, names):
    """An archive whose table is sound and whose every entry's data is not zlib."""
    files, data = [], b""
    for i, name in enumerate(names):
        junk = b"not zlib %d" % i
        files.append(f'<File Name="{name}" Size="100" CompressedSize="{len(junk)}" CheckSum="00000000" '
                     f'FileTime="40d978d8"/>')
        data += junk
    table = ('<?xml version="1.0"?><Files>' + "".join(files) + "</Files>").encode()
    path.write_bytes(header(len(names), len(table)) + table + data)


def set_work_area(session, area):
    """The work area a desktop's panels leave (x, y, width, height), or the whole screen for None."""
    if area is None:
        session.run("xprop", "-root", "-remove", "_NET_WORKAREA")
    else:
        session.run("xprop", "-root", "-format", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                    ", ".join(map(str, area)))


def check_inside(what, box, area):
    x, y, width, height = box
    ax, ay, aw, ah = area
    check(width <= aw - 2 * BOX_MARGIN, f"{what} is {width} pixels wide on a work area {aw} pixels wide")
    check(ax <= x and x + width <= ax + aw and ay <= y and y + height <= ay + ah,
          f"{what} at {x},{y} ({width}x{height}) leaves the work area {area}")


# Names of damaged entries: one with no place to break first, so that the box
# shows it among its ten, then long ones of modders, in ASCII and in Chinese
# with "?" (which Windows cannot hold).
DAMAGED_NAMES = {
    "ASCII": ["x" * 240 + ".xml"] + [f"item_{i:02d}_with_a_rather_long_name_that_modders_give_their_files.xml"
                                     for i in range(13)],
    "Chinese": ["剧" * 60 + "?.xml"] + [f"剧情任务?第{i}章_主角与同伴在古老神殿深处的对话文本?最终修订版本.xml"
                                        for i in range(13)],
}


def exercise_damaged_box(session):
    """The error box of 14 damaged entries with long names fits the work area
    with its margins, on the whole screen and on a smaller work area; after
    it, the outcome says what the other entries came to."""
    work = session.work / "damaged"
    work.mkdir()
    for kind, names in DAMAGED_NAMES.items():
        for area in (None, (0, 0, 1024, 700), (0, 40, 800, 480)):
            set_work_area(session, area)
            archive = work / f"14 damaged {kind}.kom"
            damaged_archive(archive, names)
            process, main = start(session, archive)
            try:
                box = session.window_named(CAPTION, other_than=(main,))
                kept = os.environ.get("KOMDROP_DAMAGED_SCREENSHOT")
                if kept and kind == "Chinese" and area is None:
                    session.run("import", "-window", "root", kept)
                check_inside(f"the error box of {kind} names", session.geometry(box),
                             area or (0, 0) + SCREEN)
                session.close(box)
                session.wait_gone(box)
                shot = wait_for("idle after the error box", lambda: session.shows_idle(main))
                check(session.status_text_ink(shot) >= SOME_TEXT, "no outcome after the error box of damaged entries")
                kept = os.environ.get("KOMDROP_DAMAGED_OUTCOME_SCREENSHOT")
                if kept and kind == "Chinese" and area is None:
                    shutil.copyfile(shot, kept)
                finish(session, process, main)
            finally:
                stop(process)
                set_work_area(session, None)


def exercise_boxes_centred(session):
    """With a window manager that places the window away from the screen's
    corner, every box for a path given at start is centred over the window
    (inside the work area)."""
    work = session.work / "centred"
    work.mkdir()
    (work / "notes.txt").write_text("text")
    (work / "a.kom").mkdir()   # taken for an archive; cannot be opened as one
    manager = subprocess.Popen([session.args.helper, "place", str(PLACED[0]), str(PLACED[1])], env=session.env,
                               stdout=subprocess.PIPE)
    try:
        LineReader(manager.stdout).wait_for("the window manager", lambda line: line == "placing")
        for what, arguments, caption in [("the summary of two paths", [work / "notes.txt"] * 2, SERIES_CAPTION),
                                         ("an unknown item", [work / "notes.txt"], UNKNOWN_ITEM_CAPTION),
                                         ("a failed unpack", [work / "a.kom"], CAPTION)]:
            process, main = start(session, *arguments)
            try:
                box = session.window_named(caption, other_than=(main,))
                mx, my, mw, mh = session.geometry(main)
                check((mx, my) == PLACED, f"the window manager left the window at {mx},{my}")
                x, y, width, height = session.geometry(box)
                check_inside(f"the box for {what}", (x, y, width, height), (0, 0) + SCREEN)
                centre, box_centre = (mx + mw // 2, my + mh // 2), (x + width // 2, y + height // 2)
                check(all(abs(a - b) <= 1 for a, b in zip(centre, box_centre)),
                      f"the box for {what} is centred at {box_centre}, the window at {centre}")
                session.close(box)
                session.wait_gone(box)
                wait_for("idle after the box", lambda: session.shows_idle(main))
                finish(session, process, main)
            finally:
                stop(process)
    finally:
        stop(manager)


def exercise_overwrite_question(session):
    """An unpack over edited files asks first; only 覆盖 writes."""
    work = session.work / "overwrite"
    work.mkdir()
    files = {f"f{i}.xml": b"file %d\n" % i for i in range(20)}
    folder = work / "data"
    make_folder(folder, files)
    process, main = start(session, folder)
    try:
        wait_for("the archive", lambda: (work / "data.Kom").is_file())
        wait_for("idle after packing", lambda: session.shows_idle(main))
        finish(session, process, main)
    finally:
        stop(process)

    # Edited: another size, the same size with other bytes; rewritten with
    # the same bytes (not counted); a new file of the user's (not replaced).
    edited = dict(files)
    edited["f3.xml"] = b"file 3, edited\n"
    edited["f7.xml"] = b"FILE 7\n"
    edited["mine.txt"] = b"my own notes"
    for name in ("f3.xml", "f7.xml", "f9.xml", "mine.txt"):
        (folder / name).write_bytes(edited[name])

    def answered(keys, screenshot=None):
        return answer_question(session, work / "data.Kom", keys, screenshot)

    # Return (the default), Escape, closing the box: cancel, nothing written.
    for keys in (["Return"], ["Escape"], None):
        process, main = answered(keys, os.environ.get("KOMDROP_OVERWRITE_SCREENSHOT") if keys == ["Return"] else None)
        try:
            shot = wait_for("idle after cancel", lambda: session.shows_idle(main))
            check(session.status_text_ink(shot) >= SOME_TEXT, f"cancel ({keys}) does not say that nothing was written")
            kept = os.environ.get("KOMDROP_CANCELLED_SCREENSHOT")
            if kept and keys == ["Return"]:
                shutil.copyfile(shot, kept)
            check(folder_contents(folder) == edited, f"cancel ({keys}) changed the folder")
            check(sorted(p.name for p in work.iterdir()) == ["data", "data.Kom"], f"files left after cancel ({keys})")
            finish(session, process, main)
        finally:
            stop(process)

    # 覆盖, the other button: the archive's files are written, the user's own stays.
    process, main = answered(["shift+Tab", "space"])
    try:
        wait_for("the overwritten files", lambda: folder_contents(folder) == dict(files, **{"mine.txt": b"my own notes"}))
        wait_for("the outcome", lambda: session.shows_outcome(main))
        finish(session, process, main)
    finally:
        stop(process)

    # Nothing differs now: no question, the unpack runs and shows its outcome.
    process, main = start(session, work / "data.Kom")
    try:
        wait_for("the outcome", lambda: session.shows_outcome(main))
        check(all(name != QUESTION_CAPTION for _, name in session.windows()), "a plain re-unpack asked")
        finish(session, process, main)
    finally:
        stop(process)


def archive_entry_count(path):
    """The entry count in an archive's header."""
    with open(path, "rb") as f:
        return struct.unpack("<I", f.read(HEADER_SIZE)[52:56])[0]


def entry_data(path, name):
    """The decoded bytes of the entry of that name."""
    data = path.read_bytes()
    table_size = struct.unpack("<i", data[68:72])[0]
    offset = HEADER_SIZE + table_size
    for entry, size in re.findall(r'<File Name="([^"]*)"[^>]*?CompressedSize="(\d+)"',
                                  data[HEADER_SIZE:offset].decode()):
        if entry == name:
            return zlib.decompress(data[offset:offset + int(size)])
        offset += int(size)
    raise Failure(f"{path} holds no entry {name}")


def exercise_left_out_question(session):
    """A pack over an archive with entries that have no file in the folder
    asks first: 保留 (the default) writes the folder's changes and keeps the
    entries it lacks, 不保留 packs exactly the folder's files, 取消 (Escape,
    closing the box) writes nothing."""
    work = session.work / "left out"
    work.mkdir()
    folder = work / "partial"
    files = {f"f{i:04d}.xml": b"file %d\n" % i for i in range(1500)}
    make_folder(folder, files)
    process, main = start(session, folder)
    try:
        wait_for("the archive", lambda: (work / "partial.Kom").is_file())
        wait_for("idle after packing", lambda: session.shows_idle(main))
        finish(session, process, main)
    finally:
        stop(process)
    previous = (work / "partial.Kom").read_bytes()
    # What an unpack stopped after 100 files leaves; one of them edited (not counted).
    for name in sorted(files)[100:]:
        (folder / name).unlink()
    (folder / "f0000.xml").write_bytes(b"edited")

    def answered(keys, screenshot=None):
        return answer_question(session, folder, keys, screenshot)

    # Escape, closing the box, 取消 (the third button): nothing written.
    for keys in (["Escape"], None, ["Tab", "Tab", "space"]):
        process, main = answered(keys, os.environ.get("KOMDROP_LEFT_OUT_SCREENSHOT") if keys == ["Escape"] else None)
        try:
            shot = wait_for("idle after cancel", lambda: session.shows_idle(main))
            check(session.status_text_ink(shot) >= SOME_TEXT, f"cancel ({keys}) does not say that nothing was written")
            check((work / "partial.Kom").read_bytes() == previous, f"cancel ({keys}) changed the archive")
            check(sorted(p.name for p in work.iterdir()) == ["partial", "partial.Kom"],
                  f"files left after cancel ({keys})")
            finish(session, process, main)
        finally:
            stop(process)

    # 保留, the default (Return): the edited file written back, the 1,400
    # entries without a file kept.
    process, main = answered(["Return"])
    try:
        wait_for("the updated archive", lambda: (work / "partial.Kom").read_bytes() != previous)
        wait_for("the outcome", lambda: session.shows_outcome(main))
        check(archive_entry_count(work / "partial.Kom") == 1500, "保留 did not keep the entries without a file")
        check(entry_data(work / "partial.Kom", "f0000.xml") == b"edited", "保留 did not write the edited file")
        finish(session, process, main)
    finally:
        stop(process)
    previous = (work / "partial.Kom").read_bytes()

    # 不保留, the second button: the archive holds the folder's 100 files.
    process, main = answered(["Tab", "space"])
    try:
        wait_for("the new archive", lambda: (work / "partial.Kom").read_bytes() != previous)
        wait_for("the outcome", lambda: session.shows_outcome(main))
        check(archive_entry_count(work / "partial.Kom") == 100, "the new archive does not hold the folder's files")
        finish(session, process, main)
    finally:
        stop(process)

    # Nothing left out now: no question, the pack runs and shows its outcome.
    process, main = start(session, folder)
    try:
        wait_for("the outcome", lambda: session.shows_outcome(main))
        check(all(name != QUESTION_CAPTION for _, name in session.windows()), "a pack that leaves nothing out asked")
        finish(session, process, main)
    finally:
        stop(process)


def assembled_archive(folder):
    """A temporary file in folder that holds a whole archive, header, table
    and every entry's data, or None."""
    for path in folder.iterdir():
        if not (path.name.startswith(".") and path.name.endswith(".tmp")):
            continue
        try:
            with open(path, "rb") as f:
                head = f.read(HEADER_SIZE)
                if len(head) < HEADER_SIZE or not head.startswith(SIGNATURE):
                    continue
                table_size = struct.unpack("<i", head[68:72])[0]
                table = f.read(table_size)
            if len(table) < table_size:
                continue
            data = sum(int(size) for size in re.findall(rb'CompressedSize="(\d+)"', table))
            if path.stat().st_size == HEADER_SIZE + table_size + data:
                return path
        except FileNotFoundError:   # committed or removed meanwhile
            pass
    return None


def exercise_close_question_holds_the_commit(session):
    """The pack ends while the question on closing is open: the new archive
    waits for the answer. Yes leaves the previous archive; no commits."""
    work = session.work / "held"
    work.mkdir()
    previous = b"the previous archive, kept byte for byte"
    folder = work / "大 资源"
    make_zero_files(folder, 2, 1000 << 20)
    for answer in ("yes", "no"):
        (work / "大 资源.Kom").write_bytes(previous)
        process, main = start(session, folder)
        try:
            wait_for("busy", lambda: session.shows_busy(main))
            session.close(main)
            question = session.window_named(QUESTION_CAPTION)
            # The whole archive is written beside the previous one, and the
            # previous one stays in place while the question is open.
            wait_for("the assembled archive", lambda: assembled_archive(work) or (work / "大 资源.Kom").read_bytes()
                     != previous, seconds=600)
            check((work / "大 资源.Kom").read_bytes() == previous,
                  f"the archive was replaced while the question was open ({answer})")
            check(session.shows_busy(main), "not busy while the question is open")
            if answer == "yes":
                session.run("xdotool", "key", "--window", question, "shift+Tab")
                session.run("xdotool", "keydown", "--window", question, "space")
                code = process.wait(timeout=WAIT_SECONDS)
                check(code == 0, f"komdrop exited {code} after the stop")
                check((work / "大 资源.Kom").read_bytes() == previous, "yes: the previous archive changed")
                check(sorted(p.name for p in work.iterdir()) == ["大 资源", "大 资源.Kom"],
                      f"files left after yes: {sorted(p.name for p in work.iterdir())}")
                process.log.close()
            else:
                session.run("xdotool", "keydown", "--window", question, "Escape")
                session.wait_gone(question)
                wait_for("the new archive", lambda: (work / "大 资源.Kom").stat().st_size != len(previous))
                check(archive_entry_count(work / "大 资源.Kom") == 2, "no: the new archive does not hold the folder")
                wait_for("idle after packing", lambda: session.shows_idle(main))
                check(sorted(p.name for p in work.iterdir()) == ["大 资源", "大 资源.Kom"], "files left after no")
                finish(session, process, main)
        finally:
            stop(process)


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
        komdrop = subprocess.Popen([args.komdrop], env=session.komdrop_env, stdout=log, stderr=subprocess.STDOUT,
                                   cwd=work)
        try:
            try:
                exercise(session, komdrop)
                exercise_arguments(session)
                exercise_overwrite_question(session)
                exercise_damaged_box(session)
                exercise_boxes_centred(session)
                exercise_close_while_busy(session)
                exercise_left_out_question(session)
                exercise_close_question_holds_the_commit(session)
            except Failure as failure:
                log.seek(0)
                xvfb_log.seek(0)
                raise Failure(f"{failure}\n  komdrop: exit status {komdrop.poll()}, output {log.read()!r}"
                              f"\n  Xvfb {server.display}: exit status {server.process.poll()}, "
                              f"output {xvfb_log.read()!r}") from None
            log.seek(0)
            output = log.read()
            check(output == "", f"komdrop printed {output!r}")
            left = sorted(str(p.relative_to(session.home)) for p in session.home.rglob("*"))
            check(left == [], f"komdrop wrote into its home folder: {left}")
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
