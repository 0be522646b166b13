"""What a kom killed with SIGKILL leaves in a folder (nothing gets to clean
up) is never taken as a member: the next update and pack skip the partial
temporary file, with a warning that names it, and keep the real entry."""

import os
import signal

from kom_process import TEMP_NAME, ScratchTest, hold_when, kom, main, read, start_kom

MiB = 1024 * 1024
MEMBERS = 4
MEMBER_SIZE = 8 * MiB  # poorly compressible, so that unpacking takes a while


class LeftoversTest(ScratchTest):
    def test_a_killed_unpacks_temporary_file_is_never_packed(self):
        contents = {"member%d.bin" % i: os.urandom(MEMBER_SIZE) for i in range(MEMBERS)}
        folder = self.make_folder("a1", contents)
        self.assertEqual(kom("pack", "-q", folder).returncode, 0)
        archive = self.path("a1.Kom")
        packed = read(archive)
        for name in contents:
            os.remove(os.path.join(folder, name))

        def left():
            return [name for name in os.listdir(folder) if TEMP_NAME.match(name)]
        process = start_kom("unpack", "-j", "1", archive)
        # Held while a temporary file is there, so that the kill finds it.
        hold_when(self, process, lambda: bool(left()), "the writing of a file")
        process.send_signal(signal.SIGKILL)
        process.communicate(timeout=120)
        self.assertEqual(process.returncode, -signal.SIGKILL)
        leftovers = left()
        self.assertEqual(len(leftovers), 1, leftovers)
        leftover = os.path.join(folder, leftovers[0])

        # The folder made whole again, the leftover still beside the files.
        self.assertEqual(kom("unpack", archive).returncode, 0)
        warning = ("kom: %s: warning: not stored: named as kom's temporary files, left by a kom that was "
                   "killed; remove it when no kom is running\n" % leftover)
        updated = kom("update", "-v", archive)
        self.assertEqual((updated.returncode, updated.stderr.decode()), (0, warning))
        self.assertIn(b"nothing changed", updated.stdout)
        self.assertEqual(read(archive), packed)

        repacked = kom("pack", folder)
        self.assertEqual((repacked.returncode, repacked.stderr.decode()), (0, warning))
        listed = kom("list", archive)
        self.assertTrue(listed.stdout.decode().splitlines()[-1].endswith(" %d entries" % MEMBERS), listed.stdout)
        self.assertEqual(os.listdir(folder).count(leftovers[0]), 1)  # the user's to remove, not kom's


if __name__ == "__main__":
    main()
