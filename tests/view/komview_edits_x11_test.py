#!/usr/bin/env python3
"""komview's edits of the archive it shows, end to end, on an X server of its
own (Xvfb) with the X11 test helper's window manager.

Files dragged onto the list are added or replace the entries of their names
in one edit, after one question when some are replaced (its default, Return,
writes nothing; Left, Return writes); Del deletes the selection after its
question (default No); F2 renames the focus row in its cell, and a name that
is taken keeps the cell open with the reason beside it (Escape then cancels).

Entries opened with Enter go to stand-in programs of the test's own XDG
folders: one saves by writing a new file and renaming it over the old one,
one writes the file in place, one saves twice within 100 ms. Each gives one
pending change (the window's title counts them), and Ctrl+S writes them back
in one edit: kom verify is clean and every other entry is as it was, byte for
byte. Enter on an entry already saved opens the saved file again (the
archive's copy is not taken out over it). A `kom add` from outside while the window shows the archive is noticed
(the title and the bar say so) and Ctrl+S then writes nothing over it.
Closing with a change not written back asks: its default (Return) keeps the
window; Left, Return discards and closes, and the private folder goes.

Ctrl+D compares the archive with a folder picked in the chooser: a column
of marks and a bar with the counts; Ctrl+S then writes the folder back as
`kom update` does, after its question (Left, Return).

Set KOMVIEW_SCREENSHOTS=<folder> to keep the screenshots: the replace
question, the pending bar, the bar after a change from outside, a
comparison.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from komview_x11_test import PLACED, Komview  # noqa: E402  (puts tests/ui on the path)
from komdrop_x11_test import (SKIP, START_SECONDS, Failure, LineReader, Session, XServer,  # noqa: E402
                              check, stop, wait_for)

ENTRIES = {
    "a.txt": b"old a\n",
    "b.txt": b"bbb\n",
    "c.txt": b"ccc\n",
    "d.txt": b"ddd\n",
    "e.txt": b"eee\n",
    "keep.bin": bytes(range(256)) * 16,
}
EDITED = {
    "inplace.txt": b"as it came\n",
    "last.txt": b"last\n",
    "later.txt": b"later\n",
    "other.bin": bytes(range(256)) * 64,
    "rename.txt": b"before the rename\n",
    "twice.txt": b"before two saves\n",
}
# The stand-in programs, by the name of the file they are given: each saves
# as an editor does, then leaves a mark that it is done.
STAND_IN = """#!/bin/sh
file="$1"
# Opened again, the renaming one only looks.
if [ "$(basename "$file")" = rename.txt ] && [ -e "{marks}/rename.txt" ]; then
  touch -- "{marks}/rename.txt again"
  exit 0
fi
case "$(basename "$file")" in
  rename.txt) printf 'saved by a rename\\n' > "$file.new~" && mv -- "$file.new~" "$file" ;;
  inplace.txt) printf 'saved in place\\n' > "$file" ;;
  twice.txt) printf 'first save\\n' > "$file"; sleep 0.05; printf 'second save\\n' > "$file" ;;
  later.txt) printf 'a later edit\\n' > "$file" ;;
  last.txt) printf 'the last edit\\n' > "$file" ;;
