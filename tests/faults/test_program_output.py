"""What the kom program prints, where it goes, and what happens when it
cannot go there. Standard output is checked like any file: a listing lost
to a full disk or a closed stream is a failure. Names from an archive are
text to show, never commands to a terminal: controls are escaped in human
output, and --json is valid UTF-8 JSON whatever the table holds. On a
terminal, verify's result starts a line of its own; list keeps its columns;
Ctrl-C ends a list that is stuck writing."""

import fcntl
import json
import os
import pty
import re
import select
import signal
import struct
import subprocess
import termios
import time

import kom_process
from kom_process import (ScratchTest, archive, bytes_read, hold_when, kom, main, read, release_with, start_kom, stream,
                         table, write)

# A progress line shows once the work has taken longer than this.
PROGRESS_AFTER = 1.0
F_GETPIPE_SZ = 1032   # fcntl.F_GETPIPE_SZ, named only from Python 3.10

BASIC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "basic.kom")

TITLE = "\x1b]0;owned\x07.txt"           # sets the terminal's title
CSI = "\u009b2J"                           # C1: clears the screen
OVERRIDE = "\u202etxt.exe"                 # shows as "exe.txt"


def raw_controls(output):
    """Bytes a terminal would act on: C0 controls but line feed, DEL, C1 controls."""
    found = [b for b in output if (b < 0x20 and b != 0x0A) or b == 0x7F]
    return found + re.findall(rb"\xc2[\x80-\x9f]|\xe2\x80\xae", output)


