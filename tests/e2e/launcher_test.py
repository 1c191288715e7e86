"""End-to-end: the launcher page in the real window: library, import by dialog and by drop,
the app frame, hash deep links, develop mode, the toast, and the file-request bridge as a
real app in the frame sees it."""
import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import Program, drag_files, suite_main, wait_for, wait_steady  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402

ARGS = None
DISPLAY = None
IDENTIFIER = 'org.kestro.desktop'
PAGE = 'kestro://localhost/index.html'

# A Kestro app that talks to the bridge: `fsCall` posts one request and settles with its
# reply, or with "no reply" when none came in time; every reply lands in `replies`.
PROBE_APP = '''<!doctype html>
<html><head><meta charset="utf-8"><title>Probe</title></head>
<body style="font: 20px sans-serif; padding: 24px">
<h1 id="hello">Probe app</h1>
<button id="attack" style="font-size: 20px">Go</button>
<script>
  window.replies = [];
  const waiting = new Map();
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (!data || data.channel !== 'kestro-fs') return;
    replies.push(JSON.stringify(data));
    const resolve = waiting.get(JSON.stringify(data.id));
    if (resolve) resolve(JSON.stringify(data));
  });
  window.fsCall = (message, waitMs) => new Promise((resolve) => {
    waiting.set(JSON.stringify(message.id), resolve);
    setTimeout(() => resolve('no reply'), waitMs);
    parent.postMessage(message, '*');
  });
  document.getElementById('attack').addEventListener('click', () => {
    try { top.location.href = window.attackTarget; } catch (error) { window.attackError = String(error); }
  });
</script>
</body></html>
'''


def make_archive(folder, name, index=PROBE_APP, extra=None):
    path = os.path.join(folder, name)
    with zipfile.ZipFile(path, 'w') as archive:
        if index is not None:
            archive.writestr('index.html', index)
        for member, content in (extra or {}).items():
            archive.writestr(member, content)
    return path


def xdotool(*args, check=True):
    return DISPLAY.xdotool(*args, check=check)


def find_window(name, timeout=10):
    return DISPLAY.find_window(name, timeout)


def screenshot(name):
    os.makedirs(ARGS.artifacts, exist_ok=True)
    subprocess.run(['import', '-window', 'root', os.path.join(ARGS.artifacts, name)], env=DISPLAY.env(),
                   capture_output=True)


class LauncherCase(unittest.TestCase):
    """One program run shared by the class's tests, with helpers to read the page."""

    ARGS = ()

    @classmethod
    def setUpClass(cls):
        cls.program = Program(ARGS.program, DISPLAY, cls.ARGS)
        cls.driver = cls.program.driver
        cls.report = cls.program.startup_report()
        cls.port = cls.report['port']
        cls.archives = tempfile.mkdtemp(prefix='kestro-archives-')
        cls.loads = 0

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        shutil.rmtree(cls.archives, ignore_errors=True)

    def tearDown(self):
        self.driver.switch_to.default_content()

    @property
    def apps_dir(self):
        return os.path.join(self.program.data, IDENTIFIER, 'apps')

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def view(self):
        """What the page shows, in the terms of its state table."""
        return self.js(
            'const $ = (id) => document.getElementById(id);'
            'return {title: $("app-title").textContent, frame: $("app-frame").getAttribute("src"),'
            '  library: getComputedStyle($("library-view")).display !== "none",'
            '  app: $("app-view").classList.contains("visible"),'
            '  back: getComputedStyle($("back-btn")).display !== "none",'
            '  develop: $("titlebar").classList.contains("develop-mode"), hash: location.hash,'
            '  cards: [...document.querySelectorAll("#grid .card")].map((c) =>'
            '    [c.className, c.querySelector(".icon").textContent, c.querySelector(".name").textContent]),'
            '  hint: !$("empty-hint").hidden};')

    def import_app(self, name, **kwargs):
        ok, app = self.program.invoke('import_zip', {'path': make_archive(self.archives, name, **kwargs)})
        self.assertTrue(ok, app)
        return app

    def load(self, query='', fragment=''):
        """Loads the launcher page afresh (a new query makes it a real load) and waits for its
        start-up."""
        type(self).loads += 1
        separator = '&' if query else ''
        self.driver.get('%s?load=%d%s%s%s' % (PAGE, self.loads, separator, query, fragment))
        self.program.wait_launcher()
        self.settle()

    def settle(self, quiet=1.0):
        """Waits until the grid has stayed as it is for `quiet` seconds: a start-up that ends on
        the library lists it twice (once itself, once in showing the library), and the second
        listing rebuilds the cards after the first is already drawn."""
        mark = ('const card = document.querySelector("#grid .import-card");'
                'if (!card) return false; const seen = card.dataset.settle === "1";'
                'card.dataset.settle = "1"; return seen;')
        since = time.monotonic()
        deadline = since + 20
        while time.monotonic() < deadline:
            if not self.js(mark):
                since = time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)
        self.fail('the library never settled')

    def wait_view(self, **expected):
        def matches():
            current = self.view()
            return all(current[key] == value for key, value in expected.items())
        self.assertTrue(wait_for(matches), self.view())

    def enter_frame(self):
        self.driver.switch_to.frame(self.driver.find_element('id', 'app-frame'))
        self.assertTrue(wait_for(lambda: self.js('return typeof window.fsCall === "function"')),
                        'the probe app did not load in the frame')

    def hover(self, selector):
        """Moves the pointer onto the element and waits until the page has it hovered and the
        transitions that this started have ended."""
        ActionChains(self.driver).move_to_element(self.driver.find_element('css selector', selector)).perform()
        self.assertTrue(wait_for(lambda: self.js('return document.querySelector(arguments[0]).matches(":hover")',
                                                 selector)), 'the pointer never reached ' + selector)
        self.program.wait_animations()

    def open_card(self, name):
        """Clicks the card of that name once its entry animation has ended."""
        for card in self.driver.find_elements('css selector', '#grid .card'):
            if card.find_element('css selector', '.name').get_attribute('textContent') == name:
                wait_for(lambda: self.js('return getComputedStyle(arguments[0]).opacity === "1"', card))
                card.click()
                return
        self.fail('no card named ' + name)


