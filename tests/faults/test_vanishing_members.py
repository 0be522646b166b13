"""Members that are gone or unreadable when the packer comes to read them:
a link that points nowhere, and a file that is removed or replaced after the
folder was listed. The pack fails naming that member; the previous archive
stays byte for byte and no temporary file is left."""

import errno
import os
import shutil
import signal
import subprocess
import unittest

from kom_process import (UNPRIVILEGED, ReadGate, ScratchTest, give_to_unprivileged, hold_when, kom, main,
                         open_to_unprivileged, read, reading, snapshot, start_kom)

MiB = 1024 * 1024
CHANGED = b"changed at the start"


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
        give_to_unprivileged(self.path("a1.Kom"))

    def assertPreviousArchiveOnly(self, archive=None):
        self.assertEqual(read(archive or self.path("a1.Kom")), self.previous)
        self.assertNoTemporaries()

    def test_a_link_that_points_nowhere(self):
        os.symlink("no-such-target", os.path.join(self.folder, "gone"))
        result = kom("pack", self.folder)
        self.assertFailedNaming(result, os.path.join(self.folder, "gone"))
        self.assertPreviousArchiveOnly()

    def test_a_file_nobody_may_read(self):
        # Root reads a file whatever its mode: kom runs without its rights.
        open_to_unprivileged(self.dir)
        path = os.path.join(self.folder, "locked")
        with open(path, "wb") as f:
            f.write(b"secret")
        os.chmod(path, 0)
        result = kom("pack", self.folder, **UNPRIVILEGED)
        self.assertFailedNaming(result, path, os.strerror(errno.EACCES))
        self.assertPreviousArchiveOnly()

    def test_a_member_changed_after_the_listing(self):
        # The program is held while it reads the first member (its listing is
        # done, the last member not yet opened: one worker takes them in
        # order), and the last one is taken away meanwhile.
        big = os.urandom(16 * MiB)
        changes = [remove, dangle, fifo, folder, unreadable]
        for change in changes:
            with self.subTest(change.__name__):
                # A folder of its own: what a failed sub-case leaves behind
                # (a FIFO that would block the next writer) meets no other.
                case = self.path(change.__name__)
                os.mkdir(case)
                open_to_unprivileged(self.dir, case)
                archive = os.path.join(case, "a1.Kom")
                shutil.copyfile(self.path("a1.Kom"), archive)
                give_to_unprivileged(archive)
                members = self.make_folder(os.path.join(change.__name__, "a1"), {"aaa-big.bin": big, "zzz.txt": b"last"})
                last = os.path.join(members, "zzz.txt")
                before = snapshot(members)
                process = start_kom("pack", "-j", "1", members, **UNPRIVILEGED)
                try:
                    first = os.path.join(members, "aaa-big.bin")
                    hold_when(self, process, reading(process, first), "reading the first member")
                    change(last)
                    process.send_signal(signal.SIGCONT)
                    _, err = process.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    self.fail("the pack hung after the change")
                finally:
                    process.kill()
                    process.communicate()
                self.assertEqual(process.returncode, 1, err)
                self.assertTrue(err.decode().startswith("kom: %s: " % last), err)
                self.assertPreviousArchiveOnly(archive)
                after = snapshot(members)
                after.pop("zzz.txt", None)
                before.pop("zzz.txt")
                self.assertEqual(after, before)  # nothing added to the folder

    def test_the_folder_swapped_for_a_link_after_the_listing(self):
        # Held while it reads the first member, the folder is moved away and
        # a link to another folder, with a file of the same name and size,
        # put in its place: the rest is still read from the folder listed.
        members = self.make_folder("swapped", {"aaa-big.bin": os.urandom(16 * MiB), "zzz.txt": b"last"})
        other = self.make_folder("other", {"zzz.txt": b"LAST"})
        process = start_kom("pack", "-j", "1", members)
        try:
            hold_when(self, process, reading(process, os.path.join(members, "aaa-big.bin")), "reading the first member")
            os.rename(members, self.path("moved"))
            os.symlink(other, members)
            process.send_signal(signal.SIGCONT)
            _, err = process.communicate(timeout=60)
        finally:
            process.kill()
            process.communicate()
        self.assertEqual((process.returncode, err), (0, b""))
        self.assertEqual(kom("cat", self.path("swapped.Kom"), "zzz.txt").stdout, b"last")

    def test_a_member_changed_while_it_is_read(self):
        # Held while it reads the member, the program sees it cut short,
        # grown, or written over in place: what it read is neither the file
        # as it was nor as it is, and is never stored.
        def cut(path):
            os.truncate(path, 4 * MiB)

        def grow(path):
            with open(path, "ab") as f:
                f.write(b"more")

        def overwrite(path):
            with open(path, "r+b") as f:
                f.write(b"changed")

        big = os.urandom(64 * MiB)
        for change in (cut, grow, overwrite):
            for command in ("pack", "add"):
                with self.subTest(change=change.__name__, command=command):
                    case = self.path(change.__name__ + "-" + command)
                    os.mkdir(case)
                    archive = os.path.join(case, "a1.Kom")
                    shutil.copyfile(self.path("a1.Kom"), archive)
                    members = self.make_folder(os.path.join(case, "a1"), {"big.txt": big})
                    member = os.path.join(members, "big.txt")
                    # Its times an hour back: a write in place shows in them
                    # even where the clock files get their times from is
                    # coarse (a write in the tick the file was made in would
                    # leave them as they were).
                    an_hour_ago = os.stat(member).st_mtime_ns - 3600 * 10**9
                    os.utime(member, ns=(an_hour_ago, an_hour_ago))
                    args = ["pack", "-j", "1", members] if command == "pack" else ["add", "-j", "1", archive, member]
                    process = start_kom(*args)
                    try:
                        hold_when(self, process, reading(process, member), "reading the member")
                        change(member)
                        process.send_signal(signal.SIGCONT)
                        _, err = process.communicate(timeout=120)
                    finally:
                        process.kill()
                        process.communicate()
                    self.assertEqual(err.decode(), "kom: %s: file changed as we read it\n" % member)
                    self.assertEqual(process.returncode, 1)
                    self.assertPreviousArchiveOnly(archive)

    def test_a_member_changed_while_it_is_compared(self):
        # A file with its entry's bytes is read to the end to be found
        # unchanged. Held at its first read, it is written over where that
        # read was: the rest still matches, but the file is not the entry,
        # and is never taken for unchanged.
        big = os.urandom(64 * MiB)
        folder = self.make_folder(os.path.join("compared", "a1"), {"big.txt": big})
        member = os.path.join(folder, "big.txt")
        archive = self.path("compared", "a1.Kom")
        self.assertEqual(kom("pack", "-q", folder).returncode, 0)
        packed = read(archive)
        an_hour_ago = os.stat(member).st_mtime_ns - 3600 * 10**9   # see above
        for command, args, status in [("update", ["update", "-j", "1", archive, folder], 1),
                                      ("add", ["add", "-j", "1", archive, member], 1),
                                      ("diff", ["diff", archive, folder], 2)]:
            with self.subTest(command):
                with open(member, "r+b") as f:
                    f.write(big[:len(CHANGED)])   # the entry's bytes again
                os.utime(member, ns=(an_hour_ago, an_hour_ago))
                gate = ReadGate(self, member)
                process = start_kom(*args)
                try:
                    gate.hold(self, process, lambda: True, "reading the member")
                    with open(member, "r+b") as f:
                        f.write(CHANGED)
                    process.send_signal(signal.SIGCONT)
                    out, err = process.communicate(timeout=120)
                finally:
                    gate.close()
                    if process.poll() is None:
                        process.kill()
                        process.communicate()
                self.assertEqual(err.decode(), "kom: %s: file changed as we read it\n" % member, out)
                self.assertEqual(process.returncode, status)
                self.assertEqual(read(archive), packed)
                self.assertNoTemporaries()


if __name__ == "__main__":
    main()