esac
touch -- "{marks}/$(basename "$file")"
"""
SAVED = {
    "inplace.txt": b"saved in place\n",
    "rename.txt": b"saved by a rename\n",
    "twice.txt": b"second save\n",
}
# The window's titles (its texts are Chinese).
MODIFIED = "{0}\uff08{1} \u4e2a\u6587\u4ef6\u5df2\u4fee\u6539\uff09"   # {0}（{1} 个文件已修改）
CHANGED_OUTSIDE = "{0}\uff08\u5df2\u88ab\u5176\u4ed6\u7a0b\u5e8f\u4fee\u6539\uff09"   # {0}（已被其他程序修改）
COMPARE_CHOOSER = "\u4e0e\u6587\u4ef6\u5939\u6bd4\u8f83"   # 与文件夹比较, the folder chooser's title
# The bar above the list is drawn on this colour; a bar holds more of it than this.
BAR_COLOUR = "rgb(255,240,190)"
SOME_BAR = 5000
# F2's cell and the reason beside it are drawn on this colour.
NOTE_COLOUR = "rgb(255,250,220)"
# More pixels of it than the cell's own frame holds: a line of text beside it.
SOME_NOTE = 2000


class Archive:
    """The archive as kom reads it."""

    def __init__(self, args, path):
        self.kom = args.kom
        self.path = path

    def names(self):
        listed = subprocess.run([self.kom, "list", "--json", str(self.path)], check=True, capture_output=True,
                                timeout=120).stdout
        return [entry["name"] for entry in json.loads(listed)["entries"]]

    def entry(self, name):
        return subprocess.run([self.kom, "cat", str(self.path), name], check=True, capture_output=True,
                              timeout=120).stdout

    def contents(self):
        return {name: self.entry(name) for name in self.names()}

    def verify(self):
        result = subprocess.run([self.kom, "verify", str(self.path)], capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, f"kom verify: {result.returncode} {result.stdout}{result.stderr}")


def make_archive(args, work, entries=ENTRIES):
    source = work / "source"
    source.mkdir()
    for name, data in entries.items():
        (source / name).write_bytes(data)
    path = work / "game.kom"
    subprocess.run([args.kom, "pack", "-o", str(path), str(source)], check=True, capture_output=True, timeout=120)
    archive = Archive(args, path)
    check(archive.names() == sorted(entries), f"the table's order is {archive.names()}")
    return archive


class EditingView(Komview):
    def title(self):
        return f"{self.archive_path.name} \u2014 komview"

    def titled(self, title):
        """Waits until the window's title is this (it says what is pending)."""
        self.session.window_named(title)

    def stand_ins(self):
        """The desktop's program for text files saves them as STAND_IN says."""
        self.marks = self.work / "marks"
        self.marks.mkdir()
        (self.work / "standin.sh").write_text(STAND_IN.replace("{marks}", str(self.marks)))

    def start_with_question(self, archive, folder):
        """komview on an archive whose last window was killed: it asks
        first whether to take the saves back. Returns the question."""
        self.archive_path = archive.path
        self.log = open(self.work / "komview-again.log", "w+")
        self.process = subprocess.Popen([self.args.komview, str(archive.path)], env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=folder)
        both = wait_for("the window and its question",
                        lambda: (lambda found: found if len(found) == 2 else None)(
                            [w for w, n in self.session.windows() if n == self.title()]), seconds=START_SECONDS)
        sizes = {w: self.session.geometry(w)[2] * self.session.geometry(w)[3] for w in both}
        question, self.window = sorted(both, key=sizes.get)
        return question

    def open_row(self, row, name):
        """Enter on the row; returns once the stand-in has saved the file."""
        self.keys("Home", *["Down"] * row, "Return")
        wait_for(f"the stand-in to save {name}", lambda: (self.marks / name).exists())

    def start_on(self, archive, folder):
        self.archive_path = archive.path
        self.start(archive.path, folder)

    def box(self, caption=None):
        """The box the window asks in (its caption is the window's title)."""
        box = self.session.window_named(caption or self.title(), other_than=(self.window,))
        self.run("xdotool", "windowfocus", "--sync", box)
        return box

    def answer(self, keys, screenshot=None, caption=None):
        box = self.box(caption)
        if screenshot:
            self.screenshot_of(box, screenshot)
        self.run("xdotool", "key", "--clearmodifiers", *keys)
        self.session.wait_gone(box)
        self.run("xdotool", "windowfocus", "--sync", self.window)

    def screenshot_of(self, window, name):
        folder = os.environ.get("KOMVIEW_SCREENSHOTS")
        if folder:
            self.run("import", "-window", window, str(Path(folder) / name))

    def pixels_of(self, colour):
        """How many pixels of the window are of this colour."""
        shot = self.session.screenshot(self.window, "colour.png")
        counted = self.run("convert", str(shot), "-fill", "black", "+opaque", colour, "-fill", "white",
                           "-opaque", colour, "-format", "%[fx:round(mean*w*h)]", "info:")
        return int(counted)

    def note_pixels(self):
        """Pixels of F2's cell's colour in the window: its frame, and more
        with a reason beside it."""
        return self.pixels_of(NOTE_COLOUR)

    def copied_names(self):
        """The names of the rows, through Ctrl+A, Ctrl+C: the window has
        handled every key sent before."""
        self.run("xdotool", "windowfocus", "--sync", self.window)
        self.run("xdotool", "key", "--clearmodifiers", "--window", self.window, "ctrl+a", "ctrl+c")
        seen = []
        wait_for("the clipboard to hold the rows", lambda: seen.append(self.clipboard()) or seen[-1])
        return sorted(seen[-1].splitlines())


