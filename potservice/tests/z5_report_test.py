#!/usr/bin/env python3
"""The report reader agrees with the results record the report was written
from: every section in order, every value, the failed marks with their
limits, and the summary. Usage: z5_report_test.py QUORIX_Z5_REPORT"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import z5_report  # noqa: E402

WRITER = None


def close(a, b):
    return abs(a - b) <= max(0.006 * abs(b), 0.006)


class Agreement(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.report = os.path.join(self.folder.name, "Protocol.txt")
        self.record = os.path.join(self.folder.name, "record.txt")
        out = subprocess.run([WRITER, self.report, self.record], capture_output=True, text=True, check=True)
        self.errors = int(out.stdout.split()[-1])
        with open(self.report, "rb") as f:
            self.parsed = z5_report.parse(f.read().decode("mac_roman"))
        with open(self.record) as f:
            self.expected = [l.rstrip("\n").split("\t") for l in f if l.strip()]

    def tearDown(self):
        self.folder.cleanup()

    def test_header_and_sections_in_order(self):
        r = self.parsed
        self.assertEqual(r.title, "Zento52 Serial # ............ - B")
        self.assertEqual(r.version, "Version 1.0")
        order = []
        for e in self.expected:
            if not order or order[-1] != e[0]:
                order.append(e[0])
        self.assertEqual(r.sections, order)
        self.assertEqual(r.sections[:3], ["MuxTransfer", "10VRef", "InitDacFactor"])
        self.assertEqual(r.sections[-1], "OCPOffsetDac")

    def test_every_value_mark_and_limit(self):
        got = self.parsed.values
        self.assertEqual(len(got), len(self.expected))
        for (section, label, value, failed, low, high), e in zip(got, self.expected):
            where = "%s %s" % (section, label)
            self.assertEqual((section, label), (e[0], e[1]))
            self.assertTrue(close(value, float(e[2])), "%s: %s != %s" % (where, value, e[2]))
            self.assertEqual(failed, e[5] == "1", where)
            if failed:
                self.assertTrue(close(low, float(e[3])) and close(high, float(e[4])), where)

    def test_summary_counts_the_failed_values(self):
        failed = sum(1 for e in self.expected if e[5] == "1")
        self.assertGreater(failed, 0)
        self.assertEqual(self.parsed.failed, failed)
        self.assertEqual(self.errors, failed)


if __name__ == "__main__":
    WRITER = sys.argv.pop(1)
    unittest.main()
