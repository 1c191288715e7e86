"""Runs one end-to-end suite against the sanitized program and fails when a sanitizer
reported anything: every report of every process of the run goes to a fresh folder,
which is kept under --reports only when it holds reports."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def with_options(current, *options):
    """The sanitizer options `current` with `options` after them (a later one wins)."""
    return ':'.join(([current] if current else []) + list(options))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--reports', required=True)
    parser.add_argument('--suppressions', required=True)
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command

    os.makedirs(args.reports, exist_ok=True)
    # The reports and a copy of the suppressions are in the system's temporary folder, open
    # to all: a start-up test runs the program as another user, who may not reach the
    # checkout (one in a private home), and the sanitizer aborts where it cannot read the
    # one or write the other.
    folder = tempfile.mkdtemp(prefix='run-')
    os.chmod(folder, 0o1777)
    log = os.path.join(folder, 'report')
    with open(args.suppressions) as original, tempfile.NamedTemporaryFile(
            'w', prefix='kestro-leaks-', suffix='.supp', delete=False) as suppressions:
        shutil.copyfileobj(original, suppressions)
    os.chmod(suppressions.name, 0o644)
    env = dict(os.environ)
    # Allocation stacks are unwound through the toolkit's code, which keeps no frame
    # pointers, so that the leak suppressions can name its functions; 16 frames reach the
    # deepest of them and keep the toolkit's dialogs quick enough. The link-order check is
    # off for the start-up test that preloads a plain library.
    env['ASAN_OPTIONS'] = with_options(env.get('ASAN_OPTIONS'), 'detect_leaks=1', 'abort_on_error=1',
                                       'fast_unwind_on_malloc=0', 'malloc_context_size=16',
                                       'verify_asan_link_order=0', 'log_path=' + log)
    env['LSAN_OPTIONS'] = with_options(env.get('LSAN_OPTIONS'), 'suppressions=' + suppressions.name,
                                       'print_suppressions=0')
    # GLib's slice allocator hides its blocks (lists, GObjects) from the leak checker.
    env['G_SLICE'] = 'always-malloc'
    env['UBSAN_OPTIONS'] = with_options(env.get('UBSAN_OPTIONS'), 'print_stacktrace=1', 'halt_on_error=1',
                                        'log_path=' + log)
    try:
        status = subprocess.run(command, env=env).returncode
    finally:
        os.remove(suppressions.name)

    reports = sorted(os.listdir(folder))
    if reports:
        folder = shutil.move(folder, os.path.join(args.reports, os.path.basename(folder)))
    else:
        os.rmdir(folder)
    for name in reports:
        with open(os.path.join(folder, name), errors='replace') as report:
            print('== sanitizer report ' + os.path.join(folder, name) + '\n' + report.read(), flush=True)
    sys.exit(status if status else 1 if reports else 0)


if __name__ == '__main__':
    main()
