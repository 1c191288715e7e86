"""Start-up to the library shown: the program against a minimal WebKitGTK program.

Both start under WebKitWebDriver on a private Xvfb display with openbox, so the driver's
own cost is the same on both sides, and both are timed from the launch request to the
first frame drawn once the library's grid holds all its cards (the import card and one
card per app): with an empty library and with 200 imported apps. The part of it from
the start of the page's own navigation is shown beside it. The program lists its
apps through its command channel and draws them with the framework; the minimal
program (bench/minimal_webview) loads, from a file, a copy of the document that the
program drew in a run before, with the same stylesheets, logo and font but no script:
the same page, drawn by the engine alone. Memory: the main process's resident set once
the page has settled. Median of RUNS runs each, the two programs taking turns.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, 'tests', 'e2e'))
from harness import Display  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.webkitgtk.options import Options  # noqa: E402

RUNS = 10
APP_COUNTS = (0, 200)
PROGRAM = os.path.join(top, 'build', 'src', 'shell', 'kestro-desktop')
MINIMAL = os.path.join(top, 'build', 'bench', 'minimal_webview')
FONT = '/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf'
APPS_FOLDER = os.path.join('org.kestro.desktop', 'apps')

CARDS = "const grid = document.getElementById('grid'); return grid ? grid.querySelectorAll('.card').length : -1;"
# The frame after the next one: by then the frame holding the cards has been drawn.
NEXT_FRAME = '''
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done([Date.now(), performance.timeOrigin])));
'''
# The document as drawn, without its scripts.
SNAPSHOT = '''
const copy = document.documentElement.cloneNode(true);
for (const script of copy.querySelectorAll('script')) script.remove();
return '<!doctype html>\\n' + copy.outerHTML;
'''


def resident_kib(pid):
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def make_library(folder, count):
    """An application-data folder whose apps folder holds `count` apps, as imports leave them."""
    apps = os.path.join(folder, APPS_FOLDER)
    os.makedirs(apps)
    for i in range(count):
        app = os.path.join(apps, 'bench-app-%03d' % i)
        os.mkdir(app)
        with open(os.path.join(app, 'index.html'), 'w') as page:
            page.write('<!doctype html><title>app %d</title>\n' % i)
        with open(os.path.join(app, '.kestro-desktop.json'), 'w') as manifest:
            json.dump({'name': 'Bench app %03d' % i}, manifest)


def start(display, binary, browser_name, args, data):
    saved = dict(os.environ)
    os.environ.update(display.env(XDG_DATA_HOME=data))
    try:
        options = Options()
        options.binary_location = binary
        for arg in ['--automation'] + args:
            options.add_argument(arg)
        options.set_capability('browserName', browser_name)
        with warnings.catch_warnings():
            warnings.simplefilter('ignore', DeprecationWarning)
            return webdriver.WebKitGTK(executable_path='/usr/bin/WebKitWebDriver', options=options)
    finally:
        os.environ.clear()
        os.environ.update(saved)


def wait_for_cards(driver, name, wanted):
    deadline = time.monotonic() + 30
    while True:
        try:
            if driver.execute_script(CARDS) == wanted:
                return
        except WebDriverException:
            pass  # the document is being replaced while the page loads
        if time.monotonic() > deadline:
            raise RuntimeError('%s never showed %d cards' % (name, wanted))
        time.sleep(0.005)


def one_run(display, binary, browser_name, args, data, cards, snapshot_to=None):
    start_ms = time.time() * 1000
    driver = start(display, binary, browser_name, args, data)
    try:
        wait_for_cards(driver, browser_name, cards)
        drawn_ms, page_start_ms = driver.execute_async_script(NEXT_FRAME)
        if snapshot_to:
            with open(snapshot_to, 'w') as page:
                page.write(driver.execute_script(SNAPSHOT))
        time.sleep(1.0)  # let the page settle before reading memory
        children = subprocess.run(['pgrep', '-P', str(driver.service.process.pid)], capture_output=True,
                                  text=True).stdout.split()
        memory = max(resident_kib(int(pid)) for pid in children) if children else 0
        return drawn_ms - start_ms, drawn_ms - page_start_ms, memory
    finally:
        driver.quit()


def copy_page_files(folder):
    """The launcher page's files beside the snapshot: its stylesheets, logo and font."""
    view = os.path.join(top, 'src', 'view')
    shutil.copytree(os.path.join(view, 'extensions'), os.path.join(folder, 'extensions'))
    for name in os.listdir(view):
        if name.endswith('.svg'):
            shutil.copy(os.path.join(view, name), folder)
    shutil.copy(FONT, os.path.join(folder, 'Grift Variable-VF.ttf'))


def main():
    for path in (PROGRAM, MINIMAL, FONT):
        if not os.path.exists(path):
            sys.exit('missing %s (build first with scripts/run or scripts/test)' % path)
    work = tempfile.mkdtemp(prefix='kestro-bench-startup-')
    display = Display()
    try:
        for count in APP_COUNTS:
            data = os.path.join(work, 'data-%d' % count)
            make_library(data, count)
            page = os.path.join(work, 'page-%d' % count)
            os.mkdir(page)
            copy_page_files(page)
            snapshot = os.path.join(page, 'index.html')
            cards = count + 1
            one_run(display, PROGRAM, 'kestro-desktop', [], data, cards, snapshot_to=snapshot)
            minimal_args = ['file://' + snapshot]
            ours, floor = [], []
            for _ in range(RUNS):
                ours.append(one_run(display, PROGRAM, 'kestro-desktop', [], data, cards))
                floor.append(one_run(display, MINIMAL, 'minimal-webview', minimal_args, data, cards))
            report(count, ours, floor, snapshot)
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)


def report(count, ours, floor, snapshot):
    print('library with %d apps (%d cards; the drawn document %d bytes), median of %d:'
          % (count, count + 1, os.path.getsize(snapshot), RUNS))
    for name, index, unit, goal in (('launch to cards drawn', 0, 'ms', 1.2), ('page start to drawn', 1, 'ms', None),
                                    ('idle resident memory', 2, 'KiB', None)):
        a = statistics.median(run[index] for run in ours)
        b = statistics.median(run[index] for run in floor)
        line = '  %-22s ours %9.1f %s   minimal WebKitGTK %9.1f %s   ratio %.2f' % (name, a, unit, b, unit, a / b)
        if goal:
            line += ' (goal: at most %.1f)' % goal
        print(line)


if __name__ == '__main__':
    main()