def drop(session, view, files):
    source = session.drag("\n".join(str(f) for f in files), view.window)
    return source


def exercise_drop_delete_rename(session, args, work):
    archive = make_archive(args, work)
    view = EditingView(session, args, work / "view")
    view.start_on(archive, work)
    try:
        before = archive.contents()
        dropped = work / "dropped"
        first = dropped / "first"
        second = dropped / "second"
        for folder in (first, second):
            folder.mkdir(parents=True)
        # The first drop replaces a.txt and would add only-first.txt: the
        # question's default (Return) writes nothing.
        (first / "a.txt").write_bytes(b"first a\n")
        (first / "only-first.txt").write_bytes(b"never written\n")
        source = drop(session, view, [first / "a.txt", first / "only-first.txt"])
        try:
            view.answer(["Return"])
        finally:
            stop(source)
        # The second replaces a.txt and b.txt (this one with its own bytes:
        # skipped) and adds new.txt: Left, Return answers Yes.
        (second / "a.txt").write_bytes(b"second a, longer\n")
        (second / "b.txt").write_bytes(ENTRIES["b.txt"])
        (second / "new.txt").write_bytes(b"new\n")
        source = drop(session, view, [second / "a.txt", second / "b.txt", second / "new.txt"])
        try:
            view.answer(["Left", "Return"], screenshot="komview-replace-linux.png")
        finally:
            stop(source)
        wait_for("the drop to be written", lambda: "new.txt" in archive.names())
        expected = dict(before, **{"a.txt": b"second a, longer\n", "new.txt": b"new\n"})
        check(archive.contents() == expected, f"after the drop the archive holds {sorted(archive.names())}")
        archive.verify()
        # The window read it again: its rows are the new table's.
        wait_for("the rows of the new table", lambda: view.copied_names() == sorted(expected))

        # A folder dropped is refused (a box says why); nothing is written.
        (dropped / "folder").mkdir()
        written = archive.path.read_bytes()
        source = drop(session, view, [dropped / "folder", second / "new.txt"])
        try:
            view.answer(["Return"])
        finally:
            stop(source)
        check(archive.path.read_bytes() == written, "a drop with a folder wrote the archive")

        # Del: Return (No) keeps c.txt; then d.txt, Left, Return (Yes) deletes it.
        rows = sorted(expected)
        view.keys("Home", *["Down"] * rows.index("c.txt"))
        view.keys("Delete")
        view.answer(["Return"])
        view.keys("Home", *["Down"] * rows.index("d.txt"))
        view.keys("Delete")
        view.answer(["Left", "Return"])
        wait_for("d.txt to be deleted", lambda: "d.txt" not in archive.names())
        view.idle()   # the archive is written before Del's job ends; F2 waits for its end
        del expected["d.txt"]
        check(archive.contents() == expected, f"after Del the archive holds {sorted(archive.names())}")

        # F2 on e.txt: a name taken in another letter case is refused with
        # the reason beside the cell, Return keeps the cell, Escape cancels.
        rows = sorted(expected)
        view.keys("Home", *["Down"] * rows.index("e.txt"))
        view.keys("F2")
        plain = wait_for("F2's cell", lambda: view.note_pixels() or None)
        check(plain < SOME_NOTE, f"F2's cell says something before anything was typed ({plain} pixels)")
        view.type("B.TXT")
        wait_for("the reason beside the cell", lambda: view.note_pixels() > plain + SOME_NOTE)
        written = archive.path.read_bytes()
        view.keys("Return")
        check(view.note_pixels() > plain + SOME_NOTE, "Return closed the cell of a refused name")
        view.keys("Escape")
        wait_for("the cell to go", lambda: view.note_pixels() == 0)
        check(archive.path.read_bytes() == written, "a refused rename wrote the archive")
        # Again, with a free name: Enter writes it.
        view.keys("F2")
        view.type("renamed e.txt")
        view.keys("Return")
        wait_for("the rename to be written", lambda: "renamed e.txt" in archive.names())
        expected["renamed e.txt"] = expected.pop("e.txt")
        check(archive.contents() == expected, f"after F2 the archive holds {sorted(archive.names())}")
        archive.verify()
        wait_for("the rows after the rename", lambda: view.copied_names() == sorted(expected))
        # The window's own edits are no change by another program.
        title = next(n for w, n in session.windows() if w == view.window)
        check(title == view.title(), f"after the window's own edits its title is {title!r}")

        view.session.close(view.window)
        code = view.process.wait(timeout=60)
        check(code == 0, f"komview ended with {code}")
    finally:
        stop(view.process)


