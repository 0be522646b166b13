"""Outputs that cannot be written: a file-size limit reached part-way
through a pack or an unpack, and a name already taken by something that is
not replaceable. Each ends with exit status 1 and a message naming the file;
what was there before stays byte for byte, and no partial output or
temporary file is left."""

import errno
import os
import shutil

from kom_process import ScratchTest, archive, kom, main, read, snapshot, stream, table, write

KiB = 1024
MiB = 1024 * KiB
EFBIG = os.strerror(errno.EFBIG)


def outside(state, folder):
    """A snapshot without folder and what is in it."""
    return {key: value for key, value in state.items() if key != folder and not key.startswith(folder + os.sep)}


class PackWriteFailureTest(ScratchTest):
    def setUp(self):
        super().setUp()
        # One member above 4 MiB, so that its stream goes through a file of its own.
        self.files = {"big.bin": os.urandom(5 * MiB), "mid.bin": os.urandom(700 * KiB), "small.txt": b"small" * 100}

    def sizes(self):
        """The archive's size and its data region's size, from a pack without a limit."""
        folder = self.make_folder("probe", self.files)
        self.assertEqual(kom("pack", folder).returncode, 0)
        whole = read(folder + ".Kom")
        table_size = int.from_bytes(whole[68:72], "little")
        return len(whole), len(whole) - 72 - table_size

    def test_a_full_disk_part_way_leaves_the_previous_archive(self):
        archive_size, data_size = self.sizes()
        # While members are gathered / while the archive is assembled from them.
        gathering, assembling = 1 * MiB, data_size + 1
        self.assertLess(assembling, archive_size)
        for limit, ignore_xfsz, previous in [(gathering, True, True), (gathering, False, False),
                                             (assembling, True, False), (assembling, False, True)]:
            with self.subTest(limit=limit, ignore_xfsz=ignore_xfsz, previous=previous):
                folder = self.make_folder("a1", {"old.txt": b"the previous archive"})
                if previous:
                    self.assertEqual(kom("pack", folder).returncode, 0)
                before = snapshot(self.dir)
                self.make_folder("a1", self.files)
                before_folder = snapshot(folder)

                result = kom("pack", folder, file_limit=limit, ignore_xfsz=ignore_xfsz)

                self.assertFailedNaming(result, self.path("a1.Kom"), EFBIG)
                self.assertEqual(snapshot(folder), before_folder)
                # Beside the folder: the archive as it was, or none; nothing else.
                self.assertEqual(outside(snapshot(self.dir), "a1"), outside(before, "a1"))
                self.assertNoTemporaries()
                shutil.rmtree(folder)
                if previous:
                    os.remove(self.path("a1.Kom"))