class ProgramOutputTest(ScratchTest):
    def test_a_lost_standard_output_is_a_failure(self):
        write(self.path("x.kom"), read(BASIC))
        commands = [["list", "x.kom"], ["list", "--json", "x.kom"], ["verify", "x.kom"], ["--help"],
                    ["--version"]]
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        sinks = [("full disk", {"stdout": full}, "No space left on device"),
                 ("closed", {"stdout": subprocess.DEVNULL, "preexec_fn": lambda: os.close(1)},
                  "Bad file descriptor")]
        for args in commands:
            for sink, popen, reason in sinks:
                with self.subTest(args=args, sink=sink):
                    result = subprocess.run([kom_process.KOM, *args], cwd=self.dir, stderr=subprocess.PIPE,
                                            timeout=60, **popen)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stderr, ("kom: standard output: %s\n" % reason).encode())
        # A command that prints nothing does not need its standard output.
        result = subprocess.run([kom_process.KOM, "unpack", "x.kom"], cwd=self.dir, stderr=subprocess.PIPE,
                                preexec_fn=lambda: os.close(1), timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_a_pipe_closed_by_its_reader_ends_kom_by_sigpipe(self):
        # As `kom list x.kom | head -1` does once head has its line: the shell
        # reports 141. Where SIGPIPE is ignored, the write fails: status 1.
        write(self.path("x.kom"), read(BASIC))
        for ignored, status, message in [(False, -signal.SIGPIPE, b""),
                                         (True, 1, b"kom: standard output: Broken pipe\n")]:
            with self.subTest(sigpipe_ignored=ignored):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    result = subprocess.run(
                        [kom_process.KOM, "list", "x.kom"], cwd=self.dir, stdout=writer, stderr=subprocess.PIPE,
                        preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored else None,
                        timeout=60)
                finally:
                    os.close(writer)
                self.assertEqual((result.returncode, result.stderr), (status, message))

    def test_names_from_an_archive_never_reach_the_terminal_raw(self):
        good = stream(b"content")
        # C0 controls cannot stand in a table at all (the table is refused);
        # C1 controls and bidirectional marks can, and are shown escaped.
        names = [CSI, OVERRIDE]
        files = [{"Name": name, "Size": 7, "CompressedSize": len(good)} for name in names]
        # The last entry's data is damaged, so that unpack and verify name it.
        data = good + b"\x00" * len(good)
        write(self.path("x.kom"), archive(table(*files), data, count=2))
        titled = {"Name": "&#27;]0;owned&#7;.txt", "Size": 7, "CompressedSize": len(good)}
        write(self.path("titled.kom"), archive(table(titled), good))
        evil_archive = "\x1b[2J\x1b[H.kom"
        write(self.path(evil_archive), b"not an archive")
        runs = [["list", "x.kom"], ["verify", "x.kom"], ["unpack", "x.kom"], ["list", "titled.kom"],
                ["list", evil_archive], ["verify", evil_archive], ["unpack", evil_archive], ["pack", "\x1b[31m"]]
        for args in runs:
            with self.subTest(args):
                result = kom(*args, cwd=self.dir)
                output = result.stdout + result.stderr
                self.assertEqual(raw_controls(output), [], output)
                self.assertTrue(output.decode("utf-8"))
        self.assertEqual(kom("list", "titled.kom", cwd=self.dir).returncode, 1)
        listing = kom("list", "x.kom", cwd=self.dir).stdout.decode()
        for shown in ["\\u009b2J", "\\u202etxt.exe"]:
            self.assertIn(shown, listing)
        damaged = kom("unpack", "x.kom", cwd=self.dir)
        self.assertIn(b"x.kom: \\u202etxt.exe: ", damaged.stderr)
        self.assertIn(b"\\x1b[2J\\x1b[H.kom: ", kom("list", evil_archive, cwd=self.dir).stderr)

        # --json keeps the names exactly, as JSON escapes.
        listed = kom("list", "--json", "x.kom", cwd=self.dir)
        self.assertEqual(raw_controls(listed.stdout), [])
        self.assertEqual([entry["name"] for entry in json.loads(listed.stdout)["entries"]], names)

    def test_list_json_is_always_valid_utf8(self):
        content = stream(b"abc")
        entry = {"Name": "a.txt", "Size": 3, "CompressedSize": len(content), "CheckSum": "e5fb0ab1",
                 "FileTime": "40d978d8"}
        path = os.path.join(self.dir.encode(), b"caf\xe9.kom")
        write(path, archive(table(entry), content))
        result = kom("list", "--json", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        listed = json.loads(result.stdout.decode("utf-8"))   # strict: fails on any invalid byte
        self.assertEqual(listed["archive"], os.path.join(self.dir, "caf\ufffd.kom"))
        self.assertEqual(listed["entries"][0]["checkSum"], "e5fb0ab1")
        # Bytes that are not UTF-8 inside the table make it no table at all.
        odd = table(dict(entry, CheckSum="e5fb@@")).replace(b"@@", b"\xff\xfe")
        write(path, archive(odd, content))
        refused = kom("list", "--json", path)
        self.assertEqual((refused.returncode, refused.stdout), (1, b""))
        refused.stderr.decode("utf-8")

    def test_list_keeps_its_columns_for_long_checksum_texts(self):
        content = stream(b"abc")
        files = [{"Name": name, "Size": 3, "CompressedSize": len(content), "CheckSum": checksum,
                  "FileTime": "40D978D8"}
                 for name, checksum in [("a", "e5fb0ab1"), ("b", "0123456789abcdef0123456789abcdef"), ("c", "1")]]
        write(self.path("x.kom"), archive(table(*files), content * 3, count=3))
        lines = kom("list", "x.kom", cwd=self.dir).stdout.decode().splitlines()[1:4]  # after the header row
        self.assertEqual(len({line.index("2012-06-25") for line in lines}), 1, lines)
        self.assertEqual(len({len(line) for line in lines}), 1, lines)

    def test_verify_result_starts_its_own_line_on_a_terminal(self):
        folder = self.make_folder("big", {"part%02d" % i: os.urandom(1 << 20).hex().encode() for i in range(32)})
        self.assertEqual(kom("pack", folder).returncode, 0)
        size = os.path.getsize(self.path("big.Kom"))
        master, slave = pty.openpty()
        process = subprocess.Popen([kom_process.KOM, "verify", "-j", "1", "big.Kom"], cwd=self.dir,
                                   stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
        os.close(slave)
        # Held once an eighth of the data is read (verify has started its
        # count) and before the last entry's data is (one entry at least is
        # still to be done), past the second after which a progress line is
        # due: the next entry done draws it, however fast the machine.
        hold_when(self, process, lambda: size // 8 <= bytes_read(process) <= size - size // 16,
                  "the middle of the entries")
        due = time.monotonic() + PROGRESS_AFTER
        while time.monotonic() < due:
            time.sleep(due - time.monotonic())
        process.send_signal(signal.SIGCONT)
        output = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            try:
                chunk = os.read(master, 65536) if ready else b""
            except OSError:   # the terminal closed
                chunk = b""
            if not chunk:
                break
            output += chunk
        os.close(master)
        self.assertEqual(process.wait(timeout=60), 0, output)
        self.assertIn(b"verify big.Kom: ", output)
        result = [line for line in output.split(b"\n") if b"OK, 32 entries" in line]
        self.assertEqual(len(result), 1, output)
        # What a terminal shows of that line: the text after its last "\r"
        # and the clearing of the line.
        shown = result[0].rstrip(b"\r").split(b"\r")[-1].replace(b"\x1b[K", b"")
        self.assertTrue(shown.startswith(b"big.Kom: OK, 32 entries"), output)

    def test_ctrl_c_ends_a_list_stuck_writing(self):
        content = stream(b"")
        count = 30000
        files = [{"Name": "entry%05d.txt" % i, "Size": 0, "CompressedSize": len(content)} for i in range(count)]
        write(self.path("many.kom"), archive(table(*files), content * count, count=count))
        process = start_kom("list", self.path("many.kom"))   # its output is never read: the pipe fills
        try:
            capacity = fcntl.fcntl(process.stdout, F_GETPIPE_SZ)

            def pipe_full():
                self.assertIsNone(process.poll(), "list ended without filling its standard output")
                waiting = struct.unpack("i", fcntl.ioctl(process.stdout, termios.FIONREAD, b"\0" * 4))[0]
                return waiting >= capacity
            hold_when(self, process, pipe_full, "its standard output filled up")
            release_with(process, signal.SIGINT)
            process.wait(timeout=20)
        finally:
            process.kill()
            process.communicate()
        self.assertIn(process.returncode, (-signal.SIGINT, 130))


if __name__ == "__main__":
    main()
