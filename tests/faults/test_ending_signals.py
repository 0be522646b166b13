"""A signal that ends the program by default (a closed terminal's SIGHUP,
SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, ...) arrives while temporary
files exist: the unpack's in the output folder, the pack's and the update's
beside the archive. They are removed before the program ends, the program
ends by that signal, and the previous archive or files are as they were.

The program is stopped (SIGSTOP) at a moment its temporary files are seen,
signalled, then let go on: the signal finds them there, whatever the speed
of the machine. Every read of the files it packs or unpacks waits for the
test's look meanwhile (a read gate): unpack's temporary files live only
while their member is read and written, a few milliseconds each, which a
look between two of the program's steps could miss on a loaded machine."""

import os
import resource
import shutil
import signal
import subprocess

from kom_process import ScratchTest, _stopped, kom, main, read, temporaries
import kom_process

MiB = 1024 * 1024


def no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class EndingSignalTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.contents = {"member%d.bin" % i: os.urandom(6 * MiB) for i in range(4)}
        self.folder = self.make_folder("a1", self.contents)
        self.assertEqual(kom("pack", self.folder).returncode, 0)
        self.previous = read(self.path("a1.Kom"))

    def assertNoLock(self):
        # The writer lock's file is held while the temporary files exist,
        # and goes with them.
        self.assertNotIn(".a1.Kom.kom-lock", os.listdir(self.dir))

    def remove_temporaries(self):
        for path in temporaries(self.dir):
            os.remove(path)

    def end_while_writing(self, how, watched, *args):
        """Runs kom with args, stops it while watched (a folder) holds a
        temporary file, sends how; returns kom's stderr."""
        gate = kom_process.ReadGate(self, *[os.path.join(top, name) for top, _, names in os.walk(self.dir)
                                             for name in names])
        process = subprocess.Popen([kom_process.KOM, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   preexec_fn=no_core_files)
        try:
            reads = []
            while True:
                while not (os.path.isdir(watched) and temporaries(watched)):
                    self.assertIsNone(process.poll(), "the run ended before its temporary files were seen")
                    gate.allow(reads)
                    reads = gate.waiting(0.001)
                # The reads held at the gate go on once the stop is sent:
                # each reader stops as its read returns, the others as the
                # stop reaches them.
                process.send_signal(signal.SIGSTOP)
                while not _stopped(process):
                    gate.allow(reads)
                    reads = gate.waiting(0.001)
                gate.allow(reads)
                reads = []
                if temporaries(watched):
                    break
                # Renamed between the look and the stop: held at the next.
                self.assertIsNone(process.poll(), "the run ended before its temporary files were seen")
                process.send_signal(signal.SIGCONT)
            gate.close()
            process.send_signal(how)
            process.send_signal(signal.SIGCONT)
            _, err = process.communicate(timeout=120)
        finally:
            gate.close()
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(process.returncode, -how, err)
        return err.decode()

    def test_pack_and_update_leave_nothing_beside_the_archive(self):
        for how in [signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGALRM, signal.SIGUSR1,
                    signal.SIGUSR2]:
            with self.subTest(command="pack", signal=how.name):
                self.end_while_writing(how, self.dir, "pack", self.folder)
                self.assertEqual(read(self.path("a1.Kom")), self.previous)
                self.assertNoTemporaries()
                self.assertNoLock()
            self.remove_temporaries()  # what one signal left does not fail the next
            if os.path.exists(self.path(".a1.Kom.kom-lock")):
                os.remove(self.path(".a1.Kom.kom-lock"))

        for name in self.contents:  # every member changed: update compresses them all again
            with open(os.path.join(self.folder, name), "r+b") as f:
                f.write(b"changed")
        with self.subTest(command="update", signal="SIGHUP"):
            self.end_while_writing(signal.SIGHUP, self.dir, "update", self.path("a1.Kom"))
            self.assertEqual(read(self.path("a1.Kom")), self.previous)
            self.assertNoTemporaries()
            self.assertNoLock()

    def test_unpack_leaves_nothing_in_the_output_folder(self):
        shutil.move(self.folder, self.path("original"))
        self.end_while_writing(signal.SIGHUP, self.folder, "unpack", "-j", "2", self.path("a1.Kom"))
        self.assertNoTemporaries()
        for name in os.listdir(self.folder):  # what was finished is whole
            self.assertEqual(read(os.path.join(self.folder, name)), self.contents[name], name)


if __name__ == "__main__":
    main()
