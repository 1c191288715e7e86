"""End-to-end: the real program's window, page, commands and start-up failures."""
import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import Display, Program, descendants, drag_files, suite_main, wait_for, wait_steady  # noqa: E402

ARGS = None
DISPLAY = None
APP_ZIP = os.path.join(os.path.dirname(__file__), '..', 'shell', 'fixtures', 'app.zip')


def visible_window(name):
    return DISPLAY.find_window('^' + re.escape(name) + '$')


def geometry(window):
    info = subprocess.run(['xwininfo', '-id', window], env=DISPLAY.env(), capture_output=True, text=True,
                          check=True).stdout
    width = int(re.search(r'Width: (\d+)', info).group(1))
    height = int(re.search(r'Height: (\d+)', info).group(1))
    return width, height


def xprop(window, name):
    return subprocess.run(['xprop', '-id', window, name], env=DISPLAY.env(), capture_output=True, text=True,
                          check=True).stdout


class ProgramTest(unittest.TestCase):
    """Tests that share one run of the program, started without options."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(ARGS.program, DISPLAY)
        cls.report = cls.program.startup_report()
        cls.window = visible_window('Kestro Desktop')

    @classmethod
    def tearDownClass(cls):
        cls.program.close()


class WindowAndPage(ProgramTest):
    """The window, the served page and the command channel."""

    @classmethod
    def tearDownClass(cls):
        os.makedirs(ARGS.artifacts, exist_ok=True)
        # The picture once a page that a test loaded anew has played its entry animations.
        cls.program.driver.switch_to.default_content()
        cls.program.wait_animations()
        subprocess.run(['import', '-window', 'root', os.path.join(ARGS.artifacts, 'shell-window.png')],
                       env=DISPLAY.env(), capture_output=True)
        super().tearDownClass()

    def test_window_is_1080_by_720_without_decorations(self):
        self.assertEqual(geometry(self.window), (1080, 720))
        # The window manager draws no frame: its extents are all zero.
        self.assertRegex(xprop(self.window, '_NET_FRAME_EXTENTS'), r'= 0, 0, 0, 0')

    def test_window_has_the_32_by_32_default_icon(self):
        icon = xprop(self.window, '_NET_WM_ICON')
        self.assertIn('Icon (32 x 32)', icon)

    def test_window_cannot_shrink_below_640_by_480_and_has_no_maximum(self):
        hints = xprop(self.window, 'WM_NORMAL_HINTS')
        self.assertIn('minimum size: 640 by 480', hints)
        self.assertNotIn('maximum size', hints)
        # Asked for less than the minimum, the window takes exactly the minimum: a resize that
        # never happened leaves it at its own size and fails here.
        self.addCleanup(lambda: wait_for(lambda: geometry(self.window) == (1080, 720)))
        self.addCleanup(DISPLAY.xdotool, 'windowsize', self.window, '1080', '720')
        DISPLAY.xdotool('windowsize', self.window, '300', '200')
        self.assertTrue(wait_for(lambda: geometry(self.window) == (640, 480)), geometry(self.window))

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
        watch_departures(driver)
        driver.execute_script('location.href = arguments[0]', 'http://127.0.0.1:%d/' % self.report['port'])
        # The navigation began; WebDriver runs the next script only once it has ended.
        self.assertTrue(wait_for(lambda: driver.execute_script('return window.departures') == 1),
                        driver.execute_script('return window.departures'))
        self.assertEqual(driver.current_url, 'kestro://localhost/index.html')
        self.assertEqual(self.program.invoke('get_server_port'), [True, self.report['port']])

    def test_frames_still_show_any_address(self):
        driver = self.program.driver
        driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const frame = document.createElement("iframe");'
            'frame.id = "shown"; frame.onload = () => done(); frame.src = "data:text/html,<p id=here>framed</p>";'
            'document.body.appendChild(frame);')
        try:
            driver.switch_to.frame(driver.find_element('id', 'shown'))
            self.assertEqual(driver.find_element('id', 'here').text, 'framed')
            driver.switch_to.default_content()
            shown = driver.execute_async_script(
                'const done = arguments[arguments.length - 1];'
                'const frame = document.getElementById("shown");'
                'frame.onload = () => done(frame.contentWindow.location.href); frame.src = "about:blank";')
            self.assertEqual(shown, 'about:blank')
        finally:
            driver.switch_to.default_content()
            driver.execute_script('document.getElementById("shown").remove()')
        self.assertEqual(driver.current_url, 'kestro://localhost/index.html')

    def test_file_system_plugin_stays_in_the_application_data_directory(self):
        inside = os.path.join(self.program.data, 'org.kestro.desktop', 'apps', 'note.txt')
        invoke = self.program.invoke
        self.assertEqual(invoke('fs|write_text_file', {'path': inside, 'data': 'caf\u00e9'}), [True, None])
        self.assertEqual(invoke('fs|read_file', {'path': inside}), [True, [99, 97, 102, 195, 169]])
        self.assertEqual(invoke('fs|exists', {'path': inside}), [True, True])
        outside = os.path.join(self.program.data, 'outside.txt')
        with open(outside, 'w') as f:
            f.write('secret')
        self.assertEqual(invoke('fs|read_text_file', {'path': outside}), [False, 'forbidden path: ' + outside])
        sneaky = os.path.join(self.program.data, 'org.kestro.desktop', '..', 'outside.txt')
        self.assertEqual(invoke('fs|read_text_file', {'path': sneaky}), [False, 'forbidden path: ' + sneaky])
        self.assertEqual(invoke('fs|copy_file', {'path': inside}), [False, 'Command fs|copy_file not allowed by ACL'])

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




def watch_departures(driver):
    """Marks the page and counts in window.departures the navigations of the top level that
    begin: each asks the page to unload first. One that the program refuses leaves the page,
    its mark and the count in place; one that the engine refuses by itself never counts."""
    driver.execute_script('window.marker = "kept"; window.departures = 0;'
                          'if (!window.watchingDepartures) {'
                          '  window.watchingDepartures = true;'
                          '  addEventListener("beforeunload", () => { window.departures += 1; });'
                          '}')


class TopLevelPage(ProgramTest):
    """The top level shows only the program's own pages, whatever a page points it at."""

    PAGE = 'kestro://localhost/index.html'

    def setUp(self):
        driver = self.program.driver
        if driver.current_url != self.PAGE:
            driver.get(self.PAGE)
            self.program.startup_report()
        watch_departures(driver)

    def assert_page_kept(self, departures=1):
        """The navigation began (`departures` of them: none where the engine refuses by itself)
        and the page is still the one it tried to replace, with its state and its channel.
        WebDriver runs a script only once the page's navigation has ended, so what these
        reads see is where the navigation ended."""
        driver = self.program.driver
        self.assertTrue(wait_for(lambda: driver.execute_script('return window.departures') == departures),
                        driver.execute_script('return window.departures'))
        self.assertTrue(wait_for(lambda: driver.current_url == self.PAGE), driver.current_url)
        self.assertTrue(wait_for(lambda: driver.execute_script('return window.marker') == 'kept'))
        self.assertEqual(self.program.invoke('get_server_port'), [True, self.report['port']])

    def test_navigations_away_are_refused_and_the_page_stays_as_it_was(self):
        port = self.report['port']
        cases = {
            'about:blank': 'location.href = "about:blank"',
            'about:blank by a link': ('const a = document.createElement("a"); a.href = "about:blank";'
                                      'document.body.appendChild(a); a.click();'),
            'about:blank by a form': ('const f = document.createElement("form"); f.action = "about:blank";'
                                      'document.body.appendChild(f); f.submit();'),
            'about:srcdoc': 'location.href = "about:srcdoc"',
            'data:': 'location.href = "data:text/html,<h1>taken</h1>"',
            'another host of the scheme': 'location.href = "kestro://elsewhere/index.html"',
            'the local app server': 'location.href = "http://127.0.0.1:%d/"' % port,
            'a blob': 'location.href = URL.createObjectURL(new Blob(["<h1>taken</h1>"], {type: "text/html"}))',
        }
        for name, script in cases.items():
            with self.subTest(target=name):
                watch_departures(self.program.driver)
                self.program.driver.execute_script(script)
                self.assert_page_kept()

    def test_a_framed_app_the_user_clicked_cannot_point_the_top_level_elsewhere(self):
        archive = os.path.join(tempfile.mkdtemp(prefix='kestro-archives-'), 'Framed.zip')
        shutil.copyfile(APP_ZIP, archive)
        ok, app = self.program.invoke('import_zip', {'path': archive})
        self.assertTrue(ok, app)
        driver = self.program.driver
        driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const frame = document.createElement("iframe");'
            'frame.id = "probe-app"; frame.onload = () => done(); frame.src = arguments[0];'
            'frame.style = "position:fixed;left:0;top:100px;width:400px;height:200px;z-index:2147483647";'
            'document.body.appendChild(frame);',
            'http://127.0.0.1:%d/%s/index.html' % (self.report['port'], app['id']))
        self.addCleanup(driver.execute_script, 'document.getElementById("probe-app").remove()')
        driver.switch_to.frame(driver.find_element('id', 'probe-app'))
        try:
            driver.execute_script('window.clicks = 0;'
                                  'addEventListener("click", (e) => { if (e.isTrusted) window.clicks += 1; });')
            x, y = position(self.window)
            DISPLAY.xdotool('mousemove', str(x + 200), str(y + 200), 'click', '1')
            # Without the user's click the engine refuses the frame's navigations itself, and the
            # program's guard is never asked.
            self.assertTrue(wait_for(lambda: driver.execute_script('return window.clicks') == 1),
                            'the click never reached the frame')
        finally:
            driver.switch_to.default_content()
        # target: (address, navigations that begin); WebKit refuses a javascript: address from
        # a frame of another origin by itself.
        cases = {
            'about:blank': ('about:blank', 1),
            'data:': ('data:text/html,<h1>taken</h1>', 1),
            'javascript:': ("javascript:'<h1>taken</h1>'", 0),
        }
        for name, (target, departures) in cases.items():
            with self.subTest(target=name):
                watch_departures(driver)
                driver.switch_to.frame(driver.find_element('id', 'probe-app'))
                try:
                    driver.execute_script('top.location.href = arguments[0]', target)
                finally:
                    driver.switch_to.default_content()
                self.assert_page_kept(departures)
                self.assertIsNotNone(driver.execute_script('return document.getElementById("probe-app")'))

    def test_a_page_put_out_of_place_loads_anew(self):
        # Nothing of the replaced page is left to go back to: a replacing navigation, or a
        # javascript: address whose result took the page's place (WebKit asks no policy).
        driver = self.program.driver
        cases = {
            'replacing about:blank': ('location.replace("about:blank")', self.PAGE),
            'javascript:': ('location.hash = "#/apps/one"; location.href = "javascript:\'<p id=taken>taken</p>\'"',
                            self.PAGE + '#/apps/one'),
        }
        for name, (script, address) in cases.items():
            with self.subTest(case=name):
                driver.execute_script('window.marker = "replaced";' + script)
                self.assertTrue(wait_for(lambda: driver.execute_script('return window.marker') is None))
                self.assertTrue(wait_for(lambda: driver.current_url == address), driver.current_url)
                self.assertEqual(self.program.startup_report()['port'], self.report['port'])
                self.assertIsNone(driver.execute_script('return document.getElementById("taken")'))

    def test_a_page_that_writes_itself_anew_is_left_alone(self):
        driver = self.program.driver
        self.addCleanup(self.program.startup_report)
        self.addCleanup(driver.get, self.PAGE)
        # The bridge's script runs again within document.open(), so a word of a new document
        # would reach the program before this script's end does, and the reload that the
        # program starts at once on that word would hold up the read below: WebDriver runs a
        # script only once the page's navigation has ended.
        driver.execute_script('document.open(); document.write("<p id=written>mine</p>"); document.close()')
        self.assertEqual(driver.execute_script('return [window.marker, document.getElementById("written").id]'),
                         ['kept', 'written'])

    def test_fragments_history_and_the_programs_own_pages_still_work(self):
        driver = self.program.driver
        driver.execute_script('location.hash = "#/apps/one"')
        self.assertTrue(wait_for(lambda: driver.current_url == self.PAGE + '#/apps/one'), driver.current_url)
        driver.execute_script('history.pushState(null, "", "#/apps/two")')
        driver.execute_script('history.back()')
        self.assertTrue(wait_for(lambda: driver.current_url == self.PAGE + '#/apps/one'), driver.current_url)
        driver.execute_script('history.back()')
        self.assertTrue(wait_for(lambda: driver.current_url == self.PAGE), driver.current_url)
        self.assertEqual(driver.execute_script('return window.marker'), 'kept')  # no reload on the way
        driver.execute_script('location.href = "kestro://localhost/index.html?develop=#/"')
        self.assertTrue(wait_for(lambda: driver.current_url == self.PAGE + '?develop=#/'), driver.current_url)
        self.assertEqual(self.program.startup_report()['port'], self.report['port'])


