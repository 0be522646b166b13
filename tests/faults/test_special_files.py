"""Things in a folder that are not plain files: a named pipe, a socket, a
link to a device. The packer skips them without opening them (an open of a
pipe would wait for a writer for ever), an archive name that is a pipe is
refused at once, and a link already in the output folder is replaced by the
unpacked file, never written through."""

import json
import os
import socket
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


if __name__ == "__main__":
    main()
