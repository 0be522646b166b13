"""kom update, add, delete, rename and diff end to end: what they print,
their exit statuses, and that an archive is never changed when a command
says it was not."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

KOM = None
DATA = os.environ.get("KOM_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "data"))


def kom(*args, cwd=None):
    return subprocess.run([KOM, *args], cwd=cwd, capture_output=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class EditTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kom-edit-")
        shutil.copy(os.path.join(DATA, "basic.kom"), self.path("DATA.KOM"))  # a.txt, empty.bin, lorem.txt

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, content):
        with open(self.path(name), "wb") as out:
            out.write(content)

    def names(self, archive="DATA.KOM"):
        listed = kom("list", "--json", self.path(archive))
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return [e["name"] for e in json.loads(listed.stdout)["entries"]]

    def assertSound(self, archive="DATA.KOM"):
        verified = kom("verify", self.path(archive))
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)

    def test_update_from_a_folder_of_one_extracted_file_keeps_the_others(self):
        self.assertEqual(kom("extract", "DATA.KOM", "a.txt", "-o", "work", cwd=self.dir).returncode, 0)
        self.write(os.path.join("work", "a.txt"), b"edited")
        before = read(self.path("DATA.KOM"))

        # diff and update -n say the same, and change nothing.
        diff = kom("diff", "DATA.KOM", "work", cwd=self.dir)
        self.assertEqual((diff.returncode, diff.stdout, diff.stderr),
                         (1, b"M a.txt\nD empty.bin\nD lorem.txt\n", b""))
        dry = kom("update", "-n", "DATA.KOM", "work", cwd=self.dir)
        self.assertEqual((dry.returncode, dry.stdout, dry.stderr), (0, diff.stdout, b""))
        self.assertEqual(read(self.path("DATA.KOM")), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["DATA.KOM", "work"])

        result = kom("update", "DATA.KOM", "work", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout), (0, b""), result.stderr)
        self.assertEqual(result.stderr.decode(),
                         "kom: DATA.KOM: 2 entries have no file in work; kept (--delete drops them)\n")
        self.assertEqual(self.names(), ["a.txt", "empty.bin", "lorem.txt"])
        self.assertSound()
        self.assertEqual(kom("cat", self.path("DATA.KOM"), "a.txt").stdout, b"edited")
        # -q silences the count; nothing changed now: not rewritten.
        quiet = kom("update", "-q", "-v", "DATA.KOM", "work", cwd=self.dir)
        self.assertEqual(quiet.stderr, b"")
        self.assertEqual(quiet.stdout.decode().splitlines(),
                         ["kept a.txt", "no-file empty.bin", "no-file lorem.txt",
                          "DATA.KOM: nothing changed; the archive was not rewritten"])

        # --delete drops them, naming each on stderr without -v.
        dropped = kom("update", "--delete", "DATA.KOM", "work", cwd=self.dir)
        self.assertEqual((dropped.returncode, dropped.stdout), (0, b""))
        self.assertEqual(dropped.stderr.decode().splitlines(),
                         ["kom: DATA.KOM: empty.bin: dropped: no file in work",
                          "kom: DATA.KOM: lorem.txt: dropped: no file in work"])
        self.assertEqual(self.names(), ["a.txt"])
        self.assertSound()

    def test_diff_of_two_archives_and_its_exit_statuses(self):
        shutil.copy(self.path("DATA.KOM"), self.path("old.kom"))
        self.assertEqual(kom("diff", "old.kom", "DATA.KOM", cwd=self.dir).returncode, 0)
        self.write("new.txt", b"new")
        self.assertEqual(kom("add", "DATA.KOM", "new.txt", cwd=self.dir).returncode, 0)
        self.assertEqual(kom("delete", "-q", "DATA.KOM", "empty.bin", cwd=self.dir).returncode, 0)
        self.write("a.txt", b"xyz")
        self.assertEqual(kom("add", "DATA.KOM", "a.txt", cwd=self.dir).returncode, 0)
        diff = kom("diff", "old.kom", "DATA.KOM", cwd=self.dir)
        self.assertEqual((diff.returncode, diff.stdout, diff.stderr),
                         (1, b"M a.txt\nD empty.bin\nA new.txt\n", b""))
        listed = json.loads(kom("diff", "--json", "old.kom", "DATA.KOM", cwd=self.dir).stdout)
        self.assertEqual(listed["differs"], True)
        self.assertEqual([(d["change"], d["name"]) for d in listed["differences"]],
                         [("M", "a.txt"), ("D", "empty.bin"), ("A", "new.txt")])
        # Trouble is 2, never 1: a missing archive, a folder that is not there.
        for args in [["diff", "old.kom", "missing.kom"], ["diff", "missing.kom", "old.kom"],
                     ["diff", "DATA.KOM"], ["diff", "notes.txt"]]:
            result = kom(*args, cwd=self.dir)
            self.assertEqual(result.returncode, 2, args)
            self.assertTrue(result.stderr.startswith(b"kom: "), result.stderr)

    def test_add_delete_rename_main_paths_and_refusals(self):
        os.mkdir(self.path("in"))
        self.write(os.path.join("in", "中文 名.txt"), "你好".encode())
        result = kom("add", "DATA.KOM", os.path.join("in", "中文 名.txt"), cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        result = kom("rename", "DATA.KOM", "中文 名.txt", "b.txt", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        result = kom("add", "DATA.KOM", "--as", "c.txt", os.path.join("in", "中文 名.txt"), cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.names(), ["a.txt", "empty.bin", "lorem.txt", "b.txt", "c.txt"])
        result = kom("delete", "DATA.KOM", "[bc].txt", "empty.bin", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout), (0, b""))
        self.assertEqual(result.stderr.decode().splitlines(),
                         ["kom: DATA.KOM: empty.bin: deleted", "kom: DATA.KOM: b.txt: deleted",
                          "kom: DATA.KOM: c.txt: deleted"])
        self.assertEqual(self.names(), ["a.txt", "lorem.txt"])
        self.assertSound()

        before = read(self.path("DATA.KOM"))
        refusals = [
            (["add", "DATA.KOM", "in"], 2, b"kom update"),                     # a folder
            (["add", "DATA.KOM", "--as", "x", "in/a", "in/b"], 2, b"--as"),
            (["add", "DATA.KOM", "missing.txt"], 1, b"missing.txt"),
            (["delete", "DATA.KOM", "a.txt", "*.none"], 1, b"*.none: no entry matches"),
            (["rename", "DATA.KOM", "a.txt", "lorem.txt"], 1, b"lorem.txt: an entry of this name"),
            (["rename", "DATA.KOM", "a.txt", "LOREM.TXT"], 1, b"letter case"),
            (["rename", "DATA.KOM", "a.txt", "../x"], 1, b"cannot name an entry so"),
            (["rename", "DATA.KOM", "none", "x"], 1, b"none: no entry of this name"),
        ]
        for args, status, said in refusals:
            result = kom(*args, cwd=self.dir)
            self.assertEqual(result.returncode, status, (args, result.stderr))
            self.assertIn(said, result.stderr, args)
            self.assertEqual(read(self.path("DATA.KOM")), before, args)
            self.assertEqual(sorted(os.listdir(self.dir)), ["DATA.KOM", "in"], args)


    @unittest.skipIf(os.name == "nt", "links whose names differ in case need a folder that keeps case apart")
    def test_links_whose_names_differ_in_case_are_two_unchanged_files(self):
        os.mkdir(self.path("d"))
        self.write(os.path.join("d", "a.txt"), b"hi")
        os.link(self.path("d", "a.txt"), self.path("d", "A.TXT"))
        self.write(os.path.join("d", "b"), b"bee")
        os.symlink("b", self.path("d", "B"))
        self.assertEqual(kom("pack", "d", cwd=self.dir).returncode, 0)
        packed = read(self.path("d.Kom"))
        # Warned of (Windows would take each pair for one file), and unchanged.
        diff = kom("diff", "d.Kom", cwd=self.dir)
        self.assertEqual((diff.returncode, diff.stdout), (0, b""), diff.stderr)
        for args in (["update", "-v"], ["update", "-v", "--delete"], ["update", "-v"]):
            result = kom(*args, "d.Kom", cwd=self.dir)
            self.assertEqual(result.returncode, 0, (args, result.stderr))
            self.assertNotIn(b"dropped", result.stderr)
            self.assertNotIn(b"no file", result.stderr)
            self.assertTrue(result.stdout.endswith(b"d.Kom: nothing changed; the archive was not rewritten\n"),
                            result.stdout)
        self.assertEqual(read(self.path("d.Kom")), packed)
        self.assertEqual(len(self.names("d.Kom")), 4)

    def test_an_empty_option_value_is_a_usage_error(self):
        self.write("f.txt", b"f")
        os.mkdir(self.path("d4"))
        self.write(os.path.join("d4", "x"), b"x")
        before = read(self.path("DATA.KOM"))
        for args in (["add", "DATA.KOM", "--as", "", "f.txt"], ["pack", "-o", "", "d4"],
                     ["extract", "-o", "", "DATA.KOM", "a.txt"], ["unpack", "-j", "", "DATA.KOM"]):
            result = kom(*args, cwd=self.dir)
            self.assertEqual(result.returncode, 2, (args, result.stderr))
            self.assertIn(b"needs a value", result.stderr, args)
        self.assertEqual(read(self.path("DATA.KOM")), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["DATA.KOM", "d4", "f.txt"])

    def test_update_says_excluded_of_entries_whose_file_a_pattern_left_out(self):
        self.assertEqual(kom("unpack", "DATA.KOM", cwd=self.dir).returncode, 0)
        os.remove(self.path("DATA", "empty.bin"))
        result = kom("update", "--exclude", "lorem.*", "DATA.KOM", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout), (0, b""), result.stderr)
        self.assertEqual(result.stderr.decode().splitlines(),
                         ["kom: DATA.KOM: 1 entries have no file in DATA; kept (--delete drops them)",
                          "kom: DATA.KOM: 1 entry's file in DATA is excluded (--exclude or .komignore); kept "
                          "(--delete drops them)"])
        self.write(os.path.join("DATA", ".komignore"), "lorem.*\n".encode("utf-16"))   # with a byte-order mark
        dropped = kom("update", "--delete", "DATA.KOM", cwd=self.dir)
        self.assertEqual((dropped.returncode, dropped.stdout), (0, b""), dropped.stderr)
        self.assertEqual(dropped.stderr.decode().splitlines(),
                         ["kom: DATA.KOM: empty.bin: dropped: no file in DATA",
                          "kom: DATA.KOM: lorem.txt: dropped: its file in DATA is excluded (--exclude or .komignore)"])
        self.assertEqual(self.names(), ["a.txt"])
        # pack names what it leaves out of the archive it replaces.
        shutil.copy(os.path.join(DATA, "basic.kom"), self.path("DATA.KOM"))
        packed = kom("pack", "DATA", cwd=self.dir)
        self.assertEqual(packed.returncode, 0, packed.stderr)
        self.assertIn(b'lorem.txt: warning: left out by the pattern "lorem.*" of .komignore; DATA.KOM holds it',
                      packed.stderr)

    def test_names_that_would_steer_kom_are_refused_and_long_names_warned_of(self):
        self.write("f.txt", b"f")
        before = read(self.path("DATA.KOM"))
        for args in (["add", "DATA.KOM", "--as", ".komignore", "f.txt"],
                     ["add", "DATA.KOM", "--as", ".f.txt.abcdefghij.tmp", "f.txt"],
                     ["rename", "DATA.KOM", "a.txt", ".komignore"],
                     ["rename", "DATA.KOM", "a.txt", ".a.txt.0123456789.tmp"]):
            result = kom(*args, cwd=self.dir)
            self.assertEqual(result.returncode, 1, (args, result.stderr))
            self.assertIn(b"pack and update", result.stderr, args)
            self.assertEqual(read(self.path("DATA.KOM")), before, args)
        long_name = "\u00e9" * 200   # 400 bytes in UTF-8, 200 UTF-16 units
        result = kom("rename", "DATA.KOM", "a.txt", long_name, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"400 bytes long in UTF-8", result.stderr)
        self.assertIn(long_name, self.names())

if __name__ == "__main__":
    KOM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
