"""A 1 MiB file through the file-request bridge against the command channel itself, and
the memory that a 64 MiB file takes on its way through the bridge.

Ours: an app in the launcher page's frame (bench/bridge/index.html, served by the local
app server) writes 1 MiB through the bridge ("writeFile", the bytes as base64) and reads
it back ("readFile"), from its bytes to its bytes. The anchor: the launcher page itself
calls `fs_write_file` and `fs_read_file` with the same bytes through the command
channel, the road that the bridge takes after its own work. Both are timed inside their
pages; median of RUNS runs each, taking turns.

Memory: the same app writes 64 MiB through the bridge and reads them back, once. The
figure is the peak growth of the resident memory of the whole program (its own process
and every process it started: WebKit's web and network processes) over the same set at
rest just before, sampled every few milliseconds, as a multiple of the payload.
"""
import json
import os
import shutil
import sys
import threading
import time

from program_run import main_with_program, top, wait_until, with_program
from harness import descendants  # noqa: E402 (program_run puts the harness on the path)
from selenium.webdriver.common.by import By

RUNS = 10
SIZE = 1024 * 1024
APP_ID = 'bridge-bench'

BYTES = '''
const size = arguments[0];
const bytes = new Uint8Array(size);
let seed = 12345;
for (let i = 0; i < size; i++) { seed = (seed * 1103515245 + 12345) >>> 0; bytes[i] = seed >>> 24; }
return bytes;
'''
BRIDGE = '''
const done = arguments[arguments.length - 1];
if (!window.benchBytes) window.benchBytes = (() => {%s})();
window.benchRoundTrip(window.benchBytes).then(done, (error) => done(['error', String(error)]));
''' % BYTES.replace('arguments[0]', '%d' % SIZE)
DIRECT = '''
const done = arguments[arguments.length - 1];
if (!window.benchData) window.benchData = Array.from((() => {%s})());
(async () => {
  const data = window.benchData;
  const start = performance.now();
  await __KESTRO__.invoke('fs_write_file', { appId: '%s', path: 'big.bin', data });
  const back = await __KESTRO__.invoke('fs_read_file', { appId: '%s', path: 'big.bin' });
  const took = performance.now() - start;
  if (back.length !== data.length || back[back.length - 1] !== data[data.length - 1]) throw 'the bytes did not come back';
  return took;
})().then(done, (error) => done(['error', String(error)]));
''' % (BYTES.replace('arguments[0]', '%d' % SIZE), APP_ID, APP_ID)


MEMORY_SIZE = 64 * 1024 * 1024
MEMORY_GOAL = 16
# What the rules of the bridge keep alive at once, at the least, while a file is read: the
# command answers a list of byte values, which reaches the page as an array of numbers
# (eight bytes an element in JavaScriptCore), and the bridge sends it on as base64 text
# of four thirds of its size.
MEMORY_BOUND = (8, 4 / 3)

WRITE = '''
const done = arguments[arguments.length - 1];
window.benchWrite(window.benchBytes).then(done, (error) => done(['error', String(error)]));
'''
READ = '''
const done = arguments[arguments.length - 1];
window.benchRead(arguments[0]).then(done, (error) => done(['error', String(error)]));
'''


def install_app(data):
    app = os.path.join(data, 'org.kestro.desktop', 'apps', APP_ID)
    os.makedirs(app)
    shutil.copy(os.path.join(top, 'bench', 'bridge', 'index.html'), app)
    with open(os.path.join(app, '.kestro-desktop.json'), 'w') as manifest:
        json.dump({'name': 'Bridge bench'}, manifest)


def measured(value):
    if isinstance(value, list):
        raise RuntimeError(value[1])
    return value


def open_app(program):
    """Installs the benchmark's app, opens it in the launcher and returns its frame."""
    driver = program.driver
    driver.set_script_timeout(120)
    wait_until(driver, "return !!document.querySelector('#grid .card')", 'the library never showed')
    # Installed once the program runs (its data folder is made at its start), so the
    # library is listed again through the fragment before the deep link opens it.
    install_app(program.data)
    driver.execute_script("location.hash = '#/'")
    wait_until(driver, "return document.querySelectorAll('#grid .card').length === 2", 'the app never listed')
    driver.execute_script("location.hash = '#/apps/%s'" % APP_ID)
    wait_until(driver, "return !!document.getElementById('app-frame').src.includes('/%s/')" % APP_ID,
               'the app never opened')
    return driver.find_element(By.ID, 'app-frame')