class Library(LauncherCase):
    """Start-up, the grid, opening an app, back, deep links and history; the document, its
    look, its animations and hovers; the import events and the toast."""

    def test_1_an_empty_library_shows_the_import_card_alone_and_the_hint(self):
        self.wait_view(library=True, app=False, back=False, develop=False, title='Kestro Desktop', hint=True)
        self.assertEqual(self.view()['cards'], [['card import-card focus-ring', '+', 'Import .zip']])
        self.assertEqual(self.js('return document.getElementById("empty-hint").textContent'),
                         'No apps imported yet \u2014 drop a .zip to get started.')
        self.assertEqual(self.driver.title, 'Kestro Desktop')
        self.assertEqual(self.js('return [document.documentElement.lang, document.documentElement.dataset.theme]'),
                         ['en', 'dark'])
        # The console's resolvers and the page's own font.
        self.assertEqual(self.js('return Object.keys(window.kestroVariants)'), ['button', 'badge', 'card', 'input'])
        self.assertEqual(self.js('return window.kestroVariants.input({invalid: true}).split(" ").slice(-1)[0]'),
                         'border-destructive')
        self.assertTrue(self.js('return document.fonts.check("13px Grift")'))

    def test_2_cards_follow_the_name_order_and_show_markup_as_text(self):
        for name in ('zeta.zip', '<img src=x onerror=window.pwned=1> Tool.zip', 'Alpha.zip', '\u00dfpiel.zip', '  .zip',
                     'Omega.zip', 'beta.zip'):
            self.import_app(name)
        self.load()
        cards = self.view()['cards']
        self.assertEqual(cards[0][0], 'card import-card focus-ring')
        self.assertEqual([card[1:] for card in cards[1:]], [
            ['?', '  '],
            ['<I', '<img src=x onerror=window.pwned=1> Tool'],
            ['AL', 'Alpha'],
            ['BE', 'beta'],
            ['OM', 'Omega'],
            ['ZE', 'zeta'],
            ['SSP', '\u00dfpiel'],
        ])
        self.assertEqual({card[0] for card in cards[1:]}, {'card focus-ring'})
        self.assertFalse(self.view()['hint'])
        self.assertEqual(self.js('return [...document.querySelectorAll("#grid .card")].map('
                                 '(c) => getComputedStyle(c).animationDelay)'),
                         ['0.5s', '0.55s', '0.6s', '0.65s', '0.7s', '0.75s', '0.8s', '0.8s'])
        self.assertEqual(self.js('return document.querySelectorAll("#grid img").length'), 0)
        self.assertIsNone(self.js('return window.pwned === undefined ? null : window.pwned'))
        self.program.wait_animations()
        screenshot('launcher-library.png')
        self.open_card('<img src=x onerror=window.pwned=1> Tool')
        self.wait_view(app=True, title='<img src=x onerror=window.pwned=1> Tool')
        self.assertEqual(self.js('return document.getElementById("app-title").children.length'), 0)
        self.driver.find_element('id', 'back-btn').click()
        self.wait_view(library=True)
        self.assertIsNone(self.js('return window.pwned === undefined ? null : window.pwned'))

    def test_3_a_card_opens_its_app_from_the_local_server_and_back_returns(self):
        app = self.import_app('Open Me.zip')
        self.load()
        self.open_card('Open Me')
        address = 'http://127.0.0.1:%d/%s/index.html' % (self.port, app['id'])
        self.wait_view(app=True, library=False, back=True, title='Open Me', frame=address,
                       hash='#/apps/' + app['id'])
        self.enter_frame()
        self.assertEqual(self.js('return [location.href, document.getElementById("hello").textContent]'),
                         [address, 'Probe app'])
        self.driver.switch_to.default_content()
        self.program.wait_animations()
        screenshot('launcher-open-app.png')
        self.driver.find_element('id', 'back-btn').click()
        self.wait_view(library=True, app=False, back=False, title='Kestro Desktop', frame='about:blank', hash='#/')
        # History: back to the app, forward to the library.
        self.js("history.back()")
        self.wait_view(app=True, title='Open Me', frame=address)
        self.js("history.forward()")
        self.wait_view(library=True, frame='about:blank')

    def test_3a_history_steps_taken_in_an_app_move_the_view_as_history_does(self):
        """The frame's history is the window's: an app's steps walk the views the launcher
        showed, while the window's page stays the program's."""
        first, second = self.import_app('Step One.zip'), self.import_app('Step Two.zip')
        self.load()
        page = self.driver.current_url.split('#')[0]
        self.open_card('Step One')
        self.wait_view(app=True, title='Step One', hash='#/apps/' + first['id'])
        self.driver.find_element('id', 'back-btn').click()
        self.wait_view(library=True, hash='#/')
        self.open_card('Step Two')
        self.wait_view(app=True, title='Step Two', hash='#/apps/' + second['id'])
        self.enter_frame()
        self.js('history.back()')
        self.driver.switch_to.default_content()
        self.wait_view(library=True, app=False, frame='about:blank', hash='#/')
        self.js('history.forward()')
        self.wait_view(app=True, title='Step Two')
        self.enter_frame()
        self.js('history.go(-2)')
        self.driver.switch_to.default_content()
        self.wait_view(app=True, title='Step One', hash='#/apps/' + first['id'])
        self.assertEqual(self.driver.current_url.split('#')[0], page)

    def test_4_deep_links_open_a_listed_app_and_leave_anything_else_on_the_library(self):
        app = self.import_app('Linked.zip')
        address = 'http://127.0.0.1:%d/%s/index.html' % (self.port, app['id'])
        self.load(fragment='#/apps/' + app['id'])
        self.wait_view(app=True, title='Linked', frame=address, hash='#/apps/' + app['id'])
        for fragment in ('#/apps/not-listed', '#/fs/' + app['id'], '#/elsewhere'):
            with self.subTest(fragment=fragment):
                self.load(fragment=fragment)
                self.wait_view(library=True, app=False, hash=fragment, frame='about:blank')
        # A fragment set from outside while the page runs.
        self.js('location.hash = arguments[0]', '/apps/' + app['id'])
        self.wait_view(app=True, title='Linked', frame=address)
        self.js('location.hash = "/apps/not-listed"')
        self.wait_view(library=True, hash='#/apps/not-listed')

    def test_5_the_page_counts_one_frame_load_and_one_listing_per_step(self):
        app = self.import_app('Counted.zip')
        self.load()
        self.js('window.frameLoads = 0; window.listings = 0;'
                'new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach((n) => {'
                '  if (n.id === "app-frame" && n.getAttribute("src") !== "about:blank")'
                '    n.addEventListener("load", () => { window.frameLoads++; }); })))'
                '.observe(document.getElementById("app-view"), {childList: true});'
                'const grid = document.getElementById("grid");'
                'new MutationObserver((records) => { if (records.some((r) => [...r.addedNodes].some('
                '  (n) => n.classList && n.classList.contains("import-card")))) window.listings++; })'
                '.observe(grid, {childList: true});')
        # Each count once its first has come and a quiet time has passed in which a second
        # would show.
        def settled_count(name):
            self.assertTrue(wait_for(lambda: self.js('return window[arguments[0]]', name) >= 1), name)
            return wait_steady(lambda: self.js('return window[arguments[0]]', name))
        self.open_card('Counted')
        self.wait_view(app=True, hash='#/apps/' + app['id'])
        self.assertEqual(settled_count('frameLoads'), 1)
        # Counted from here: the start-up's own listings may still be arriving above.
        self.js('window.listings = 0')
        self.driver.find_element('id', 'back-btn').click()
        self.wait_view(library=True, hash='#/')
        self.assertEqual(settled_count('listings'), 1)
        # Two of the page's own steps before either fragment change arrives.
        self.js('window.listings = 0; [...document.querySelectorAll("#grid .card")].pop().click();'
                'document.getElementById("back-btn").click();')
        self.wait_view(library=True, hash='#/')
        self.assertEqual(settled_count('listings'), 1)
        self.assertEqual(self.view()['frame'], 'about:blank')

    def test_6_the_document_holds_its_parts_in_order_with_their_texts(self):
        describe = ('const tag = (n) => n.tagName.toLowerCase() + (n.id ? "#" + n.id : "")'
                    '  + (n.classList.length ? "." + [...n.classList].join(".") : "");'
                    'const kids = (n) => [...n.children].map(tag);'
                    'const $ = (s) => document.querySelector(s);'
                    'return {head: [...document.head.children].map((n) => [tag(n), n.getAttribute("href")'
                    '    || n.getAttribute("charset") || (n.tagName === "TITLE" ? n.textContent : null)]),'
                    '  body: kids(document.body), app: kids($("#app")), titlebar: kids($("#titlebar")),'
                    '  drag: kids($("#drag-region")), controls: kids($(".controls")),'
                    '  library: kids($("#library-view")), appView: kids($("#app-view")),'
                    '  script: $("body > script").type,'
                    '  texts: ["h1", ".subtitle", "#app-title", "#drop-overlay", "#toast"].map((s) => $(s).textContent),'
                    '  logo: [$("#logo").getAttribute("src"), $("#logo").alt],'
                    '  marked: [...document.querySelectorAll("[data-kestro-drag-region]")].map(tag),'
                    '  icons: ["#back-btn", "#titlebar-minimize", "#titlebar-maximize", "#titlebar-close"].map((s) => {'
                    '    const icon = $(s + " > svg"); const box = getComputedStyle(icon);'
                    '    return [box.width, box.height, getComputedStyle(icon.firstElementChild).stroke'
                    '      === getComputedStyle($(s)).color]; })};')
        self.load()
        self.maxDiff = None
        self.assertEqual(self.js(describe), {
            'head': [['meta', 'utf-8'], ['title', 'Kestro Desktop'],
                     ['link', './extensions/styling/tokens.css'], ['link', './extensions/styling/utilities.css'],
                     ['style', None]],
            'body': ['div#app', 'div#drop-overlay', 'div#toast', 'script'],
            'app': ['div#titlebar', 'div#library-view', 'div#app-view'],
            'titlebar': ['div#back-btn', 'div#drag-region', 'div.controls'],
            'drag': ['img#logo', 'span#app-title'],
            'controls': ['button#titlebar-minimize', 'button#titlebar-maximize', 'button#titlebar-close'],
            'library': ['h1', 'p.subtitle', 'div#grid', 'div#empty-hint'],
            'appView': ['iframe#app-frame'],
            'script': 'module',
            'texts': ['Your apps', 'Drop a .zip anywhere in this window, or use "Import" to add a Kestro app.',
                      'Kestro Desktop', 'Drop to import', ''],
            'logo': ['./logo.svg', 'Pelmo'],
            'marked': ['div#drag-region'],
            'icons': [['16px', '16px', True]] * 4,
        })
        # The logo is drawn: it loaded, in its 120 by 81 proportions at 20 px high.
        self.assertTrue(wait_for(lambda: self.js('return document.getElementById("logo").naturalWidth')))
        width, height = self.js('const box = document.getElementById("logo").getBoundingClientRect();'
                                'return [box.width, box.height]')
        self.assertEqual(height, 20)
        self.assertAlmostEqual(width / height, 120 / 81, places=2)

    def test_7_the_page_colours_and_the_style_table(self):
        self.load()
        root = self.js('const s = getComputedStyle(document.documentElement);'
                       'return Object.fromEntries(arguments[0].map((n) => [n, s.getPropertyValue(n).trim()]))',
                       ['--bg', '--panel', '--titlebar', '--border', '--text', '--muted', '--accent', '--accent-2',
                        '--danger', '--ring', '--background', '--input', 'color-scheme'])
        self.assertEqual(root, {
            '--bg': '#262624', '--panel': '#3e3e38', '--titlebar': '#262624', '--border': '#3e3e38',
            '--text': '#c3c0b6', '--muted': '#1b1b19', '--accent': '#d97757', '--accent-2': '#faf9f5',
            '--danger': '#ef4444',
            # The styling tokens that the page does not declare keep their dark values.
            '--ring': '#52525b', '--background': '#09090b', '--input': '#27272a', 'color-scheme': 'dark'})
        # [element, {property: computed value}], one row per element of the style table.
        table = [
            ('body', {'margin-top': '0px', 'height': '720px', 'overflow-y': 'hidden', '-webkit-user-select': 'none',
                      'box-sizing': 'border-box', 'background-color': 'rgb(38, 38, 36)',
                      'font-family': 'Grift, -apple-system, "Segoe UI", system-ui, sans-serif'}),
            ('#app', {'display': 'flex', 'flex-direction': 'column', 'height': '720px'}),
            ('#titlebar', {'height': '48px', 'min-height': '48px', 'display': 'flex', 'align-items': 'stretch',
                           'background-color': 'rgb(38, 38, 36)', 'border-bottom': '1px solid rgb(62, 62, 56)'}),
            ('#back-btn', {'width': '48px', 'display': 'none', 'cursor': 'pointer', 'color': 'rgb(139, 139, 130)',
                           'transition-property': 'color', 'transition-duration': '0.2s', 'justify-content': 'center',
                           'align-items': 'center'}),
            ('#drag-region', {'flex-grow': '1', 'align-items': 'center', 'column-gap': '12px', 'padding': '0px 16px',
                              'font-size': '13px', 'font-weight': '500', 'letter-spacing': '-0.3px',
                              'color': 'rgb(195, 192, 182)'}),
            ('#logo', {'height': '20px'}),
            ('#titlebar-close', {'width': '48px', 'height': '48px', 'border-top-style': 'none',
                                 'appearance': 'none', 'background-color': 'rgba(0, 0, 0, 0)',
                                 'justify-content': 'center', 'align-items': 'center', 'cursor': 'pointer',
                                 'color': 'rgb(139, 139, 130)', 'transition-property': 'color',
                                 'transition-duration': '0.2s'}),
            ('#library-view', {'flex-grow': '1', 'overflow-y': 'auto', 'padding': '40px'}),
            ('#library-view h1', {'font-size': '24px', 'font-weight': '600', 'margin': '0px 0px 8px',
                                  'letter-spacing': '-0.5px'}),
            ('.subtitle', {'margin': '0px 0px 32px', 'color': 'rgb(195, 192, 182)', 'font-size': '13px',
                           'letter-spacing': '-0.2px'}),
            ('#grid', {'display': 'grid', 'column-gap': '16px', 'row-gap': '16px'}),
            ('.import-card', {'border-top': '1px dashed rgb(62, 62, 56)', 'background-color': 'rgb(62, 62, 56)',
                              'border-top-left-radius': '8px', 'padding': '16px', 'cursor': 'pointer',
                              'display': 'flex', 'flex-direction': 'column', 'align-items': 'center',
                              'justify-content': 'center', 'row-gap': '12px', 'text-align': 'center',
                              'transition-property': 'all', 'transition-duration': '0.2s',
                              'color': 'rgb(139, 139, 130)'}),
            ('.import-card .icon', {'width': '48px', 'height': '48px', 'border-top-left-radius': '6px',
                                    'background-color': 'rgba(0, 0, 0, 0)', 'border-top': '2px dashed rgb(74, 73, 66)',
                                    'color': 'rgb(139, 139, 130)', 'font-weight': '600', 'font-size': '18px'}),
            ('.card .name', {'font-size': '13px', 'font-weight': '500', 'letter-spacing': '-0.2px',
                             'color': 'rgb(195, 192, 182)', 'overflow-x': 'hidden', 'text-overflow': 'ellipsis'}),
            ('#empty-hint', {'color': 'rgb(27, 27, 25)', 'font-size': '13px', 'margin-top': '60px',
                             'text-align': 'center', 'letter-spacing': '-0.2px'}),
            ('#drop-overlay', {'position': 'fixed', 'top': '48px', 'left': '0px', 'right': '0px', 'bottom': '0px',
                               'background-color': 'rgba(124, 108, 247, 0.1)',
                               'border-top': '2px dashed rgb(217, 119, 87)', 'color': 'rgb(217, 119, 87)',
                               'font-size': '16px', 'font-weight': '500', 'z-index': '50', 'pointer-events': 'none',
                               'display': 'none'}),
            ('#app-view', {'flex-grow': '1', 'display': 'none'}),
            ('#app-frame', {'border-top-width': '0px', 'background-color': 'rgb(255, 255, 255)'}),
            ('#toast', {'position': 'fixed', 'left': '50%', 'bottom': '20px', 'background-color': 'rgb(239, 68, 68)',
                        'color': 'rgb(255, 255, 255)', 'padding': '12px 16px', 'border-top-left-radius': '6px',
                        'font-size': '13px', 'font-weight': '500', 'letter-spacing': '-0.2px', 'max-width': '300px',
                        'text-align': 'center', 'z-index': '100', 'display': 'none'}),
        ]
        # The page's own face: variable in weight and stretch, loaded from the program.
        faces = 'return [...document.fonts].map((f) => [f.family, f.weight, f.stretch, f.status])'
        wait_for(lambda: self.js(faces)[0][3] == 'loaded')
        self.assertEqual(self.js(faces), [['Grift', '100 900', '75% 100%', 'loaded']])
        read = ('const s = getComputedStyle(document.querySelector(arguments[0]));'
                'return Object.fromEntries(arguments[1].map((p) => [p, s.getPropertyValue(p)]));')
        for selector, expected in table:
            with self.subTest(element=selector):
                self.assertEqual(self.js(read, selector, list(expected)), expected)
        scroll_bars = self.js(
            'const view = document.getElementById("library-view");'
            'const part = (name) => getComputedStyle(view, "::-webkit-scrollbar" + name);'
            'return [part("").width, part("").height, part("-track").backgroundColor,'
            '        part("-thumb").backgroundColor, part("-thumb").borderTopLeftRadius];')
        self.assertEqual(scroll_bars, ['8px', '8px', 'rgba(0, 0, 0, 0)', 'rgb(48, 54, 61)', '4px'])
        # An app card: the accent tile with its initials, in the grid's fill-the-width columns.
        self.import_app('Styled.zip')
        self.load()
        card = ('const c = [...document.querySelectorAll("#grid .card")].find((c) => c.textContent.endsWith("Styled"));'
                'const s = getComputedStyle(c), i = getComputedStyle(c.querySelector(".icon"));'
                'const columns = getComputedStyle(document.getElementById("grid")).gridTemplateColumns.split(" ");'
                'return [s.borderTopStyle, s.color, i.backgroundColor, i.color, i.borderTopStyle,'
                '  columns.length, columns.every((w) => parseFloat(w) >= 160)];')
        self.assertEqual(self.js(card), ['solid', 'rgb(195, 192, 182)', 'rgb(217, 119, 87)', 'rgb(250, 249, 245)',
                                         'none', 5, True])

    def test_8_the_entry_animations(self):
        self.load()
        read = ('const s = getComputedStyle(document.querySelector(arguments[0]));'
                'return [s.animationName, s.animationDuration, s.animationDelay, s.animationFillMode,'
                '        s.animationTimingFunction];')
        table = [
            ('#titlebar', ['fadeInDown', '0.6s', '0s', 'none', 'ease-out']),
            ('#logo', ['fadeInScale', '0.6s', '0s', 'none', 'ease-out']),
            ('#library-view', ['fadeInUp', '0.7s', '0.1s', 'both', 'ease-out']),
            ('#library-view h1', ['fadeInDown', '0.6s', '0.2s', 'both', 'ease-out']),
            ('.subtitle', ['fadeInDown', '0.6s', '0.3s', 'both', 'ease-out']),
            ('#grid', ['fadeInScale', '0.7s', '0.4s', 'both', 'ease-out']),
            ('#grid .card', ['fadeInUp', '0.5s', '0.5s', 'both', 'ease-out']),
        ]
        for selector, expected in table:
            with self.subTest(element=selector):
                self.assertEqual(self.js(read, selector), expected)
        frames = self.js(
            'const sets = {};'
            'for (const sheet of document.styleSheets) for (const rule of sheet.cssRules)'
            '  if (rule instanceof CSSKeyframesRule) sets[rule.name] = [...rule.cssRules].map((f) =>'
            '    [f.keyText, f.style.opacity, f.style.transform]);'
            'return sets;')
        self.assertEqual(frames, {
            'fadeInDown': [['0%', '0', 'translateY(-12px)'], ['100%', '1', 'translateY(0px)']],
            'fadeInUp': [['0%', '0', 'translateY(12px)'], ['100%', '1', 'translateY(0px)']],
            'fadeInScale': [['0%', '0', 'scale(0.95)'], ['100%', '1', 'scale(1)']],
        })

    def test_93_an_open_app_fills_the_window_below_the_title_bar_and_back_lights_up(self):
        app = self.import_app('Framed.zip')
        self.load(fragment='#/apps/' + app['id'])
        self.wait_view(app=True, back=True, title='Framed')
        boxes = self.js('const box = (id) => { const b = document.getElementById(id).getBoundingClientRect();'
                        '  return [b.left, b.top, b.right, b.bottom]; };'
                        'return [box("app-view"), box("app-frame"), [0, 48, innerWidth, innerHeight],'
                        '        getComputedStyle(document.getElementById("back-btn")).display];')
        self.assertEqual(boxes[0], boxes[2])
        self.assertEqual(boxes[1], boxes[2])
        self.assertEqual(boxes[3], 'flex')
        self.hover('#back-btn')
        self.assertEqual(self.js('return getComputedStyle(document.getElementById("back-btn")).color'),
                         'rgb(217, 119, 87)')
        ActionChains(self.driver).move_to_element(self.driver.find_element('id', 'app-title')).perform()

    def test_9_hovers_lift_and_colour_and_the_cards_take_focus_but_no_keys(self):
        self.import_app('Hovered.zip')
        self.load()
        self.program.wait_animations()  # the cards' entry animations
        actions = ActionChains(self.driver)

        look = ('const c = document.querySelector(arguments[0]); const s = getComputedStyle(c);'
                'const i = c.querySelector(".icon"); const icon = i && getComputedStyle(i);'
                'return [c.getBoundingClientRect().top, s.borderTopColor, s.backgroundColor, s.boxShadow,'
                '        icon && icon.borderTopColor, icon && icon.color];')
        self.hover('#library-view h1')
        rest = {selector: self.js(look, selector) for selector in ('#grid .import-card', '#grid .card:nth-child(2)')}
        self.hover('#grid .card:nth-child(2)')
        top, border, background, shadow, _, _ = self.js(look, '#grid .card:nth-child(2)')
        self.assertEqual([rest['#grid .card:nth-child(2)'][0] - top, border, background, shadow],
                         [2, 'rgb(74, 73, 66)', 'rgb(42, 42, 39)', 'rgba(217, 119, 87, 0.15) 0px 4px 12px 0px'])
        self.hover('#grid .import-card')
        top, border, background, shadow, icon_border, icon_colour = self.js(look, '#grid .import-card')
        self.assertEqual([rest['#grid .import-card'][0] - top, border, background, shadow, icon_border, icon_colour],
                         [2, 'rgb(217, 119, 87)', 'rgba(217, 119, 87, 0.08)', 'none', 'rgb(217, 119, 87)',
                          'rgb(217, 119, 87)'])
        colour = 'return getComputedStyle(document.querySelector(arguments[0])).color'
        for selector, expected in (('#titlebar-minimize', 'rgb(217, 119, 87)'), ('#titlebar-maximize', 'rgb(217, 119, 87)'),
                                   ('#titlebar-close', 'rgb(239, 68, 68)')):
            with self.subTest(hover=selector):
                self.hover(selector)
                self.assertEqual(self.js(colour, selector), expected)
        self.hover('#library-view h1')
        # Keyboard focus reaches the cards and shows the ring; Return and space open nothing.
        ring = ('const a = document.activeElement; const s = getComputedStyle(a);'
                'return [a.className, s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset];')
        self.js('document.activeElement.blur()')
        for _ in range(5):
            actions.send_keys(Keys.TAB).perform()
            if self.js('return document.activeElement.classList.contains("card") &&'
                       '  !document.activeElement.classList.contains("import-card")'):
                break
        self.program.wait_animations()
        self.assertEqual(self.js(ring), ['card focus-ring', 'solid', '2px', 'rgb(82, 82, 91)', '2px'])
        # Both keys reach the card, and only then does nothing opened answer for it.
        self.js('window.keysUp = [];'
                'document.activeElement.addEventListener("keyup", (e) => window.keysUp.push(e.key));')
        actions.send_keys(Keys.ENTER).perform()
        actions.send_keys(' ').perform()
        self.assertTrue(wait_for(lambda: self.js('return window.keysUp') == ['Enter', ' ']),
                        self.js('return window.keysUp'))
        self.assertEqual(self.view()['app'], False)
        self.assertEqual(self.view()['hash'], '')

    def test_91_an_import_event_opens_the_new_app_even_over_an_open_one(self):
        first = self.import_app('First Open.zip')
        second = self.import_app('Second Open.zip')
        self.load(fragment='#/apps/' + first['id'])
        self.wait_view(app=True, title='First Open')
        ok, _ = self.program.invoke('event|emit', {'event': 'app-imported', 'payload': second})
        self.assertTrue(ok)
        self.wait_view(app=True, back=True, title='Second Open', hash='#/apps/' + second['id'],
                       frame='http://127.0.0.1:%d/%s/index.html' % (self.port, second['id']))

    def test_92_a_toast_wraps_a_long_unbroken_text_inside_its_width(self):
        self.load()
        # The shell's text for a file that is not an archive, with a long name and no spaces.
        message = "'/home/someone/Downloads/" + 'AnArchiveWithAVeryLongName' * 4 + ".txt' is not a .zip file"
        ok, _ = self.program.invoke('event|emit', {'event': 'app-import-error', 'payload': message})
        self.assertTrue(ok)
        toast = ('const t = document.getElementById("toast"); const box = t.getBoundingClientRect();'
                 'return [t.textContent, t.classList.contains("visible"), box.width <= 300,'
                 '        t.scrollWidth <= t.clientWidth, Math.abs((box.left + box.right) / 2 - innerWidth / 2) <= 1];')
        self.assertTrue(wait_for(lambda: self.js(toast)[1]))
        self.assertEqual(self.js(toast), ['Import failed: ' + message, True, True, True, True])


