"""Many entries, the longest names, the largest files: 20,000 entries and
names of 255 bytes of UTF-8 survive a pack and an unpack unchanged (peak
memory is reported); names one byte too long for the file system and files
of 2 GiB fail cleanly. tools/stress.sh packs a member just under 2 GiB."""

import errno
import os
import shutil
import sys

from kom_process import ScratchTest, archive, kom, kom_measured, main, read, snapshot, stream, table, write

ENTRIES = 20000


def longest_names():
    """Names of exactly 255 bytes, in characters of one to four bytes."""
    names = ["a" * 255, "\u00e9" * 127 + "x", "\u4e2d" * 85, "\U0001F600" * 63 + "abc", "\u00e9\u4e2d\U0001F600" * 28 + "xyz"]
    assert all(len(name.encode()) == 255 for name in names)
    return names


class ManyEntriesTest(ScratchTest):
    def test_twenty_thousand_entries_round_trip(self):
        folder = self.path("many")
        os.mkdir(folder)
        contents = {"f%05d.dat" % i: (b"%d," % i) * (i % 97) for i in range(ENTRIES - len(longest_names()))}
        contents.update({name: name.encode() for name in longest_names()})
        for name, content in contents.items():
            write(os.path.join(folder, name), content)

        status, err, pack_peak = kom_measured("pack", folder)
        self.assertEqual(status, 0, err)
        verified = kom("verify", self.path("many.Kom"))
        self.assertEqual(verified.returncode, 0, verified.stdout)
        self.assertIn(b"OK, %d entries" % ENTRIES, verified.stdout)

        shutil.move(folder, self.path("original"))
        status, err, unpack_peak = kom_measured("unpack", self.path("many.Kom"))
        self.assertEqual(status, 0, err)
        self.assertEqual(snapshot(folder), snapshot(self.path("original")))
        print("\npeak memory for %d entries: pack %d KiB, unpack %d KiB" % (ENTRIES, pack_peak, unpack_peak),
              file=sys.stderr)


class LongNameTest(ScratchTest):
    def test_the_longest_folder_name_that_leaves_room_for_the_extension(self):
        for length in [250, 251]:
            with self.subTest(length=length):
                folder = self.make_folder("\u00e9" * (length // 2) + "x" * (length % 2), {"a": b"a"})
                result = kom("pack", folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(kom("verify", folder + ".Kom").returncode, 0)
                self.assertNoTemporaries()

    def test_names_too_long_for_the_file_system(self):
        too_long = os.strerror(errno.ENAMETOOLONG)
        folder = self.make_folder("x" * 252, {"a": b"a"})
        result = kom("pack", folder)
        self.assertFailedNaming(result, folder + ".Kom", too_long)
        self.assertNoTemporaries()

        name = "\u00e9" * 128  # 256 bytes
        first, second = stream(b"first"), stream(b"second")
        write(self.path("a1.kom"), archive(table({"Name": "first.txt", "CompressedSize": len(first)},
                                                 {"Name": name, "CompressedSize": len(second)}),
                                           first + second, count=2))
        # A damaged entry like any other: named with the archive, the rest written.
        result = kom("unpack", self.path("a1.kom"))
        self.assertFailedNaming(result, self.path("a1.kom"), ": %s: " % name, too_long)
        self.assertEqual(os.listdir(self.path("a1")), ["first.txt"])
        self.assertEqual(read(self.path("a1", "first.txt")), b"first")


class LargestFileTest(ScratchTest):
    def test_a_file_of_2_gib_is_refused_before_anything_is_written(self):
        folder = self.make_folder("a1", {"small.txt": b"small"})
        self.assertEqual(kom("pack", folder).returncode, 0)
        before = snapshot(self.dir)
        huge = os.path.join(folder, "huge.bin")
        with open(huge, "wb") as f:
            f.truncate(2 ** 31)  # sparse: no disk space, and never read
        result = kom("pack", folder, timeout=60)
        self.assertFailedNaming(result, huge, "2 GiB")
        os.remove(huge)
        self.assertEqual(snapshot(self.dir), before)


if __name__ == "__main__":
    main()
