"""Archives whose header or table is hostile: entities that reach outside,
entity bombs, names that would leave the output folder, sizes that lie.
Unpacking each ends with exit status 1 and a message naming the archive and
the entry at fault; since the whole table is checked first, nothing at all
is written, not even the output folder or the good entry before the bad
one. list and verify refuse the same archives without writing anything."""

import json
import os
import shutil
import unittest

from kom_process import ScratchTest, archive, kom, main, read, snapshot, stream, table, write

GOOD = stream(b"first")
BAD = stream(b"second")


def two_entries(name, compressed_size=None, data=GOOD + BAD):
    """A good entry, then the one under test."""
    second = {"Name": name, "Size": 6}
    if compressed_size is not False:
        second["CompressedSize"] = len(BAD) if compressed_size is None else compressed_size
    return archive(table({"Name": "first.txt", "Size": 5, "CompressedSize": len(GOOD)}, second), data, count=2)


BOMB = ('<?xml version="1.0"?><!DOCTYPE Files [<!ENTITY a "aaaaaaaaaa">'
        + "".join('<!ENTITY %s "%s">' % (chr(ord("b") + i), ("&%s;" % chr(ord("a") + i)) * 10) for i in range(8))
        + ']><Files><File Name="first.txt" CompressedSize="%d"/><File Name="&i;" CompressedSize="%d"/></Files>'
        % (len(GOOD), len(BAD))).encode()

EXTERNAL = ('<?xml version="1.0"?><!DOCTYPE Files [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
            '<Files><File Name="first.txt" CompressedSize="%d"/><File Name="&x;" CompressedSize="%d"/></Files>'
            % (len(GOOD), len(BAD))).encode()

PLAIN = table({"Name": "first.txt", "Size": 5, "CompressedSize": len(GOOD)})


