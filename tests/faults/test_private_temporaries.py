"""Every temporary file kom makes is readable by its owner only until it
has its name: another user who opens each one as it appears, during an
edit of a private archive, during a pack and during an unpack, reads
nothing. The new archive then has the old one's mode; a new archive and
unpacked files have 0666 less the umask. The watcher runs as nobody; the
test is skipped when it does not run as root."""

import json
import os
import signal
import subprocess
import sys

from kom_process import NOBODY, ScratchTest, _stopped, main, start_kom, temporaries, write
import kom_process

MiB = 1024 * 1024

# Opens each file it is given, as nobody, and says how many bytes it read.
WATCHER = """
import json, os, sys
os.setgroups([]); os.setgid(%d); os.setuid(%d)
read = {}
for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            read[path] = [len(f.read()), os.fstat(f.fileno()).st_mode & 0o777]
    except PermissionError:
        read[path] = [0, 0]
    except FileNotFoundError:
        pass
print(json.dumps(read))
""" % (NOBODY, NOBODY)


class PrivateTemporariesTest(ScratchTest):
    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to watch as the user nobody")
        os.chmod(self.dir, 0o755)   # nobody may list the folder and try each file

    def watch(self, args, umask=0o022):
        """Runs kom; holds it each time a temporary file it has not seen
        appears, and has nobody try every one there. Returns how many
        bytes nobody read from each temporary file, and the file's mode
        then, by name. Every read of the files already there (what kom
        packs, adds or unpacks) waits for the look: a temporary file that
        lives only while its member is read or decoded (unpack's, a few
        milliseconds) is seen however little the test is given to run."""
        gate = kom_process.ReadGate(self, *[os.path.join(top, name) for top, _, names in os.walk(self.dir)
                                             for name in names])
        process = start_kom(*args, preexec_fn=lambda: os.umask(umask))
        tried = {}
        try:
            while True:
                reads = []
                while not set(temporaries(self.dir)) - set(tried) and process.poll() is None:
                    gate.allow(reads)
                    reads = gate.waiting(0.001)
                if process.poll() is not None:
                    break
                # A read held at the gate goes on once the stop is sent:
                # the reader stops as its read returns. Reads of other
                # threads go on too until each has stopped.
                process.send_signal(signal.SIGSTOP)
                while not _stopped(process):
                    gate.allow(reads)
                    reads = gate.waiting(0.001)
                gate.allow(reads)
                fresh = sorted(set(temporaries(self.dir)) - set(tried))
                watcher = subprocess.run([sys.executable, "-c", WATCHER, *fresh], capture_output=True, check=True)
                tried.update(json.loads(watcher.stdout))
                process.send_signal(signal.SIGCONT)
        finally:
            gate.close()
        _, err = process.communicate(timeout=300)
        self.assertEqual(process.returncode, 0, err)
        return {os.path.basename(path): tuple(seen) for path, seen in tried.items()}

    def test_nobody_reads_a_temporary_file(self):
        folder = self.make_folder("d", {"m%d.bin" % i: os.urandom(4 * MiB) for i in range(3)})
        archive = self.path("d.Kom")
        more = self.path("more.bin")
        write(more, os.urandom(16 * MiB))
        # (what, command, before it, the archive's mode after it, the mode kom gives what it writes)
        cases = [
            ("pack", ["pack", "-j", "2", folder], lambda: None, 0o644, 0o644),
            ("add", ["add", archive, more], lambda: os.chmod(archive, 0o600), 0o600, 0o600),
            ("update", ["update", archive, folder], lambda: write(os.path.join(folder, "m0.bin"), b"new"), 0o600,
             0o600),
            ("unpack", ["unpack", archive], lambda: None, 0o600, 0o644),
        ]
        for what, args, prepare, mode, final_mode in cases:
            with self.subTest(what):
                prepare()
                read_by_nobody = self.watch(args)
                self.assertTrue(read_by_nobody, "no temporary file was seen")
                # A file is given its final mode just before its rename: one
                # held in that moment is whole, and what it holds is readable
                # under its own name an instant later. Any other open is a
                # temporary file that others could read while it was written
                # (held at its first read, unpack's file is still empty).
                finals = {os.path.getsize(os.path.join(top, name))
                          for top, _, names in os.walk(self.dir) for name in names}
                self.assertEqual({name: (size, oct(mode)) for name, (size, mode) in read_by_nobody.items()
                                  if mode and not (mode == final_mode and size in finals)}, {})
                self.assertEqual(os.stat(archive).st_mode & 0o777, mode)
                self.assertEqual(temporaries(self.dir), [])
        for name in os.listdir(folder):
            self.assertEqual(os.stat(os.path.join(folder, name)).st_mode & 0o777, 0o644, name)

    def test_new_files_take_the_umask_at_their_rename(self):
        folder = self.make_folder("d", {"a.txt": b"alpha", "b.txt": b"beta"})
        for umask, mode in ((0o027, 0o640), (0o002, 0o664), (0o077, 0o600)):
            with self.subTest(umask=oct(umask)):
                archive = self.path("new.kom")
                if os.path.exists(archive):
                    os.remove(archive)
                unpacked = self.path("new")
                packed = subprocess.run([kom_process.KOM, "pack", "-o", archive, folder], capture_output=True,
                                        preexec_fn=lambda: os.umask(umask))
                self.assertEqual(packed.returncode, 0, packed.stderr)
                self.assertEqual(os.stat(archive).st_mode & 0o777, mode)
                result = subprocess.run([kom_process.KOM, "unpack", archive], capture_output=True,
                                        preexec_fn=lambda: os.umask(umask))
                self.assertEqual(result.returncode, 0, result.stderr)
                for name in os.listdir(unpacked):
                    self.assertEqual(os.stat(os.path.join(unpacked, name)).st_mode & 0o777, mode, name)


if __name__ == "__main__":
    main()
