#!/usr/bin/env python3
"""The komview window end to end, on an X server of its own (Xvfb) with a
window manager that places windows (the X11 test helper's).

komview ARCHIVE shows the rows (Ctrl+A, Ctrl+C: the clipboard holds every
entry's name); a filter typed into the list narrows them (the same keys copy
only the rows shown); a drag of two rows onto the helper's plain-Xlib drop
target offers text/uri-list, whose files exist when the target first asks
during the motion and hold the entries' bytes; Enter opens an entry through
the desktop's program (xdg-open, with a stand-in default program of the
test's own XDG folders, which copies what it is given); an entry named
run.desktop is not handed to the desktop at all; Ctrl+E extracts the
selection into a folder picked in the chooser; Ctrl+W ends komview with 0
and its private folder goes. Without a display komview says so and exits 1;
two archives are refused with 2. Exits 77 (skipped) without Xvfb or xdotool.

komview alone shows a window named komview; an archive dropped on it (a
desktop drag of its path) is shown in that window, and a second one
replaces it.

Set KOMVIEW_SCREENSHOTS=<folder> to keep the screenshots: the list with its
check column, a text preview, a DDS preview and a filter.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "ui"))
from komdrop_x11_test import (SKIP, START_SECONDS, Failure, LineReader, Session, XServer,  # noqa: E402
                              check, stop, wait_for)

PLACED = (20, 20)
CHOOSER = "\u89e3\u5305\u5230\u6587\u4ef6\u5939"   # 解包到文件夹, the folder chooser's title
QUESTION = "\u63d0\u793a"   # 提示, the question's caption
# Inside the first button (Open), within its frame: its label's dark pixels,
# more than SOME_LABEL when drawn active, none when greyed.
OPEN_LABEL_AREA = (10, 10, 30, 18)
SOME_LABEL = 20

ENTRIES = {
    "a.txt": b"hello from a\n",
    "b \u4e8c.lua": "print('\u4f60\u597d')\n".encode(),
    "c 100%.bin": bytes(range(256)) * 8,
    "run.desktop": b"[Desktop Entry]\nType=Application\nExec=touch /tmp/komview-test-ran\n",
    "zz.txt": b"last\n",
}


def dds(width, height):
    """An uncompressed 32-bit DDS texture: a gradient."""
    header = bytearray(128)
    header[0:4] = b"DDS "
    fields = {4: 124, 8: 0x1 | 0x2 | 0x4 | 0x1000, 12: height, 16: width, 20: width * 4,
              76: 32, 80: 0x41, 88: 32, 92: 0x00FF0000, 96: 0x0000FF00, 100: 0x000000FF, 104: 0xFF000000,
              108: 0x1000}
    for offset, value in fields.items():
        header[offset:offset + 4] = value.to_bytes(4, "little")
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes((x * 255 // width, y * 255 // height, 160, 255))
    return bytes(header) + bytes(pixels)


class Komview:
    def __init__(self, session, args, work):
        self.session = session
        self.args = args
        self.work = work
        work.mkdir(exist_ok=True)
        # The desktop komview opens files on: a stand-in default program for
        # text and for launchers, which copies each file it is given (the
        # system's data folders stay, for their file types).
        data = work / "xdg-data"
        (data / "applications").mkdir(parents=True)
        self.opened = work / "opened"
        self.opened.mkdir()
        standin = work / "standin.sh"
        standin.write_text(f'#!/bin/sh\ncp -- "$1" "{self.opened}/"\n')
        standin.chmod(0o755)
        (data / "applications" / "standin.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName=Stand-in\nExec={standin} %f\n"
            "MimeType=text/plain;application/x-desktop;\n")
        config = work / "xdg-config"
        config.mkdir()
        (config / "mimeapps.list").write_text(
            "[Default Applications]\ntext/plain=standin.desktop\napplication/x-desktop=standin.desktop\n")
        # FLTK's own folder chooser rather than GTK's: an option FLTK reads
        # from its preferences.
        prefs = session.home / ".fltk" / "fltk.org"
        prefs.mkdir(parents=True, exist_ok=True)
        (prefs / "fltk.prefs").write_text("; FLTK preferences file format 1.0\n; vendor: fltk.org\n"
                                          "; application: fltk\n\n[.]\n\n[./options]\n\nFNFCUsesGTK:0\n")
        self.tmp = work / "tmp"
        self.tmp.mkdir()
        self.env = dict(session.komdrop_env, XDG_DATA_HOME=str(data), XDG_DATA_DIRS=f"{data}:/usr/local/share:/usr/share",
                        XDG_CONFIG_HOME=str(config), XDG_CONFIG_DIRS=str(config), TMPDIR=str(self.tmp),
                        XDG_CURRENT_DESKTOP="", DE="")

    def start(self, archive, folder):
        """komview on the archive, started in folder: the folder chooser
        opens there."""
        self.log = open(self.work / "komview.log", "w+")
        self.process = subprocess.Popen([self.args.komview, str(archive)], env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=folder)
        title = f"{archive.name} \u2014 komview"
        try:
            self.window = self.session.window_named(title, seconds=START_SECONDS)
        except Failure:
            stop(self.process)
            self.log.seek(0)
            raise Failure(f"no window {title!r}: komview exit status {self.process.returncode}, "
                          f"output {self.log.read()!r}") from None
        self.run("xdotool", "windowfocus", "--sync", self.window)

    def run(self, *command):
        return self.session.run(*command)

    def keys(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", "--window", self.window, *keys)

    def type(self, text):
        self.run("xdotool", "type", "--window", self.window, text)

    def idle(self):
        """Waits until the window's job has ended: while one runs, the
        buttons of what waits for it (Open the first) are greyed, and their
        keys do nothing. A job's files may be there well before its end
        (an extraction syncs the folder last)."""
        def drawn_active():
            shot = self.session.screenshot(self.window, "buttons.png")
            x, y, w, h = OPEN_LABEL_AREA
            return int(self.run(self.args.helper, "ink", str(shot), str(x), str(y), str(w), str(h))) >= SOME_LABEL
        wait_for("the window's job to end (the Open button drawn active)", drawn_active)

    def clipboard(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.session.env,
                                capture_output=True, timeout=60)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None

    def check_copied_names(self, what, expected):
        """Ctrl+A, Ctrl+C in the list: the clipboard comes to hold the
        expected names, one a line (in any order)."""
        self.keys("ctrl+a", "ctrl+c")
        seen = []
        try:
            wait_for(what, lambda: seen.append(self.clipboard()) or
                     (seen[-1] is not None and sorted(seen[-1].splitlines()) == sorted(expected)))
        except Failure:
            raise Failure(f"{what}: the clipboard holds {seen[-1]!r}, not the names {sorted(expected)}") from None

    def screenshot(self, name):
        folder = os.environ.get("KOMVIEW_SCREENSHOTS")
        if folder:
            self.run("import", "-window", self.window, str(Path(folder) / name))

    def private_folders(self):
        return [p for p in self.tmp.iterdir() if p.is_dir() and p.name.startswith("komview-")]


def make_archive(args, work):
    source = work / "source"
    for name, data in ENTRIES.items():
        path = source / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    (source / "texture.dds").write_bytes(dds(96, 64))
    archive = work / "game data.kom"
    subprocess.run([args.kom, "pack", "-o", str(archive), str(source)], check=True, capture_output=True,
                   timeout=120)
    listed = subprocess.run([args.kom, "list", "--json", str(archive)], check=True, capture_output=True,
                            timeout=120).stdout
    order = [entry["name"] for entry in json.loads(listed)["entries"]]
    # The keys below count on this order (pack stores the files sorted).
    check(order == ["a.txt", "b \u4e8c.lua", "c 100%.bin", "run.desktop", "texture.dds", "zz.txt"],
          f"the table's order is {order}")
    return archive, source, order


def exercise(session, args, work):
    archive, source, order = make_archive(args, work)
    names = sorted(order)
    view = Komview(session, args, work)
    out = work / "out folder"
    out.mkdir()
    view.start(archive, out)
    try:
        # The rows: every entry's name, in the table's order.
        view.check_copied_names("the names of every row", names)
        view.keys("Home")
        view.screenshot("komview-list.png")

        # A filter typed into the list: the rows narrow to the names holding it.
        view.keys("Escape")
        view.type("TXT")
        view.keys("Down")
        view.check_copied_names("the rows the filter 'TXT' keeps", ["a.txt", "zz.txt"])
        view.screenshot("komview-filter.png")
        view.keys("Escape")   # clears the filter
        view.check_copied_names("every row after Escape cleared the filter", names)

        # Drag two rows out (the first two of the table: a.txt and the Lua
        # script with a Chinese name) onto a drop target of plain Xlib.
        target = subprocess.Popen([args.helper, "target", "700", "500", "komview test drop target"],
                                  env=session.env, stdout=subprocess.PIPE)
        try:
            lines = LineReader(target.stdout)
            target_window = session.window_named("komview test drop target")
            view.keys("Home", "shift+Down")
            wx, wy, _, _ = session.geometry(view.window)
            tx, ty, tw, th = session.geometry(target_window)
            start = (wx + 60, wy + 105)   # on the first row
            end = (tx + tw // 2, ty + th // 2)
            view.run("xdotool", "mousemove", str(start[0]), str(start[1]))
            view.run("xdotool", "mousedown", "1")
            received = {}

            def read_list(kind):
                said = []
                lines.wait_for(kind, lambda line: said.append(line) or line.startswith(kind + " "))
                size = int(said[-1].split()[1])
                while len(lines.pending) < size:
                    chunk = os.read(target.stdout.fileno(), 4096)
                    if not chunk:
                        raise Failure("the drop target ended")
                    lines.pending += chunk
                data, lines.pending = lines.pending[:size], lines.pending[size:]
                exists = []
                lines.wait_for("exists", lambda line: exists.append(line) or line.startswith("exists"))
                received[kind] = (data.decode(), exists[-1].split()[1:])

            steps = 16
            for i in range(1, steps + 1):
                view.run("xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * i // steps),
                         str(start[1] + (end[1] - start[1]) * i // steps))
            types = []
            lines.wait_for("the drag to enter the target", lambda line: types.append(line) or line.startswith("types"))
            check("text/uri-list" in types[-1].split(), f"the drag offers {types[-1]!r}, without text/uri-list")
            read_list("motion-list")
            view.run("xdotool", "mouseup", "1")
            read_list("dropped-list")
        finally:
            stop(target)
        for kind in ("motion-list", "dropped-list"):
            text, exists = received[kind]
            check(text.endswith("\r\n") and all(line.startswith("file:///") for line in text.split("\r\n")[:-1]),
                  f"{kind}: not a URI list with CR LF: {text!r}")
            check(exists == ["1", "1"], f"{kind}: files there when asked: {exists} ({text!r})")
        paths = [Path(urllib.parse.unquote(line[len("file://"):])) for line in received["dropped-list"][0].split("\r\n")
                 if line]
        check([p.name for p in paths] == ["a.txt", "b \u4e8c.lua"], f"the drop names {paths}")
        check([p.read_bytes() for p in paths] == [ENTRIES["a.txt"], ENTRIES["b \u4e8c.lua"]],
              "the dropped files do not hold the entries' bytes")
        check(all(os.stat(p).st_mode & 0o111 == 0 for p in paths), "a dragged file is executable")

        # Enter on run.desktop: not handed to the desktop; then Enter on
        # a.txt reaches the stand-in with its bytes. The launcher was never
        # written out at all, so no later moment could open it.
        view.keys("End", "Up", "Up")   # run.desktop, before texture.dds and zz.txt
        view.screenshot("komview-would-run.png")
        view.keys("Return")
        view.keys("Home", "Return")
        wait_for("the stand-in to get a.txt", lambda: (view.opened / "a.txt").is_file()
                 and (view.opened / "a.txt").read_bytes() == ENTRIES["a.txt"])
        left = [p.name for folder in view.private_folders() for p in folder.rglob("*")]
        check("run.desktop" not in left and not (view.opened / "run.desktop").exists(),
              f"run.desktop was taken out to be opened: {left}")
        check(not Path("/tmp/komview-test-ran").exists(), "run.desktop ran")

        # Previews: a text and a DDS texture.
        view.keys("End")
        view.screenshot("komview-text-preview.png")
        view.keys("Up")
        view.screenshot("komview-dds-preview.png")

        # Ctrl+E with everything selected, into the folder the chooser opens
        # in (komview's current folder): Return takes it.
        def extract():
            view.idle()
            view.keys("ctrl+a", "ctrl+e")
            chooser = session.window_named(CHOOSER, other_than=(view.window,))
            session.run("xdotool", "windowfocus", "--sync", chooser)
            session.run("xdotool", "key", "--clearmodifiers", "Return")
            session.wait_gone(chooser)

        def extracted():
            return sorted(str(p.relative_to(out)) for p in out.rglob("*") if p.is_file())

        extract()
        wait_for("the extracted files", lambda: extracted() == names)
        for name in names:
            check((out / name).read_bytes() == (source / name).read_bytes(), f"{name} extracted with other bytes")
            check(os.stat(out / name).st_mode & 0o111 == 0, f"{name} was extracted executable")

        # Again, over a file edited since: the question as komdrop asks it;
        # its default (Return) cancels and keeps the edit, then Left, Return
        # overwrites it.
        (out / "a.txt").write_bytes(b"edited\n")
        for keys, expected in ((["Return"], b"edited\n"), (["Left", "Return"], ENTRIES["a.txt"])):
            extract()
            question = session.window_named(QUESTION, other_than=(view.window,))
            session.run("xdotool", "windowfocus", "--sync", question)
            session.run("xdotool", "key", "--clearmodifiers", *keys)
            session.wait_gone(question)
            wait_for(f"a.txt after {keys}", lambda: (out / "a.txt").read_bytes() == expected)

        # Ctrl+W: ends with 0, printing nothing, and the private folder goes.
        # (typed as a user types it: the window is gone before the key is up)
        session.run("xdotool", "windowfocus", "--sync", view.window)
        session.run("xdotool", "key", "--clearmodifiers", "ctrl+w")
        code = view.process.wait(timeout=60)
        view.log.seek(0)
        output = view.log.read()
        check(code == 0, f"komview exited {code} after Ctrl+W; output {output!r}")
        check(output == "", f"komview printed {output!r}")
        check(view.private_folders() == [], f"the private folder is left: {view.private_folders()}")
    finally:
        stop(view.process)
    return archive


# Where an empty window writes what it says (over the list), and the dark
# pixels there that show text is written.
EMPTY_TEXT_AREA = (26, 110, 540, 80)
SOME_TEXT = 40


def says_something(session, window, what):
    def ink():
        shot = session.screenshot(window, "said.png")
        x, y, w, h = EMPTY_TEXT_AREA
        return int(session.run(session.args.helper, "ink", str(shot), str(x), str(y), str(w), str(h))) >= SOME_TEXT
    wait_for(f"{what} to say something", ink)


def exercise_unreadable(session, args, work):
    """A file that is no archive: the window opens and says why, and closes
    with 0."""
    view = Komview(session, args, work / "third")
    bad = work / "not an archive.kom"
    bad.write_bytes(b"just some text\n")
    log = open(work / "komview-bad.log", "w+")
    process = subprocess.Popen([args.komview, str(bad)], env=view.env, stdout=log, stderr=subprocess.STDOUT, cwd=work)
    try:
        window = session.window_named(f"{bad.name} \u2014 komview", seconds=START_SECONDS)
        says_something(session, window, "the window of a file that is no archive")
        session.close(window)
        code = process.wait(timeout=60)
        log.seek(0)
        output = log.read()
        check(code == 0 and output == "", f"komview ended with {code}, output {output!r}")
    finally:
        stop(process)
        log.close()


def exercise_empty_window_and_drop(session, args, work, archive):
    """komview alone: a window named komview; an archive dropped on it is
    shown (its name in the title); a second one replaces it; closing ends
    with 0."""
    view = Komview(session, args, work / "second")
    log = open(work / "komview-empty.log", "w+")
    process = subprocess.Popen([args.komview], env=view.env, stdout=log, stderr=subprocess.STDOUT, cwd=work)
    try:
        empty = session.window_named("komview", seconds=START_SECONDS)
        says_something(session, empty, "the empty window")
        for dropped in (archive, work / "other.kom"):
            source = session.drag(str(dropped), empty)
            try:
                shown = session.window_named(f"{dropped.name} \u2014 komview")
            finally:
                stop(source)
            check(shown == empty, "the dropped archive opened in another window")
        session.close(empty)
        code = process.wait(timeout=60)
        log.seek(0)
        output = log.read()
        check(code == 0 and output == "", f"komview ended with {code}, output {output!r}")
    finally:
        stop(process)
        log.close()


def check_start_without_window(komview):
    """Without a display, and with two archives: a word and a status, no window."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env["LANGUAGE"] = "en"
    for arguments, status, said in (
            ([], 1, "komview: cannot open the display; komview needs a graphical session (set DISPLAY)\n"),
            (["a.kom", "b.kom"], 2, "komview: give one archive at most (komview --help shows the usage)\n")):
        result = subprocess.run([komview, *arguments], env=env, capture_output=True, text=True, timeout=60)
        check((result.returncode, result.stderr, result.stdout) == (status, said, ""),
              f"komview {arguments}: status {result.returncode}, stderr {result.stderr!r}, stdout {result.stdout!r}")
    result = subprocess.run([komview, "--version"], env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0 and result.stdout.startswith("komview "), f"komview --version: {result!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--komview", required=True)
    parser.add_argument("--kom", required=True)
    parser.add_argument("--helper", required=True)
    args = parser.parse_args()
    check_start_without_window(args.komview)
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    for tool, package in (("xwininfo", "x11-utils"), ("import", "imagemagick"), ("xclip", "xclip"),
                          ("xdg-open", "xdg-utils")):
        check(shutil.which(tool), f"{tool} is not installed (Debian package {package})")

    with tempfile.TemporaryDirectory(prefix="komview-x11-") as work, \
            open(Path(work) / "xvfb.log", "w+") as xvfb_log, XServer(xvfb_log) as server:
        session = Session(argparse.Namespace(helper=args.helper), server.display, Path(work))
        manager = subprocess.Popen([args.helper, "place", str(PLACED[0]), str(PLACED[1])], env=session.env,
                                   stdout=subprocess.PIPE)
        try:
            LineReader(manager.stdout).wait_for("the window manager", lambda line: line == "placing")
            archive = exercise(session, args, Path(work))
            shutil.copyfile(archive, Path(work) / "other.kom")
            exercise_empty_window_and_drop(session, args, Path(work), archive)
            exercise_unreadable(session, args, Path(work))
        finally:
            stop(manager)
    print("komview X11 test passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
