"""The sanitized run of a suite fails when a process of it reports a fault, and passes
when none does."""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = None


class SanitizedRun(unittest.TestCase):
    def run_probe(self, fault):
        with tempfile.TemporaryDirectory(prefix='kestro-reports-') as reports:
            result = subprocess.run(
                [sys.executable, os.path.join(HERE, 'sanitized.py'), '--suppressions',
                 os.path.join(HERE, 'leaks.supp'), '--reports', reports, '--', ARGS.probe, fault],
                capture_output=True, text=True, timeout=60)
            return result.returncode, result.stdout, os.listdir(reports)

    def test_a_report_fails_the_run_and_is_shown(self):
        cases = [
            ('leak', 'LeakSanitizer: detected memory leaks'),
            ('overflow', 'heap-buffer-overflow'),
        ]
        for fault, text in cases:
            with self.subTest(fault=fault):
                status, output, kept = self.run_probe(fault)
                self.assertNotEqual(status, 0)
                self.assertIn(text, output)
                self.assertIn('sanitizer_probe.c', output)
                self.assertEqual(len(kept), 1)  # the run's folder stays, with its report

    def test_a_clean_run_passes_and_leaves_nothing(self):
        self.assertEqual(self.run_probe('none'), (0, '', []))


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
