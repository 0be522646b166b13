"""A pack or an unpack stopped part-way. Killed (SIGKILL: nothing gets to
clean up), the previous archive is intact, the unpacked folder holds only
whole files, and the next run succeeds, ignoring whatever the killed one
left behind. Stopped by SIGINT or SIGTERM, the run also removes its
temporary files and exits with status 130, also from inside one large
entry: verify and update's comparison stop within a few pieces of the
request, not at the entry's end.

Each run is caught at a point of its work (a member open, bytes read),
held there with SIGSTOP and signalled while held: what it had still to do
is known, however fast or busy the machine."""

import json
import os
import re
import shutil
import signal
import tempfile
import unittest

from kom_process import (ScratchTest, bytes_read, hold_when, holds_open, kom, main, read, release_with,
                         start_kom, temporaries, wait_unreaped)

MiB = 1024 * 1024
MEMBERS = 8
MEMBER_SIZE = 12 * MiB  # poorly compressible, so that packing takes a while


class InterruptedTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.folder = self.make_folder("a1", {"old.txt": b"the previous archive"})
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        self.previous = read(self.path("a1.Kom"))
        os.remove(os.path.join(self.folder, "old.txt"))
        self.contents = {}
        for i in range(MEMBERS):
            name = "member%d.bin" % i
            self.contents[name] = os.urandom(MEMBER_SIZE)
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(self.contents[name])

    def compressing(self, process):
        """A condition: the process holds one of the members open."""
        members = [os.path.join(self.folder, name) for name in self.contents]
        return lambda: any(holds_open(process, member) for member in members)

    def kill(self, process, when, how=signal.SIGKILL):
        """Signals the process while when() holds (fails if it ended before); returns its stderr."""
        hold_when(self, process, when, "the point where it was to be stopped")
        release_with(process, how)
        _, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, -signal.SIGKILL if how == signal.SIGKILL else 130, err)
        return err.decode()

    def assertWholeFilesOnly(self, output):
        for name in os.listdir(output):
            if not name.endswith(".tmp"):
                self.assertEqual(read(os.path.join(output, name)), self.contents[name], name)

    def assertArchiveHoldsTheFolder(self):
        verified = kom("verify", self.path("a1.Kom"))
        self.assertEqual(verified.returncode, 0, verified.stdout)
        listed = json.loads(kom("list", "--json", self.path("a1.Kom")).stdout)
        self.assertEqual(sorted((e["name"], e["size"]) for e in listed["entries"]),
                         sorted((name, len(content)) for name, content in self.contents.items()))

    def test_a_killed_pack_leaves_the_previous_archive(self):
        archive_temporary = re.compile(r"^\.a1\.Kom\.[a-z0-9]{10}\.tmp$")
        phases = {
            # while members are compressed
            "compressing": self.compressing,
            # while the archive is assembled: its own temporary file is there too
            "assembling": lambda process: lambda: sum(bool(archive_temporary.match(n))
                                                      for n in os.listdir(self.dir)) >= 2,
        }
        for phase, when in phases.items():
            with self.subTest(phase):
                process = start_kom("pack", self.folder)
                self.kill(process, when(process))
                self.assertEqual(read(self.path("a1.Kom")), self.previous)
                self.assertEqual(sorted(os.listdir(self.folder)), sorted(self.contents))

        left = temporaries(self.dir)
        result = kom("pack", self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertArchiveHoldsTheFolder()
        self.assertEqual(temporaries(self.dir), left)  # not touched, not packed

    def test_a_killed_unpack_leaves_whole_files_only(self):
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        shutil.rmtree(self.folder)
        output = self.folder

        def writing():
            return os.path.isdir(output) and any(name.endswith(".tmp") for name in os.listdir(output))
        self.kill(start_kom("unpack", "-j", "2", self.path("a1.Kom")), writing)
        self.assertWholeFilesOnly(output)

        result = kom("unpack", self.path("a1.Kom"))
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, content in self.contents.items():
            self.assertEqual(read(os.path.join(output, name)), content, name)

    def test_a_stopped_run_cleans_up(self):
        for how in [signal.SIGTERM, signal.SIGINT]:
            with self.subTest(command="pack", signal=how.name):
                process = start_kom("pack", self.folder)
                err = self.kill(process, self.compressing(process), how)
                self.assertTrue(err.startswith("kom: %s: " % self.path("a1.Kom")) and "interrupted" in err, err)
                self.assertEqual(read(self.path("a1.Kom")), self.previous)
                self.assertNoTemporaries()

        self.assertEqual(kom("pack", self.folder).returncode, 0)
        shutil.move(self.folder, self.path("original"))
        output = self.folder

        def writing():
            return os.path.isdir(output) and any(name.endswith(".tmp") for name in os.listdir(output))
        for how in [signal.SIGINT, signal.SIGTERM]:
            with self.subTest(command="unpack", signal=how.name):
                err = self.kill(start_kom("unpack", self.path("a1.Kom")), writing, how)
                self.assertTrue(err.startswith("kom: " + output) and "interrupted" in err, err)
                self.assertWholeFilesOnly(output)
                self.assertNoTemporaries()
                shutil.rmtree(output)

class OneLargeEntryTest(unittest.TestCase):
    """One entry of zeros, nearly as large as an entry may be: decoding it is
    the whole of the work, and nothing else in the run would see a stop
    request before its end. Packed once; no test changes it."""

    ZEROS = (1 << 31) - (1 << 20)
    # What the program reads at a time (a piece of the archive's data).
    PIECE = 64 * 1024

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kom-faults-")
        cls.folder = os.path.join(cls.dir, "a1")
        os.mkdir(cls.folder)
        cls.member = os.path.join(cls.folder, "zeros.bin")
        with open(cls.member, "wb") as f:
            f.truncate(cls.ZEROS)   # takes no room on disk
        cls.archive = os.path.join(cls.dir, "a1.Kom")
        packed = kom("pack", cls.folder)
        if packed.returncode != 0:
            shutil.rmtree(cls.dir)
            raise AssertionError(packed.stderr)
        cls.previous = read(cls.archive)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def interrupt(self, process, when, what):
        """SIGINT while when() holds; returns the bytes the run read after it."""
        hold_when(self, process, when, what)
        held_at = bytes_read(process)
        release_with(process, signal.SIGINT)
        wait_unreaped(process)
        after = bytes_read(process) - held_at
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 130, err)
        self.assertEqual((out, err.decode()), (b"", "kom: %s: interrupted\n" % self.archive))
        self.assertEqual(read(self.archive), self.previous)
        self.assertEqual(temporaries(self.dir), [])
        return after

    def test_ctrl_c_ends_verify_inside_the_entry(self):
        data = len(self.previous)
        process = start_kom("verify", self.archive)
        # Held with the entry's decoding begun and more than four pieces of
        # its data still to read.
        after = self.interrupt(process, lambda: 4 * self.PIECE <= bytes_read(process) <= data - 8 * self.PIECE,
                               "the middle of the entry")
        self.assertLessEqual(after, 2 * self.PIECE)

    def test_ctrl_c_ends_updates_comparison_inside_the_entry(self):
        # The member is unchanged: update compares it with the entry, piece
        # by piece, to keep the entry's bytes.
        process = start_kom("update", self.archive, self.folder)
        after = self.interrupt(process, lambda: holds_open(process, self.member) and
                               (1 << 20) <= bytes_read(process) <= self.ZEROS // 2, "the middle of the comparison")
        self.assertLessEqual(after, 4 << 20)


if __name__ == "__main__":
    main()
