"""A cut-off archive (a download that stopped early) end to end: every
command that reads it works on the entries that lie inside the file and
names the lost ones, at most 10 unless -v, then says in one line what the
archive lost; every command that would write it anew refuses it. The
fixture is packed by the test and cut at a chosen byte."""

import json
import os
import shutil
import struct
import sys
import xml.dom.minidom

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
from kom_process import ScratchTest, kom, main, read, write  # noqa: E402

FILES = 13      # f00.txt ... f12.txt
WHOLE = 2       # entries left whole by the cut


def content(i):
    return ("entry %02d " % i).encode() * 40


def spans(archive):
    """(name, offset, CompressedSize) of each entry, read from the table."""
    (table_size,) = struct.unpack_from("<i", archive, 68)
    table = xml.dom.minidom.parseString(archive[72:72 + table_size])
    offset = 72 + table_size
    found = []
    for element in table.documentElement.getElementsByTagName("File"):
        size = int(element.getAttribute("CompressedSize"))
        found.append((element.getAttribute("Name"), offset, size))
        offset += size
    return found


class CutArchiveTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.make_folder("game", {"f%02d.txt" % i: content(i) for i in range(FILES)})
        self.assertEqual(kom("pack", "-q", "game", cwd=self.dir).returncode, 0)
        os.rename(self.path("game.Kom"), self.path("whole.kom"))
        self.whole = read(self.path("whole.kom"))
        self.entries = spans(self.whole)
        self.assertEqual([name for name, _, _ in self.entries], ["f%02d.txt" % i for i in range(FILES)])
        # Cut one byte into the third entry's data: two entries stay whole.
        name, offset, size = self.entries[WHOLE]
        self.cut_at = offset + 1
        write(self.path("cut.kom"), self.whole[:self.cut_at])

    def lost_line(self, i, archive="cut.kom"):
        name, _, size = self.entries[i]
        return "kom: %s: %s: entry data (CompressedSize %d) runs past the end of the file" % (archive, name, size)

    def summary(self, lost, archive="cut.kom"):
        return "kom: %s is cut off at %s of %s bytes: %d %s lost" % (
            archive, f"{self.cut_at:,}", f"{len(self.whole):,}", lost, "entry" if lost == 1 else "entries")

    def lost_report(self, lost, verbose=False, archive="cut.kom"):
        """What unpack, extract and verify end with for the lost entries given."""
        named = lost if verbose else lost[:10]
        lines = [self.lost_line(i, archive) for i in named]
        if len(named) < len(lost):
            lines.append("kom: %s: and %d more (-v names them all)" % (archive, len(lost) - len(named)))
        return lines + [self.summary(len(lost), archive)]

    def assertLeftAlone(self):
        self.assertEqual(read(self.path("cut.kom")), self.whole[:self.cut_at])
        self.assertNoTemporaries()

    def test_commands_that_read_name_the_lost_entries_and_what_the_archive_lost(self):
        """Command line -> exit status, stderr line by line, files written."""
        lost = list(range(WHOLE, FILES))
        chosen_lost = [i for i in lost if i < 10] + [12]     # f0*.txt and f12.txt
        whole_files = ["f00.txt", "f01.txt"]
        cases = [
            (["unpack", "cut.kom"], 1, self.lost_report(lost), "cut", whole_files),
            (["unpack", "-v", "cut.kom"], 1, self.lost_report(lost, verbose=True), "cut", whole_files),
            (["unpack", "-q", "cut.kom"], 1, self.lost_report(lost), "cut", whole_files),
            (["extract", "-o", "out", "cut.kom"], 1, self.lost_report(lost), "out", whole_files),
            (["extract", "-o", "out", "cut.kom", "f0*.txt", "f12.txt"], 1, self.lost_report(chosen_lost), "out",
             whole_files),
            (["extract", "-o", "out", "cut.kom", "f01.txt"], 0, [], "out", ["f01.txt"]),
            (["verify", "cut.kom"], 1, self.lost_report(lost), None, None),
            (["verify", "--verbose", "cut.kom"], 1, self.lost_report(lost, verbose=True), None, None),
        ]
        for args, status, said, folder, written in cases:
            with self.subTest(args):
                result = kom(*args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stderr.decode().splitlines()), (status, said))
                if folder:
                    self.assertEqual(sorted(os.listdir(self.path(folder))), written)
                    for name in written:
                        self.assertEqual(read(self.path(folder, name)), content(int(name[1:3])))
                    shutil.rmtree(self.path(folder))
                self.assertLeftAlone()

    def test_list_shows_every_entry_and_marks_the_cut_ones(self):
        result = kom("list", "cut.kom", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr.decode().splitlines()), (1, [self.summary(FILES - WHOLE)]))
        rows = result.stdout.decode().splitlines()[1:-1]
        self.assertEqual([row.split()[-1] for row in rows], ["f%02d.txt" % i for i in range(FILES)])
        self.assertEqual([row.split()[2] == "cut" for row in rows], [i >= WHOLE for i in range(FILES)])

        listed = kom("list", "--json", "cut.kom", cwd=self.dir)
        self.assertEqual(listed.returncode, 1)
        entries = json.loads(listed.stdout)["entries"]
        self.assertEqual([(e["name"], e["cut"]) for e in entries],
                         [("f%02d.txt" % i, i >= WHOLE) for i in range(FILES)])
        # A whole archive: nothing is cut, exit 0.
        listed = kom("list", "--json", "whole.kom", cwd=self.dir)
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertFalse(any(e["cut"] for e in json.loads(listed.stdout)["entries"]))
        self.assertLeftAlone()

    def test_cat_reads_a_whole_entry_and_blames_only_the_lost_one(self):
        cases = [
            (["f01.txt"], 0, content(1), []),
            (["f00.txt", "f01.txt"], 0, content(0) + content(1), []),
            # The entry asked for is named, never another; nothing is written.
            (["f05.txt"], 1, b"", [self.lost_line(5)]),
            (["f01.txt", "f05.txt"], 1, b"", [self.lost_line(5)]),
            (["f1*"], 1, b"", [self.lost_line(10)]),
        ]
        for names, status, out, said in cases:
            with self.subTest(names):
                result = kom("cat", "cut.kom", *names, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode().splitlines()),
                                 (status, out, said))
        self.assertLeftAlone()

    def test_diff_compares_the_whole_entries_and_names_the_lost_ones(self):
        lost = list(range(WHOLE, FILES))
        modified = ["M f%02d.txt" % i for i in lost]
        write(self.path("game", "f00.txt"), b"edited")   # a whole entry that differs
        write(self.path("game", "new.txt"), b"new")
        cases = [
            (["diff", "cut.kom", "game"], ["M f00.txt"] + modified + ["A new.txt", "12 modified, 1 added, 0 with no file"],
             self.lost_report(lost)),
            (["diff", "cut.kom", "whole.kom"], modified + ["11 modified, 0 added, 0 deleted"], self.lost_report(lost)),
            (["diff", "-v", "whole.kom", "cut.kom"], modified + ["11 modified, 0 added, 0 deleted"],
             self.lost_report(lost, verbose=True)),
            # The same archive twice: what it lost is said once.
            (["diff", "cut.kom", "cut.kom"], modified + ["11 modified, 0 added, 0 deleted"], self.lost_report(lost)),
        ]
        for args, out, said in cases:
            with self.subTest(args):
                result = kom(*args, cwd=self.dir)
                # 2: trouble, as diff(1) has it; the comparison could not be made whole.
                self.assertEqual((result.returncode, result.stdout.decode().splitlines(),
                                  result.stderr.decode().splitlines()), (2, out, said))
        # Scripts see the lost entries as "cut" in every JSON report.
        errors = json.loads(kom("verify", "--json", "cut.kom", cwd=self.dir).stdout)["errors"]
        self.assertEqual([(e["entry"], e["cut"]) for e in errors], [("f%02d.txt" % i, True) for i in lost])
        damaged = json.loads(kom("diff", "--json", "cut.kom", "whole.kom", cwd=self.dir).stdout)["damaged"]
        self.assertEqual([(d["entry"], d["cut"]) for d in damaged], [("f%02d.txt" % i, True) for i in lost])
        self.assertLeftAlone()

    def test_an_unpack_over_edited_files_names_them_few_unless_verbose(self):
        self.assertEqual(kom("unpack", "-q", "whole.kom", cwd=self.dir).returncode, 0)
        for i in range(12):
            write(self.path("whole", "f%02d.txt" % i), b"edited %d" % i)
        overwrote = ["kom: whole.kom: f%02d.txt: warning: overwrote %s, whose bytes differed from the entry's"
                     % (i, os.path.join("whole", "f%02d.txt" % i)) for i in range(12)]
        count = "kom: whole: warning: overwrote 12 files whose bytes differed from the archive's (--keep keeps such files)"
        kept = ["kom: whole.kom: f%02d.txt: warning: kept the existing file %s, whose bytes differ from the entry's; "
                "not overwritten" % (i, os.path.join("whole", "f%02d.txt" % i)) for i in range(12)]
        cases = [
            (["unpack", "-k", "whole.kom"], kept[:10] + ["kom: whole.kom: and 2 more (-v names them all)"], False),
            (["unpack", "-k", "-v", "whole.kom"], kept, False),
            (["unpack", "-q", "-k", "whole.kom"], [], False),
            (["unpack", "whole.kom"], overwrote[:10] + ["kom: whole.kom: and 2 more (-v names them all)", count], True),
        ]
        for args, said, restored in cases:
            with self.subTest(args):
                result = kom(*args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stderr.decode().splitlines()), (0, said))
                self.assertEqual(read(self.path("whole", "f11.txt")), content(11) if restored else b"edited 11")
        for i in range(12):
            write(self.path("whole", "f%02d.txt" % i), b"edited %d" % i)
        result = kom("unpack", "-v", "whole.kom", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr.decode().splitlines()), (0, overwrote + [count]))


if __name__ == "__main__":
    main()
