"""End-to-end: the command surface, the platform's granted commands and drop import, all
driven from the real page of the real program."""
import json
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import Display, Program, drag_files, suite_main, wait_for  # noqa: E402

ARGS = None
DISPLAY = None
APP_ZIP = os.path.join(os.path.dirname(__file__), '..', 'shell', 'fixtures', 'app.zip')
IDENTIFIER = 'org.kestro.desktop'


def xdotool(*args, check=True):
    return DISPLAY.xdotool(*args, check=check)


def find_window(name, timeout=10):
    return DISPLAY.find_window(name, timeout)




def listen(program, events):
    """Collects the payloads of `events` in window.heard, in arrival order."""
    program.driver.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'window.heard = [];'
        'Promise.all(arguments[0].map((name) => __KESTRO__.event.listen(name,'
        '    (e) => window.heard.push([e.event, e.payload])))).then(() => done());', events)


class CommandSurface(unittest.TestCase):
    """The program's own commands and the platform's granted ones, from the page."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(ARGS.program, DISPLAY)
        cls.report = cls.program.startup_report()
        cls.archives = tempfile.mkdtemp(prefix='kestro-archives-')

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        shutil.rmtree(cls.archives, ignore_errors=True)

    def invoke(self, command, args=None):
        return self.program.invoke(command, args)

    def invoke_text(self, command, args):
        """The answer as the page's JSON text, so the order of keys shows."""
        return self.program.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            '__KESTRO__.invoke(arguments[0], arguments[1]).then((v) => done(JSON.stringify(v)), (e) => done(e));',
            command, args)

    def archive(self, name):
        path = os.path.join(self.archives, name)
        shutil.copyfile(APP_ZIP, path)
        return path

    def test_the_thirteen_commands(self):
        port = self.report['port']
        self.assertEqual(self.invoke('get_server_port'), [True, port])
        self.assertEqual(self.invoke('get_develop_mode'), [True, None])
        text = self.invoke_text('import_zip', {'path': self.archive('Surface.zip')})
        self.assertRegex(text, r'^\{"id":"[A-Za-z0-9_-]+","name":"[^"]+"\}$')
        imported = json.loads(text)
        ok, apps = self.invoke('list_apps')
        self.assertIn(imported, apps)
        app = imported['id']

        steps = [
            ('fs_write_text', {'appId': app, 'path': 'notes/e.txt', 'data': '\u00e9'}, [True, None]),
            ('fs_read_file', {'appId': app, 'path': 'notes/e.txt'}, [True, [195, 169]]),
            ('fs_read_text', {'appId': app, 'path': 'notes/e.txt'}, [True, '\u00e9']),
            ('fs_write_file', {'appId': app, 'path': 'b.bin', 'data': [0, 1, 255]}, [True, None]),
            ('fs_read_file', {'appId': app, 'path': 'b.bin'}, [True, [0, 1, 255]]),
            ('fs_write_file', {'appId': app, 'path': 'b.bin', 'data': []}, [True, None]),
            ('fs_read_file', {'appId': app, 'path': 'b.bin'}, [True, []]),
            ('fs_write_file', {'appId': app, 'path': 'b.bin', 'data': [256]},
             [False, 'command fs_write_file: argument data must be an array of integers from 0 to 255']),
            ('fs_exists', {'appId': app, 'path': 'b.bin'}, [True, True]),
            ('fs_exists', {'appId': app, 'path': 'none'}, [True, False]),
            ('fs_stat', {'appId': app, 'path': 'none', 'recursive': True}, [True, None]),
            ('fs_mkdir', {'appId': app, 'path': 'd/e', 'recursive': True}, [True, None]),
            ('fs_mkdir', {'appId': app, 'path': 'x'}, [False, 'command fs_mkdir: missing argument recursive']),
            ('fs_remove', {'appId': app, 'path': 'd', 'recursive': None},
             [False, 'command fs_remove: argument recursive must be a boolean, not null']),
            ('fs_remove', {'appId': app, 'path': 'd', 'recursive': True}, [True, None]),
            ('fs_read_file', {}, [False, 'command fs_read_file: missing argument appId']),
            ('fs_read_file', {'appId': app, 'path': '../../x'}, [False, 'Path escapes the app data directory.']),
            ('import_zip', {'path': '/tmp/notes.txt'}, [False, "'/tmp/notes.txt' is not a .zip file"]),
            # A failure text reaches the page whole, a NUL from the page's own argument included.
            ('fs_read_dir', {'appId': app, 'path': 'no\u0000pe'}, [False, 'Directory not found: no\u0000pe']),
            ('import_zip', {'path': '/tmp/a\u0000.txt'}, [False, "'/tmp/a\u0000.txt' is not a .zip file"]),
            ('List_apps', {}, [False, 'Command List_apps not found']),
            ('list-apps', {}, [False, 'Command list-apps not found']),
        ]
        for command, args, expected in steps:
            with self.subTest(command=command, args=args):
                self.assertEqual(self.invoke(command, args), expected)

        self.assertRegex(self.invoke_text('fs_stat', {'appId': app, 'path': 'notes/e.txt'}),
                         r'^\{"is_directory":false,"is_file":true,"size":2,"mtime":\d+\}$')
        self.assertEqual(self.invoke_text('fs_read_dir', {'appId': app, 'path': ''}),
                         '[{"name":"b.bin","is_directory":false,"is_file":true},'
                         '{"name":"notes","is_directory":true,"is_file":false}]')

    def test_byte_lists_of_any_length_cross_whole(self):
        """Files cross the channel beside their calls in pieces: lengths around the pieces'
        size and a few at once come back exactly, as arrays of numbers."""
        ok, app = self.invoke('import_zip', {'path': self.archive('Bytes.zip')})
        self.assertTrue(ok, app)
        piece = 3 * 64 * 1024
        sizes = [0, 1, 255, piece - 1, piece, piece + 1, 2 * piece + 5]
        result = self.program.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const [appId, sizes] = [arguments[0], arguments[1]];'
            'const bytes = (n, seed) => Uint8Array.from({ length: n }, (_, i) => (i * 7 + seed) & 255);'
            '(async () => {'
            '  const report = [];'
            '  await Promise.all(sizes.map((n) => __KESTRO__.invoke("fs_write_file",'
            '      { appId, path: "b" + n, data: bytes(n, n) })));'
            '  const back = await Promise.all(sizes.map((n) => __KESTRO__.invoke("fs_read_file",'
            '      { appId, path: "b" + n })));'
            '  sizes.forEach((n, k) => {'
            '    const want = bytes(n, n);'
            '    const list = back[k];'
            '    report.push([n, Array.isArray(list), list.length === n && want.every((v, i) => list[i] === v)]);'
            '  });'
            '  return report;'
            '})().then(done, (e) => done(String(e)));', app['id'], sizes)
        self.assertEqual(result, [[n, True, True] for n in sizes])
        data = os.path.join(self.program.data, IDENTIFIER, 'apps', app['id'], 'data')
        with open(os.path.join(data, 'b%d' % (piece + 1)), 'rb') as f:
            self.assertEqual(f.read(), bytes((i * 7 + piece + 1) & 255 for i in range(piece + 1)))
        # A typed array is a byte list only where a command takes one.
        self.assertEqual(
            self.program.driver.execute_async_script(
                'const done = arguments[arguments.length - 1];'
                '__KESTRO__.invoke("fs_write_text", { appId: arguments[0], path: "t", data: new Uint8Array([104]) })'
                '  .then(done, done);', app['id']),
            'command fs_write_text: argument data must be a string')

    def test_granted_platform_commands(self):
        app_data = os.path.join(self.program.data, IDENTIFIER)
        inside = os.path.join(app_data, 'probe.txt')
        with open(inside, 'w') as f:
            f.write('hi')
        cases = [
            ('app|name', {}, [True, 'Kestro Desktop']),
            ('app|version', {}, [True, '0.1.0']),
            ('app|identifier', {}, [True, IDENTIFIER]),
            ('path|join', {'paths': ['/a', 'b', '../c']}, [True, '/a/c']),
            ('path|resolve_directory', {'directory': 'AppData'}, [True, app_data]),
            ('window|title', {}, [True, 'Kestro Desktop']),
            ('window|inner_size', {}, [True, {'width': 1080, 'height': 720}]),
            ('window|is_decorated', {}, [True, False]),
            ('window|get_all_windows', {}, [True, ['main']]),
            ('webview|get_all_webviews', {}, [True, [{'label': 'main', 'window_label': 'main'}]]),
            ('fs|read_text_file', {'path': inside}, [True, 'hi']),
            ('fs|exists', {'path': app_data}, [True, True]),
            ('fs|read_file', {'path': '/etc/hostname'}, [False, 'forbidden path: /etc/hostname']),
            ('fs|read_file', {'path': app_data + '/../x'}, [False, 'forbidden path: ' + app_data + '/../x']),
            # Granted, but nothing behind the key.
            ('fs|read', {}, [False, 'Command read not found']),
            ('menu|new', {}, [False, 'Command new not found']),
            ('tray|new', {}, [False, 'Command new not found']),
            # Outside the grant.
            ('fs|copy_file', {}, [False, 'Command fs|copy_file not allowed by ACL']),
            ('fs|rename', {}, [False, 'Command fs|rename not allowed by ACL']),
            ('window|hide', {}, [False, 'Command window|hide not allowed by ACL']),
            ('dialog|message', {}, [False, 'Command dialog|message not allowed by ACL']),
        ]
        for command, args, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(self.invoke(command, args), expected)

    def test_events_emitted_by_a_page_reach_its_listeners(self):
        listen(self.program, ['probe-event'])
        self.assertEqual(self.invoke('event|emit', {'event': 'probe-event', 'payload': {'n': 1}}), [True, None])
        heard = wait_for(lambda: self.program.driver.execute_script('return window.heard'))
        self.assertEqual(heard, [['probe-event', {'n': 1}]])

    def test_a_framed_page_of_the_app_server_cannot_reach_the_commands(self):
        ok, imported = self.invoke('import_zip', {'path': self.archive('Framed.zip')})
        self.assertTrue(ok, imported)
        driver = self.program.driver
        driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const frame = document.createElement("iframe");'
            'frame.id = "probe-frame"; frame.onload = () => done(); frame.src = arguments[0];'
            'document.body.appendChild(frame);',
            'http://127.0.0.1:%d/%s/index.html' % (self.report['port'], imported['id']))
        try:
            driver.switch_to.frame(driver.find_element('id', 'probe-frame'))
            attempts = driver.execute_script(
                'const out = [];'
                'try { out.push(typeof window.parent.__KESTRO__.invoke); } catch (e) { out.push("blocked"); }'
                'try { window.parent.document.dispatchEvent(new CustomEvent("kestro:call",'
                '      {detail: JSON.stringify({id: 1, cmd: "list_apps", args: {}})})); out.push("sent"); }'
                'catch (e) { out.push("blocked"); }'
                'out.push(typeof window.__KESTRO__, typeof window.webkit);'
                'return out;')
            self.assertEqual(attempts, ['blocked', 'blocked', 'undefined', 'undefined'])
        finally:
            driver.switch_to.default_content()
            driver.execute_script('document.getElementById("probe-frame").remove()')


