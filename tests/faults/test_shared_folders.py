"""kom among other users of a folder: what a co-user puts at the writer
lock's name, or a link planted in a folder anyone may write to (sticky, as
/tmp), can neither hang kom, nor block the owner's edits without a word,
nor make kom write a file the link names; a group that shares a folder
shares its archives' lock.

Each user is a uid of its own (no account needed): the tests that need
them run as root, and are skipped with a message otherwise. A writer is
held at its step (the lock taken, seen in /proc/locks) by SIGSTOP."""

import ctypes
import os
import select
import signal
import stat
import struct
import subprocess
import threading
import unittest

from kom_process import ScratchTest, digest, hold_when, holds_lock, kom, main, read, start_kom, write

ROOT = os.geteuid() == 0
OWNER = 4242      # the archive's owner
CO_USER = 4243    # another user of the folder
GROUP = 4244      # a group both share

MiB = 1024 * 1024


def as_user(uid, groups=(), umask=0o022):
    """Popen's arguments that run the child as uid (its own group), in groups."""
    return dict(user=uid, group=uid, extra_groups=list(groups), umask=umask)


class OpenGate:
    """Holds the first open of a file in folder whose name starts with
    prefix in the kernel (fanotify), once the file is there: an open
    that makes a file is held with the file made, under its name and with
    the mode it was made with, and before the process can do anything else
    with it. Every other open in the folder goes on at once. Skips the test
    where the kernel offers no such gate."""

    _OPEN_PERM, _ON_CHILD, _ALLOW = 0x00010000, 0x08000000, 0x01
    _EVENT = struct.Struct("=IBBHQii")   # fanotify_event_metadata

    def __init__(self, test, folder, prefix):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
        self.fd = libc.fanotify_init(0x04 | 0x01, os.O_RDONLY)   # FAN_CLASS_CONTENT | FAN_CLOEXEC
        if self.fd < 0:
            test.skipTest("fanotify is not available here: %s" % os.strerror(ctypes.get_errno()))
        if libc.fanotify_mark(self.fd, 0x01, self._OPEN_PERM | self._ON_CHILD, -100, os.fsencode(folder)) != 0:
            error = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(error, os.strerror(error), folder)
        self.prefix = prefix
        self.held = None            # (event fd, the file's name, its mode)
        self.holding = threading.Event()
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            if not select.select([self.fd], [], [], 0.05)[0]:
                continue
            events = os.read(self.fd, 4096)
            for at in range(0, len(events), self._EVENT.size):
                fd = self._EVENT.unpack_from(events, at)[5]
                path = os.readlink("/proc/self/fd/%d" % fd)
                if self.held is None and os.path.basename(path).startswith(self.prefix):
                    self.held = (fd, os.path.basename(path), stat.S_IMODE(os.fstat(fd).st_mode))
                    self.holding.set()
                    continue
                self._allow(fd)

    def _allow(self, fd):
        os.write(self.fd, struct.pack("=iI", fd, self._ALLOW))
        os.close(fd)

    def release(self):
        """Lets the held open and every later one go on."""
        self.stopping = True
        self.thread.join()
        if self.held:
            self._allow(self.held[0])
        os.close(self.fd)