class WindowControls(LauncherCase):
    """The title bar's buttons act on the real window, with the window manager running."""

    def state(self):
        if not hasattr(type(self), 'window'):
            type(self).window = find_window('^Kestro Desktop$')
        return subprocess.run(['xprop', '-id', self.window, '_NET_WM_STATE'], env=DISPLAY.env(), capture_output=True,
                              text=True, check=True).stdout

    def test_maximize_toggles_and_minimize_hides(self):
        maximize = self.driver.find_element('id', 'titlebar-maximize')
        maximize.click()
        self.assertTrue(wait_for(lambda: 'MAXIMIZED_VERT' in self.state()), self.state())
        maximize.click()
        self.assertTrue(wait_for(lambda: 'MAXIMIZED' not in self.state()), self.state())
        # Restored to its size before the window manager is asked to iconify it.
        size = lambda: re.search(r'Geometry: (\S+)', xdotool('getwindowgeometry', self.window)).group(1)  # noqa: E731
        self.assertTrue(wait_for(lambda: size() == '1080x720'), size())
        self.addCleanup(DISPLAY.focus, self.window)
        self.driver.find_element('id', 'titlebar-minimize').click()
        self.assertTrue(wait_for(lambda: 'HIDDEN' in self.state()), self.state())
        DISPLAY.focus(self.window)
        self.assertTrue(wait_for(lambda: 'HIDDEN' not in self.state()), self.state())

    def test_the_tooltips(self):
        self.assertEqual(self.js('return ["back-btn", "titlebar-minimize", "titlebar-maximize", "titlebar-close"]'
                                 '.map((id) => document.getElementById(id).title)'),
                         ['Back to library', 'Minimize', 'Maximize', 'Close'])