class DropImport(unittest.TestCase):
    """Archives dropped from another program are imported, one event each, in order."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(ARGS.program, DISPLAY)
        cls.program.startup_report()
        cls.window = find_window('^Kestro Desktop$')
        cls.folder = tempfile.mkdtemp(prefix='kestro drop ')

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def drop(self, files):
        x, y = map(int, re.search(r'Position: (\d+),(\d+)', xdotool('getwindowgeometry', self.window)).groups())
        drag_files(DISPLAY, ARGS.drag_source, files, (x + 300, y + 300), drop=True)

    def test_a_drop_of_two_archives_and_a_text_file(self):
        files = []
        for name in ('a.zip', 'notes.txt', 'b.ZIP'):
            path = os.path.join(self.folder, name)
            shutil.copyfile(APP_ZIP, path)
            files.append(path)
        listen(self.program, ['app-imported', 'app-import-error', 'kestro://drag-drop'])
        self.drop(files)
        # The program imports a drop's archives before it tells the page of the drop itself,
        # so every event of the drop has arrived with that notice.
        heard = wait_for(lambda: (lambda h: h if h and h[-1][0] == 'kestro://drag-drop' else None)(
            self.program.driver.execute_script('return window.heard')))
        self.assertTrue(heard, self.program.driver.execute_script('return window.heard'))
        heard = heard[:-1]
        self.assertEqual([name for name, _ in heard], ['app-imported', 'app-imported'], heard)
        self.assertEqual([payload['id'] for _, payload in heard], ['a', 'b'])
        ok, apps = self.program.invoke('list_apps')
        self.assertEqual(sorted(app['id'] for app in apps), ['a', 'b'])


if __name__ == '__main__':
    suite_main(sys.modules[__name__], ['--program', '--drag-source', '--artifacts'])
