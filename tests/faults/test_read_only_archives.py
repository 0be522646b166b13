"""An archive the user may not write is never replaced, by any command:
"the archive is read-only; nothing changed", status 1, before any work
starts, and nothing changes beside it. For an unprivileged user that is an
archive without write permission for that user, even in a folder the user
may write; for root, an archive with no write bit at all. The cases that
need another user run kom as nobody, and are skipped when the test does not
run as root."""

import os
import shutil
import subprocess
import tempfile

from kom_process import NOBODY, ScratchTest, hold_when, holds_lock, kom, main, read, snapshot, start_kom, write
import kom_process


def is_root():
    return os.geteuid() == 0


class ReadOnlyArchiveTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.folder = self.make_folder("game", {"a.txt": b"alpha", "b.txt": b"beta"})
        self.assertEqual(kom("pack", "-q", self.folder).returncode, 0)
        self.archive = self.path("game.Kom")
        write(os.path.join(self.folder, "a.txt"), b"changed")
        # A folder of one extracted file: packing it over the archive would
        # leave one entry of two.
        self.one = self.make_folder("one", {"b.txt": b"beta"})
        self.small = self.path("small.txt")
        write(self.small, b"small")
        # A sub-folder, which a pack or update that started work would warn of.
        os.mkdir(os.path.join(self.one, "sub"))
        os.mkdir(os.path.join(self.folder, "sub"))

    def commands(self, archive):
        return {
            "add": ["add", archive, self.small],
            "update": ["update", archive, self.folder],
            "pack": ["pack", "-o", archive, self.one],
            "delete": ["delete", archive, "a.txt"],
            "rename": ["rename", archive, "a.txt", "c.txt"],
        }

    def assertRefusedEverywhere(self, archive, run):
        before = snapshot(self.dir)
        for command, args in self.commands(archive).items():
            with self.subTest(command=command):
                result = run(*args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.decode(),
                                 "kom: %s: the archive is read-only; nothing changed\n" % archive)
                self.assertEqual(snapshot(self.dir), before)

    def kom_as_nobody(self, *args):
        return subprocess.run([kom_process.KOM, *args], capture_output=True, timeout=300, **kom_process.UNPRIVILEGED)

    def test_as_the_user_running_the_tests(self):
        # (mode, refused): the user's own archive; root writes any file with a write bit.
        cases = [(0o444, True), (0o400, True), (0o000, True)]
        if is_root():
            cases += [(0o044, True), (0o200, False), (0o020, False)]
        for mode, refused in cases:
            with self.subTest(mode=oct(mode)):
                os.chmod(self.archive, mode)
                if refused:
                    self.assertRefusedEverywhere(self.archive, kom)
                else:
                    result = kom("add", self.archive, self.small)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(os.stat(self.archive).st_mode & 0o777, mode)
                os.chmod(self.archive, 0o644)

    def test_a_link_to_a_read_only_archive(self):
        os.chmod(self.archive, 0o444)
        link = self.path("link.kom")
        os.symlink("game.Kom", link)
        self.assertRefusedEverywhere(link, kom)

    def test_as_an_unprivileged_user(self):
        if not is_root():
            self.skipTest("needs root to run kom as the user nobody")
        # The folder is nobody's to write in every case: only the archive's
        # own permission decides.
        os.chmod(self.dir, 0o777)
        for folder, dirs, files in os.walk(self.dir):
            for name in [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, NOBODY, NOBODY)
        # (owner, mode, refused)
        cases = [(0, 0o644, True), (0, 0o664, True), (NOBODY, 0o444, True), (NOBODY, 0o466, True),
                 (0, 0o666, False), (NOBODY, 0o644, False)]
        packed = read(self.archive)
        for owner, mode, refused in cases:
            with self.subTest(owner=owner, mode=oct(mode)):
                os.chown(self.archive, owner, owner)
                os.chmod(self.archive, mode)
                if refused:
                    self.assertRefusedEverywhere(self.archive, self.kom_as_nobody)
                else:
                    result = self.kom_as_nobody("add", self.archive, self.small)
                    self.assertEqual(result.returncode, 0, result.stderr)
                os.chmod(self.archive, 0o644)
                write(self.archive, packed)
                os.chown(self.archive, NOBODY, NOBODY)

    def test_an_archive_on_a_read_only_mount(self):
        if not is_root():
            self.skipTest("needs root to mount a file system read-only")
        mount = tempfile.mkdtemp(prefix="kom-read-only-")
        self.addCleanup(os.rmdir, mount)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "kom-test", mount]).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(subprocess.run, ["umount", mount], check=True)
        archive = os.path.join(mount, "game.Kom")
        shutil.copyfile(self.archive, archive)
        subprocess.run(["mount", "-o", "remount,ro", mount], check=True)
        self.assertRefusedEverywhere(archive, kom)

    def test_an_archive_made_read_only_while_kom_waits_for_its_turn(self):
        # The writer before holds the lock (held there, then killed); the
        # archive loses its write bits meanwhile; the waiting writer looks
        # at it again once its turn comes.
        big = self.path("big.bin")
        write(big, os.urandom(32 * 1024 * 1024))
        lock = self.path(".game.Kom.kom-lock")
        first = start_kom("add", self.archive, big)
        second = None
        try:
            hold_when(self, first, holds_lock(first, lock), "the first writer took the lock")
            second = start_kom("add", self.archive, self.small)
            # It says so once it found the lock taken: it waits for its turn.
            waiting = second.stderr.readline()
            os.chmod(self.archive, 0o444)
            before = read(self.archive)
            first.kill()
            first.communicate()
            _, err = second.communicate(timeout=120)
            err = waiting + err
        finally:
            for process in (first, second):
                if process is not None and process.poll() is None:
                    process.kill()
                    process.communicate()
        self.assertEqual(err.decode(), "kom: %s: waiting for another kom to finish with it\n"
                                       "kom: %s: the archive is read-only; nothing changed\n" % (self.archive, self.archive))
        self.assertEqual(second.returncode, 1)
        self.assertEqual(read(self.archive), before)


if __name__ == "__main__":
    main()