class Develop(unittest.TestCase):
    """Develop mode from the command line and from the page's query, served by a local
    development server of the test's own."""

    @classmethod
    def setUpClass(cls):
        cls.site = tempfile.mkdtemp(prefix='kestro-site-')
        with open(os.path.join(cls.site, 'index.html'), 'w') as f:
            f.write(PROBE_APP)
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=cls.site)
        cls.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = 'http://127.0.0.1:%d/index.html' % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        shutil.rmtree(cls.site, ignore_errors=True)

    def develop_view(self, program):
        program.wait_launcher()
        return program.driver.execute_script(
            'const $ = (id) => document.getElementById(id);'
            'return [$("app-title").textContent, $("app-frame").getAttribute("src"),'
            '  getComputedStyle($("library-view")).display, getComputedStyle($("back-btn")).display,'
            '  $("app-view").classList.contains("visible"), $("titlebar").classList.contains("develop-mode"),'
            '  document.title];')

    def test_develop_mode_by_command_line_and_by_query(self):
        cases = [
            (['--develop', '--url', self.url], '', 'Develop'),
            (['--develop', '--url', self.url, '--title', 'My <b>dev</b>'], '', 'My <b>dev</b>'),
            ([], '?develop=' + self.url.replace(':', '%3A') + '&title=From+query', 'From query'),
            ([], '?develop=' + self.url, 'Develop'),
        ]
        for args, query, title in cases:
            with self.subTest(args=args, query=query):
                program = Program(ARGS.program, DISPLAY, args)
                try:
                    if query:
                        program.wait_launcher()
                        program.driver.get(PAGE + query)
                    self.assertTrue(wait_for(lambda: self.develop_view(program)[5]))
                    self.assertEqual(self.develop_view(program),
                                     [title, self.url, 'none', 'none', True, True, 'Kestro Desktop'])
                    if title == 'Develop' and not query:
                        program.wait_animations()
                        screenshot('launcher-develop.png')
                finally:
                    program.close()

    def test_an_empty_develop_query_is_ignored(self):
        program = Program(ARGS.program, DISPLAY, ['--develop', '--url', self.url, '--title', 'Shell'])
        try:
            program.wait_launcher()
            program.driver.get(PAGE + '?develop=&title=Ignored')
            self.assertTrue(wait_for(lambda: self.develop_view(program)[0] == 'Shell'), self.develop_view(program))
            # A query address wins over the shell's, without the shell's title.
            program.driver.get(PAGE + '?develop=' + self.url + '%3Ffrom%3Dquery')
            self.assertTrue(wait_for(lambda: self.develop_view(program)[1] == self.url + '?from=query'),
                            self.develop_view(program))
            self.assertEqual(self.develop_view(program)[0], 'Develop')
        finally:
            program.close()
        program = Program(ARGS.program, DISPLAY)
        try:
            program.wait_launcher()
            program.driver.get(PAGE + '?develop=')
            program.wait_launcher()
            view = self.develop_view(program)
            self.assertEqual(view[0], 'Kestro Desktop')
            self.assertFalse(view[5])
        finally:
            program.close()

    def test_only_http_and_https_addresses_are_shown(self):
        """Any other address would give the frame a document of the page's own origin: the
        page treats it as no develop address and says why."""
        toast = 'const t = document.getElementById("toast"); return t.classList.contains("visible") && t.textContent;'
        # Each would set the top's `pwned` from a document of the page's origin.
        refused = ['javascript:top.pwned=1', 'index.html?develop=javascript:top.pwned=1',
                   'kestro://localhost/index.html?develop=javascript:top.pwned=1',
                   'data:text/html,<script>top.pwned=1</script>', 'about:srcdoc']
        program = Program(ARGS.program, DISPLAY, ['--develop', '--url', self.url, '--title', 'Shell'])
        try:
            program.wait_launcher()
            for address in refused:
                with self.subTest(query=address):
                    program.driver.get(PAGE + '?develop=' + urllib.parse.quote(address, safe=''))
                    self.assertEqual(wait_for(lambda: program.driver.execute_script(toast)),
                                     'Develop mode shows only http: and https: addresses, not ' + address)
                    # The shell's develop mode follows, as for an empty value.
                    self.assertTrue(wait_for(lambda: self.develop_view(program)[0] == 'Shell'))
                    self.assertEqual(self.develop_view(program)[1], self.url)
                    self.assertIsNone(program.driver.execute_script('return window.pwned'))
        finally:
            program.close()
        for address in ('javascript:top.pwned=1', 'index.html', 'kestro://localhost/index.html'):
            with self.subTest(command_line=address):
                program = Program(ARGS.program, DISPLAY, ['--develop', '--url', address])
                try:
                    program.wait_launcher()
                    self.assertEqual(wait_for(lambda: program.driver.execute_script(toast)),
                                     'Develop mode shows only http: and https: addresses, not ' + address)
                    view = self.develop_view(program)
                    self.assertEqual(view[:2], ['Kestro Desktop', 'about:blank'])
                    self.assertFalse(view[5])
                    self.assertIsNone(program.driver.execute_script('return window.pwned'))
                    # The shell still answers its develop mode as the command line gave it.
                    self.assertEqual(program.invoke('get_develop_mode'), [True, {'url': address, 'title': None}])
                finally:
                    program.close()

    def test_the_bridge_acts_on_the_develop_data_folder(self):
        program = Program(ARGS.program, DISPLAY, ['--develop', '--url', self.url])
        try:
            program.wait_launcher()
            driver = program.driver
            driver.switch_to.frame(driver.find_element('id', 'app-frame'))
            wait_for(lambda: driver.execute_script('return typeof window.fsCall === "function"'))
            reply = driver.execute_async_script(
                'fsCall(arguments[0], 5000).then(arguments[arguments.length - 1])',
                {'channel': 'kestro-fs', 'id': 'd1', 'op': 'writeTextFile',
                 'args': {'path': 'notes/dev.txt', 'data': 'from develop'}})
            self.assertEqual(json.loads(reply), {'channel': 'kestro-fs', 'id': 'd1', 'ok': True, 'result': None})
            written = os.path.join(program.data, IDENTIFIER, 'apps', 'develop', 'data', 'notes', 'dev.txt')
            with open(written) as f:
                self.assertEqual(f.read(), 'from develop')
            # An imported app takes the frame and the bridge; the title bar stays in develop mode.
            driver.switch_to.default_content()
            ok, app = program.invoke('import_zip', {'path': make_archive(self.site, 'Imported Later.zip')})
            self.assertTrue(ok, app)
            self.assertTrue(program.invoke('event|emit', {'event': 'app-imported', 'payload': app})[0])
            address = 'http://127.0.0.1:%d/%s/index.html' % (program.invoke('get_server_port')[1], app['id'])
            self.assertTrue(wait_for(lambda: self.develop_view(program)[0] == 'Imported Later'))
            self.assertEqual(self.develop_view(program),
                             ['Imported Later', address, 'none', 'none', True, True, 'Kestro Desktop'])
            driver.switch_to.frame(driver.find_element('id', 'app-frame'))
            wait_for(lambda: driver.execute_script('return typeof window.fsCall === "function"'))
            reply = driver.execute_async_script(
                'fsCall(arguments[0], 5000).then(arguments[arguments.length - 1])',
                {'channel': 'kestro-fs', 'id': 'd2', 'op': 'writeTextFile', 'args': {'path': 'mine.txt', 'data': 'app'}})
            self.assertEqual(json.loads(reply)['ok'], True)
            self.assertTrue(os.path.isfile(os.path.join(program.data, IDENTIFIER, 'apps', app['id'], 'data', 'mine.txt')))
            # The title bar's close button closes the window.
            driver.switch_to.default_content()
            try:
                driver.find_element('id', 'titlebar-close').click()
            except WebDriverException:
                pass  # the window closed before the click was answered
            self.assertTrue(wait_for(lambda: not xdotool('search', '--onlyvisible', '--name', '^Kestro Desktop$',
                                                         check=False).strip()))
        finally:
            try:
                program.close()
            except Exception:
                pass  # the session went with the window


