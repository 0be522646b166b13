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

        # diff names every difference and counts them; --changed leaves out
        # the entries without a file; update -n says what update would do
        # with the same options, and exits as update would. None changes
        # anything.
        kept = b"kom: DATA.KOM: 2 entries have no file in work; they are kept (--delete drops them)\n"
        cases = [
            (["diff", "DATA.KOM", "work"],
             (1, b"M a.txt\nD empty.bin\nD lorem.txt\n1 modified, 0 added, 2 with no file\n", b"")),
            (["diff", "--changed", "DATA.KOM", "work"], (1, b"M a.txt\n1 modified, 0 added, 2 with no file\n", b"")),
            (["update", "-n", "DATA.KOM", "work"], (0, b"M a.txt\n", kept)),
            (["update", "-nv", "DATA.KOM", "work"], (0, b"M a.txt\n", kept)),
            (["update", "-n", "--delete", "DATA.KOM", "work"], (0, b"M a.txt\nD empty.bin\nD lorem.txt\n", b"")),
            (["update", "-nq", "DATA.KOM", "work"], (0, b"M a.txt\n", b"")),
        ]
        for args, expected in cases:
            result = kom(*args, cwd=self.dir)
            self.assertEqual((result.returncode, result.stdout, result.stderr), expected, args)
        self.assertEqual(read(self.path("DATA.KOM")), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["DATA.KOM", "work"])

        result = kom("update", "DATA.KOM", "work", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout), (0, b""), result.stderr)
        self.assertEqual(result.stderr.decode(),
                         "kom: DATA.KOM: 2 entries have no file in work; they are kept (--delete drops them)\n")
        self.assertEqual(self.names(), ["a.txt", "empty.bin", "lorem.txt"])
        self.assertSound()
        self.assertEqual(kom("cat", self.path("DATA.KOM"), "a.txt").stdout, b"edited")
        # -q silences the count; nothing changed now: not rewritten. The
        # entries without a file are the count, unless -v -v names them.
        quiet = kom("update", "-q", "-v", "DATA.KOM", "work", cwd=self.dir)
        self.assertEqual(quiet.stderr, b"")
        self.assertEqual(quiet.stdout.decode().splitlines(),
                         ["kept a.txt", "DATA.KOM: nothing changed; the archive was not rewritten"])
        quiet = kom("update", "-qvv", "DATA.KOM", "work", cwd=self.dir)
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

    def test_pack_over_an_archive_says_how_many_entries_had_no_file(self):
        # basic.kom's a.txt, empty.bin, lorem.txt, unpacked; some files gone.
        cases = [
            ([], [], ""),
            ([], ["a.txt"], ""),   # other bytes: still its file
            (["lorem.txt"], [],
             "kom: DATA.KOM: 1 entry had no file in DATA and is no longer in it (kom update keeps such entries)\n"),
            (["lorem.txt", "empty.bin"], [],
             "kom: DATA.KOM: 2 entries had no file in DATA and are no longer in it (kom update keeps such entries)\n"),
        ]
        for removed, edited, said in cases:
            for quiet in ([], ["-q"]):
                with self.subTest(removed=removed, edited=edited, quiet=quiet):
                    shutil.copy(os.path.join(DATA, "basic.kom"), self.path("DATA.KOM"))
                    shutil.rmtree(self.path("DATA"), ignore_errors=True)
                    self.assertEqual(kom("unpack", "DATA.KOM", cwd=self.dir).returncode, 0)
                    for name in removed:
                        os.remove(self.path("DATA", name))
                    for name in edited:
                        self.write(os.path.join("DATA", name), b"edited")
                    result = kom("pack", *quiet, "DATA", cwd=self.dir)
                    self.assertEqual((result.returncode, result.stdout), (0, b""), result.stderr)
                    self.assertEqual(result.stderr.decode(), "" if quiet else said)
                    # pack's meaning stays: the archive holds the folder's files.
                    self.assertEqual(self.names(), sorted(os.listdir(self.path("DATA"))))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["DATA", "DATA.KOM"])

    def test_pack_over_an_archive_groups_the_thousands_of_entries_left_out(self):
        os.mkdir(self.path("partial"))
        for i in range(1401):
            self.write(os.path.join("partial", "f%04d" % i), b"%d" % i)
        self.assertEqual(kom("pack", "-q", "partial", "-o", "other.kom", cwd=self.dir).returncode, 0)
        for i in range(1, 1401):
            os.remove(self.path("partial", "f%04d" % i))
        result = kom("pack", "partial", "-o", "other.kom", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout), (0, b""), result.stderr)
        self.assertEqual(result.stderr.decode(), "kom: other.kom: 1,400 entries had no file in partial and are no "
                                                 "longer in it (kom update keeps such entries)\n")
        self.assertEqual(self.names("other.kom"), ["f0000"])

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
                         (1, b"M a.txt\nD empty.bin\nA new.txt\n1 modified, 1 added, 1 deleted\n", b""))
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

    def test_update_refuses_a_folder_with_a_file_for_no_entry(self):
        os.mkdir(self.path("downloads"))
        self.write(os.path.join("downloads", "readme.txt"), b"read me")
        self.write(os.path.join("downloads", "setup.exe"), b"MZ")
        before = read(self.path("DATA.KOM"))
        said = b"kom: downloads: none of its files is an entry of DATA.KOM; is it the right folder? (kom add adds files)\n"
        for args in (["update", "DATA.KOM", "downloads"], ["update", "--delete", "DATA.KOM", "downloads"],
                     ["update", "-n", "DATA.KOM", "downloads"]):
            result = kom(*args, cwd=self.dir)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", said), args)
        self.assertEqual(read(self.path("DATA.KOM")), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["DATA.KOM", "downloads"])
        # One file of an entry's name is enough: the others are added.
        self.write(os.path.join("downloads", "a.txt"), b"a")
        result = kom("update", "-q", "DATA.KOM", "downloads", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.names(), ["a.txt", "empty.bin", "lorem.txt", "readme.txt", "setup.exe"])

    def test_a_cut_off_archive_is_refused_as_one(self):
        whole = read(self.path("DATA.KOM"))
        self.write("cut.kom", whole[:1000])   # lorem.txt's data runs past the end
        os.mkdir(self.path("cut"))
        self.write(os.path.join("cut", "a.txt"), b"new")
        said = (b"kom: cut.kom is cut off at 1,000 of %s bytes: 1 entry lost; an edit cannot keep it, so nothing was "
                b"changed (kom unpack writes the entries that are whole)\n" % f"{len(whole):,}".encode())
        for args in (["update", "cut.kom"], ["update", "-n", "cut.kom"], ["add", "cut.kom", "DATA.KOM"],
                     ["delete", "cut.kom", "a.txt"], ["rename", "cut.kom", "a.txt", "b.txt"]):
            result = kom(*args, cwd=self.dir)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", said), args)
        self.assertEqual(read(self.path("cut.kom")), whole[:1000])
        self.assertEqual(sorted(os.listdir(self.dir)), ["DATA.KOM", "cut", "cut.kom"])

    def test_errors_name_the_real_problem(self):
        """Command line -> exit status and the whole of stderr."""
        self.write("newfile.lua", b"print('hi')\n")
        os.mkdir(self.path("game"))
        self.write(os.path.join("game", "quest.xml"), b"<?xml version='1.0'?>\n<quest>" + b" " * 100 + b"</quest>\n")
        cases = [
            (["update", "game.kom"], 1, b"kom: game.kom: no such archive\n"),
            (["diff", "nonexist.kom"], 2, b"kom: nonexist.kom: no such archive\n"),
            (["diff", "DATA.KOM", "nothing"], 2, b"kom: nothing: no such archive or folder\n"),
            (["update", "DATA.KOM", "nothing"], 1, b"kom: nothing: no such folder\n"),
            (["update", "DATA.KOM", "newfile.lua"], 1, b"kom: newfile.lua: not a folder\n"),
            (["add", "newfile.lua", "DATA.KOM"], 1,
             b"kom: newfile.lua: not a KOM archive; DATA.KOM is one: give the archive first\n"),
            (["add", "newfile.lua", "game/quest.xml"], 1, b"kom: newfile.lua: not a KOM archive\n"),
            (["diff", "DATA.KOM", "game/quest.xml"], 2, b"kom: game/quest.xml: not a KOM archive\n"),
            # The archive given after a folder or another file: the order looks swapped.
            (["update", "game", "DATA.KOM"], 1, b"kom: game: not a KOM archive; DATA.KOM is one: give the archive first\n"),
            (["diff", "game", "DATA.KOM"], 2, b"kom: game: not a KOM archive; DATA.KOM is one: give the archive first\n"),
            (["update", "newfile.lua", "DATA.KOM"], 1,
             b"kom: newfile.lua: not a KOM archive; DATA.KOM is one: give the archive first\n"),
            (["diff", "game/quest.xml", "DATA.KOM"], 2,
             b"kom: game/quest.xml: not a KOM archive; DATA.KOM is one: give the archive first\n"),
            (["add", "game", "DATA.KOM"], 1, b"kom: game: not a KOM archive; DATA.KOM is one: give the archive first\n"),
            # No archive at all: no hint.
            (["diff", "newfile.lua", "game/quest.xml"], 2, b"kom: newfile.lua: not a KOM archive\n"),
            (["list", "game/quest.xml"], 1, b"kom: game/quest.xml: not a KOM archive\n"),
            (["upack", "DATA.KOM"], 2,
             b'kom: unknown command "upack"; did you mean unpack?\n(kom help lists every command)\n'),
            (["verfiy", "DATA.KOM"], 2,
             b'kom: unknown command "verfiy"; did you mean verify?\n(kom help lists every command)\n'),
            (["frobnicate"], 2, b'kom: unknown command "frobnicate"\n(kom help lists every command)\n'),
            # An archive or a folder where the command belongs (dropped on
            # kom in a file manager): what was meant; any other file is an
            # unknown command.
            (["DATA.KOM"], 2, b"kom: DATA.KOM: did you mean kom unpack DATA.KOM? (or drop it on komdrop)\n"),
            (["game"], 2, b"kom: game: did you mean kom pack game? (or drop it on komdrop)\n"),
            (["game/", "x"], 2, b"kom: game/: did you mean kom pack game/? (or drop it on komdrop)\n"),
            (["newfile.lua"], 2, b'kom: unknown command "newfile.lua"\n(kom help lists every command)\n'),
        ]
        if sys.platform != "win32":   # a folder that tells letter case apart
            cases.append((["update", "data.kom"], 1, b"kom: data.kom: no such archive; did you mean DATA.KOM?\n"))
            cases.append((["cat", "data.kom", "a.txt"], 1, b"kom: data.kom: no such archive; did you mean DATA.KOM?\n"))
        before = read(self.path("DATA.KOM"))
        for args, status, said in cases:
            result = kom(*args, cwd=self.dir)
            self.assertEqual((result.returncode, result.stderr), (status, said), args)
        self.assertEqual(read(self.path("DATA.KOM")), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["DATA.KOM", "game", "newfile.lua"])

    def test_add_delete_rename_main_paths_and_refusals(self):
        os.mkdir(self.path("in"))
        self.write(os.path.join("in", "中文 名.txt"), "你好".encode())
        # Each editing command names what it did, one line per entry, as
        # delete does; -q says nothing.
        result = kom("add", "DATA.KOM", os.path.join("in", "中文 名.txt"), cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", "kom: DATA.KOM: 中文 名.txt: added\n".encode()))
        result = kom("rename", "DATA.KOM", "中文 名.txt", "b.txt", cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", "kom: DATA.KOM: 中文 名.txt: renamed to b.txt\n".encode()))
        self.write(os.path.join("in", "b.txt"), b"other")
        self.write(os.path.join("in", "d.txt"), b"d")
        result = kom("add", "DATA.KOM", os.path.join("in", "b.txt"), os.path.join("in", "d.txt"), cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b"kom: DATA.KOM: b.txt: replaced\nkom: DATA.KOM: d.txt: added\n"))
        result = kom("add", "DATA.KOM", os.path.join("in", "d.txt"), cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b"kom: DATA.KOM: d.txt: unchanged\n"))
        for quiet in (["add", "-q", "DATA.KOM", os.path.join("in", "b.txt")],
                      ["rename", "-q", "DATA.KOM", "d.txt", "e.txt"],
                      ["delete", "-q", "DATA.KOM", "e.txt"]):
            result = kom(*quiet, cwd=self.dir)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""), quiet)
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
            # What "kom add DATA.KOM *" in the archive's folder gives, by any name that reaches it.
            (["add", "DATA.KOM", "in/b.txt", "DATA.KOM"], 1, b"kom: DATA.KOM: is the archive itself"),
            (["add", "DATA.KOM", "./in/../DATA.KOM"], 1, b"is the archive itself"),
            (["delete", "DATA.KOM", "a.txt", "*.none"], 1, b"*.none: no entry matches this name or pattern\n"),
            (["rename", "DATA.KOM", "a.txt", "lorem.txt"], 1, b"lorem.txt: an entry of this name"),
            (["rename", "DATA.KOM", "a.txt", "LOREM.TXT"], 1, b"letter case"),
            (["rename", "DATA.KOM", "a.txt", "../x"], 1, b"cannot name an entry so"),
            (["rename", "DATA.KOM", "none", "x"], 1, b"none: no entry matches this name or pattern\n"),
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
                         ["kom: DATA.KOM: 1 entry has no file in DATA; it is kept (--delete drops it)",
                          "kom: DATA.KOM: 1 entry's file in DATA is excluded (--exclude or .komignore); it is kept "
                          "(--delete drops it)"])
        listed = kom("update", "-qvv", "--exclude", "lorem.*", "DATA.KOM", cwd=self.dir)
        self.assertEqual(listed.stdout.decode().splitlines(),
                         ["kept a.txt", "no-file empty.bin", "excluded lorem.txt",
                          "DATA.KOM: nothing changed; the archive was not rewritten"], listed.stderr)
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
