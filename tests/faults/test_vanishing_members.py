"""Members that are gone or unreadable when the packer comes to read them:
a link that points nowhere, and a file that is removed or replaced after the
folder was listed. The pack fails naming that member; the previous archive
stays byte for byte and no temporary file is left."""

import errno
import os
import shutil
import subprocess
import time
import unittest

from kom_process import ScratchTest, kom, main, read, snapshot, start_kom

MiB = 1024 * 1024


def is_root():
    return os.geteuid() == 0


def remove(path):
    os.remove(path)


def dangle(path):
    os.remove(path)
    os.symlink("no-such-target", path)


def fifo(path):
    os.remove(path)
    os.mkfifo(path)


def folder(path):
    os.remove(path)
    os.mkdir(path)


def unreadable(path):
    os.chmod(path, 0)


class VanishingMemberTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.folder = self.make_folder("a1", {"old.txt": b"the previous archive"})
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        self.previous = read(self.path("a1.Kom"))

    def assertPreviousArchiveOnly(self):
        self.assertEqual(read(self.path("a1.Kom")), self.previous)
        self.assertNoTemporaries()

    def test_a_link_that_points_nowhere(self):
        os.symlink("no-such-target", os.path.join(self.folder, "gone"))
        result = kom("pack", self.folder)
        self.assertFailedNaming(result, os.path.join(self.folder, "gone"))
        self.assertPreviousArchiveOnly()

    @unittest.skipIf(is_root(), "root reads files whatever their mode")
    def test_a_file_nobody_may_read(self):
        path = os.path.join(self.folder, "locked")
        with open(path, "wb") as f:
            f.write(b"secret")
        os.chmod(path, 0)
        result = kom("pack", self.folder)
        self.assertFailedNaming(result, path, os.strerror(errno.EACCES))
        self.assertPreviousArchiveOnly()

    def test_a_member_changed_after_the_listing(self):
        # The first member is large, so that the program is still busy with it
        # when the last one, already listed, is taken away.
        big = os.urandom(16 * MiB)
        changes = [remove, dangle, fifo, folder] + ([] if is_root() else [unreadable])
        for change in changes:
            with self.subTest(change.__name__):
                self.make_folder("a1", {"aaa-big.bin": big, "zzz.txt": b"last"})
                last = os.path.join(self.folder, "zzz.txt")
                before = snapshot(self.folder)
                process = start_kom("pack", "-j", "1", self.folder)
                self.wait_until_open(process, os.path.join(self.folder, "aaa-big.bin"))
                change(last)
                try:
                    _, err = process.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.communicate()
                    self.fail("the pack hung after the change")
                self.assertEqual(process.returncode, 1, err)
                self.assertTrue(err.decode().startswith("kom: %s: " % last), err)
                self.assertPreviousArchiveOnly()
                after = snapshot(self.folder)
                after.pop("zzz.txt", None)
                before.pop("zzz.txt")
                self.assertEqual(after, before)  # nothing added to the folder
                shutil.rmtree(self.folder)

    def wait_until_open(self, process, path):
        """Returns once the process holds path open: its listing is done."""
        fds = "/proc/%d/fd" % process.pid
        while process.poll() is None:
            try:
                if any(os.readlink(os.path.join(fds, fd)) == path for fd in os.listdir(fds)):
                    return
            except FileNotFoundError:
                pass
            time.sleep(0.001)
        self.fail("the pack ended before it opened %s" % path)


if __name__ == "__main__":
    main()