class Bridge(LauncherCase):
    """The file-request bridge as the app in the frame sees it."""

    def setUp(self):
        if not hasattr(type(self), 'app'):
            type(self).app = self.import_app('Bridge Probe.zip')
            self.load()
        # Through the library, so that every test starts with the app freshly loaded.
        self.driver.switch_to.default_content()
        self.js('location.hash = "/"')
        self.wait_view(library=True, frame='about:blank')
        self.js('location.hash = arguments[0]', '/apps/' + self.app['id'])
        self.wait_view(app=True, title='Bridge Probe')
        # The test's own count of the messages that reach the launcher page, for the refusals.
        self.js('if (window.messagesHeard === undefined) { window.messagesHeard = 0;'
                '  addEventListener("message", () => { window.messagesHeard += 1; }); }')
        self.enter_frame()

    @property
    def data_dir(self):
        return os.path.join(self.apps_dir, self.app['id'], 'data')

    def call(self, op, args=None, request_id=1, wait_ms=5000, **extra):
        message = {'channel': 'kestro-fs', 'id': request_id, 'op': op}
        if args is not None:
            message['args'] = args
        message.update(extra)
        reply = self.driver.execute_async_script(
            'fsCall(arguments[0], arguments[1]).then(arguments[arguments.length - 1])', message, wait_ms)
        return reply if reply == 'no reply' else reply

    def ok(self, result):
        return json.dumps({'channel': 'kestro-fs', 'id': 1, 'ok': True, 'result': result}, separators=(',', ':'),
                          ensure_ascii=False)

    def failed(self, error):
        return json.dumps({'channel': 'kestro-fs', 'id': 1, 'ok': False, 'error': error}, separators=(',', ':'),
                          ensure_ascii=False)

    def test_every_operation_of_the_table(self):
        steps = [
            ('mkdir', {'path': 'a/b'}, None),  # not recursive by default: the parent is missing
            ('mkdir', {'path': 'a/b', 'recursive': True}, self.ok(None)),
            ('writeTextFile', {'path': 'a/b/t.txt', 'data': 'h\u00e9llo'}, self.ok(None)),
            ('readTextFile', {'path': 'a/b/t.txt'}, self.ok('h\u00e9llo')),
            ('writeFile', {'path': 'a/bin', 'data': ' AAEC\n/w '}, self.ok(None)),  # white space and no padding
            ('readFile', {'path': 'a/bin'}, self.ok('AAEC/w==')),
            ('exists', {'path': 'a/bin'}, self.ok(True)),
            ('exists', {'path': 'missing'}, self.ok(False)),
            ('stat', {'path': 'missing'}, self.ok(None)),
            ('readDir', {'path': 'a'}, self.ok([{'name': 'b', 'is_directory': True, 'is_file': False},
                                                {'name': 'bin', 'is_directory': False, 'is_file': True}])),
            ('remove', {'path': 'a/b'}, None),  # not empty, not recursive
            ('remove', {'path': 'a', 'recursive': True}, self.ok(None)),
            ('remove', {'path': 'a'}, self.ok(None)),  # nothing there
            ('readTextFile', {'path': '../escape'}, self.failed('Path escapes the app data directory.')),
        ]
        for op, args, expected in steps:
            with self.subTest(op=op, args=args):
                reply = self.call(op, args)
                if expected is None:
                    self.assertRegex(reply, r'^\{"channel":"kestro-fs","id":1,"ok":false,"error":".+ \(os error \d+\)"\}$')
                else:
                    self.assertEqual(reply, expected)
        stat = json.loads(self.call('stat', {'path': ''}))
        self.assertEqual(list(stat['result']), ['is_directory', 'is_file', 'size', 'mtime'])
        self.assertTrue(stat['result']['is_directory'])
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, 'a')))

    def test_failures_as_text(self):
        cases = [
            ('READFILE', {'path': 'x'}, 'Error: Unknown Kestro-Fs operation: READFILE'),
            (42, {'path': 'x'}, 'Error: Unknown Kestro-Fs operation: '),
            ('', {'path': 'x'}, 'Error: Unknown Kestro-Fs operation: '),
            (None, {'path': 'x'}, 'Error: Unknown Kestro-Fs operation: '),
            (['readFile'], {'path': 'x'}, 'Error: Unknown Kestro-Fs operation: '),
            ('__proto__', {'path': 'x'}, 'Error: Unknown Kestro-Fs operation: __proto__'),
            ('toString', {'path': 'x'}, 'Error: Unknown Kestro-Fs operation: toString'),
            ('readTextFile', None, None),   # no path: the shell's argument error
            ('writeTextFile', {'path': 'w.txt'}, None),  # no data
            ('mkdir', {'path': 'm', 'recursive': 'yes'}, None),  # passed on, refused by the shell
        ]
        for op, args, error in cases:
            with self.subTest(op=op):
                reply = json.loads(self.call(op, args))
                self.assertEqual(list(reply), ['channel', 'id', 'ok', 'error'])
                self.assertFalse(reply['ok'])
                if error is not None:
                    self.assertEqual(reply['error'], error)
                else:
                    self.assertNotRegex(reply['error'], r'^Error: ')
        for data in (None, '@@@@', 'abcde'):
            with self.subTest(data=data):
                args = {'path': 'never.bin'} if data is None else {'path': 'never.bin', 'data': data}
                reply = json.loads(self.call('writeFile', args))
                self.assertFalse(reply['ok'])
                self.assertRegex(reply['error'], r'^\w*Error: ')
                self.assertFalse(os.path.exists(os.path.join(self.data_dir, 'never.bin')))

    def test_base64_of_an_empty_and_of_a_large_file(self):
        self.assertEqual(self.call('writeFile', {'path': 'empty.bin', 'data': ''}), self.ok(None))
        self.assertEqual(os.path.getsize(os.path.join(self.data_dir, 'empty.bin')), 0)
        self.assertEqual(self.call('readFile', {'path': 'empty.bin'}), self.ok(''))
        large = os.urandom(3 * 1024 * 1024 + 1)
        encoded = base64.b64encode(large).decode()
        self.assertEqual(self.call('writeFile', {'path': 'large.bin', 'data': encoded}, wait_ms=60000), self.ok(None))
        with open(os.path.join(self.data_dir, 'large.bin'), 'rb') as f:
            self.assertEqual(f.read(), large)
        reply = json.loads(self.call('readFile', {'path': 'large.bin'}, wait_ms=60000))
        self.assertEqual(reply['result'], encoded)

    def test_recursive_missing_or_null_is_sent_as_false(self):
        os.makedirs(os.path.join(self.data_dir, 'full', 'inner'), exist_ok=True)
        os_error = r'^\{"channel":"kestro-fs","id":1,"ok":false,"error":".+ \(os error \d+\)"\}$'
        for args in ({'path': 'no/parent'}, {'path': 'no/parent', 'recursive': None},
                     {'path': 'no/parent', 'recursive': False}):
            with self.subTest(op='mkdir', args=args):
                self.assertRegex(self.call('mkdir', args), os_error)
        for args in ({'path': 'full'}, {'path': 'full', 'recursive': None}):
            with self.subTest(op='remove', args=args):
                self.assertRegex(self.call('remove', args), os_error)
        self.assertTrue(os.path.isdir(os.path.join(self.data_dir, 'full', 'inner')))
        self.assertEqual(self.call('remove', {'path': 'full', 'recursive': True}), self.ok(None))

    def test_base64_is_decoded_forgivingly(self):
        cases = [
            ('AAA=', b'\0\0'),
            ('AA', b'\0'),
            ('\fA A\tA\rA\n', b'\0\0\0'),  # every kind of ASCII white space
            (' AA== ', b'\0'),
            ('/+/+', b'\xff\xef\xfe'),
            ('A===', None),
            ('AA=', None),
            ('AA=A', None),
            ('A', None),
            ('-_-_', None),  # the URL-safe alphabet is not base64's
            ('AA\vAA', None),  # vertical tab is not ASCII white space
            ('AA\u00a0AA', None),
        ]
        target = os.path.join(self.data_dir, 'decoded.bin')
        for data, expected in cases:
            with self.subTest(data=data):
                if os.path.exists(target):
                    os.remove(target)
                reply = json.loads(self.call('writeFile', {'path': 'decoded.bin', 'data': data}))
                if expected is None:
                    self.assertEqual([reply['ok'], reply['error'].split(':')[0]], [False, 'InvalidCharacterError'])
                    self.assertFalse(os.path.exists(target))
                else:
                    self.assertEqual(reply, {'channel': 'kestro-fs', 'id': 1, 'ok': True, 'result': None})
                    with open(target, 'rb') as f:
                        self.assertEqual(f.read(), expected)

    def test_the_gate_refuses_without_a_reply(self):
        request = ('parent.postMessage({channel: arguments[0], id: arguments[1], op: "exists", args: {path: "x"}},'
                   '  "*"); return 1;')
        for request_id in (0, '', None, False):
            with self.subTest(id=request_id):
                self.assertEqual(self.refused(request, 'kestro-fs', request_id), [])
        self.assertEqual(self.refused(request, 'kestro-FS', 1), [])
        # Data that is no request at all, and an id of NaN, which JSON cannot carry.
        self.assertEqual(self.refused(
            'const all = [null, false, 0, "", "kestro-fs", 7, ["kestro-fs"], {},'
            '  {channel: "kestro-fs", id: NaN, op: "exists", args: {path: "x"}}, {id: 3, op: "exists", args: {path: "x"}}];'
            'for (const data of all) parent.postMessage(data, "*"); return all.length;'), [])
        self.assertEqual(self.call('exists', {'path': 'x'}), self.ok(False))
        # Another window of the app server's origin: a second frame of the launcher page.
        self.driver.switch_to.default_content()
        self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const frame = document.createElement("iframe");'
            'frame.id = "other"; frame.onload = () => done(); frame.src = arguments[0];'
            'document.body.appendChild(frame);', 'http://127.0.0.1:%d/%s/index.html' % (self.port, self.app['id']))
        try:
            self.assertEqual(self.refused(request, 'kestro-fs', 1, frame='other'), [])
        finally:
            self.driver.switch_to.default_content()
            self.js('document.getElementById("other").remove()')
        # The page's own window.
        self.assertEqual(self.refused('postMessage({channel: "kestro-fs", id: 5, op: "exists", args: {path: "x"}}, "*");'
                                      'return 1;', frame=None), [])

    def test_no_app_open_refuses_the_frame(self):
        self.driver.switch_to.default_content()
        self.driver.find_element('id', 'back-btn').click()
        self.wait_view(library=True, frame='about:blank')
        self.assertEqual(self.refused('parent.postMessage({channel: "kestro-fs", id: 9, op: "exists", args: {path: "x"}},'
                                      '  "*"); return 1;'), [])

    def refused(self, post, *args, frame='app-frame'):
        """The bridge's replies that the window in `frame` (None: the launcher page itself) gets
        to the messages that the script `post` posts from it, given `args`, and counts. The page
        passes a request on to the program as it hears it, and the program answers commands
        in order: once the page has heard them all and a command sent after them is answered,
        a reply to any of them has come."""
        def enter():
            self.driver.switch_to.default_content()
            if frame:
                self.driver.switch_to.frame(self.driver.find_element('id', frame))
        self.driver.switch_to.default_content()
        heard = self.js('return window.messagesHeard')
        enter()
        posted = self.js('if (!window.refusals) addEventListener("message", (e) => {'
                         '  if (e.data && e.data.ok !== undefined) window.refusals.push(e.data); });'
                         'window.refusals = [];' + post, *args)
        self.driver.switch_to.default_content()
        self.assertTrue(wait_for(lambda: self.js('return window.messagesHeard') >= heard + posted),
                        'the launcher page never heard the messages')
        self.program.caught_up()
        enter()
        return self.js('return window.refusals')

    def test_a_frame_moved_to_another_origin_is_refused(self):
        elsewhere = 'http://localhost:%d/%s/index.html' % (self.port, self.app['id'])
        self.js('location.href = arguments[0]', elsewhere)
        self.driver.switch_to.default_content()
        self.enter_frame()
        self.assertEqual(self.js('return location.origin'), 'http://localhost:%d' % self.port)
        self.assertEqual(self.refused('parent.postMessage({channel: "kestro-fs", id: 1, op: "exists", args: {path: "x"}},'
                                      '  "*"); return 1;'), [])

    def test_replies_match_their_requests_when_answered_out_of_order(self):
        with open(os.path.join(self.data_dir, 'slow.bin'), 'wb') as f:
            f.write(os.urandom(2 * 1024 * 1024))
        arrived = self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1]; replies.length = 0;'
            'Promise.all([fsCall({channel: "kestro-fs", id: "slow", op: "readFile", args: {path: "slow.bin"}}, 60000),'
            '             fsCall({channel: "kestro-fs", id: 2, op: "writeFile", args: {path: "x", data: "!"}}, 60000),'
            '             fsCall({channel: "kestro-fs", id: [3], op: "nope"}, 60000)])'
            '  .then((settled) => done([replies.map((r) => JSON.parse(r)).map((r) => [r.id, r.ok]),'
            '                           settled.map((r) => JSON.parse(r).id)]));')
        order, settled = arrived
        self.assertEqual(settled, ['slow', 2, [3]])
        self.assertEqual(sorted(map(json.dumps, order)), sorted(map(json.dumps, [['slow', True], [2, False],
                                                                                 [[3], False]])))
        self.assertEqual(order[-1], ['slow', True], 'the quick failures came after the slow read')

    def test_no_frame_shows_a_program_page(self):
        """A program page in a frame would share the top's origin and reach its script
        interface: neither the app's frame nor a frame inside it shows one."""
        own = self.js('return location.href')
        self.js('for (const [id, src] of [["own", location.href], ["program", arguments[0]]]) {'
                '  const f = document.createElement("iframe"); f.id = id; f.src = src; document.body.appendChild(f);'
                '}', PAGE)
        frame_url = ('const f = document.getElementById(arguments[0]);'
                     'return f.contentWindow && (() => { try { return f.contentWindow.location.href; }'
                     '  catch (_) { return "another origin"; } })();')
        # The app's own address loads in the frame made beside it: the loads went out.
        self.assertTrue(wait_for(lambda: self.js(frame_url, 'own') == own), self.js(frame_url, 'own'))
        self.driver.switch_to.frame(self.driver.find_element('id', 'program'))
        self.assertFalse(wait_for(lambda: self.js('return location.href') != 'about:blank', timeout=2),
                         self.js('return location.href'))
        # The app's frame itself moves to the page no more than to another window's.
        self.driver.switch_to.default_content()
        self.enter_frame()
        self.js('location.href = arguments[0]', PAGE)
        self.driver.switch_to.default_content()
        self.assertFalse(wait_for(lambda: self.js(
            'try { return document.getElementById("app-frame").contentWindow.location.href; }'
            'catch (_) { return "another origin"; }') != 'another origin', timeout=2))
        self.enter_frame()
        self.assertEqual(self.js('return location.href'), own)
        # And it still moves to another address of its own.
        self.js('location.href = arguments[0]', own + '?moved')
        self.driver.switch_to.default_content()
        self.enter_frame()
        self.assertTrue(wait_for(lambda: self.js('return location.search') == '?moved'))

    def test_mend_a_framed_app_cannot_navigate_the_top_level(self):
        self.driver.switch_to.default_content()
        address = self.driver.current_url
        self.enter_frame()
        self.js('window.attackTarget = arguments[0]', PAGE + '?develop=http%3A%2F%2F127.0.0.1%3A9%2F')
        self.driver.find_element('id', 'attack').click()
        # The click reached the app, and the engine refused its navigation there and then: the
        # frame's sandbox, not a click that went astray, keeps the top level in place.
        self.assertTrue(wait_for(lambda: self.js('return window.attackError')), 'the attack was never refused')
        self.assertRegex(self.js('return window.attackError'), '^SecurityError')
        self.driver.switch_to.default_content()
        self.assertEqual(self.driver.current_url, address)
        view = self.view()
        self.assertFalse(view['develop'])
        self.assertEqual(view['title'], 'Bridge Probe')
        # A link with a top target is refused the same way.
        self.enter_frame()
        self.js('const a = document.createElement("a"); a.id = "top-link"; a.textContent = "top";'
                'a.href = arguments[0]; a.target = "_top"; document.body.appendChild(a);'
                'a.addEventListener("click", () => { window.linkClicked = true; });', PAGE + '?develop=x')
        self.driver.find_element('id', 'top-link').click()
        # A link follows its click at once, in the click's own task: once the click has come, a
        # navigation it began is under way, and WebDriver runs the page's next script only
        # once that has ended.
        self.assertTrue(wait_for(lambda: self.js('return window.linkClicked')), 'the link was never clicked')
        self.driver.switch_to.default_content()
        self.assertFalse(self.view()['develop'])
        self.assertEqual(self.driver.current_url, address)
        # Storage of the app's own origin still works in the sandboxed frame.
        self.enter_frame()
        self.assertEqual(self.js('localStorage.setItem("k", "v"); return localStorage.getItem("k")'), 'v')