def position(window):
    text = DISPLAY.xdotool('getwindowgeometry', window)
    return tuple(map(int, re.search(r'Position: (\d+),(\d+)', text).groups()))


class WindowControls(ProgramTest):
    """The page's window operations and its drag region act on the real window."""

    def state(self):
        return xprop(self.window, '_NET_WM_STATE')

    def test_toggle_maximize_maximizes_then_restores(self):
        self.assertEqual(self.program.invoke('window|toggle_maximize'), [True, None])
        self.assertTrue(wait_for(lambda: 'MAXIMIZED_VERT' in self.state()), self.state())
        self.assertEqual(self.program.invoke('window|is_maximized'), [True, True])
        self.assertEqual(self.program.invoke('window|toggle_maximize'), [True, None])
        self.assertTrue(wait_for(lambda: 'MAXIMIZED' not in self.state()), self.state())
        self.assertTrue(wait_for(lambda: geometry(self.window) == (1080, 720)))

    def test_minimize_hides_the_window(self):
        self.assertEqual(self.program.invoke('window|minimize'), [True, None])
        self.assertTrue(wait_for(lambda: 'HIDDEN' in self.state()), self.state())
        DISPLAY.focus(self.window)
        self.assertTrue(wait_for(lambda: 'HIDDEN' not in self.state()), self.state())

    def test_a_press_in_the_drag_region_moves_the_window(self):
        x, y = position(self.window)
        start = (x + 300, y + 20)  # inside the title bar's drag region
        for step in (['mousemove', str(start[0]), str(start[1])], ['mousedown', '1'],
                     ['mousemove', str(start[0] + 40), str(start[1] + 30)],
                     ['mousemove', str(start[0] + 80), str(start[1] + 60)], ['mouseup', '1']):
            subprocess.run(['xdotool'] + step, env=DISPLAY.env(), check=True)
            time.sleep(0.15)
        self.assertTrue(wait_for(lambda: position(self.window) != (x, y)), position(self.window))
        moved = position(self.window)
        self.assertAlmostEqual(moved[0] - x, 80, delta=10)
        self.assertAlmostEqual(moved[1] - y, 60, delta=10)


