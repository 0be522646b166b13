"""The benchmark's memory check: a peak of kom above a bound the README
states fails the run, and so does a peak that was not measured."""

import importlib.util
import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
RUN_PY = Path(__file__).resolve().parents[2] / "bench" / "run.py"


def load_run():
    spec = importlib.util.spec_from_file_location("bench_run", RUN_PY)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class PeakBoundTest(unittest.TestCase):
    def setUp(self):
        self.run = load_run()
        self.run.GNU_TIME = "/usr/bin/time"  # as when GNU time measured kom alone

    def test_peaks_against_a_bound(self):
        cases = [
            # (peak KiB, bound MiB, fails)
            (63 * 1024, 64, False),
            (64 * 1024, 64, False),
            (64 * 1024 + 1, 64, True),
            (200 * 1024, 128, True),
            (None, 128, True),  # not measured: the bound cannot be shown
        ]
        for peak, bound, fails in cases:
            with self.subTest(peak=peak, bound=bound):
                self.run.PEAK_FAILURES.clear()
                self.run.check_peak("kom pack", peak, bound)
                self.assertEqual(bool(self.run.PEAK_FAILURES), fails, self.run.PEAK_FAILURES)
                if fails:
                    self.assertIn("kom pack", self.run.PEAK_FAILURES[0])

    def test_without_gnu_time_no_peak_counts_as_kept(self):
        self.run.GNU_TIME = None
        self.run.PEAK_FAILURES.clear()
        self.run.check_peak("kom unpack", 10 * 1024, 64)
        self.assertTrue(self.run.PEAK_FAILURES)


if __name__ == "__main__":
    unittest.main()
