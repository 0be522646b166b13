"""Where an archive is written and what it replaces. The target of pack,
pack -o and update is a regular file or a name nothing has: anything else is
refused before any work starts, naming what it is, and nothing changes. A
link is followed (it stays a link), the new archive keeps the old one's
mode, owner and group, other hard links keep the old content with one
warning. An update that changes nothing creates nothing (a read-only folder
is fine); an empty folder never replaces an archive that holds entries.
Where privilege matters the program runs as an unprivileged user."""

import json
import os
import shutil
import socket
import stat
import subprocess

from kom_process import NOBODY, ScratchTest, kom, main, read, snapshot, temporaries, write
import kom_process


def is_root():
    return os.geteuid() == 0


class ArchiveTargetTest(ScratchTest):
    def setUp(self):
        super().setUp()
        # A sub-folder, which a pack that started work would warn of.
        self.folder = self.make_folder("data", {"a.txt": b"alpha", "b.txt": b"beta"})
        os.mkdir(os.path.join(self.folder, "sub"))

    def give_to_nobody(self):
        """When the test runs as root, hands the scratch folder to nobody."""
        if not is_root():
            return
        os.chmod(self.dir, 0o755)
        for folder, dirs, files in os.walk(self.dir):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, NOBODY, NOBODY)

    def kom_unprivileged(self, *args):
        """Runs kom as a user that is not root: nobody when the test runs as root."""
        if not is_root():
            return kom(*args)
        return subprocess.run([kom_process.KOM, *args], capture_output=True, timeout=300, **kom_process.UNPRIVILEGED)

    def assertRefused(self, result, path, reason):
        message = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 1, message)
        # One line: no member was listed or warned of, nothing was compressed.
        self.assertEqual(message, "kom: %s: cannot write: %s\n" % (path, reason))

    def test_a_target_that_is_not_a_regular_file_is_refused_before_any_work(self):
        def fifo(path):
            os.mkfifo(path)

        def sock(path):
            listener = socket.socket(socket.AF_UNIX)
            self.addCleanup(listener.close)
            listener.bind(path)

        write(self.path("victim"), b"a file of the user's")
        cases = [
            ("pipe.kom", fifo, "is a named pipe"),
            ("socket.kom", sock, "is a socket"),
            ("device.kom", lambda p: os.symlink("/dev/null", p), "is a device"),
            # kom's standard output is a pipe here.
            ("stdout.kom", lambda p: os.symlink("/proc/self/fd/1", p), "is a named pipe"),
            ("folder.kom", os.mkdir, "is a folder"),
            ("nowhere.kom", lambda p: os.symlink("gone.kom", p), "is a link that names no file"),
            ("victim/", lambda p: None, "ends in a separator"),
            ("gone/", lambda p: None, "ends in a separator"),
            (".", lambda p: None, "is a folder"),
        ]
        for name, make, reason in cases:
            target = self.path(name)
            make(target)
            before = snapshot(self.dir)
            commands = [["pack", "-o", target, self.folder]]
            if name.endswith(".kom"):
                commands.append(["update", target, self.folder])
            for command in commands:
                with self.subTest(name=name, command=command[0]):
                    self.assertRefused(kom(*command, timeout=60), target, reason)
                    self.assertEqual(snapshot(self.dir), before)

    def test_pack_never_takes_a_sibling_that_is_not_a_regular_file_for_the_archive(self):
        makers = {"folder": os.mkdir, "pipe": os.mkfifo, "link to nothing": lambda p: os.symlink("gone", p)}
        for kind, make in makers.items():
            with self.subTest(kind):
                make(self.path("data.KOM"))
                result = kom("pack", self.folder, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(stat.S_ISREG(os.stat(self.path("data.Kom")).st_mode))
                self.assertEqual(len(json.loads(kom("list", "--json", self.path("data.Kom")).stdout)["entries"]), 2)
                os.remove(self.path("data.Kom"))
                (shutil.rmtree if kind == "folder" else os.remove)(self.path("data.KOM"))

    def test_what_cannot_be_examined_beside_the_folder_does_not_stop_a_pack(self):
        # Links that loop, one of them named like the archive in another case.
        os.symlink("loop", self.path("loop"))
        os.symlink("loop", self.path("DATA.kom"))
        # Links into a folder the user may not enter.
        private = self.make_folder("private", {"x": b"secret"})
        os.symlink(os.path.join(private, "x"), self.path("peek"))
        os.symlink(os.path.join(private, "x"), self.path("Data.kom"))
        self.give_to_nobody()
        if is_root():
            os.chown(private, 0, 0)
        os.chmod(private, 0o700 if is_root() else 0)
        result = self.kom_unprivileged("pack", self.folder)
        os.chmod(private, 0o755)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.isfile(self.path("data.Kom")))
        self.assertEqual(read(os.path.join(private, "x")), b"secret")

    def test_the_new_archive_keeps_the_old_ones_mode_owner_and_group(self):
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        archive = self.path("data.Kom")
        # (A read-only archive is refused: test_read_only_archives.)
        for mode in [0o600, 0o640, 0o604]:
            for command in [["pack", self.folder], ["update", archive]]:
                with self.subTest(mode=oct(mode), command=command[0]):
                    os.chmod(archive, mode)
                    if is_root():  # another user's archive, replaced by root
                        os.chown(archive, NOBODY, NOBODY)
                    write(os.path.join(self.folder, "a.txt"), b"changed %o %s" % (mode, command[0].encode()))
                    result = kom(*command)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    info = os.stat(archive)
                    self.assertEqual(stat.S_IMODE(info.st_mode), mode)
                    if is_root():
                        self.assertEqual((info.st_uid, info.st_gid), (NOBODY, NOBODY))
                    self.assertNoTemporaries()

    def test_the_mode_is_kept_by_an_unprivileged_user(self):
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        archive = self.path("data.Kom")
        os.chmod(archive, 0o600)
        write(os.path.join(self.folder, "a.txt"), b"changed")
        self.give_to_nobody()
        result = self.kom_unprivileged("update", archive)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(archive).st_mode), 0o600)

    def test_a_link_is_followed_and_stays_a_link(self):
        store = self.make_folder("store", {})
        self.assertEqual(kom("pack", "-o", os.path.join(store, "real.kom"), self.folder).returncode, 0)
        os.symlink(os.path.join("store", "real.kom"), self.path("data.Kom"))
        for command in [["update", self.path("data.Kom")], ["pack", self.folder],
                        ["pack", "-o", self.path("data.Kom"), self.folder]]:
            with self.subTest(command=command[:2]):
                write(os.path.join(self.folder, "a.txt"), b"changed by " + " ".join(command[:2]).encode())
                result = kom(*command)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.islink(self.path("data.Kom")))
                self.assertEqual(sorted(os.listdir(self.dir)), ["data", "data.Kom", "store"])
                self.assertEqual(os.listdir(store), ["real.kom"])
                unpacked = kom("cat", self.path("data.Kom"), "a.txt")
                self.assertEqual(unpacked.stdout, b"changed by " + " ".join(command[:2]).encode())

    def test_other_hard_links_keep_the_old_content_with_one_warning(self):
        os.rmdir(os.path.join(self.folder, "sub"))
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        os.link(self.path("data.Kom"), self.path("backup.kom"))
        old = read(self.path("backup.kom"))
        write(os.path.join(self.folder, "a.txt"), b"changed")
        result = kom("update", self.path("data.Kom"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode(), "kom: %s: warning: the file has 1 other name (a hard link), which "
                                                 "keeps the old content\n" % self.path("data.Kom"))
        self.assertEqual(read(self.path("backup.kom")), old)
        self.assertEqual(kom("cat", self.path("data.Kom"), "a.txt").stdout, b"changed")

    def test_an_update_that_changes_nothing_creates_nothing(self):
        shutil.rmtree(os.path.join(self.folder, "sub"))
        # Large enough that its compressed stream would wait in a spill file.
        write(os.path.join(self.folder, "big.bin"), os.urandom(40 << 20))
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        self.give_to_nobody()
        os.chmod(self.dir, 0o555)
        result = self.kom_unprivileged("update", "-v", self.path("data.Kom"))
        os.chmod(self.dir, 0o755)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"nothing changed", result.stdout)

    def test_an_empty_folder_never_replaces_an_archive_that_holds_entries(self):
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        previous = read(self.path("data.Kom"))
        shutil.rmtree(self.folder)
        os.mkdir(self.folder)
        for command, archive in [(["pack", self.folder], self.path("data.Kom")),
                                 (["pack", "-o", self.path("data.Kom"), self.folder], self.path("data.Kom"))]:
            with self.subTest(command=command[:2]):
                result = kom(*command)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.decode(), "kom: %s: the folder holds no files; %s is left as it is\n"
                                 % (self.folder, archive))
                self.assertEqual(read(self.path("data.Kom")), previous)
                self.assertNoTemporaries()

        # With no archive, or an empty one, beside it: an empty archive.
        os.remove(self.path("data.Kom"))
        for run in range(2):
            result = kom("pack", self.folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(json.loads(kom("list", "--json", self.path("data.Kom")).stdout)["entries"], [])


if __name__ == "__main__":
    main()