class UpdateWriteFailureTest(ScratchTest):
    def test_a_full_disk_part_way_leaves_the_archive_as_it_was(self):
        # A changed member above 4 MiB goes through a file of its own; the
        # new archive is then put together beside the old one.
        files = {"big.bin": os.urandom(5 * MiB), "mid.bin": os.urandom(700 * KiB), "small.txt": b"small" * 100}
        folder = self.make_folder("a1", files)
        self.assertEqual(kom("pack", folder).returncode, 0)
        archive_size = os.path.getsize(self.path("a1.Kom"))
        self.make_folder("a1", {"big.bin": os.urandom(5 * MiB), "new.txt": b"new"})
        for limit, ignore_xfsz in [(1 * MiB, True), (1 * MiB, False), (archive_size - 1000, True),
                                   (archive_size - 1000, False)]:
            with self.subTest(limit=limit, ignore_xfsz=ignore_xfsz):
                before = snapshot(self.dir)
                result = kom("update", self.path("a1.Kom"), folder, file_limit=limit, ignore_xfsz=ignore_xfsz)
                self.assertFailedNaming(result, self.path("a1.Kom"), EFBIG)
                self.assertEqual(snapshot(self.dir), before)
                self.assertNoTemporaries()
        result = kom("update", self.path("a1.Kom"), folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(kom("verify", self.path("a1.Kom")).returncode, 0)


class UnpackWriteFailureTest(ScratchTest):
    def test_a_full_disk_part_way_leaves_whole_files_only(self):
        contents = {"a.bin": os.urandom(200 * KiB), "big.bin": os.urandom(2 * MiB), "c.bin": os.urandom(200 * KiB)}
        streams = {name: stream(content) for name, content in contents.items()}
        text = table(*[{"Name": name, "Size": len(contents[name]), "CompressedSize": len(streams[name])}
                       for name in contents])
        write(self.path("a1.kom"), archive(text, b"".join(streams.values()), count=len(contents)))
        output = self.path("a1")
        for ignore_xfsz, existing in [(True, True), (False, False)]:
            with self.subTest(ignore_xfsz=ignore_xfsz, existing=existing):
                if existing:
                    os.mkdir(output)
                    write(os.path.join(output, "big.bin"), b"the previous big.bin")
                    write(os.path.join(output, "keep.txt"), b"not in the archive")
                before = snapshot(self.dir)

                result = kom("unpack", "-j", "1", self.path("a1.kom"), file_limit=1 * MiB, ignore_xfsz=ignore_xfsz)

                self.assertFailedNaming(result, os.path.join(output, "big.bin"), EFBIG)
                after = snapshot(self.dir)
                for key, state in after.items():
                    name = os.path.basename(key)
                    if key in before:
                        self.assertEqual(state, before[key], key)  # the archive, files already there
                    else:
                        # Written by this unpack: a whole entry, never big.bin.
                        self.assertIn(name, ["a1", "a.bin", "c.bin"], key)
                        if name != "a1":
                            self.assertEqual(read(self.path(key)), contents[name], key)
                self.assertIn(os.path.join("a1", "a.bin"), after)
                self.assertNoTemporaries()
                shutil.rmtree(output)


class OutputInTheWayTest(ScratchTest):
    def test_a_file_where_the_output_folder_goes(self):
        write(self.path("a1.kom"), archive(table({"Name": "x", "Size": 1, "CompressedSize": len(stream(b"x"))}),
                                           stream(b"x")))
        write(self.path("a1"), b"a file, not a folder")
        before = snapshot(self.dir)
        result = kom("unpack", self.path("a1.kom"))
        self.assertFailedNaming(result, self.path("a1"), "cannot create folder")
        self.assertEqual(snapshot(self.dir), before)

    # A name the file system refuses and a folder in the way cost their own
    # entry only: the others are written whatever the thread count, each
    # failure is named, and the exit status is 1.
    def test_names_that_cannot_be_written_cost_only_their_entry(self):
        long_name = "n" * 300
        names = ["a.txt", long_name, "dir", "z.txt"]
        data = [os.urandom(300 * KiB), b"long", b"in the way", os.urandom(500 * KiB)]
        streams = [stream(content) for content in data]
        write(self.path("a1.kom"), archive(table(*[{"Name": name, "Size": len(content), "CompressedSize": len(s)}
                                                   for name, content, s in zip(names, data, streams)]),
                                           b"".join(streams), count=len(names)))
        for threads in ("1", "2", "4"):
            with self.subTest(threads=threads):
                os.makedirs(self.path("a1", "dir", "inside"))
                result = kom("unpack", "-j", threads, self.path("a1.kom"))
                lines = result.stderr.decode().splitlines()
                self.assertEqual(result.returncode, 1, lines)
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith("kom: %s: %s: " % (self.path("a1.kom"), long_name)), lines)
                self.assertIn(os.strerror(errno.ENAMETOOLONG), lines[0])
                self.assertTrue(lines[1].startswith("kom: %s: dir: " % self.path("a1.kom")), lines)
                self.assertEqual(sorted(os.listdir(self.path("a1"))), ["a.txt", "dir", "z.txt"])
                self.assertEqual(read(self.path("a1", "z.txt")), data[3])
                self.assertEqual(os.listdir(self.path("a1", "dir")), ["inside"])
                self.assertNoTemporaries()
                shutil.rmtree(self.path("a1"))

    def test_a_folder_where_the_archive_goes(self):
        folder = self.make_folder("a1", {"x": b"x"})
        self.make_folder("a1.Kom", {"inside": b"stays"})
        before = snapshot(self.dir)
        result = kom("pack", folder)
        self.assertFailedNaming(result, self.path("a1.Kom"))
        self.assertEqual(snapshot(self.dir), before)


if __name__ == "__main__":
    main()
