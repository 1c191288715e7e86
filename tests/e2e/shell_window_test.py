"""End-to-end: the real program's window, page, commands and start-up failures."""
import argparse
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import Display, Program  # noqa: E402

ARGS = None
DISPLAY = None


def visible_window(name):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^' + re.escape(name) + '$'],
                               env=DISPLAY.env(), capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    raise AssertionError('no visible window named ' + name)


def geometry(window):
    info = subprocess.run(['xwininfo', '-id', window], env=DISPLAY.env(), capture_output=True, text=True).stdout
    width = int(re.search(r'Width: (\d+)', info).group(1))
    height = int(re.search(r'Height: (\d+)', info).group(1))
    return width, height


def xprop(window, name):
    return subprocess.run(['xprop', '-id', window, name], env=DISPLAY.env(), capture_output=True, text=True).stdout


class WindowAndPage(unittest.TestCase):
    """One run without options: the window, the served page and the command channel."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(ARGS.program, DISPLAY)
        cls.report = cls.program.startup_report()
        cls.window = visible_window('Kestro Desktop')

    @classmethod
    def tearDownClass(cls):
        os.makedirs(ARGS.artifacts, exist_ok=True)
        subprocess.run(['import', '-window', 'root', os.path.join(ARGS.artifacts, 'shell-window.png')],
                       env=DISPLAY.env(), capture_output=True)
        cls.program.close()

    def test_window_is_1080_by_720_without_decorations(self):
        self.assertEqual(geometry(self.window), (1080, 720))
        # The window manager draws no frame: its extents are all zero.
        self.assertRegex(xprop(self.window, '_NET_FRAME_EXTENTS'), r'= 0, 0, 0, 0')

    def test_window_cannot_shrink_below_640_by_480_and_has_no_maximum(self):
        hints = xprop(self.window, 'WM_NORMAL_HINTS')
        self.assertIn('minimum size: 640 by 480', hints)
        self.assertNotIn('maximum size', hints)
        subprocess.run(['xdotool', 'windowsize', '--sync', self.window, '300', '200'], env=DISPLAY.env(),
                       capture_output=True, timeout=5)
        time.sleep(0.3)
        width, height = geometry(self.window)
        self.assertGreaterEqual(width, 640)
        self.assertGreaterEqual(height, 480)
        subprocess.run(['xdotool', 'windowsize', self.window, '1080', '720'], env=DISPLAY.env())

    def test_page_comes_from_the_asset_table(self):
        driver = self.program.driver
        self.assertEqual(driver.current_url, 'kestro://localhost/index.html')
        self.assertEqual(driver.title, 'Kestro Desktop')
        fetch_type = ('const done = arguments[arguments.length - 1];'
                      'fetch(arguments[0]).then((r) => done([r.status, r.headers.get("content-type")]),'
                      '                         (e) => done(String(e)));')
        cases = {
            './Grift%20Variable-VF.ttf': [200, 'application/font-sfnt'],
            './kestro.json': [200, 'text/html'],
            './index.html?develop=x#frag': [200, 'text/html'],
        }
        for address, expected in cases.items():
            with self.subTest(address=address):
                self.assertEqual(driver.execute_async_script(fetch_type, address), expected)

    def test_first_call_gets_a_port_that_accepts_connections(self):
        self.assertIsNone(self.report['error'])
        port = self.report['port']
        self.assertIsInstance(port, int)
        self.assertTrue(self.report['reachable'])
        with socket.create_connection(('127.0.0.1', port), timeout=5):
            pass
        self.assertEqual(self.program.invoke('get_server_port'), [True, port])

    def test_the_page_has_the_global_interface_but_not_the_channel(self):
        kinds = self.program.driver.execute_script(
            'return [typeof __KESTRO__.invoke, typeof __KESTRO__.dialog.open, typeof __KESTRO__.fs,'
            '        typeof window.webkit]')
        self.assertEqual(kinds, ['function', 'function', 'object', 'undefined'])

    def test_frames_have_no_interface_and_no_channel(self):
        driver = self.program.driver
        port = self.report['port']
        driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const frame = document.createElement("iframe");'
            'frame.id = "probe"; frame.onload = () => done(); frame.src = arguments[0];'
            'document.body.appendChild(frame);', 'http://127.0.0.1:%d/probe/index.html' % port)
        try:
            driver.switch_to.frame(driver.find_element('id', 'probe'))
            seen = driver.execute_script(
                'return [typeof window.__KESTRO__, typeof (window.webkit && window.webkit.messageHandlers)]')
            self.assertEqual(seen, ['undefined', 'undefined'])
        finally:
            driver.switch_to.default_content()
            driver.execute_script('document.getElementById("probe").remove()')

    def test_the_top_level_never_leaves_the_application_pages(self):
        driver = self.program.driver
        driver.execute_script('location.href = arguments[0]', 'http://127.0.0.1:%d/' % self.report['port'])
        time.sleep(0.5)
        self.assertEqual(driver.current_url, 'kestro://localhost/index.html')
        self.assertEqual(self.program.invoke('get_server_port'), [True, self.report['port']])

    def test_failures_reach_the_page_as_plain_text(self):
        cases = [
            ('list_apps ', [False, 'Command list_apps  not found']),
            ('window|set_title', [False, 'Command window|set_title not allowed by ACL']),
            ('dialog|save', [False, 'Command dialog|save not allowed by ACL']),
            ('window|is_maximized', [True, False]),
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(self.program.invoke(command), expected)


class FileDrops(unittest.TestCase):
    """Files dragged from another program reach the page as drag notifications."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(ARGS.program, DISPLAY)
        cls.program.startup_report()
        cls.window = visible_window('Kestro Desktop')
        cls.program.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'window.drags = [];'
            'const names = ["enter", "drop", "leave"];'
            'Promise.all(names.map((n) => __KESTRO__.event.listen("kestro://drag-" + n,'
            '    (e) => window.drags.push([n, e.payload])))).then(() => done());')

    @classmethod
    def tearDownClass(cls):
        cls.program.close()

    def drag(self, files, drop):
        source = subprocess.Popen([ARGS.drag_source] + files, env=DISPLAY.env())
        try:
            visible_window('kestro-drag-source')
            self.program.driver.execute_script('window.drags = []')
            geometry_text = subprocess.run(['xdotool', 'getwindowgeometry', self.window], env=DISPLAY.env(),
                                           capture_output=True, text=True).stdout
            x, y = map(int, re.search(r'Position: (\d+),(\d+)', geometry_text).groups())
            steps = [['mousemove', '100', '100'], ['mousedown', '1']]
            for i in range(1, 9):
                steps.append(['mousemove', str(100 + i * (x + 300 - 100) // 8), str(100 + i * (y + 300 - 100) // 8)])
            if not drop:
                steps += [['mousemove', '100', '150'], ['mousemove', '100', '100']]
            steps.append(['mouseup', '1'])
            for step in steps:
                subprocess.run(['xdotool'] + step, env=DISPLAY.env(), check=True)
                time.sleep(0.08)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                drags = self.program.driver.execute_script('return window.drags')
                if drags and drags[-1][0] in ('drop', 'leave'):
                    time.sleep(0.3)  # a late, wrong notification would show up here
                    return self.program.driver.execute_script('return window.drags')
                time.sleep(0.05)
            return self.program.driver.execute_script('return window.drags')
        finally:
            source.terminate()
            source.wait(5)

    def test_a_drop_delivers_the_paths_in_order_without_a_leave(self):
        files = ['/tmp/kestro e2e/a.zip', '/tmp/notes.txt', '/tmp/b.ZIP']
        drags = self.drag(files, drop=True)
        self.assertEqual([kind for kind, _ in drags], ['enter', 'drop'], drags)
        self.assertEqual(drags[1][1]['paths'], files)

    def test_dragging_over_and_away_ends_with_a_leave(self):
        drags = self.drag(['/tmp/a.zip'], drop=False)
        self.assertEqual([kind for kind, _ in drags], ['enter', 'leave'], drags)


class DevelopMode(unittest.TestCase):
    def test_get_develop_mode_follows_the_command_line(self):
        cases = [
            ([], None),
            (['--develop', '--url', 'http://localhost:5173/'], {'url': 'http://localhost:5173/', 'title': None}),
            (['--title', 'Mine "quoted"', '--url', 'http://a/', 'extra', '--develop'],
             {'url': 'http://a/', 'title': 'Mine "quoted"'}),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                program = Program(ARGS.program, DISPLAY, args)
                try:
                    report = program.startup_report()
                    self.assertEqual(report['developMode'], expected)
                finally:
                    program.close()


class StartupFailures(unittest.TestCase):
    def run_program(self, env, prefix=()):
        return subprocess.run(list(prefix) + [ARGS.program], env=env, capture_output=True, text=True, timeout=60)

    def test_no_application_data_directory(self):
        # A user without an entry in the user database, no HOME and no XDG_DATA_HOME.
        env = DISPLAY.env()
        env.pop('HOME', None)
        env.pop('XDG_DATA_HOME', None)
        env['XDG_RUNTIME_DIR'] = tempfile.mkdtemp(prefix='kestro-runtime-')
        os.chmod(env['XDG_RUNTIME_DIR'], 0o777)
        result = self.run_program(env, ['setpriv', '--reuid=54321', '--regid=54321', '--clear-groups'])
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertRegex(result.stderr, r'(?m)^no app data directory available: .+')

    def test_server_cannot_bind(self):
        data = tempfile.mkdtemp(prefix='kestro-e2e-')
        env = DISPLAY.env(XDG_DATA_HOME=data, LD_PRELOAD=ARGS.bind_refused)
        result = self.run_program(env)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn('failed to bind local server: Address already in use (os error 98)', result.stderr)
        # The apps folder was made before the server was started.
        self.assertTrue(os.path.isdir(os.path.join(data, 'org.kestro.desktop', 'apps')))


def main():
    global ARGS, DISPLAY
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--bind-refused', required=True)
    parser.add_argument('--artifacts', required=True)
    parser.add_argument('--drag-source', required=True)
    ARGS, rest = parser.parse_known_args()
    DISPLAY = Display()
    try:
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    finally:
        DISPLAY.close()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
