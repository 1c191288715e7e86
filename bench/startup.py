"""Cold start and idle memory of the program against WebKitGTK's MiniBrowser.

Both start under WebKitWebDriver on a private Xvfb display, so the driver's own cost is
the same on both sides, and both are polled the same way. Ours: from the launch request
to the launcher page's library shown (its import card drawn, so every start-up command
has been answered). MiniBrowser (the floor): from the launch request to the same page
loaded from a file (it has no commands to call, so only its static markup shows).
Memory: the main process's resident set once the page has settled.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, 'tests', 'e2e'))
from harness import Display  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.webkitgtk.options import Options  # noqa: E402

RUNS = 10
PROGRAM = os.path.join(top, 'build', 'src', 'shell', 'kestro-desktop')
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'


def resident_kib(pid):
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


SHOWN = {
    'library': "return !!document.querySelector('#grid .import-card')",
    'loaded': "return document.readyState === 'complete'",
}


def one_run(display, binary, browser_name, args, url, shown):
    data = tempfile.mkdtemp(prefix='kestro-bench-')
    saved = dict(os.environ)
    os.environ.update(display.env(XDG_DATA_HOME=data))
    try:
        options = Options()
        options.binary_location = binary
        for arg in ['--automation'] + args:
            options.add_argument(arg)
        options.set_capability('browserName', browser_name)
        start = time.time() * 1000
        driver = webdriver.WebKitGTK(executable_path='/usr/bin/WebKitWebDriver', options=options)
    finally:
        os.environ.clear()
        os.environ.update(saved)
    try:
        if url:
            driver.get(url)
        deadline = time.monotonic() + 30
        while not driver.execute_script(SHOWN[shown]):
            if time.monotonic() > deadline:
                raise RuntimeError(browser_name + ' never finished loading the page')
            time.sleep(0.01)
        at = time.time() * 1000
        time.sleep(1.0)  # let the page settle before reading memory
        children = subprocess.run(['pgrep', '-P', str(driver.service.process.pid)], capture_output=True,
                                  text=True).stdout.split()
        memory = max(resident_kib(int(pid)) for pid in children) if children else 0
        return at - start, memory
    finally:
        driver.quit()
        shutil.rmtree(data, ignore_errors=True)


def main():
    for path in (PROGRAM, MINIBROWSER):
        if not os.access(path, os.X_OK):
            sys.exit('missing %s (build first with scripts/run or scripts/test)' % path)
    page_dir = tempfile.mkdtemp(prefix='kestro-bench-page-')
    shutil.copy(os.path.join(top, 'src', 'view', 'index.html'), page_dir)
    shutil.copy('/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf', os.path.join(page_dir, 'Grift Variable-VF.ttf'))
    display = Display()
    try:
        ours, floor = [], []
        for _ in range(RUNS):
            ours.append(one_run(display, PROGRAM, 'kestro-desktop', [], None, 'library'))
            floor.append(one_run(display, MINIBROWSER, 'MiniBrowser', [], 'file://' + page_dir + '/index.html',
                                 'loaded'))
    finally:
        display.close()
        shutil.rmtree(page_dir, ignore_errors=True)
    for name, index, unit in (('cold start to page shown', 0, 'ms'), ('idle resident memory', 1, 'KiB')):
        a = statistics.median(run[index] for run in ours)
        b = statistics.median(run[index] for run in floor)
        print('%-28s ours %9.1f %s   MiniBrowser %9.1f %s   ratio %.2f' % (name, a, unit, b, unit, a / b))


if __name__ == '__main__':
    main()
