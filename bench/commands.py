"""The 8 MiB round trip through the command channel against the page's own JSON floor.

Ours: `fs_write_file` of an 8 MiB byte array, then `fs_read_file` of it, through the real
page and command channel of the real program (the page's array goes out as JSON numbers
and comes back the same way). The anchor: `JSON.stringify` then `JSON.parse` of the same
array inside the same page, which every JSON transport pays at least once. Both are
timed inside the page; median of RUNS runs each.
"""

from program_run import main_with_program, wait_until

RUNS = 5
SIZE = 8 * 1024 * 1024

MEASURE = '''
const done = arguments[arguments.length - 1];
const size = arguments[0];
(async () => {
  if (!window.benchData) {
    const data = new Array(size);
    let seed = 12345;
    for (let i = 0; i < size; i++) { seed = (seed * 1103515245 + 12345) >>> 0; data[i] = seed >>> 24; }
    window.benchData = data;
  }
  const data = window.benchData;
  let start = performance.now();
  await __KESTRO__.invoke('fs_write_file', { appId: 'bench', path: 'big.bin', data });
  const back = await __KESTRO__.invoke('fs_read_file', { appId: 'bench', path: 'big.bin' });
  const ours = performance.now() - start;
  if (back.length !== size || back[size - 1] !== data[size - 1]) throw 'the bytes did not come back';
  start = performance.now();
  const again = JSON.parse(JSON.stringify(data));
  const anchor = performance.now() - start;
  if (again.length !== size) throw 'JSON lost the array';
  return [ours, anchor];
})().then(done, (error) => done(['error', String(error)]));
'''


def measure(program):
    wait_until(program.driver, "return document.readyState === 'complete'", 'the page never loaded')
    program.driver.set_script_timeout(120)
    ours, anchor = [], []
    for _ in range(RUNS):
        result = program.driver.execute_async_script(MEASURE, SIZE)
        if result[0] == 'error':
            raise RuntimeError(result[1])
        ours.append(result[0])
        anchor.append(result[1])
    return ours, anchor


def main():
    main_with_program(measure, '8 MiB fs_write_file + fs_read_file through the command channel',
                      '8 MiB JSON.stringify + JSON.parse inside the page (anchor)', 3)


if __name__ == '__main__':
    main()
