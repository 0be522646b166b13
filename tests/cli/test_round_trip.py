"""The modder's round trip through the kom program: unpack --times, extract,
cat, damaged archives, verify's findings, per-command help."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

KOM = None
DATA = os.environ.get("KOM_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "data"))
COMMANDS = ["unpack", "extract", "cat", "pack", "update", "list", "verify"]


def kom(*args, cwd=None):
    return subprocess.run([KOM, *args], cwd=cwd, capture_output=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def entry_spans(archive):
    """(name, offset, compressed size) of each entry, read from the table."""
    table_size = int.from_bytes(archive[68:72], "little")
    position = 72 + table_size
    spans = []
    for element in ElementTree.fromstring(archive[72:position]):
        size = int(element.get("CompressedSize"))
        spans.append((element.get("Name"), position, size))
        position += size
    return spans


class RoundTripTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kom-round-trip-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def copy(self, name, as_name=None):
        shutil.copy(os.path.join(DATA, name), self.path(as_name or name))
        return self.path(as_name or name)

    def write(self, name, content):
        with open(self.path(name), "wb") as out:
            out.write(content)
        return self.path(name)

    def test_help_for_every_command(self):
        for command in COMMANDS:
            by_help = kom("help", command)
            by_option = kom(command, "--help")
            self.assertEqual((by_help.returncode, by_option.returncode), (0, 0), command)
            self.assertEqual(by_help.stdout, by_option.stdout, command)
            text = by_help.stdout.decode()
            self.assertTrue(text.startswith("usage: kom " + command + " "), text)
            self.assertRegex(text, r"\nexamples?:\n  kom " + command)
            self.assertIn(command, kom("--help").stdout.decode())
        self.assertIn("-o DIR|--output DIR", kom("help", "extract").stdout.decode())
        self.assertIn("-o ARCHIVE|--output ARCHIVE", kom("help", "pack").stdout.decode())
        self.assertEqual(kom("help", "frobnicate").returncode, 2)
        self.assertEqual(kom("help", "unpack", "pack").returncode, 2)
        # A usage error shows that command's usage line.
        result = kom("extract", "-x", "a.kom")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"usage: kom extract ", result.stderr)

    def test_unpack_times_then_pack_gives_back_the_archive(self):
        original = read(self.copy("basic.kom"))
        result = kom("unpack", "--times", "basic.kom", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        os.rename(self.path("basic.kom"), self.path("original.kom"))
        self.assertEqual(kom("pack", "basic", cwd=self.dir).returncode, 0)
        packed = read(self.path("basic.Kom"))
        self.assertEqual(len(packed), len(original))
        self.assertEqual(packed[:64] + packed[68:], original[:64] + original[68:])  # all but the table time

        # The other archives were written with another order and layout of
        # the table: the same entries, contents and times come back.
        for name in ["names", "empty"]:
            self.copy(name + ".kom", name + "-original.kom")
            self.assertEqual(kom("extract", "-t", "-o", name, name + "-original.kom", cwd=self.dir).returncode, 0)
            self.assertEqual(kom("pack", name, cwd=self.dir).returncode, 0)
            before = json.loads(kom("list", "--json", self.path(name + "-original.kom")).stdout)["entries"]
            after = json.loads(kom("list", "--json", self.path(name + ".Kom")).stdout)["entries"]
            fields = lambda entries: sorted((e["name"], e["size"], e["fileTime"]) for e in entries)  # noqa: E731
            self.assertEqual(fields(after), fields(before), name)
            self.assertEqual(kom("verify", self.path(name + ".Kom")).returncode, 0)

        # Without --times the files carry the time they were written.
        shutil.rmtree(self.path("basic"))
        os.rename(self.path("original.kom"), self.path("basic.kom"))
        self.assertEqual(kom("unpack", "basic.kom", cwd=self.dir).returncode, 0)
        self.assertGreater(os.stat(self.path("basic", "a.txt")).st_mtime, 1600000000)

    def test_extract_chooses_entries_and_reports_what_matched_nothing(self):
        archive = self.copy("basic.kom", "game.KOM")
        os.mkdir(self.path("here"))
        result = kom("extract", archive, "*.txt", "nothing*", "empty.bin", cwd=self.path("here"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, ("kom: %s: nothing*: no entry matches this name or pattern\n" % archive).encode())
        self.assertEqual(sorted(os.listdir(self.path("here"))), ["a.txt", "empty.bin", "lorem.txt"])

        result = kom("extract", "--output", self.path("out", "deeper"), archive, "[a-b].txt")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(os.listdir(self.path("out", "deeper")), ["a.txt"])
        self.assertEqual(read(self.path("out", "deeper", "a.txt")), b"abc")
        self.assertEqual(sorted(os.listdir(self.dir)), ["game.KOM", "here", "out"])

    def test_keep_never_overwrites_and_names_only_files_that_differ(self):
        self.copy("basic.kom")
        self.assertEqual(kom("unpack", "basic.kom", cwd=self.dir).returncode, 0)
        # A second unpack -k of an unchanged folder names nothing.
        self.assertEqual(kom("unpack", "-k", "basic.kom", cwd=self.dir).stderr, b"")
        self.write(os.path.join("basic", "a.txt"), b"my edit")
        result = kom("unpack", "-k", "basic.kom", cwd=self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(read(self.path("basic", "a.txt")), b"my edit")
        self.assertEqual(result.stderr.decode().splitlines(),  # paths as typed
                         ["kom: basic.kom: a.txt: warning: kept the existing file basic/a.txt, whose bytes differ "
                          "from the entry's; not overwritten"])
        quiet = kom("extract", "-q", "-k", "-o", "basic", "basic.kom", cwd=self.dir)
        self.assertEqual((quiet.returncode, quiet.stderr), (0, b""))
        self.assertEqual(read(self.path("basic", "a.txt")), b"my edit")
        self.assertEqual(kom("unpack", "-q", "basic.kom", cwd=self.dir).stderr, b"")
        self.assertEqual(read(self.path("basic", "a.txt")), b"abc")

        # Without --keep the archive's bytes come back; each file that differed is named, then one line
        # says how many.
        self.write(os.path.join("basic", "a.txt"), b"abd")  # the same size, other bytes
        self.write(os.path.join("basic", "lorem.txt"), b"shorter")
        result = kom("unpack", "basic.kom", cwd=self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode().splitlines(),
                         ["kom: basic.kom: a.txt: warning: overwrote basic/a.txt, whose bytes differed from the entry's",
                          "kom: basic.kom: lorem.txt: warning: overwrote basic/lorem.txt, whose bytes differed from "
                          "the entry's",
                          "kom: basic: warning: overwrote 2 files whose bytes differed from the archive's "
                          "(--keep keeps such files)"])
        self.assertEqual(read(self.path("basic", "a.txt")), b"abc")
        self.assertEqual(kom("unpack", "basic.kom", cwd=self.dir).stderr, b"")  # nothing differed

    def test_cat_writes_the_chosen_entries_in_table_order(self):
        archive = self.copy("basic.kom")
        lorem = read(os.path.join(DATA, "expected", "basic", "lorem.txt"))
        # Each chosen entry once, in the table's order (a.txt, empty.bin, lorem.txt).
        result = kom("cat", archive, "lorem.txt", "empty.bin", "a.txt", "a.txt")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, b"abc" + lorem)
        result = kom("cat", archive, "a.txt", "no-such-entry")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, ("kom: %s: no-such-entry: no entry matches this name or pattern\n" % archive).encode())

    def test_a_damaged_entry_is_named_and_the_others_are_written(self):
        archive = bytearray(read(os.path.join(DATA, "basic.kom")))
        name, offset, size = entry_spans(archive)[2]
        self.assertEqual(name, "lorem.txt")
        archive[offset + size // 2] ^= 0x55
        path = self.write("damaged.kom", bytes(archive))
        result = kom("unpack", path)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("kom: %s: lorem.txt: " % path), lines)
        self.assertEqual(sorted(os.listdir(self.path("damaged"))), ["a.txt", "empty.bin"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["damaged", "damaged.kom"])

        verified = kom("verify", path)
        self.assertEqual(verified.returncode, 1)
        self.assertEqual(len(verified.stderr.splitlines()), 1, verified.stderr)
        self.assertIn(b": lorem.txt: ", verified.stderr)

    def test_verify_warnings_strict_and_json(self):
        archive = read(os.path.join(DATA, "basic.kom"))
        edited = archive.replace(b'FileTime="40d978d8"', b'FileTime="40D978D8"', 1)
        path = self.write("odd.kom", edited)
        result = kom("verify", path)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode().splitlines(),
                         ['kom: %s: a.txt: warning: FileTime "40D978D8" is not lowercase hexadecimal' % path])
        self.assertIn(b"OK, 3 entries", result.stdout)
        self.assertEqual(kom("verify", "-q", path).stderr, b"")
        strict = kom("verify", "--strict", path)
        self.assertEqual(strict.returncode, 1)
        self.assertIn(b"warning: FileTime", strict.stderr)

        report = kom("verify", "--json", path, os.path.join(DATA, "basic.kom"))
        self.assertEqual((report.returncode, report.stderr), (0, b""))
        first, second = [json.loads(line) for line in report.stdout.decode().splitlines()]
        self.assertEqual(first["warnings"], [{"entry": "a.txt",
                                              "reason": 'FileTime "40D978D8" is not lowercase hexadecimal'}])
        self.assertEqual((first["ok"], first["errors"], first["entries"]), (True, [], 3))
        self.assertEqual((second["ok"], second["warnings"], second["decodedBytes"]), (True, [], 22403))
        self.assertEqual(json.loads(kom("verify", "--json", "--strict", path).stdout)["ok"], False)

    def test_verify_json_gives_one_object_per_operand_also_when_one_cannot_be_opened(self):
        missing = self.path("missing.kom")
        not_archive = self.write("text.kom", b"just some text")
        basic = os.path.join(DATA, "basic.kom")
        report = kom("verify", "--json", missing, basic, self.dir, not_archive)
        self.assertEqual(report.returncode, 1)
        objects = [json.loads(line) for line in report.stdout.decode().splitlines()]
        self.assertEqual([o["archive"] for o in objects], [missing, basic, self.dir, not_archive])
        self.assertEqual([o["ok"] for o in objects], [False, True, False, False])
        for failed in (objects[0], objects[2], objects[3]):
            self.assertEqual(len(failed["errors"]), 1, failed)
            self.assertEqual(failed["entries"], 0)
        self.assertIn("no such archive", objects[0]["errors"][0]["reason"])
        self.assertIn(missing, objects[0]["errors"][0]["reason"])
        self.assertIn("not a KOM archive", objects[3]["errors"][0]["reason"])
        # What cannot be opened is an error on stderr too, as without --json.
        self.assertEqual(len(report.stderr.splitlines()), 2, report.stderr)

    def test_an_operand_that_is_an_entrys_name_chooses_that_entry(self):
        folder = os.path.join(self.dir, "brackets")
        os.mkdir(folder)
        for name in ["a[1].txt", "a1.txt", "b1.txt"]:
            self.write(os.path.join("brackets", name), name.encode())
        self.assertEqual(kom("pack", folder).returncode, 0)
        archive = folder + ".Kom"
        shutil.rmtree(folder)
        result = kom("extract", "-o", self.path("out"), archive, "a[1].txt", "b[1].txt")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["a[1].txt", "b1.txt"])
        # The escapes of kom help extract: \[ is a plain [.
        result = kom("extract", "-o", self.path("escaped"), archive, "a\\[1].txt")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(os.listdir(self.path("escaped")), ["a[1].txt"])
        self.assertIn(b"exactly an entry's name", kom("help", "extract").stdout)


if __name__ == "__main__":
    KOM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
