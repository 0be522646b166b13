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


    def test_delete_and_extract_choose_as_list_and_cat_do(self):
        # a[1].txt and a1.txt: the exact name chooses one entry; -i for
        # extract and delete as for list and cat.
        os.mkdir(self.path("in"))
        for name in ("a[1].txt", "A1.TXT"):
            self.write(os.path.join("in", name), name.encode())
            self.assertEqual(kom("add", "DATA.KOM", os.path.join("in", name), cwd=self.dir).returncode, 0)
        before = read(self.path("DATA.KOM"))
        listed = kom("list", "--json", "-i", "DATA.KOM", "A.TXT", "a[1].txt", cwd=self.dir)
        self.assertEqual([e["name"] for e in json.loads(listed.stdout)["entries"]], ["a.txt", "a[1].txt"])
        result = kom("extract", "-i", "-o", "out", "DATA.KOM", "A.TXT", "a[1].txt", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["a.txt", "a[1].txt"])
        result = kom("extract", "-o", "none", "DATA.KOM", "A.TXT", cwd=self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(self.path("none")))
        self.assertEqual(read(self.path("DATA.KOM")), before)

        result = kom("delete", "DATA.KOM", "a[1].txt", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b"kom: DATA.KOM: a[1].txt: deleted\n"))
        self.assertEqual(self.names(), ["a.txt", "empty.bin", "lorem.txt", "A1.TXT"])
        result = kom("delete", "--ignore-case", "DATA.KOM", "a1.txt", "LOREM.txt", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.names(), ["a.txt", "empty.bin"])
        self.assertSound()


if __name__ == "__main__":
    KOM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
