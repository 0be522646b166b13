"""Things in a folder that are not plain files: a named pipe, a socket, a
link to a device. The packer skips them without opening them (an open of a
pipe would wait for a writer for ever), an archive name that is a pipe is
refused at once, and a link already in the output folder is replaced by the
unpacked file, never written through."""

import json
import os
import shutil
import socket
import subprocess
import threading

from kom_process import ScratchTest, archive, kom, main, read, snapshot, stream, table, write


class SpecialFileTest(ScratchTest):
    def test_pipes_sockets_and_devices_are_skipped_unopened(self):
        folder = self.make_folder("a1", {"plain.txt": b"stored"})
        os.mkdir(os.path.join(folder, "sub"))
        pipe = os.path.join(folder, "pipe")
        os.mkfifo(pipe)
        listener = socket.socket(socket.AF_UNIX)
        self.addCleanup(listener.close)
        listener.bind(os.path.join(folder, "socket"))
        os.symlink("/dev/null", os.path.join(folder, "device"))

        # A writer's open of the pipe returns only once somebody opens it to read.
        opened = threading.Event()

        def writer():
            os.close(os.open(pipe, os.O_WRONLY))
            opened.set()
        waiting = threading.Thread(target=writer, daemon=True)
        waiting.start()

        try:
            result = kom("pack", folder, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse(opened.is_set(), "the pack opened the pipe")
            # Each one left out is named in a warning.
            warned = [line.split(": warning: ")[0] for line in result.stderr.decode().splitlines()]
            self.assertEqual(warned, ["kom: " + os.path.join(folder, name) for name in
                                      ["device", "pipe", "socket", "sub"]])
        finally:
            os.close(os.open(pipe, os.O_RDONLY | os.O_NONBLOCK))  # lets the writer go
            waiting.join()

        listed = json.loads(kom("list", "--json", self.path("a1.Kom")).stdout)
        self.assertEqual([entry["name"] for entry in listed["entries"]], ["plain.txt"])
        self.assertNoTemporaries()

    def test_an_archive_that_is_a_pipe(self):
        os.mkfifo(self.path("a1.kom"))
        before = snapshot(self.dir)
        for command in ["unpack", "list", "verify"]:
            with self.subTest(command):
                result = kom(command, self.path("a1.kom"), timeout=60)
                self.assertFailedNaming(result, self.path("a1.kom"))
                self.assertEqual(snapshot(self.dir), before)

    def test_a_link_in_the_output_folder_is_replaced_not_followed(self):
        content = stream(b"unpacked")
        write(self.path("a1.kom"), archive(table({"Name": "x", "CompressedSize": len(content)}), content))
        write(self.path("outside.txt"), b"must stay")
        os.mkdir(self.path("a1"))
        os.symlink(self.path("outside.txt"), self.path("a1", "x"))
        result = kom("unpack", self.path("a1.kom"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(self.path("outside.txt")), b"must stay")
        self.assertFalse(os.path.islink(self.path("a1", "x")))
        self.assertEqual(read(self.path("a1", "x")), b"unpacked")


class CaseInsensitiveFolderTest(ScratchTest):
    """A real folder that merges names by case (ext4 with casefolding), where
    the machine lets the test make one: names equal but for case are one
    file, the last in the table, and each earlier one is named."""

    def make_case_insensitive_folder(self):
        if os.geteuid() != 0 or not shutil.which("mkfs.ext4") or not shutil.which("chattr"):
            self.skipTest("making a case-insensitive folder needs root, mkfs.ext4 and chattr")
        image, mount = self.path("casefold.img"), self.path("mnt")
        os.mkdir(mount)
        with open(image, "wb") as f:
            f.truncate(8 << 20)
        for command in (["mkfs.ext4", "-q", "-F", "-O", "casefold", image], ["mount", "-o", "loop", image, mount]):
            made = subprocess.run(command, capture_output=True)
            if made.returncode != 0:
                self.skipTest("no case-insensitive folder on this machine (the kernel has no ext4 casefolding "
                              "or no loop device): %s" % made.stderr.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", mount], capture_output=True)
        folder = os.path.join(mount, "ci")
        os.mkdir(folder)
        subprocess.run(["chattr", "+F", folder], check=True)
        return folder

    def test_names_equal_but_for_case_are_one_file(self):
        folder = self.make_case_insensitive_folder()
        entries = [("A.txt", b"first-A" * 5000), ("\u00c4.txt", b"first-AUML" * 5000), ("a.txt", b"second-a"),
                   ("\u00e4.txt", b"second-auml")]
        streams = [stream(content) for _, content in entries]
        path = os.path.join(folder, "x.kom")
        write(path, archive(table(*[{"Name": name, "Size": len(content), "CompressedSize": len(s)}
                                    for (name, content), s in zip(entries, streams)]),
                            b"".join(streams), count=len(entries)))
        for threads in ("1", "4"):
            result = kom("unpack", "-j", threads, path)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr.decode().splitlines(),
                             ["kom: %s: A.txt: warning: not written: its name is the same file as a.txt in this "
                              "folder" % path,
                              "kom: %s: \u00c4.txt: warning: not written: its name is the same file as \u00e4.txt in "
                              "this folder" % path])
            self.assertEqual(sorted(os.listdir(os.path.join(folder, "x"))), ["a.txt", "\u00e4.txt"])
            self.assertEqual(read(os.path.join(folder, "x", "A.TXT")), b"second-a")
            self.assertEqual(read(os.path.join(folder, "x", "\u00e4.txt")), b"second-auml")


if __name__ == "__main__":
    main()
