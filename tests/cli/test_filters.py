"""Which files a folder gives an archive (--exclude, .komignore, the archive
inside its own folder, leftovers) and which entries list and cat choose,
through the kom program."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

KOM = None
TEMP_NAME = re.compile(r"^\..+\.[a-z0-9]{10}\.tmp$")


def kom(*args, cwd=None):
    return subprocess.run([KOM, *args], cwd=cwd, capture_output=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, content):
    with open(path, "wb") as f:
        f.write(content)


def names(archive):
    listed = kom("list", "--json", archive)
    assert listed.returncode == 0, listed.stderr
    return [entry["name"] for entry in json.loads(listed.stdout)["entries"]]


class FiltersTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kom-filters-")
        self.data = self.path("data")
        os.mkdir(self.data)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def fill(self, files):
        for name, content in files.items():
            write(os.path.join(self.data, name), content)

    def temporaries(self):
        return [name for _, _, files in os.walk(self.dir) for name in files if TEMP_NAME.match(name)]

    def test_the_archive_inside_its_folder_is_never_its_own_member(self):
        self.fill({"a.txt": b"a", "b.bin": os.urandom(50000)})
        inside = os.path.join(self.data, "inside.kom")
        first = kom("pack", "-o", inside, self.data)
        self.assertEqual((first.returncode, first.stderr), (0, b""))
        before = read(inside)
        second = kom("pack", "-o", inside, self.data)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stderr.decode(),
                         "kom: %s: warning: not stored: this is the archive being written\n" % inside)
        after = read(inside)
        self.assertEqual(after[:64] + after[68:], before[:64] + before[68:])  # all but the table time
        self.assertEqual(names(inside), ["a.txt", "b.bin"])

        updated = kom("update", "-v", inside, self.data)
        self.assertEqual(updated.returncode, 0, updated.stderr)
        self.assertIn(b"nothing changed; the archive was not rewritten", updated.stdout)
        self.assertEqual(read(inside), after)

    def test_an_archive_path_onto_a_file_of_the_folder_is_refused(self):
        self.fill({"a": b"the user's own file", "b": b"b"})
        for target in [os.path.join(self.data, "a"), os.path.join(self.data, "..", "data", "a")]:
            result = kom("pack", "-o", target, self.data)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(result.stderr.decode(), 'kom: %s: cannot write the archive over it: it is the '
                                                     'folder\'s own file "a", not an archive\n' % target)
            self.assertEqual(read(os.path.join(self.data, "a")), b"the user's own file")
            self.assertEqual(sorted(os.listdir(self.data)), ["a", "b"])
            self.assertEqual(self.temporaries(), [])

    def test_exclude_and_komignore_leave_files_out_of_pack_and_update(self):
        self.fill({"a.txt": b"a", "a.txt.bak": b"old", "b.lua": b"b", "notes.psd": b"p",
                   ".komignore": b"# not for the game\r\n*.psd\r\n\r\n"})
        packed = kom("pack", "--exclude", "*.bak", self.data)
        self.assertEqual((packed.returncode, packed.stderr), (0, b""))
        archive = self.path("data.Kom")
        self.assertEqual(names(archive), ["a.txt", "b.lua"])
        before = read(archive)

        # New files that the patterns leave out change nothing.
        self.fill({"b.lua.bak": b"older", "more.psd": b"m"})
        updated = kom("update", "-v", "--exclude", "*.bak", archive, self.data)
        self.assertEqual(updated.returncode, 0, updated.stderr)
        self.assertIn(b"nothing changed", updated.stdout)
        self.assertEqual(read(archive), before)
        # Without the option only .komignore leaves files out.
        updated = kom("update", archive, self.data)
        self.assertEqual(updated.returncode, 0, updated.stderr)
        self.assertEqual(names(archive), ["a.txt", "b.lua", "a.txt.bak", "b.lua.bak"])  # added after the kept

    def test_leftovers_are_warned_of_once_and_packed(self):
        self.fill({"a.txt": b"a", "a.txt~": b"x", ".a.txt.swp": b"x", "Thumbs.db": b"x", "desktop.ini": b"x"})
        result = kom("pack", self.data)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("kom: %s: warning: 4 files look like an editor's or the system's "
                                            "leftovers and are packed (" % self.data), lines[0])
        self.assertIn("--exclude PATTERN or a .komignore file", lines[0])
        self.assertEqual(len(names(self.path("data.Kom"))), 5)
        self.assertEqual(len(kom("update", self.path("data.Kom")).stderr.decode().splitlines()), 1)
        self.assertEqual(kom("pack", "-q", self.data).stderr, b"")
        # A pattern silences the leftovers; what it leaves out of the archive
        # being replaced is named, once, and counted with what pack dropped.
        excluded = kom("pack", "--exclude", "*~", self.data)
        self.assertEqual(excluded.stderr.decode(),
                         'kom: %s: warning: left out by the --exclude pattern "*~"; data.Kom holds it as an entry, '
                         "and the archive written now will not\n"
                         "kom: %s.Kom: 1 entry had no file in %s and is no longer in it "
                         "(kom update keeps such entries)\n" % (os.path.join(self.data, "a.txt~"), self.data, self.data))
        self.assertEqual(kom("pack", "--exclude", "*~", self.data).stderr, b"")

    def make_archive(self):
        self.fill({"b.txt": b"B", "a[1].txt": b"bracket", "a1.txt": b"one", "\u00c4bc.txt": b"umlaut",
                   "c.lua": b"C"})
        self.assertEqual(kom("pack", "-q", self.data).returncode, 0)
        archive = self.path("data.Kom")
        self.assertEqual(names(archive), ["a1.txt", "a[1].txt", "b.txt", "c.lua", "\u00c4bc.txt"])
        return archive

    def test_list_chooses_entries_and_says_of_how_many(self):
        archive = self.make_archive()
        listed = kom("list", archive, "*.txt", "c.lua")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        *rows, total = listed.stdout.decode().splitlines()[1:]
        self.assertEqual([row.split()[-1] for row in rows], ["a1.txt", "a[1].txt", "b.txt", "c.lua", "\u00c4bc.txt"])
        self.assertTrue(total.endswith("  5 of 5 entries"), total)

        listed = kom("list", archive, "a[1].txt")       # the exact name, not the pattern's a1.txt
        self.assertEqual(listed.stdout.decode().splitlines()[1].split()[-1], "a[1].txt")
        self.assertTrue(listed.stdout.decode().splitlines()[-1].endswith("  1 of 5 entries"))

        listed = json.loads(kom("list", "--json", "-i", archive, "\u00e4BC.TXT").stdout)
        self.assertEqual(([e["name"] for e in listed["entries"]], listed["count"], listed["archiveEntries"]),
                         (["\u00c4bc.txt"], 1, 5))

        listed = kom("list", archive, "b*", "none*")
        self.assertEqual(listed.returncode, 1)
        self.assertTrue(listed.stdout.decode().splitlines()[-1].endswith("  1 of 5 entries"))
        self.assertEqual(listed.stderr.decode(),
                         "kom: %s: none*: no entry matches this name or pattern\n" % archive)

    def test_cat_writes_the_chosen_entries_in_table_order(self):
        archive = self.make_archive()
        cases = [
            (["c.lua", "b.txt"], [], b"BC"),
            (["*.txt"], [], b"onebracketBumlaut"),
            (["a[1].txt"], [], b"bracket"),
            (["a[1].txt", "a?.txt"], [], b"onebracket"),
            (["\u00e4BC.TXT"], ["-i"], b"umlaut"),
            (["*.LUA", "B.TXT"], ["--ignore-case"], b"BC"),
        ]
        for operands, options, expected in cases:
            result = kom("cat", *options, archive, *operands)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, expected, b""), operands)

        for operands in [["b.txt", "none"], ["\u00e4BC.TXT"], ["none*", "b.txt"]]:
            result = kom("cat", archive, *operands)
            self.assertEqual((result.returncode, result.stdout), (1, b""), operands)
            self.assertIn(b"no entry matches this name or pattern", result.stderr)


if __name__ == "__main__":
    KOM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
