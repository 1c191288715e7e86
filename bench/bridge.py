"""A 1 MiB file through the file-request bridge against the command channel itself.

Ours: an app in the launcher page's frame (bench/bridge/index.html, served by the local
app server) writes 1 MiB through the bridge ("writeFile", the bytes as base64) and reads
it back ("readFile"), from its bytes to its bytes. The anchor: the launcher page itself
calls `fs_write_file` and `fs_read_file` with the same bytes through the command
channel, the road that the bridge takes after its own work. Both are timed inside their
pages; median of RUNS runs each, taking turns.
"""
import json
import os
import shutil

from program_run import main_with_program, top, wait_until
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


def measure(program):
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
    frame = driver.find_element(By.ID, 'app-frame')
    ours, anchor = [], []
    for _ in range(RUNS):
        driver.switch_to.frame(frame)
        wait_until(driver, 'return window.benchReady === true', 'the app never loaded')
        ours.append(measured(driver.execute_async_script(BRIDGE)))
        driver.switch_to.default_content()
        anchor.append(measured(driver.execute_async_script(DIRECT)))
    return ours, anchor


def main():
    main_with_program(measure, '1 MiB writeFile + readFile from an app in the frame, through the bridge',
                      '1 MiB fs_write_file + fs_read_file through the command channel (anchor)', 1.5)


if __name__ == '__main__':
    main()
