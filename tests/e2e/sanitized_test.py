"""The sanitized run of a suite fails when a process of it reports a fault, and passes
when none does; its leak suppressions, which name only the toolkit's code, leave the
program's own leaks reported."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = None


def run_sanitized(command, timeout=60):
    """Runs `command` as a suite runs under sanitized.py: (status, output, kept folders)."""
    with tempfile.TemporaryDirectory(prefix='kestro-reports-') as reports:
        result = subprocess.run(
            [sys.executable, os.path.join(HERE, 'sanitized.py'), '--suppressions',
             os.path.join(HERE, 'leaks.supp'), '--reports', reports, '--', *command],
            capture_output=True, text=True, timeout=timeout)
        return result.returncode, result.stdout, os.listdir(reports)


def start_and_close(program):
    """Starts `program` under WebDriver, lets its page call commands, and closes it."""
    sys.path.insert(0, HERE)
    from harness import Display, Program
    display = Display()
    try:
        run = Program(program, display)
        try:
            run.startup_report()
        finally:
            run.close()
    finally:
        display.close()


class SanitizedRun(unittest.TestCase):
    def run_probe(self, fault):
        return run_sanitized([ARGS.probe, fault])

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

    def test_the_suppressions_leave_the_programs_own_leaks_reported(self):
        status, output, _ = run_sanitized([sys.executable, __file__, '--start-and-close', ARGS.planted_leaks],
                                          timeout=100)
        # The function that allocated each leaked block, below the allocator.
        leakers = set(re.findall(r'(?m)^Direct leak of .*\n\s+#0 .*\n\s+#1 0x[0-9a-f]+ in ([\w:]+)', output))
        self.assertNotEqual(status, 0)
        self.assertLessEqual({'platform::create_window', 'shell::dispatch_command'}, leakers, output)


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe')
    parser.add_argument('--planted-leaks')
    parser.add_argument('--start-and-close')
    ARGS, rest = parser.parse_known_args()
    if ARGS.start_and_close:
        start_and_close(ARGS.start_and_close)
    else:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
