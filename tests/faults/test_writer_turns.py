"""Two commands that write one archive take turns: the second waits for the
first (saying so once on stderr, silent with -q), then works on the archive
as the first left it, so that every edit that reports success is in the
archive. Ctrl-C ends the wait with 130 and changes nothing. Readers never
wait. A program that is not kom and changes the archive while kom works
makes kom write nothing. No lock file and no temporary file is left."""

import os
import re
import signal
import struct
import subprocess
import xml.etree.ElementTree as ElementTree
import zlib

from kom_process import ScratchTest, holds_open, hold_when, kom, main, read, release_with, start_kom, temporaries, write

MiB = 1024 * 1024


def entries(path):
    """The archive's entries, name -> content, read apart from kom."""
    data = read(path)
    count, _, _, _, table_size = struct.unpack_from("<IIIIi", data, 52)
    table = ElementTree.fromstring(data[72:72 + table_size])
    found, offset = {}, 72 + table_size
    for element in table:
        size = int(element.get("CompressedSize"))
        found[element.get("Name")] = zlib.decompress(data[offset:offset + size])
        offset += size
    assert len(found) == count, path
    return found


WAITING = "waiting for another kom to finish with it"


class WriterTurnsTest(ScratchTest):
    def setUp(self):
        super().setUp()
        # Large enough that writing the archive takes a moment.
        self.contents = {"m%d.bin" % i: os.urandom(4 * MiB) for i in range(4)}
        self.folder = self.make_folder("d5", self.contents)
        self.assertEqual(kom("pack", "-q", self.folder).returncode, 0)
        self.archive = self.path("d5.Kom")
        self.small = self.path("small.txt")
        write(self.small, b"a small file")
        self.big = self.path("big.bin")
        write(self.big, os.urandom(8 * MiB))
        # Its pack, too, writes for a moment: a temporary file that lasts a
        # few microseconds is missed by the look from outside when the
        # machine is busy, and the pack ends before it is held.
        self.other_contents = {"o1.txt": b"one", "o2.txt": b"two", "o3.bin": os.urandom(4 * MiB)}
        self.other = self.make_folder("other", self.other_contents)
        # Written in many pieces: a writer can be held while it writes.
        self.bigger = self.make_folder("bigger", {"b.bin": os.urandom(8 * MiB)})
        self.changed = os.urandom(MiB)

    def pairs(self):
        """Two edits of the archive, and what the archive holds after both,
        given which of them came last (every serial order is fine)."""
        def update_folder():
            write(os.path.join(self.folder, "m0.bin"), self.changed)
            return self.folder

        def after_add_add(_):
            return {**self.contents, "big.bin": read(self.big), "small.txt": read(self.small)}

        def after_delete_rename(_):
            kept = dict(self.contents)
            del kept["m1.bin"]
            kept["renamed.bin"] = kept.pop("m2.bin")
            return kept

        def after_update_add(_):
            return {**self.contents, "m0.bin": self.changed, "small.txt": read(self.small)}

        def after_pack_add(last):
            packed = dict(self.other_contents)
            return {**packed, "small.txt": read(self.small)} if last == 1 else packed

        return [
            ("add+add", ["add", self.archive, self.big], ["add", self.archive, self.small], after_add_add),
            ("delete+rename", ["delete", self.archive, "m1.bin"], ["rename", self.archive, "m2.bin", "renamed.bin"],
             after_delete_rename),
            ("update+add", ["update", self.archive, update_folder], ["add", self.archive, self.small],
             after_update_add),
            ("pack+add", ["pack", "-o", self.archive, self.other], ["add", self.archive, self.small],
             after_pack_add),
        ]

    def arguments(self, args):
        return [a() if callable(a) else a for a in args]

    def restore(self):
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        for name, content in self.contents.items():
            write(os.path.join(self.folder, name), content)
        self.assertEqual(kom("pack", "-q", self.folder).returncode, 0)

    def lock_file(self):
        return self.path(".d5.Kom.kom-lock")

    def assertClean(self):
        """Nothing of kom's is left beside the archive."""
        self.assertEqual(temporaries(self.dir), [])
        self.assertFalse(os.path.exists(self.lock_file()))

    def hold_first(self, args, final_size=None):
        """Starts a writer and holds it once it has read the archive and is
        writing the new one (its temporary file is there). Given the size of
        the archive it writes, it is held while the temporary file is still
        shorter: before it looks whether the archive changed meanwhile (a
        whole temporary file may already have passed that look)."""
        first = start_kom(*args)
        assembling = re.compile(r"^\.d5\.Kom\.[a-z0-9]{10}\.tmp$")

        def writing():
            for name in os.listdir(self.dir):
                if assembling.match(name):
                    try:
                        return final_size is None or os.path.getsize(os.path.join(self.dir, name)) < final_size
                    except FileNotFoundError:   # renamed meanwhile
                        return False
            return False

        hold_when(self, first, writing, "the writing of its archive")
        return first

    def test_a_second_writer_waits_for_the_first_and_both_edits_land(self):
        for what, first_args, second_args, after in self.pairs():
            with self.subTest(what):
                self.restore()
                first = self.hold_first(self.arguments(first_args))
                second = start_kom(*self.arguments(second_args))
                # The second says it waits while the first cannot move on.
                line = second.stderr.readline().decode()
                self.assertEqual(line, "kom: %s: %s\n" % (self.archive, WAITING))
                self.assertIsNone(second.poll())
                release_with(first, signal.SIGCONT)
                out, err = first.communicate(timeout=300)
                self.assertEqual(first.returncode, 0, err)
                out, err = second.communicate(timeout=300)
                self.assertEqual(second.returncode, 0, err)
                self.assertNotIn(WAITING.encode(), err)   # said once
                self.assertEqual(entries(self.archive), after(1))
                self.assertClean()

    def test_writers_started_together_never_lose_an_edit(self):
        for what, first_args, second_args, after in self.pairs():
            for round in range(3):
                with self.subTest(what, round=round):
                    self.restore()
                    both = [start_kom(*self.arguments(first_args)), start_kom(*self.arguments(second_args))]
                    for process in both:
                        _, err = process.communicate(timeout=300)
                        self.assertEqual(process.returncode, 0, err)
                    self.assertIn(entries(self.archive), [after(0), after(1)])
                    self.assertClean()

    def test_quiet_waits_without_a_word(self):
        first = self.hold_first(["add", self.archive, self.big])
        second = start_kom("add", "-q", self.archive, self.small)
        # Waiting: it has the lock file open, which the first one holds.
        hold_when(self, second, lambda: holds_open(second, self.lock_file()), "its wait")
        release_with(second, signal.SIGCONT)
        release_with(first, signal.SIGCONT)
        self.assertEqual(first.wait(timeout=300), 0)
        _, err = second.communicate(timeout=300)
        self.assertEqual((second.returncode, err), (0, b""))
        self.assertEqual(set(entries(self.archive)), {*self.contents, "big.bin", "small.txt"})
        self.assertClean()

    def test_ctrl_c_ends_the_wait_and_changes_nothing(self):
        for how in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(how.name):
                self.restore()
                first = self.hold_first(["add", self.archive, self.big])
                second = start_kom("add", self.archive, self.small)
                self.assertEqual(second.stderr.readline().decode(), "kom: %s: %s\n" % (self.archive, WAITING))
                second.send_signal(how)
                _, err = second.communicate(timeout=300)
                self.assertEqual(second.returncode, 130, err)
                self.assertEqual(err.decode(), "kom: %s: interrupted\n" % self.archive)
                release_with(first, signal.SIGCONT)
                self.assertEqual(first.wait(timeout=300), 0)
                self.assertEqual(set(entries(self.archive)), {*self.contents, "big.bin"})
                self.assertClean()

    def test_readers_never_wait(self):
        first = self.hold_first(["add", self.archive, self.big])
        previous = read(self.archive)
        try:
            out = self.path("out")
            for args in (["list", self.archive], ["cat", self.archive, "m0.bin"], ["verify", self.archive],
                         ["extract", "-o", out, self.archive, "m1.bin"], ["diff", self.archive, self.folder],
                         ["unpack", self.archive]):
                with self.subTest(args[0]):
                    result = kom(*args, timeout=120)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertNotIn(WAITING.encode(), result.stderr)
        finally:
            release_with(first, signal.SIGCONT)
            first.communicate(timeout=300)
        self.assertEqual(first.returncode, 0)
        self.assertNotEqual(read(self.archive), previous)
        self.assertClean()

    def test_a_change_by_another_program_while_kom_works_writes_nothing(self):
        def in_place(path):
            with open(path, "r+b") as f:
                f.seek(-1, os.SEEK_END)
                last = f.read(1)
                f.seek(-1, os.SEEK_END)
                f.write(bytes([last[0] ^ 0xFF]))

        def replaced(path):
            write(path + ".new", read(path))
            os.replace(path + ".new", path)

        def removed(path):
            os.remove(path)

        # A delete only copies what it keeps, a few milliseconds for 12 MiB:
        # the look from outside, which polls, can miss a window that short
        # on a busy machine. 48 MiB to copy last four times as long.
        self.contents = {"m%d.bin" % i: os.urandom(16 * MiB) for i in range(4)}
        cases = [("written in place", in_place), ("replaced by a copy", replaced), ("removed", removed)]
        for what, change in cases:
            for command in (["add", self.archive, self.big], ["delete", self.archive, "m1.bin"],
                            ["pack", "-o", self.archive, self.bigger]):
                with self.subTest(what, command=command[0]):
                    self.restore()
                    self.assertEqual(kom(*command).returncode, 0)
                    final_size = os.path.getsize(self.archive)
                    self.restore()
                    first = self.hold_first(command, final_size)
                    change(self.archive)
                    changed = read(self.archive) if os.path.exists(self.archive) else None
                    release_with(first, signal.SIGCONT)
                    _, err = first.communicate(timeout=300)
                    self.assertEqual(first.returncode, 1, err)
                    self.assertEqual(err.decode(), "kom: %s: changed by another program while kom worked; "
                                                   "nothing written\n" % self.archive)
                    self.assertEqual(read(self.archive) if os.path.exists(self.archive) else None, changed)
                    self.assertClean()

    def test_a_writer_that_waited_on_a_removed_lock_takes_the_new_one(self):
        # The first leaves and removes its lock file while the second still
        # waits on it; a third makes a new one meanwhile. The second must
        # wait for the third, not write beside it.
        third_file = self.path("third.txt")
        write(third_file, b"the third")
        first = self.hold_first(["add", self.archive, self.big])
        second = start_kom("add", self.archive, self.small)
        self.assertEqual(second.stderr.readline().decode(), "kom: %s: %s\n" % (self.archive, WAITING))
        hold_when(self, second, lambda: True, "its wait")
        release_with(first, signal.SIGCONT)
        self.assertEqual(first.wait(timeout=300), 0)
        third = self.hold_first(["add", self.archive, third_file])
        release_with(second, signal.SIGCONT)
        # The second takes the lock file the third holds, and waits again.
        hold_when(self, second, lambda: holds_open(second, self.lock_file()), "its second wait")
        release_with(second, signal.SIGCONT)
        release_with(third, signal.SIGCONT)
        for process in (third, second):
            _, err = process.communicate(timeout=300)
            self.assertEqual(process.returncode, 0, err)
        self.assertEqual(set(entries(self.archive)), {*self.contents, "big.bin", "small.txt", "third.txt"})
        self.assertClean()

    def test_a_lock_left_by_a_killed_writer_is_taken_over(self):
        first = self.hold_first(["add", self.archive, self.big])
        first.send_signal(signal.SIGKILL)
        first.communicate(timeout=120)
        self.assertTrue(os.path.exists(self.lock_file()))
        for name in temporaries(self.dir):
            os.remove(name)
        result = kom("add", self.archive, self.small)
        # No wait: only what add did.
        self.assertEqual((result.returncode, result.stderr.decode()), (0, "kom: %s: small.txt: added\n" % self.archive))
        self.assertEqual(set(entries(self.archive)), {*self.contents, "small.txt"})
        self.assertClean()


if __name__ == "__main__":
    main()