def exercise_edit_and_write_back(session, args, work):
    archive = make_archive(args, work, EDITED)
    rows = sorted(EDITED)
    view = EditingView(session, args, work / "view")
    view.stand_ins()
    view.start_on(archive, work)
    try:
        # Each save, whichever way the program makes it, is one pending change.
        for count, name in enumerate(("rename.txt", "inplace.txt", "twice.txt"), start=1):
            view.open_row(rows.index(name), name)
            view.titled(MODIFIED.format(view.title(), count))
        # Enter on a changed entry opens its saved file, never the entry taken out over it.
        view.open_row(rows.index("rename.txt"), "rename.txt again")
        view.screenshot("komview-pending-linux.png")
        check(archive.contents() == EDITED, "a save in a program wrote the archive before Ctrl+S")

        # Ctrl+S: one edit of the three; nothing pending after it.
        view.keys("ctrl+s")
        expected = dict(EDITED, **SAVED)
        wait_for("the write back", lambda: archive.contents() == expected)
        view.titled(view.title())
        archive.verify()

        # A window killed with a save not written back keeps it: the next
        # window of the archive asks (default Yes) and can write it back.
        view.open_row(rows.index("later.txt"), "later.txt")
        view.titled(MODIFIED.format(view.title(), 1))
        view.process.kill()
        view.process.wait(timeout=60)
        check(len(view.private_folders()) == 1, f"the killed window left {view.private_folders()}")
        question = view.start_with_question(archive, work)
        session.run("xdotool", "windowfocus", "--sync", question)
        session.run("xdotool", "key", "--clearmodifiers", "Return")
        session.wait_gone(question)
        view.titled(MODIFIED.format(view.title(), 1))
        session.run("xdotool", "windowfocus", "--sync", view.window)
        view.keys("ctrl+s")
        expected["later.txt"] = b"a later edit\n"
        wait_for("the write back of the save taken over", lambda: archive.contents() == expected)
        view.titled(view.title())
        archive.verify()
        check(len(view.private_folders()) == 1, f"the killed window's folder is left: {view.private_folders()}")

        # A change from outside while the window shows the archive: noticed;
        # Del and Ctrl+S then write nothing over it.
        view.open_row(rows.index("last.txt"), "last.txt")
        view.titled(MODIFIED.format(view.title(), 1))
        (work / "outside.txt").write_bytes(b"from outside\n")
        subprocess.run([args.kom, "add", str(archive.path), str(work / "outside.txt")], check=True,
                       capture_output=True, timeout=120)
        outside = archive.path.read_bytes()
        view.titled(CHANGED_OUTSIDE.format(view.title()))
        view.screenshot("komview-changed-outside.png")
        view.keys("Home", "Delete")
        view.answer(["Left", "Return"], caption=CHANGED_OUTSIDE.format(view.title()))
        view.keys("ctrl+s")
        check(view.copied_names() == rows, "the rows are not the archive's as the window read it")

        # Closing asks: its default keeps the window; Left, Return discards and closes.
        changed_title = CHANGED_OUTSIDE.format(view.title())
        session.close(view.window)
        box = session.window_named(changed_title, other_than=(view.window,))
        session.run("xdotool", "windowfocus", "--sync", box)
        session.run("xdotool", "key", "--clearmodifiers", "Return")
        session.wait_gone(box)
        check(view.process.poll() is None, "the window closed although the question's default keeps it")
        session.close(view.window)
        box = session.window_named(changed_title, other_than=(view.window,))
        session.run("xdotool", "windowfocus", "--sync", box)
        session.run("xdotool", "key", "--clearmodifiers", "Left", "Return")
        code = view.process.wait(timeout=60)
        check(code == 0, f"komview ended with {code}")
        check(archive.path.read_bytes() == outside, "the window wrote over the change made outside")
        check(view.private_folders() == [], f"the private folder is left: {view.private_folders()}")
    finally:
        stop(view.process)