def measure(program):
    driver = program.driver
    frame = open_app(program)
    ours, anchor = [], []
    for _ in range(RUNS):
        driver.switch_to.frame(frame)
        wait_until(driver, 'return window.benchReady === true', 'the app never loaded')
        ours.append(measured(driver.execute_async_script(BRIDGE)))
        driver.switch_to.default_content()
        anchor.append(measured(driver.execute_async_script(DIRECT)))
    return ours, anchor


def process_tree(root):
    """`root` and every process below it."""
    return [root] + [pid for pid, _ in descendants(root)]


def resident_bytes(pids):
    total = 0
    for pid in pids:
        try:
            with open('/proc/%d/status' % pid) as status:
                for line in status:
                    if line.startswith('VmRSS:'):
                        total += int(line.split()[1]) * 1024
        except OSError:
            pass  # a process that ended counts no more
    return total


class PeakSampler(threading.Thread):
    """The highest resident memory of a set of processes while it runs."""

    def __init__(self, pids):
        super().__init__(daemon=True)
        self.pids, self.peak, self.running = pids, 0, True

    def run(self):
        while self.running:
            self.peak = max(self.peak, resident_bytes(self.pids))
            time.sleep(0.002)

    def stop(self):
        self.running = False
        self.join()
        return self.peak


def program_pid(program):
    """The program's own process: WebKitWebDriver's child."""
    for pid in process_tree(program.driver.service.process.pid)[1:]:
        try:
            if os.path.realpath('/proc/%d/exe' % pid).endswith('kestro-desktop'):
                return pid
        except OSError:
            continue
    raise RuntimeError('the program\'s process was not found')


def measure_memory(program):
    """Peak growth of the whole program, in bytes, during the write and during the read of
    MEMORY_SIZE bytes, and the milliseconds each took."""
    driver = program.driver
    frame = open_app(program)
    driver.switch_to.frame(frame)
    wait_until(driver, 'return window.benchReady === true', 'the app never loaded')
    driver.execute_script('window.benchBytes = (() => {%s})();' % BYTES.replace('arguments[0]', '%d' % MEMORY_SIZE))
    pids = process_tree(program_pid(program))
    time.sleep(2)  # let the page and the engine settle
    idle = resident_bytes(pids)
    phases = []
    for script, argument in ((WRITE, None), (READ, MEMORY_SIZE)):
        sampler = PeakSampler(pids)
        sampler.start()
        took = measured(driver.execute_async_script(script, argument))
        phases.append((sampler.stop() - idle, took))
    return phases


def report_memory(phases):
    size_mib = MEMORY_SIZE / 1024 / 1024
    print('%d MiB writeFile + readFile through the bridge, peak growth of the program\'s resident memory'
          ' (all its processes) over rest:' % size_mib)
    for name, (growth, took) in zip(('write', 'read'), phases):
        print('  %-5s %7.1f MiB = %5.1f x the payload, %7.1f ms' % (name, growth / 1024 / 1024,
                                                                  growth / MEMORY_SIZE, took))
    peak = max(growth for growth, _ in phases)
    array, text = MEMORY_BOUND
    print('  round trip: %.1f x the payload (goal: at most %d; the bridge\'s rules keep at least %d + 4/3 = %.2f'
          ' x alive while reading: the byte list as an array of numbers at %d bytes an element, and its base64 text)'
          % (peak / MEMORY_SIZE, MEMORY_GOAL, array, array + text, array))


def main():
    main_with_program(measure, '1 MiB writeFile + readFile from an app in the frame, through the bridge',
                      '1 MiB fs_write_file + fs_read_file through the command channel (anchor)', 1.5)
    report_memory(with_program(measure_memory, sys.argv[1] if len(sys.argv) > 1 else None))


if __name__ == '__main__':
    main()
