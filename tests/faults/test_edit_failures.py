"""add, delete, rename and update stopped or failing part-way: the archive
stays byte for byte as it was and no temporary file is left. Stopped by
SIGINT or SIGTERM while the new archive is being written, they exit with
status 130; a disk that fills up (a file-size limit) is an error naming the
archive."""

import os
import shutil
import signal
import subprocess
import unittest

from kom_process import ReadGate, ScratchTest, kom, main, read, release_with, start_kom, writing_archive

MiB = 1024 * 1024
MEMBERS = 6
MEMBER_SIZE = 16 * MiB   # poorly compressible: the archive is about 96 MiB


class EditFailureTest(ScratchTest):
    def setUp(self):
        super().setUp()
        folder = self.make_folder("a1", {"member%d.bin" % i: os.urandom(MEMBER_SIZE) for i in range(MEMBERS)})
        self.assertEqual(kom("pack", folder).returncode, 0)
        self.archive = self.path("a1.Kom")
        self.previous = read(self.archive)
        with open(os.path.join(folder, "member0.bin"), "r+b") as f:
            f.write(b"changed")
        self.write_small = self.path("small.txt")
        with open(self.write_small, "wb") as f:
            f.write(b"a small file")
        self.edits = {
            "delete": ["delete", self.archive, "member5.bin"],
            "rename": ["rename", self.archive, "member5.bin", "renamed.bin"],
            "add": ["add", self.archive, self.write_small],
            "update": ["update", self.archive, folder],
        }

    def assertAsItWas(self):
        self.assertEqual(read(self.archive), self.previous)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a1", "a1.Kom", "small.txt"])

    def test_a_stopped_edit_leaves_the_archive_as_it_was(self):
        # The archive's own temporary file appears once its table is written:
        # from then on the kept entries are copied, 96 MiB, and synced.
        for (command, args), how in zip(self.edits.items(), [signal.SIGINT, signal.SIGTERM] * 2):
            with self.subTest(command):
                writing = writing_archive(self.archive)
                gate = ReadGate(self, self.archive)
                process = start_kom(*args)
                try:
                    # Held at a read of the old archive while the new one is
                    # being written, short of its last look for a stop: the
                    # signal is the first thing it meets when it goes on. (A
                    # look from outside may find it past that look, in its
                    # sync, chmod or rename, which wait for the disk under load.)
                    gate.hold(self, process, writing, "the writing of its archive")
                    release_with(process, how)
                    _, err = process.communicate(timeout=120)
                finally:
                    # A run the test failed to hold would keep the writer
                    # lock from the next edit.
                    if process.poll() is None:
                        process.kill()
                        process.communicate()
                self.assertEqual(process.returncode, 130, err)
                self.assertIn(b"interrupted", err)
                self.assertAsItWas()

    def test_a_full_disk_leaves_the_archive_as_it_was(self):
        for command, args in self.edits.items():
            with self.subTest(command):
                result = kom(*args, file_limit=len(self.previous) // 2)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith(("kom: %s: " % self.archive).encode()), result.stderr)
                self.assertAsItWas()


    def test_an_update_that_changes_nothing_creates_nothing(self):
        # A folder in which nothing can be created, not even by root: an
        # update or an add that finds nothing to change must succeed there.
        os.mkdir(self.path("locked"))
        shutil.copyfile(self.archive, self.path("locked", "a1.Kom"))
        locked_archive = self.path("locked", "a1.Kom")
        same = self.path("same.txt")
        with open(same, "wb") as f:
            f.write(b"same")
        self.assertEqual(kom("add", locked_archive, same).returncode, 0)
        os.rename(self.path("a1", "member0.bin"), self.path("member0.bin"))   # changed: leave it out
        if subprocess.run(["chattr", "+i", self.path("locked")], capture_output=True).returncode != 0:
            raise unittest.SkipTest("chattr +i is not available here (needs ext4 and CAP_LINUX_IMMUTABLE)")
        try:
            for args in [["update", locked_archive, self.path("a1")], ["add", locked_archive, same],
                         ["update", "-n", locked_archive, self.path("a1")]]:
                result = kom(*args)
                self.assertEqual(result.returncode, 0, (args, result.stderr))
        finally:
            subprocess.run(["chattr", "-i", self.path("locked")])


if __name__ == "__main__":
    main()
