"""Operands mean what the system makes of them. An archive whose name
leaves no plain folder name ("...kom", "..kom") is refused before anything
is written; "link/.." is the parent of the link's target, never the folder
that holds the link; "." and ".." take their name and place from the real
path; a trailing separator names a folder; messages show the paths as
typed; a working folder deeper than the system's path limit breaks no
command that needs no absolute path."""

import os
import shutil
import subprocess

import kom_process
from kom_process import ScratchTest, kom, main, read, snapshot, write

BASIC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "basic.kom")
BASIC_FILES = ["a.txt", "empty.bin", "lorem.txt"]


class OperandPathTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.basic = read(BASIC)

    def test_archive_names_that_leave_no_folder_name_are_refused(self):
        # "...kom" would unpack into the parent folder, "..kom" into its own.
        inner = os.path.join(self.dir, "parent", "inner")
        os.makedirs(inner)
        for name in ["...kom", "..kom", ".kom", "...KOM"]:
            with self.subTest(name):
                write(os.path.join(inner, name), self.basic)
                before = snapshot(self.dir)
                for operand, cwd in [(name, inner), (os.path.join(inner, name), None)]:
                    result = kom("unpack", operand, cwd=cwd)
                    self.assertFailedNaming(result, operand, "not a plain folder name")
                    self.assertEqual(snapshot(self.dir), before)
                os.remove(os.path.join(inner, name))
        # An existing output folder is still reused.
        write(self.path("x.kom"), self.basic)
        self.make_folder("x", {"mine.txt": b"stays"})
        self.assertEqual(kom("unpack", "x.kom", cwd=self.dir).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.path("x"))), sorted(BASIC_FILES + ["mine.txt"]))

    def test_dot_dot_after_a_link_is_the_parent_of_its_target(self):
        # real/deep/target is reached by the link elsewhere/link.
        os.makedirs(self.path("real", "deep", "target"))
        os.makedirs(self.path("elsewhere"))
        os.symlink(self.path("real", "deep", "target"), self.path("elsewhere", "link"))
        write(self.path("real", "deep", "x.kom"), self.basic)
        write(self.path("real", "deep", "member.txt"), b"packed")

        result = kom("unpack", "elsewhere/link/../x.kom", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.path("real", "deep", "x"))), BASIC_FILES)
        self.assertEqual(sorted(os.listdir(self.path("elsewhere"))), ["link"])

        # "link/.." is real/deep: packed into real/deep.Kom beside it.
        result = kom("pack", "-q", "elsewhere/link/..", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(os.path.isfile(self.path("real", "deep.Kom")))
        self.assertEqual(sorted(os.listdir(self.dir)), ["elsewhere", "real"])

        # Messages show the path as typed.
        result = kom("unpack", "elsewhere/link/../missing.kom", cwd=self.dir)
        self.assertFailedNaming(result, "elsewhere/link/../missing.kom", "no such archive")

    def test_dots_and_trailing_separators_name_folders(self):
        folder = self.make_folder("F", {"a.txt": b"a"})
        os.symlink(folder, self.path("mylink"))
        cases = [
            # (operand, working folder, archive written)
            (".", folder, self.path("F.Kom")),
            ("./", folder, self.path("F.Kom")),
            ("..", os.path.join(folder, "sub"), self.path("F.Kom")),
            ("F/", self.dir, self.path("F.Kom")),
            ("F//.", self.dir, self.path("F.Kom")),
            ("mylink", self.dir, self.path("mylink.Kom")),   # named as typed, beside the link
            ("mylink/", self.dir, self.path("mylink.Kom")),
            ("mylink/.", self.dir, self.path("F.Kom")),       # the real folder
        ]
        os.mkdir(os.path.join(folder, "sub"))
        for operand, cwd, written in cases:
            with self.subTest(operand):
                result = kom("pack", "-q", operand, cwd=cwd)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(os.path.isfile(written))
                os.remove(written)
                self.assertEqual(sorted(os.listdir(self.dir)), ["F", "mylink"])

    def test_an_archive_path_with_a_trailing_separator_is_not_a_file(self):
        write(self.path("x.kom"), self.basic)
        os.mkdir(self.path("d.kom"))
        before = snapshot(self.dir)
        for command in ["unpack", "list", "verify"]:
            # ("x.kom/." is no archive name for unpack: a usage error.)
            for operand in ["x.kom/", "d.kom/"] + (["x.kom/."] if command != "unpack" else []):
                with self.subTest(command=command, operand=operand):
                    result = kom(command, operand, cwd=self.dir)
                    self.assertFailedNaming(result, operand, "not a file")
                    self.assertEqual(snapshot(self.dir), before)

    def test_empty_and_root_operands_are_usage_errors(self):
        for args, text in [(["pack", ""], b"empty"), (["unpack", ""], b"not an archive name"),
                           (["pack", "/"], b"root folder")]:
            with self.subTest(args):
                result = kom(*args, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(text, result.stderr.splitlines()[0])
        self.assertEqual(os.listdir(self.dir), [])

    def test_a_working_folder_deeper_than_the_path_limit(self):
        try:
            self.run_in_a_deep_working_folder()
        finally:
            shutil.rmtree(self.path("d" * 200))  # by open folders, part by part

    def run_in_a_deep_working_folder(self):
        # Made part by part relative to an open folder: no absolute path
        # of it exists that the system would take.
        fd = os.open(self.dir, os.O_RDONLY)
        depth = 0
        while depth * 201 < 5000:
            os.mkdir("d" * 200, dir_fd=fd)
            inner = os.open("d" * 200, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
            depth += 1
        try:
            self.run_commands_in(fd)
        finally:
            os.close(fd)

    def run_commands_in(self, fd):
        with open(os.open("x.kom", os.O_WRONLY | os.O_CREAT, dir_fd=fd), "wb") as out:
            out.write(self.basic)
        os.mkdir("F", dir_fd=fd)
        with open(os.open("F/a.txt", os.O_WRONLY | os.O_CREAT, dir_fd=fd), "wb") as out:
            out.write(b"packed")

        def run(*args):
            return subprocess.run([kom_process.KOM, *args], capture_output=True, timeout=60,
                                  preexec_fn=lambda: os.fchdir(fd), pass_fds=(fd,))
        for args in [["unpack", "x.kom"], ["pack", "F"], ["pack", "F/"], ["list", "x.kom"], ["verify", "x.kom"],
                     ["list", "F.Kom"]]:
            with self.subTest(args):
                result = run(*args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
        unpacked = os.open("x", os.O_RDONLY, dir_fd=fd)
        try:
            self.assertEqual(sorted(os.listdir(unpacked)), BASIC_FILES)
        finally:
            os.close(unpacked)
        self.assertIn(b"a.txt", run("list", "F.Kom").stdout)

        # The folder itself, as ".": its name is found in the folder above.
        os.remove("F.Kom", dir_fd=fd)
        inner = os.open("F", os.O_RDONLY, dir_fd=fd)

        def run_inside(*args):
            return subprocess.run([kom_process.KOM, *args], capture_output=True, timeout=60,
                                  preexec_fn=lambda: os.fchdir(inner), pass_fds=(inner,))
        try:
            result = run_inside("pack", ".")
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertIn(b"a.txt", run("list", "F.Kom").stdout)

            # The folder's files compared, stored and added, by "." from
            # inside and by a relative path from above.
            def add_file(name):
                with open(os.open(name, os.O_WRONLY | os.O_CREAT, dir_fd=inner), "wb") as out:
                    out.write(name.encode())
            for where, archive, folder in [(run_inside, "../F.Kom", "."), (run, "F.Kom", "F")]:
                with self.subTest(folder=folder):
                    new = "new-" + archive[0] + ".txt"
                    add_file(new)
                    result = where("diff", archive, folder)
                    self.assertEqual((result.returncode, result.stdout.splitlines()[0], result.stderr),
                                     (1, b"A " + new.encode(), b""))
                    result = where("update", "-q", archive, folder)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(where("diff", archive, folder).returncode, 0)
                    added = "added-" + archive[0] + ".txt"
                    add_file(added)
                    result = where("add", "-q", archive, added if folder == "." else "F/" + added)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    listed = run("list", "F.Kom").stdout
                    self.assertIn(new.encode(), listed)
                    self.assertIn(added.encode(), listed)
        finally:
            os.close(inner)


if __name__ == "__main__":
    main()
