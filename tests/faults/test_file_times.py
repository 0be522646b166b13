"""Files dated anywhere in the file system's range are packed: after 2107
the archive holds the latest time it can, before 1980 the earliest. 2262,
where a nanosecond clock of 64 bits ends, is no limit."""

import json
import os

from kom_process import ScratchTest, kom, main


class FileTimeTest(ScratchTest):
    def test_times_outside_the_archive_range_are_clamped(self):
        cases = {
            "after2262.txt": (10_413_792_000, "2107-12-31 23:59:58"),   # 2300
            "after2107.txt": (4_354_819_200, "2107-12-31 23:59:58"),    # 2108
            "before1980.txt": (-2_000_000_000, "1980-01-01 00:00:00"),  # 1906
        }
        folder = self.make_folder("a1", {name: b"dated" for name in cases})
        for name, (seconds, _) in cases.items():
            os.utime(os.path.join(folder, name), ns=(seconds * 10**9, seconds * 10**9))
        result = kom("pack", folder)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        listed = json.loads(kom("list", "--json", self.path("a1.Kom")).stdout)
        self.assertEqual({entry["name"]: entry["localTime"] for entry in listed["entries"]},
                         {name: shown for name, (_, shown) in cases.items()})


if __name__ == "__main__":
    main()
