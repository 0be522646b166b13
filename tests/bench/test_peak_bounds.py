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

    def test_the_bound_at_each_thread_count(self):
        # 64 MiB and 1.5 MiB a thread, -j 64 beyond the cores included.
        cases = [
            # (peak KiB, threads, fails)
            (65 * 1024, 1, False),
            (66 * 1024, 1, True),
            (86 * 1024, 15, False),
            (87 * 1024, 15, True),
            (160 * 1024, 64, False),
            (160 * 1024 + 1, 64, True),
        ]
        self.assertIn(64, self.run.THREAD_COUNTS)
        for peak, threads, fails in cases:
            with self.subTest(peak=peak, threads=threads):
                self.run.PEAK_FAILURES.clear()
                self.run.check_peak(f"kom unpack -j {threads}", peak, self.run.peak_bound_mib(threads))
                self.assertEqual(bool(self.run.PEAK_FAILURES), fails, self.run.PEAK_FAILURES)

    def test_without_gnu_time_no_peak_counts_as_kept(self):
        self.run.GNU_TIME = None
        self.run.PEAK_FAILURES.clear()
        self.run.check_peak("kom unpack", 10 * 1024, 64)
        self.assertTrue(self.run.PEAK_FAILURES)


if __name__ == "__main__":
    unittest.main()
