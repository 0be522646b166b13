"""The kom program end to end: exit codes, messages, files left behind."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
import independent_reader  # noqa: E402
from kom_process import hold_when, holds_open, release_with  # noqa: E402

KOM = None
DATA = os.environ.get("KOM_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "data"))


def kom(*args, cwd=None):
    return subprocess.run([KOM, *args], cwd=cwd, capture_output=True, timeout=120)


class KomTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kom-cli-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, content):
        with open(self.path(name), "wb") as out:
            out.write(content)

    def test_help_version_and_usage_errors(self):
        self.assertEqual(kom("--help").returncode, 0)
        # One screen: every command on a line of its own, and where to read on.
        usage = kom("--help").stdout
        self.assertIn(b"\n  unpack   unpack each", usage)
        self.assertLessEqual(usage.count(b"\n"), 23, usage)
        self.assertIn(b"kom help COMMAND", usage)
        self.assertEqual(kom("--version").returncode, 0)
        for args in [[], ["frobnicate", "x"], ["unpack"], ["list", "-i"], ["pack", "-j", "0", "x"],
                     ["unpack", "--bogus", "a.kom"], ["unpack", "notes.txt"], ["cat", "--json", "a.kom", "x"]]:
            result = kom(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertTrue(result.stderr.startswith(b"kom: "), result.stderr)

    def test_counts_are_said_in_the_form_of_their_number(self):
        # (files of the folder, what verify says, list's total, list's total for the pattern a.txt)
        cases = [
            ({"a.txt": b"x"}, "OK, 1 entry, 1 byte", "1 entry", "1 of 1 entry"),
            ({"a.txt": b"x", "b.txt": b"yz"}, "OK, 2 entries, 3 bytes", "2 entries", "1 of 2 entries"),
        ]
        for files, verified, total, chosen in cases:
            with self.subTest(files=sorted(files)):
                folder = "f%d" % len(files)
                os.mkdir(self.path(folder))
                for name, content in files.items():
                    self.write(os.path.join(folder, name), content)
                self.assertEqual(kom("pack", folder, cwd=self.dir).returncode, 0)
                archive = folder + ".Kom"
                result = kom("verify", archive, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout.decode()), (0, archive + ": " + verified + "\n"))
                self.assertTrue(kom("list", archive, cwd=self.dir).stdout.decode().endswith("  " + total + "\n"))
                self.assertTrue(kom("list", archive, "a.txt", cwd=self.dir).stdout.decode().endswith("  " + chosen + "\n"))
        # One change, and two.
        self.write(os.path.join("f2", "a.txt"), b"changed")
        self.assertEqual(kom("diff", "f2.Kom", cwd=self.dir).stdout.decode().splitlines()[-1],
                         "1 modified, 0 added, 0 with no file")
        self.assertEqual(kom("update", "-v", "f2.Kom", cwd=self.dir).stdout.decode().splitlines()[-1],
                         "f2.Kom: updated, 1 entry changed")
        self.write(os.path.join("f2", "a.txt"), b"again")
        self.write(os.path.join("f2", "b.txt"), b"again")
        self.assertEqual(kom("update", "-v", "f2.Kom", cwd=self.dir).stdout.decode().splitlines()[-1],
                         "f2.Kom: updated, 2 entries changed")

    def test_unpack_and_list_reference_archives(self):
        for name in ["basic", "names", "empty"]:
            shutil.copy(os.path.join(DATA, name + ".kom"), self.path(name + ".KOM"))
        result = kom("unpack", "basic.KOM", "names.KOM", self.path("empty.KOM"), cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        for name in ["basic", "names"]:
            expected = os.path.join(DATA, "expected", name)
            self.assertEqual(sorted(os.listdir(self.path(name))), sorted(os.listdir(expected)))
            for entry in os.listdir(expected):
                with open(self.path(name, entry), "rb") as a, open(os.path.join(expected, entry), "rb") as b:
                    self.assertEqual(a.read(), b.read(), entry)
        self.assertEqual(os.listdir(self.path("empty")), [])

        listing = kom("list", self.path("basic.KOM"))
        self.assertEqual(listing.returncode, 0)
        header, *lines = listing.stdout.decode().splitlines()
        self.assertEqual(header.split(), ["Size", "Compressed", "Ratio", "CheckSum", "FileTime", "Name"])
        self.assertEqual(len(lines), 4)
        self.assertIn("e5fb0ab1", lines[0])
        self.assertIn("2012-06-25 15:06:48", lines[0])
        self.assertEqual(lines[0].split()[:3], ["3", "11", "366.7%"])  # 11 bytes stored for 3
        self.assertTrue(lines[0].endswith("a.txt"))
        self.assertIn("3 entries", lines[3])
        listed = json.loads(kom("list", "--json", self.path("names.KOM")).stdout)
        self.assertEqual([e["name"] for e in listed["entries"]], ["中文 名.txt", "a&b'c\"<>.dat", ".hidden"])
        self.assertEqual(listed["totalSize"], 13)

    def test_failures_name_the_file_and_exit_1(self):
        self.write("bad.kom", b"definitely not an archive, but long enough to hold a header of 72 bytes....")
        result = kom("unpack", self.path("bad.kom"))
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(("kom: " + self.path("bad.kom") + ": ").encode()), result.stderr)
        self.assertFalse(os.path.exists(self.path("bad")))
        result = kom("pack", self.path("no-such-folder"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"no-such-folder", result.stderr)
        self.assertFalse(os.path.exists(self.path("no-such-folder.Kom")))

    def test_pack_is_read_rule_by_rule_by_an_independent_reader(self):
        folder = self.path("mixed")
        os.mkdir(folder)
        contents = {
            "中文 名.txt": "你好".encode() * 50,
            "a&b'c\"<>.dat": b"markup",
            ".hidden": b"h",
            "empty.bin": b"",
            "big.bin": os.urandom(300000) + b"x" * 300000,
        }
        files = {}
        for i, (name, content) in enumerate(contents.items()):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(content)
            mtime = 1340636809 + i * 3601  # odd seconds included
            os.utime(os.path.join(folder, name), (mtime, mtime))
            files[name] = (content, mtime)
        result = kom("pack", folder + "/")
        # The one name Windows cannot hold is stored, with a warning.
        warning = ("kom: %s: warning: Windows does not allow the character \" in file names; "
                   "this entry will not unpack on Windows\n" % os.path.join(folder, "a&b'c\"<>.dat"))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", warning.encode()))
        self.assertEqual(independent_reader.check_archive(self.path("mixed.Kom"), files), [])
        verified = kom("verify", self.path("mixed.Kom"))
        self.assertEqual(verified.returncode, 0)
        self.assertIn(b"OK, 5 entries", verified.stdout)

        shutil.move(folder, self.path("original"))
        self.assertEqual(kom("unpack", "-j", "2", self.path("mixed.Kom")).returncode, 0)
        for name, content in contents.items():
            with open(self.path("mixed", name), "rb") as unpacked:
                self.assertEqual(unpacked.read(), content)

    def test_update_usage_errors(self):
        for args in [["update"], ["update", "a.kom", "folder", "more"], ["update", "notes.txt"],
                     ["pack", "-o", "x.kom", "a", "b"], ["pack", "-o"], ["pack", "-v", "a"],
                     ["unpack", "-o", "x.kom", "a.kom"]]:
            result = kom(*args, cwd=self.dir)
            self.assertEqual(result.returncode, 2, args)
            self.assertTrue(result.stderr.startswith(b"kom: "), result.stderr)

    def test_the_modders_loop_with_update(self):
        shutil.copy(os.path.join(DATA, "basic.kom"), self.path("basic.kom"))
        self.assertEqual(kom("unpack", "basic.kom", cwd=self.dir).returncode, 0)
        with open(self.path("basic.kom"), "rb") as f:
            original = f.read()

        # Nothing changed: the archive is not written, and -v says so.
        os.utime(self.path("basic", "a.txt"), (2000000000, 2000000000))
        result = kom("update", "-v", "basic.kom", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode().splitlines(),
                         ["kept a.txt", "kept empty.bin", "kept lorem.txt",
                          "basic.kom: nothing changed; the archive was not rewritten"])
        with open(self.path("basic.kom"), "rb") as f:
            self.assertEqual(f.read(), original)

        self.write(os.path.join("basic", "a.txt"), b"xyz")
        os.remove(self.path("basic", "empty.bin"))
        self.write(os.path.join("basic", "new.txt"), b"new")
        result = kom("update", "-v", "-v", self.path("basic.kom"), self.path("basic"))
        self.assertEqual(result.returncode, 0, result.stderr)
        # The entry whose file is gone is kept, and said so (named with -v -v).
        self.assertEqual(result.stdout.decode().splitlines(),
                         ["replaced a.txt", "no-file empty.bin", "kept lorem.txt", "added new.txt",
                          self.path("basic.kom") + ": updated, 2 entries changed"])
        verified = kom("verify", self.path("basic.kom"))
        self.assertEqual(verified.returncode, 0, verified.stdout)
        self.assertIn(b"OK, 4 entries", verified.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["basic", "basic.kom"])
        # Without -v an update prints nothing on stdout.
        self.write(os.path.join("basic", "a.txt"), b"abc")
        self.assertEqual(kom("update", "basic.kom", cwd=self.dir).stdout, b"")
        self.assertEqual(kom("update", "--delete", "-q", "basic.kom", cwd=self.dir).stdout, b"")
        self.assertIn(b"OK, 3 entries", kom("verify", self.path("basic.kom")).stdout)

        missing = kom("update", self.path("nothing.kom"))
        self.assertEqual(missing.returncode, 1)
        self.assertTrue(missing.stderr.startswith(("kom: " + self.path("nothing")).encode()), missing.stderr)

    def test_pack_elsewhere_replaces_the_unpacked_archive_and_warns(self):
        os.mkdir(self.path("data"))
        os.mkdir(self.path("data", "sub"))
        self.write(os.path.join("data", "a.txt"), b"a")
        self.write(os.path.join("data", "con.txt"), b"device")
        self.write(os.path.join("data", "tab\there"), b"a control character")
        self.write("data.kom", b"the archive it came from")
        result = kom("pack", "data", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        folder = "data"  # named as typed
        self.assertEqual(result.stderr.decode().splitlines(), [
            "kom: %s: warning: sub-folder not stored: 0 files; only the files directly inside a folder are packed"
            % os.path.join(folder, "sub"),
            "kom: %s: warning: Windows reserves the name con for a device; this entry will not unpack on Windows"
            % os.path.join(folder, "con.txt"),
            "kom: %s: warning: Windows does not allow the control character U+0009 in file names; this entry will "
            "not unpack on Windows" % os.path.join(folder, "tab\\x09here")])  # shown escaped
        self.assertEqual(sorted(os.listdir(self.dir)), ["data", "data.kom"])
        listed = json.loads(kom("list", "--json", self.path("data.kom")).stdout)
        self.assertEqual([e["name"] for e in listed["entries"]], ["a.txt", "con.txt", "tab\there"])

        os.mkdir(self.path("out"))
        result = kom("pack", "-q", "-o", os.path.join("out", "game.kom"), "data", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertEqual(os.listdir(self.path("out")), ["game.kom"])
        self.assertEqual(kom("verify", self.path("out", "game.kom")).returncode, 0)

    def test_pack_counts_the_files_of_each_sub_folder_it_leaves_out(self):
        os.mkdir(self.path("data"))
        self.write(os.path.join("data", "a.txt"), b"a")
        # Each sub-folder: the files it holds at any depth, and the count said.
        cases = [
            ("empty", [], "0 files"),
            ("one", ["x.txt"], "1 file"),
            ("deep", ["1", "2", os.path.join("in", "3"), os.path.join("in", "more", "4"), os.path.join("in", "5"),
                      os.path.join("also", "6")], "6 files"),
        ]
        for sub, files, _ in cases:
            os.mkdir(self.path("data", sub))
            for name in files:
                os.makedirs(os.path.dirname(self.path("data", sub, name)), exist_ok=True)
                self.write(os.path.join("data", sub, name), b"left out")
        # Folders in a sub-folder are not files; a link back up is not followed.
        os.mkdir(self.path("data", "one", "nothing here"))
        os.symlink("..", self.path("data", "deep", "up"))
        result = kom("pack", "data", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = sorted("kom: %s: warning: sub-folder not stored: %s; only the files directly inside a folder are "
                          "packed" % (os.path.join("data", sub), count) for sub, _, count in cases)
        self.assertEqual(sorted(result.stderr.decode().splitlines()), expected)
        listed = json.loads(kom("list", "--json", self.path("data.Kom")).stdout)
        self.assertEqual([e["name"] for e in listed["entries"]], ["a.txt"])

    def test_interrupt_cleans_up(self):
        folder = self.path("big")
        os.mkdir(folder)
        for i in range(4):
            with open(os.path.join(folder, "part%d" % i), "wb") as out:
                out.write(os.urandom(24 << 20))
        self.write("big.Kom", b"the previous archive")
        process = subprocess.Popen([KOM, "pack", "-j", "1", folder], stderr=subprocess.PIPE)
        # Interrupted while it compresses a member: the others are left.
        parts = [os.path.join(folder, "part%d" % i) for i in range(4)]
        hold_when(self, process, lambda: any(holds_open(process, part) for part in parts), "compressing")
        release_with(process, signal.SIGINT)
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130, stderr)
        self.assertIn(b"interrupted", stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["big", "big.Kom"])
        with open(self.path("big.Kom"), "rb") as previous:
            self.assertEqual(previous.read(), b"the previous archive")

    def test_verify_reports_each_problem_and_exits_1(self):
        with open(os.path.join(DATA, "basic.kom"), "rb") as archive:
            data = bytearray(archive.read())
        data[-20] ^= 0x01
        self.write("flipped.kom", bytes(data))
        result = kom("verify", self.path("flipped.kom"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"kom: " + self.path("flipped.kom").encode() + b": lorem.txt: ", result.stderr)
        self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    KOM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