def exercise_compare(session, args, work):
    archive = make_archive(args, work)
    folder = work / "game"
    folder.mkdir()
    files = dict(ENTRIES, **{"a.txt": b"the folder's a\n", "new.txt": b"only in the folder\n"})
    del files["b.txt"]
    for name, data in files.items():
        (folder / name).write_bytes(data)
    view = EditingView(session, args, work / "view")
    view.start_on(archive, folder)   # the chooser opens in the current folder
    try:
        view.keys("ctrl+d")
        view.answer(["Return"])   # a folder (the default)
        chooser = session.window_named(COMPARE_CHOOSER, other_than=(view.window,))
        session.run("xdotool", "windowfocus", "--sync", chooser)
        session.run("xdotool", "key", "--clearmodifiers", "Return")
        session.wait_gone(chooser)
        session.run("xdotool", "windowfocus", "--sync", view.window)
        wait_for("the comparison's bar", lambda: view.pixels_of(BAR_COLOUR) > SOME_BAR)
        view.screenshot("komview-compare-linux.png")
        check(archive.contents() == ENTRIES, "the comparison wrote the archive")
        # Ctrl+S: the folder written back as kom update writes it (b.txt, without a file, stays).
        view.keys("ctrl+s")
        view.answer(["Left", "Return"])
        expected = dict(files, **{"b.txt": ENTRIES["b.txt"]})
        wait_for("the update from the folder", lambda: archive.contents() == expected)
        archive.verify()
        wait_for("the comparison's end", lambda: view.pixels_of(BAR_COLOUR) == 0)
        session.close(view.window)
        code = view.process.wait(timeout=60)
        check(code == 0, f"komview ended with {code}")
    finally:
        stop(view.process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--komview", required=True)
    parser.add_argument("--kom", required=True)
    parser.add_argument("--helper", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    for tool, package in (("xwininfo", "x11-utils"), ("import", "imagemagick"), ("xclip", "xclip"),
                          ("xdg-open", "xdg-utils")):
        check(shutil.which(tool), f"{tool} is not installed (Debian package {package})")

    with tempfile.TemporaryDirectory(prefix="komview-edits-") as work, \
            open(Path(work) / "xvfb.log", "w+") as xvfb_log, XServer(xvfb_log) as server:
        session = Session(argparse.Namespace(helper=args.helper), server.display, Path(work))
        manager = subprocess.Popen([args.helper, "place", str(PLACED[0]), str(PLACED[1])], env=session.env,
                                   stdout=subprocess.PIPE)
        try:
            LineReader(manager.stdout).wait_for("the window manager", lambda line: line == "placing")
            (Path(work) / "one").mkdir()
            exercise_drop_delete_rename(session, args, Path(work) / "one")
            (Path(work) / "two").mkdir()
            exercise_edit_and_write_back(session, args, Path(work) / "two")
            (Path(work) / "three").mkdir()
            exercise_compare(session, args, Path(work) / "three")
        finally:
            stop(manager)
    print("komview edits X11 test passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