class HostileTableTest(ScratchTest):
    def cases(self):
        """(case, archive bytes, entry the message names or None)"""
        escape = self.path("escaped")  # outside the output folder, inside the scratch folder
        return [
            ("external entity", archive(EXTERNAL, GOOD + BAD, count=2), None),
            ("entity bomb", archive(BOMB, GOOD + BAD, count=2), None),
            ("parent", two_entries("../x"), "../x"),
            ("absolute", two_entries(escape), escape),
            ("backslash", two_entries("a\\b"), "a\\b"),
            ("drive", two_entries("c:x"), "c:x"),
            ("dot", two_entries("."), "."),
            ("dot dot", two_entries(".."), ".."),
            ("inner parent", two_entries("x/../../y"), "x/../../y"),
            ("no Name", archive(b'<Files><File Name="first.txt" CompressedSize="%d"/><File CompressedSize="%d"/>'
                                b"</Files>" % (len(GOOD), len(BAD)), GOOD + BAD, count=2), "entry #2"),
            ("negative size", two_entries("x", "-1"), "x"),
            ("hexadecimal size", two_entries("x", "0x10"), "x"),
            ("size with text", two_entries("x", "12abc"), "x"),
            ("empty size", two_entries("x", ""), "x"),
            ("size past 32 bits", two_entries("x", "4294967311"), "x"),
            ("no CompressedSize", two_entries("x", False), "x"),
            ("table size negative", archive(PLAIN, GOOD, table_size=-1), None),
            ("table size most negative", archive(PLAIN, GOOD, table_size=-(2 ** 31)), None),
            ("table size past the end", archive(PLAIN, GOOD, table_size=len(PLAIN) + len(GOOD) + 1), None),
            ("table size largest", archive(PLAIN, GOOD, table_size=2 ** 31 - 1), None),
            ("table cut short", archive(PLAIN, GOOD, table_size=len(PLAIN) - 3), None),
            ("not XML", archive(b"not a table", GOOD), None),
            ("empty table", archive(b"", GOOD, table_size=0), None),
            ("shorter than a header", archive(PLAIN)[:40], None),
            ("size with two signs", two_entries("x", "+-1"), "x"),
            ("repeated Name", archive(b'<Files><File Name="first.txt" CompressedSize="%d"/>'
                                      b'<File Name="x" Name="../evil" CompressedSize="%d"/></Files>'
                                      % (len(GOOD), len(BAD)), GOOD + BAD, count=2), "entry #2"),
            ("second document element", archive(PLAIN + b'<Files><File Name="../evil" CompressedSize="%d"/></Files>'
                                                % len(BAD), GOOD + BAD, count=2), None),
            ("UTF-16 reference to 0", archive(('<Files><File Name="first.txt" CompressedSize="%d"/>'
                                               '<File Name="n&#0;ul" CompressedSize="%d"/></Files>'
                                               % (len(GOOD), len(BAD))).encode("utf-16"), GOOD + BAD, count=2),
             "entry #2"),
        ]

    def assertRefused(self, path, entry, command="unpack"):
        before = snapshot(self.dir)
        result = kom(command, path)
        self.assertFailedNaming(result, path, *([": %s: " % entry] if entry else []))
        self.assertEqual(snapshot(self.dir), before)  # no folder, no file, anywhere

    def test_unpack_writes_nothing(self):
        os.mkdir(self.path("work"))
        for case, content, entry in self.cases():
            with self.subTest(case):
                path = self.path("work", "a1.kom")
                write(path, content)
                self.assertRefused(path, entry)

    def test_list_refuses_and_verify_reports_without_writing(self):
        os.mkdir(self.path("work"))
        for case, content, entry in self.cases():
            with self.subTest(case):
                path = self.path("work", "a1.kom")
                write(path, content)
                self.assertRefused(path, entry, "list")
                before = snapshot(self.dir)
                verified = kom("verify", path)
                self.assertEqual(verified.returncode, 1)
                # Findings are errors: on stderr, as every error is.
                self.assertTrue(verified.stderr.decode().startswith("kom: " + path + ": " +
                                                                    (entry + ": " if entry else "")),
                                verified.stderr)
                self.assertEqual(verified.stdout, b"")
                self.assertEqual(snapshot(self.dir), before)

    # Sizes that run past the end of a file whose table is whole are no
    # hostile table but a cut-off archive: what lies inside is written.
    def test_a_cut_off_archive_gives_what_lies_inside_the_file(self):
        whole = archive(table({"Name": "first.txt", "Size": 5, "CompressedSize": len(GOOD)},
                              {"Name": "second.txt", "Size": 6, "CompressedSize": len(BAD)},
                              {"Name": "third.txt", "Size": 6, "CompressedSize": len(BAD)}),
                        GOOD + BAD + BAD, count=3)
        # (case, archive, (entry, CompressedSize) of each cut entry, bytes the entries need, files written)
        past = two_entries("x", len(BAD) + 1)
        largest = two_entries("x", 2 ** 31 - 1)
        cases = [("last 10 bytes missing", whole[:-10], [("third.txt", len(BAD))], len(whole),
                  ["first.txt", "second.txt"]),
                 ("last two cut", whole[:len(whole) - len(BAD) - 1],
                  [("second.txt", len(BAD)), ("third.txt", len(BAD))], len(whole), ["first.txt"]),
                 ("size past the end", past, [("x", len(BAD) + 1)], len(past) + 1, ["first.txt"]),
                 ("largest size", largest, [("x", 2 ** 31 - 1)], len(largest) - len(BAD) + 2 ** 31 - 1,
                  ["first.txt"])]
        for case, content, cut, needed, written in cases:
            with self.subTest(case):
                path = self.path("a1.kom")
                write(path, content)
                # Each lost entry, then one line of what the archive lost.
                expected = ["kom: %s: %s: entry data (CompressedSize %d) runs past the end of the file"
                            % (path, name, size) for name, size in cut]
                expected.append("kom: %s is cut off at %s of %s bytes: %d %s lost"
                                % (path, f"{len(content):,}", f"{needed:,}", len(cut),
                                   "entry" if len(cut) == 1 else "entries"))
                for command in (["unpack", path], ["extract", "-o", self.path("out"), path], ["verify", path]):
                    result = kom(*command)
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(result.returncode, 1, lines)
                    # verify also finds that these hand-made entries carry no CheckSum
                    self.assertEqual([line for line in lines if "CheckSum" not in line and "warning:" not in line],
                                     expected, command)
                for folder in (self.path("a1"), self.path("out")):
                    self.assertEqual(sorted(os.listdir(folder)), written)
                    self.assertEqual(read(os.path.join(folder, "first.txt")), b"first")
                    shutil.rmtree(folder)
                self.assertNoTemporaries()

    # An entry without a name is named by its place in the table.
    def test_an_empty_name_is_refused_by_its_place(self):
        path = self.path("a1.kom")
        write(path, two_entries(""))
        self.assertRefused(path, "entry #2")

    # A parser that ended a value at a decoded NUL would turn "n&#0;ul" into
    # "n" without a word: the table is refused as a whole.
    # References past U+10FFFF, which a parser might wrap round to 0, too.
    def test_a_name_with_a_reference_to_nul_is_refused(self):
        for reference in ["&#0;", "&#x0;", "&#000;", "&#4294967296;", "&#x100000000;", "&#x1000000000000;",
                          "&#xD800;", "&#x110000;"]:
            with self.subTest(reference):
                path = self.path("a1.kom")
                write(path, two_entries("n%sul" % reference))
                self.assertRefused(path, None)

    # The header's count is not the table's: the largest count reads like
    # any other, and verify names the difference, instead of a failure to
    # allocate room for four billion entries.
    def test_the_largest_entry_count_costs_nothing(self):
        path = self.path("a1.kom")
        write(path, archive(PLAIN, GOOD, count=0xFFFFFFFF))
        listed = kom("list", "--json", path)
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertEqual(json.loads(listed.stdout)["count"], 1)
        verified = kom("verify", path)
        self.assertEqual(verified.returncode, 1)
        self.assertTrue(verified.stderr.decode().startswith(
            "kom: %s: the header counts 4294967295 entries, the table lists 1\n" % path), verified.stderr)


if __name__ == "__main__":
    main()
