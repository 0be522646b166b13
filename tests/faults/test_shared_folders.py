"""kom among other users of a folder: what a co-user puts at the writer
lock's name, or a link planted in a folder anyone may write to (sticky, as
/tmp), can neither hang kom, nor block the owner's edits without a word,
nor make kom write a file the link names; a group that shares a folder
shares its archives' lock.

Each user is a uid of its own (no account needed): the tests that need
them run as root, and are skipped with a message otherwise. A writer is
held at its step (the lock taken, seen in /proc/locks) by SIGSTOP."""

import os
import signal
import stat
import subprocess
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