class SharedFolderTest(ScratchTest):
    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)   # other users reach the folders under it
        self.shared = self.path("shared")
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)
        self.folder = self.make_folder("f", {"n.txt": b"new"})
        os.chmod(self.folder, 0o755)
        os.chmod(os.path.join(self.folder, "n.txt"), 0o644)

    def make_archive(self, where, owner=None):
        """An archive x.kom in where, made by owner (or the user running the tests)."""
        source = self.make_folder("x", {"a.txt": b"a"})
        os.chmod(source, 0o755)
        result = kom("pack", "-o", os.path.join(where, "x.kom"), source, **(as_user(owner) if owner else {}))
        self.assertEqual(result.returncode, 0, result.stderr)
        return os.path.join(where, "x.kom")

    def test_a_pipe_at_the_lock_name_hangs_no_writer(self):
        # Read-only opens of a pipe wait for a writer; kom's lock waits for none.
        archive = self.make_archive(self.shared)
        before = digest(archive)
        os.mkfifo(os.path.join(self.shared, ".x.kom.kom-lock"))
        result = kom("add", "x.kom", os.path.join(self.folder, "n.txt"), cwd=self.shared, timeout=120)
        self.assertEqual(result.stderr.decode(),
                         "kom: x.kom: the file .x.kom.kom-lock is in the way of kom's lock; nothing changed\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(digest(archive), before)

    @unittest.skipUnless(ROOT, "needs root, to act as two users of one folder")
    def test_another_users_file_at_the_lock_name_is_named(self):
        def folder(path):
            os.mkdir(path)

        def unreadable(path):
            write(path, b"")
            os.chmod(path, 0)

        def link(path):
            os.symlink("/nowhere", path)

        def pipe(path):
            os.mkfifo(path)

        for plant in (folder, unreadable, link, pipe):
            with self.subTest(plant.__name__):
                archive = self.make_archive(self.shared, owner=OWNER)
                before = digest(archive)
                lock = os.path.join(self.shared, ".x.kom.kom-lock")
                plant(lock)
                os.lchown(lock, CO_USER, CO_USER)
                try:
                    result = kom("add", "x.kom", os.path.join(self.folder, "n.txt"), cwd=self.shared, timeout=120,
                                 **as_user(OWNER))
                    self.assertEqual(result.stderr.decode(),
                                     "kom: x.kom: another user's file .x.kom.kom-lock is in the way of kom's lock; "
                                     "nothing changed\n")
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(digest(archive), before)
                    self.assertEqual(sorted(os.listdir(self.shared)), [".x.kom.kom-lock", "x.kom"])
                finally:
                    if os.path.isdir(lock) and not os.path.islink(lock):
                        os.rmdir(lock)
                    elif os.path.lexists(lock):
                        os.remove(lock)
                    os.remove(archive)

    @unittest.skipUnless(ROOT, "needs root, to act as two users of one group")
    def test_a_group_folder_shares_the_lock_and_a_dead_writers_lock_is_taken_over(self):
        # A folder of a group (set-group-ID: what is made there is the
        # group's), an archive its members may write, a first writer whose
        # umask lets nobody else read what it makes.
        group = self.path("group")
        os.mkdir(group)
        os.chown(group, OWNER, GROUP)
        os.chmod(group, 0o2775)
        archive = self.make_archive(group, owner=OWNER)
        os.chmod(archive, 0o664)
        big = self.make_folder("big", {"big.bin": os.urandom(32 * MiB)})
        os.chmod(big, 0o755)
        os.chmod(os.path.join(big, "big.bin"), 0o644)
        lock = os.path.join(group, ".x.kom.kom-lock")

        first = start_kom("add", "x.kom", os.path.join(big, "big.bin"), cwd=group, **as_user(OWNER, umask=0o077))
        try:
            hold_when(self, first, holds_lock(first, lock), "the first writer took the lock")
            mode = stat.S_IMODE(os.stat(lock).st_mode)
            self.assertEqual(mode & 0o060, 0o060, oct(mode))
            first.kill()   # a writer that dies holding the lock leaves its file
            first.communicate()
        finally:
            if first.poll() is None:
                first.kill()
                first.communicate()
        self.assertTrue(os.path.exists(lock))

        second = kom("add", "x.kom", os.path.join(self.folder, "n.txt"), cwd=group, timeout=120,
                     **as_user(CO_USER, groups=[GROUP]))
        self.assertEqual(second.returncode, 0, second.stderr)
        listed = kom("list", archive)
        self.assertIn(b"n.txt", listed.stdout)
        self.assertFalse(os.path.exists(lock))

    @unittest.skipUnless(ROOT, "needs root, to act as two users of one group")
    def test_a_group_writer_never_finds_the_lock_without_its_mode(self):
        # The first writer (umask 077) is held as it makes its lock: the
        # file it makes then has the mode it was made with. A second writer
        # of the group who comes meanwhile is never told that the lock is in
        # its way: it takes its turn, and the first, let go, takes its own.
        group = self.path("group")
        os.mkdir(group)
        os.chown(group, OWNER, GROUP)
        os.chmod(group, 0o2775)
        archive = self.make_archive(group, owner=OWNER)
        os.chmod(archive, 0o664)
        other = self.make_folder("other", {"o.txt": b"other"})
        os.chmod(other, 0o755)
        os.chmod(os.path.join(other, "o.txt"), 0o644)

        # The gate is set before the first writer starts: the first open of
        # a name of the lock's it sees is that writer's, no other kom runs.
        gate = OpenGate(self, group, ".x.kom.kom-lock")
        first = start_kom("add", "-q", "x.kom", os.path.join(other, "o.txt"), cwd=group,
                          **as_user(OWNER, groups=[GROUP], umask=0o077))
        try:
            while not gate.holding.wait(0.1):
                self.assertIsNone(first.poll(), "the first writer ended before it made its lock")
            made_as = gate.held[1:]
            second = kom("add", "-q", "x.kom", os.path.join(self.folder, "n.txt"), cwd=group, timeout=120,
                         **as_user(CO_USER, groups=[GROUP]))
            gate.release()
            gate = None
            _, err = first.communicate(timeout=120)
        finally:
            if gate:
                gate.release()
            if first.poll() is None:
                first.kill()
                first.communicate()
        self.assertEqual((second.returncode, second.stderr), (0, b""), made_as)
        self.assertEqual((first.returncode, err), (0, b""))
        listed = kom("list", archive).stdout
        self.assertIn(b"n.txt", listed)
        self.assertIn(b"o.txt", listed)
        self.assertEqual(sorted(os.listdir(group)), ["x.kom"])

    @unittest.skipUnless(ROOT, "needs root, to act as a second user whose links root must not follow")
    def test_another_users_link_in_a_sticky_folder_is_not_followed(self):
        # What the co-user's links name: a file of root's, a folder of root's.
        victim = self.path("victim.kom")
        write(victim, b"root's own")
        os.chmod(victim, 0o600)
        kept = self.path("kept")
        os.mkdir(kept)
        data = self.make_folder(os.path.join("shared", "data"), {"a.txt": b"a"})
        os.symlink(victim, os.path.join(self.shared, "data.Kom"))
        os.lchown(os.path.join(self.shared, "data.Kom"), CO_USER, CO_USER)

        packed = kom("pack", "data", cwd=self.shared)
        self.assertEqual(packed.returncode, 1, packed.stderr)
        self.assertEqual(packed.stderr.decode(),
                         "kom: data.Kom: is a link of 4243's in a folder anyone may write to; kom follows no other "
                         "user's link there\n")
        self.assertEqual(read(victim), b"root's own")
        self.assertEqual(stat.S_IMODE(os.stat(victim).st_mode), 0o600)

        # The archive is root's own; the folder it unpacks into is the co-user's link.
        os.remove(os.path.join(self.shared, "data.Kom"))
        self.assertEqual(kom("pack", "data", cwd=self.shared).returncode, 0)
        os.rename(data, self.path("data-original"))
        os.symlink(kept, os.path.join(self.shared, "data"))
        os.lchown(os.path.join(self.shared, "data"), CO_USER, CO_USER)
        unpacked = kom("unpack", "data.Kom", cwd=self.shared)
        self.assertEqual(unpacked.stderr.decode(),
                         "kom: data: is a link of 4243's in a folder anyone may write to; kom follows no other "
                         "user's link there\n")
        self.assertEqual(unpacked.returncode, 1)
        self.assertEqual(os.listdir(kept), [])

        # The user's own link, and one of the folder's owner, are followed.
        os.lchown(os.path.join(self.shared, "data"), 0, 0)
        self.assertEqual(kom("unpack", "data.Kom", cwd=self.shared).returncode, 0)
        self.assertEqual(os.listdir(kept), ["a.txt"])


if __name__ == "__main__":
    main()
