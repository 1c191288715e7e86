"""One run of the real program under a private display, for the benchmarks."""
import os
import statistics
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, 'tests', 'e2e'))
from harness import Display, Program  # noqa: E402

PROGRAM = os.path.join(top, 'build', 'src', 'shell', 'kestro-desktop')


def with_program(measure, program_path=None):
    """Starts the program (the built one unless a path is given) on its own Xvfb display,
    returns what `measure(program)` returns and closes both, also when it fails."""
    display = Display()
    try:
        program = Program(program_path or PROGRAM, display)
        try:
            return measure(program)
        finally:
            program.close()
    finally:
        display.close()


def wait_until(driver, script, what, timeout=30):
    """Runs `script` in the current page until it gives a true value; fails with `what`."""
    deadline = time.monotonic() + timeout
    while not driver.execute_script(script):
        if time.monotonic() > deadline:
            raise RuntimeError(what)
        time.sleep(0.02)


def main_with_program(measure, ours_label, anchor_label, goal):
    """Runs `measure(program)`, which gives the timings of ours and of its anchor in
    milliseconds, on the program named by the first argument (or the built one), and
    prints both medians and their ratio against the goal."""
    ours, anchor = with_program(measure, sys.argv[1] if len(sys.argv) > 1 else None)
    o, a = statistics.median(ours), statistics.median(anchor)
    width = max(len(ours_label), len(anchor_label)) + 1
    print('%s %7.1f ms (median of %d)' % ((ours_label + ':').ljust(width), o, len(ours)))
    print('%s %7.1f ms (median of %d)' % ((anchor_label + ':').ljust(width), a, len(anchor)))
    print('ratio ours/anchor: %.2f (goal: at most %g)' % (o / a, goal))