class DragRegionPresses(ProgramTest):
    """Presses on a marked drag region, with the window manager running: a press that moves
    moves the window, a double press toggles maximize, a click does neither."""

    def setUp(self):
        # A region of the test's own over the page's top, so no page layout is assumed.
        self.program.driver.execute_script(
            'document.body.insertAdjacentHTML("beforeend", "<div id=test-drag data-kestro-drag-region'
            ' style=\\"position:fixed;left:0;top:0;right:0;height:48px;z-index:2147483647\\"></div>")')
        self.addCleanup(self.program.driver.execute_script, 'document.getElementById("test-drag").remove()')

    def state(self):
        return xprop(self.window, '_NET_WM_STATE')

    def press_at(self, *steps):
        """Runs xdotool `steps` with the pointer first put 300, 20 into the window."""
        time.sleep(0.8)  # past the double-press time: a press here never counts with an earlier one
        x, y = position(self.window)
        subprocess.run(['xdotool', 'mousemove', str(x + 300), str(y + 20)], env=DISPLAY.env(), check=True)
        time.sleep(0.2)
        for step in steps:
            subprocess.run(['xdotool'] + step, env=DISPLAY.env(), check=True)
            time.sleep(0.15)

    def test_a_double_press_toggles_maximize_and_back(self):
        double = ['click', '--repeat', '2', '--delay', '120', '1']
        self.press_at(double)
        self.assertTrue(wait_for(lambda: 'MAXIMIZED_VERT' in self.state()), self.state())
        self.press_at(double)
        self.assertTrue(wait_for(lambda: 'MAXIMIZED' not in self.state()), self.state())
        self.assertTrue(wait_for(lambda: geometry(self.window) == (1080, 720)), geometry(self.window))

    def test_a_click_leaves_the_window_where_it_is(self):
        before = position(self.window)
        self.program.driver.execute_script(
            'window.presses = []; const region = document.getElementById("test-drag");'
            'for (const type of ["mousedown", "mouseup", "click"]) region.addEventListener(type, (e) => presses.push(type));'
            'document.addEventListener("mousemove", (e) => { window.pointer = [e.clientX, e.clientY]; });')
        self.press_at(['click', '1'], ['mousemove_relative', '--', '60', '40'], ['mousemove_relative', '--', '60', '40'])
        # The click and both moves reached the page, through the program's own handlers first,
        # and its call to start a move from that press is answered: a window that moves or
        # maximizes now does so for this input. A move would also keep the last motion from
        # the page, the window manager holding the pointer for it.
        arrived = 'return [window.presses, window.pointer]'
        self.assertTrue(wait_for(lambda: self.program.driver.execute_script(arrived) == [['mousedown', 'mouseup', 'click'],
                                                                                        [420, 100]]),
                        self.program.driver.execute_script(arrived))
        self.program.caught_up()
        self.assertEqual(position(self.window), before)
        self.assertNotIn('MAXIMIZED', self.state())

    def test_a_press_that_moves_past_the_threshold_drags_the_window(self):
        before = position(self.window)
        self.press_at(['mousedown', '1'], ['mousemove_relative', '--', '3', '2'],
                      ['mousemove_relative', '--', '37', '28'], ['mousemove_relative', '--', '40', '30'],
                      ['mouseup', '1'])
        self.assertTrue(wait_for(lambda: position(self.window) != before), position(self.window))
        moved = position(self.window)
        self.assertAlmostEqual(moved[0] - before[0], 80, delta=10)
        self.assertAlmostEqual(moved[1] - before[1], 60, delta=10)