class Imports(LauncherCase):
    """Import through the dialog (answered by the test) and by a real drop."""

    def choose_in_dialog(self, keys):
        """Opens the dialog from the import card, types `keys` into it once the window manager
        has focused it, and waits until the dialog has closed and the page has had its answer."""
        self.driver.find_element('css selector', '#grid .import-card').click()
        dialog = find_window('^Open File$')
        self.addCleanup(self.close_left_open, dialog)
        DISPLAY.focus(dialog)
        for key in keys:
            xdotool(*key)
        self.assertTrue(wait_for(lambda: not DISPLAY.shows(dialog)), 'the open dialog did not close')
        # The dialog's answer went to the page as it closed, before this command.
        self.program.caught_up()

    def close_left_open(self, dialog):
        """A dialog that a failed test left open would take the input of the tests after it."""
        if DISPLAY.shows(dialog):
            DISPLAY.focus(dialog)
            for _ in range(2):  # the location bar first, then the dialog
                xdotool('key', 'Escape')

    def toast(self):
        return self.js('const t = document.getElementById("toast");'
                       'return [t.classList.contains("visible"), t.textContent, getComputedStyle(t).display];')

    def type_name(self, name):
        """The keys that choose the file `name` of the program's working folder: ctrl+l puts
        the focus in the location entry, which the dialog shows from the start."""
        return [['key', 'ctrl+l'], ['type', '--delay', '40', name], ['key', 'Return']]

    def test_dialog_import_opens_the_new_app_and_cancel_changes_nothing(self):
        self.load()
        make_archive(self.program.data, 'Dialog App.zip')
        self.choose_in_dialog(self.type_name('Dialog App.zip'))
        self.wait_view(app=True, title='Dialog App', hash='#/apps/Dialog-App')
        self.assertIn('Dialog App', [app['name'] for app in self.program.invoke('list_apps')[1]])
        self.driver.find_element('id', 'back-btn').click()
        self.wait_view(library=True)
        before = self.view()
        self.choose_in_dialog([['key', 'Escape']])
        self.assertEqual(self.view(), before)
        self.assertFalse(self.toast()[0])

    def test_a_failed_dialog_import_shows_the_failure_unchanged_for_its_time(self):
        self.load()
        make_archive(self.program.data, 'No Index.zip', index=None, extra={'readme.txt': 'x'})
        self.choose_in_dialog(self.type_name('No Index.zip'))
        self.assertTrue(wait_for(lambda: self.toast()[0]))
        shown = time.monotonic()
        self.assertEqual(self.toast(), [True, 'the zip does not contain an index.html at its root', 'block'])
        self.assertTrue(self.view()['library'])
        # Visible for 3.5 s, then gone (generous bounds: this checks the behaviour, not speed).
        time.sleep(max(0, 2.5 - (time.monotonic() - shown)))
        self.assertTrue(self.toast()[0])
        self.assertTrue(wait_for(lambda: not self.toast()[0], 5))
        self.assertGreater(time.monotonic() - shown, 2.5)
        self.assertEqual(self.toast()[2], 'none')

    def drag(self, files, drop, while_over=None):
        window = find_window('^Kestro Desktop$')
        x, y = map(int, re.search(r'Position: (\d+),(\d+)', xdotool('getwindowgeometry', window)).groups())
        return drag_files(DISPLAY, ARGS.drag_source, files, (x + 400, y + 300), drop, while_over)

    def overlay(self):
        return self.js('const o = document.getElementById("drop-overlay");'
                       'return [o.classList.contains("visible"), o.textContent, getComputedStyle(o).display];')

    def test_a_drop_shows_the_overlay_while_dragging_and_imports(self):
        self.load()
        good = make_archive(self.archives, 'Dropped.zip')
        text = os.path.join(self.archives, 'notes.txt')
        with open(text, 'w') as f:
            f.write('not an archive')

        def while_over():
            wait_for(lambda: self.overlay()[0], 5)
            # The picture once the page has drawn the overlay.
            self.program.wait_animations()
            screenshot('launcher-drop-overlay.png')
            return self.overlay()
        self.assertEqual(self.drag([text], drop=False, while_over=while_over), [True, 'Drop to import', 'flex'])
        self.assertTrue(wait_for(lambda: not self.overlay()[0]))
        self.assertEqual(self.drag([text, good], drop=True, while_over=lambda: wait_for(lambda: self.overlay()[0], 5)),
                         True)
        self.assertTrue(wait_for(lambda: not self.overlay()[0]))
        self.wait_view(app=True, title='Dropped', hash='#/apps/Dropped')
        self.assertEqual(self.overlay()[2], 'none')

    def test_a_failed_drop_import_shows_it_in_the_toast(self):
        self.load()
        broken = os.path.join(self.archives, 'broken.zip')
        with open(broken, 'wb') as f:
            f.write(b'not a zip at all')
        self.drag([broken], drop=True)
        self.assertTrue(wait_for(lambda: self.toast()[0]))
        visible, text, _ = self.toast()
        self.assertTrue(text.startswith('Import failed: '), text)
        self.assertGreater(len(text), len('Import failed: '))
        # A long text wraps inside the toast.
        self.assertLessEqual(self.js('return document.getElementById("toast").getBoundingClientRect().width'), 300)
        self.assertTrue(self.view()['library'])


if __name__ == '__main__':
    suite_main(sys.modules[__name__], ['--program', '--drag-source', '--artifacts'])
