#!/usr/bin/env python3
"""The report parser recovers every value, limit and mark of a report, of an
errors-only report and of a calibration's notebook text."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kova_report  # noqa: E402


def read(name):
    with open(os.path.join(HERE, "data", name), "rb") as f:
        return f.read().decode("mac_roman")


class ReportTest(unittest.TestCase):
    def test_header_values_limits_and_summary(self):
        r = kova_report.parse(read("report.txt"))
        self.assertEqual(r.title, ["Title One"])
        self.assertEqual(r.header["name"], "Kova 6")
        self.assertEqual(r.header["date"], "2026/12/13 15:20:01.123")
        self.assertEqual(r.header["tester"], "Ann")
        self.assertEqual(r.values[:3], [("Mux", "Gain", 1.0, False), ("Mux", "Offset", 1.0, False),
                                        ("Mux", "Noise", 0.1, False)])
        self.assertIn(("Mux", "GAIN", 1.2, True), r.values)
        self.assertIn(("Mux", "Offset", 1.0, True), r.values, "a FAILED line marks its values")
        self.assertEqual(r.limits[:3], [("Mux", "Gain", 0.99, 1.01), ("Mux", "Offset", -2.0, 2.0),
                                        ("Mux", "Noise", -1.0, 1.0)])
        self.assertEqual(len(r.limits), 6)
        self.assertEqual(r.failed, 1)

    def test_errors_only_block(self):
        r = kova_report.parse(read("report_errors_only.txt"))
        self.assertEqual(r.values, [("Stim Dac", "GAIN", 2.0, True)])
        self.assertEqual(r.limits[0], ("Stim Dac", "Gain", 0.9, 1.1))
        self.assertEqual(r.failed, 1)

    def test_calibration_notebook(self):
        r = kova_report.parse(read("calibration_notebook.txt"))
        got = {name: (value, failed) for name, value, failed in r.assignments}
        self.assertEqual(got["MuxAmp gain"], (1.003, False))
        self.assertEqual(got["kStimScale"], (-10.4, False))
        self.assertEqual(got["kSection1"], (0.01, False))
        self.assertEqual(got["kSection2"], (0.011, False))
        self.assertEqual(got["1 pF"], (1.03, False))
        self.assertEqual(got["10 pF"], (9.86, False))
        peaks = [(v, f) for n, v, f in r.assignments if n.startswith("Peak deviation")]
        self.assertEqual(peaks, [(0.03, False), (0.07, True)])
        self.assertIn("Kova6_USB: Generating CFast Table failed!", r.marks)


if __name__ == "__main__":
    unittest.main()