def running(pid):
    try:
        with open('/proc/%d/stat' % pid) as stat:
            return stat.read().split()[2] != 'Z'
    except FileNotFoundError:
        return False


class Closing(unittest.TestCase):
    def test_close_from_the_page_ends_the_program(self):
        program = Program(ARGS.program, DISPLAY)
        try:
            program.startup_report()
            browser = subprocess.run(['pgrep', '-P', str(program.driver.service.process.pid)], capture_output=True,
                                     text=True).stdout.split()
            self.assertEqual(len(browser), 1)
            program.driver.execute_script('setTimeout(() => __KESTRO__.window.getCurrent().close(), 100)')
            self.assertTrue(wait_for(lambda: not running(int(browser[0])), 10))
        finally:
            try:
                program.close()
            except Exception:
                pass  # the session went with the window

    def test_the_window_manager_closing_the_window_ends_the_program_with_status_0(self):
        env = DISPLAY.env(XDG_DATA_HOME=tempfile.mkdtemp(prefix='kestro-e2e-'))
        errors = tempfile.TemporaryFile(mode='w+')
        self.addCleanup(errors.close)
        process = subprocess.Popen([ARGS.program], env=env, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            window = visible_window('Kestro Desktop')
            # The window manager's alt+F4 closes the focused window, and after the last test
            # closed the only window none is focused.
            DISPLAY.focus(window)
            DISPLAY.xdotool('key', 'alt+F4')
            self.assertTrue(wait_for(lambda: not DISPLAY.shows(window)), 'the window stayed')
            try:
                status = process.wait(20)
            except subprocess.TimeoutExpired:
                status = 'still running'
            errors.seek(0)
            self.assertEqual(status, 0, 'standard error:\n' + errors.read())
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


class FileDrops(ProgramTest):
    """Files dragged from another program reach the page as drag notifications."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.program.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'window.drags = [];'
            'window.pageDrops = 0;'
            'document.addEventListener("drop", () => { window.pageDrops += 1; });'
            'const names = ["enter", "drop", "leave"];'
            'Promise.all(names.map((n) => __KESTRO__.event.listen("kestro://drag-" + n,'
            '    (e) => window.drags.push([n, e.payload])))).then(() => done());')

    def drag(self, files, drop):
        """The page's drag notifications of one drag of `files` onto the window, once the last
        has come: a drop or a leave, and no more for a while after it."""
        read = lambda: self.program.driver.execute_script('return window.drags')  # noqa: E731
        self.program.driver.execute_script('window.drags = []')
        x, y = position(self.window)
        drag_files(DISPLAY, ARGS.drag_source, files, (x + 300, y + 300), drop)
        self.assertTrue(wait_for(lambda: read() and read()[-1][0] in ('drop', 'leave')), read())
        # A wrong notice after the last would come from the program's 150 ms wait for a drop
        # after a leave: the list has to stay as it is for longer than that.
        return wait_steady(read, quiet=0.5)

    def test_a_drop_delivers_the_paths_in_order_without_a_leave(self):
        files = ['/tmp/kestro e2e/a.zip', '/tmp/notes.txt', '/tmp/b.ZIP']
        drags = self.drag(files, drop=True)
        self.assertEqual([kind for kind, _ in drags], ['enter', 'drop'], drags)
        self.assertEqual(drags[1][1]['paths'], files)
        # The web view neither hands the files to the page nor opens them.
        self.assertEqual(self.program.driver.execute_script('return window.pageDrops'), 0)
        self.assertEqual(self.program.driver.current_url, 'kestro://localhost/index.html')

    def test_dragging_over_and_away_ends_with_a_leave(self):
        drags = self.drag(['/tmp/a.zip'], drop=False)
        self.assertEqual([kind for kind, _ in drags], ['enter', 'leave'], drags)


class OpenDialog(ProgramTest):
    """The dialog plugin's open dialog answers the chosen path, or null when cancelled."""

    def choose(self, keys):
        """Opens the dialog, types `keys` into it once the window manager has focused it, and
        returns the page's answer."""
        driver = self.program.driver
        driver.execute_script(
            'window.chosen = undefined;'
            '__KESTRO__.dialog.open({multiple: false, directory: false,'
            '                        filters: [{name: "Kestro app", extensions: ["zip"]}]})'
            '  .then((v) => { window.chosen = [true, v]; }, (e) => { window.chosen = [false, e]; });')
        dialog = visible_window('Open File')
        DISPLAY.focus(dialog)
        for key in keys:
            DISPLAY.xdotool(*key)
        self.assertTrue(wait_for(lambda: driver.execute_script('return window.chosen !== undefined'), 10),
                        'the open dialog never answered')
        return driver.execute_script('return window.chosen')

    def test_choosing_a_file_answers_its_path(self):
        folder = self.program.data  # where the dialog opens, outside the application-data directory
        archive = os.path.join(folder, 'My App.zip')
        with open(archive, 'wb') as f:
            f.write(b'PK\x05\x06' + b'\0' * 18)
        keys = [['key', 'ctrl+l'], ['type', '--delay', '40', 'My App.zip'], ['key', 'Return']]
        self.assertEqual(self.choose(keys), [True, archive])
        # The chosen file, and only it, is now within the file-system plugin's reach.
        self.assertEqual(self.program.invoke('fs|exists', {'path': archive}), [True, True])
        other = os.path.join(folder, 'other.zip')
        self.assertEqual(self.program.invoke('fs|exists', {'path': other}), [False, 'forbidden path: ' + other])

    def test_cancelling_answers_null(self):
        self.assertEqual(self.choose([['key', 'Escape']]), [True, None])


class WebProcessEnds(unittest.TestCase):
    """When the web process ends, the window's page loads again and answers: a window that
    kept its last picture, with nothing in it that answers, could not even be closed."""

    def setUp(self):
        # A develop address of the test's own, so that each load of the page shows from
        # outside as a request for it.
        self.requests = []
        requests = self.requests

        class Counting(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                body = b'<!doctype html><title>develop</title><body style="background: #0a0">'
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Counting)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        url = 'http://127.0.0.1:%d/dev.html' % self.server.server_address[1]
        env = DISPLAY.env(XDG_DATA_HOME=tempfile.mkdtemp(prefix='kestro-e2e-'))
        self.errors = tempfile.TemporaryFile(mode='w+')
        self.process = subprocess.Popen([ARGS.program, '--develop', '--url', url], env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        self.addCleanup(self.stop)
        self.window = visible_window('Kestro Desktop')
        self.assertTrue(wait_for(lambda: len(self.requests) == 1, 20), 'the page never showed its develop address')

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.close()

    def kill_web_process(self):
        web = [pid for pid, name in descendants(self.process.pid) if name.startswith('WebKitWebProces')]
        self.assertEqual(len(web), 1, descendants(self.process.pid))
        os.kill(web[0], signal.SIGKILL)
        return web[0]

    def error_lines(self):
        self.errors.seek(0)
        return [line for line in self.errors.read().splitlines() if 'web process' in line]

    def test_the_page_loads_again_and_its_close_button_ends_the_program(self):
        killed = self.kill_web_process()
        self.assertTrue(wait_for(lambda: len(self.requests) == 2, 20), 'the page did not load again')
        self.assertNotIn(killed, [pid for pid, _ in descendants(self.process.pid)])
        self.assertEqual(self.error_lines(),
                         ["the window's web process ended: it crashed or was killed; its page loads again"])
        # The page's handlers are wired before it asks for its develop address.
        width, _ = geometry(self.window)
        DISPLAY.xdotool('mousemove', '--window', self.window, str(width - 24), '24')
        DISPLAY.xdotool('click', '1')
        self.assertEqual(self.process.wait(20), 0)

    def test_one_that_ends_again_at_once_is_left_ended(self):
        self.kill_web_process()
        self.assertTrue(wait_for(lambda: len(self.requests) == 2, 20), 'the page did not load again')
        self.kill_web_process()
        self.assertTrue(wait_for(lambda: len(self.error_lines()) == 2, 10), self.error_lines())
        self.assertIn('ended again', self.error_lines()[1])
        self.assertFalse(wait_for(lambda: len(self.requests) > 2, 2), self.requests)
        self.assertIsNone(self.process.poll())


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
        # A user without an entry in the user database, no HOME and no XDG_DATA_HOME, nor the
        # tester's cache folder, which that user may not reach.
        env = DISPLAY.env()
        for name in ('HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME'):
            env.pop(name, None)
        env['XDG_RUNTIME_DIR'] = tempfile.mkdtemp(prefix='kestro-runtime-')
        os.chmod(env['XDG_RUNTIME_DIR'], 0o777)
        result = self.run_program(env, ['setpriv', '--reuid=54321', '--regid=54321', '--clear-groups'])
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertRegex(result.stderr, r'(?m)^no app data directory available: .+')

    def test_application_cannot_be_built_without_a_display(self):
        env = DISPLAY.env(XDG_DATA_HOME=tempfile.mkdtemp(prefix='kestro-e2e-'))
        env.pop('DISPLAY')
        result = self.run_program(env)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertRegex(result.stderr, r'(?m)^error while running the Kestro Desktop application: .+')

    def test_server_cannot_bind(self):
        data = tempfile.mkdtemp(prefix='kestro-e2e-')
        env = DISPLAY.env(XDG_DATA_HOME=data, LD_PRELOAD=ARGS.bind_refused)
        result = self.run_program(env)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn('failed to bind local server: Address already in use (os error 98)', result.stderr)
        # The apps folder was made before the server was started.
        self.assertTrue(os.path.isdir(os.path.join(data, 'org.kestro.desktop', 'apps')))


if __name__ == '__main__':
    suite_main(sys.modules[__name__], ['--program', '--bind-refused', '--artifacts', '--drag-source'])
