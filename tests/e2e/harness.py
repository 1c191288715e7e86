"""A private X display with a window manager, and WebDriver sessions of the program."""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options


class Display:
    """Xvfb (any local client may connect) with openbox, for the life of the tests."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_fd), '-screen', '0', '1600x1000x24', '-ac', '-nolisten', 'tcp'],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError('Xvfb did not start')
        self.name = ':' + number
        self.config = tempfile.mkdtemp(prefix='kestro-config-')
        os.chmod(self.config, 0o755)  # a start-up test runs the program as another user
        os.makedirs(os.path.join(self.config, 'glib-2.0', 'settings'))
        with open(os.path.join(self.config, 'glib-2.0', 'settings', 'keyfile'), 'w') as settings:
            # GTK's file chooser opens on its recent files by default and builds its location
            # entry only when a path is first typed, dropping the keys that come before the
            # entry is drawn; opened on the program's working folder with the entry shown, it
            # takes a typed name at once.
            settings.write("[org/gtk/settings/file-chooser]\nlocation-mode='filename-entry'\nstartup-mode='cwd'\n")
        self.wm = subprocess.Popen(['openbox'], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            probe = subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env=self.env(),
                                   capture_output=True, text=True)
            if 'window id' in probe.stdout:
                return
            time.sleep(0.05)
        raise RuntimeError('openbox did not start')

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ('WAYLAND_DISPLAY',)}
        env['DISPLAY'] = self.name
        # No session bus here for dconf: the settings are a file of the display's own.
        env['GSETTINGS_BACKEND'] = 'keyfile'
        env['XDG_CONFIG_HOME'] = self.config
        env.update(extra)
        return env

    def xdotool(self, *args, check=True):
        return subprocess.run(['xdotool', *args], env=self.env(), capture_output=True, text=True,
                              check=check, timeout=30).stdout

    def focused(self):
        """The window that the window manager calls active and that has the input focus, or None."""
        active = self.xdotool('getactivewindow', check=False).strip()
        return active if active and active == self.xdotool('getwindowfocus', check=False).strip() else None

    def focus(self, window, timeout=10):
        """Has the window manager activate `window` and returns once it is the active window
        and has the input focus, so that keys and the window manager's own bindings reach
        it. The request is made again while it has not taken effect: the window manager
        drops one for a window it is still taking on."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.xdotool('windowactivate', window)
            if wait_for(lambda: self.focused() == window, 1):
                return
        raise AssertionError('the window manager never focused window %s (focused: %s)' % (window, self.focused()))

    def shows(self, window):
        """Whether `window` still exists and is mapped."""
        info = subprocess.run(['xwininfo', '-id', window], env=self.env(), capture_output=True, text=True)
        return info.returncode == 0 and 'Map State: IsViewable' in info.stdout

    def find_window(self, name, timeout=10):
        """The first visible window whose name matches the pattern `name`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool('search', '--onlyvisible', '--name', name, check=False).split()
            if found:
                return found[0]
            time.sleep(0.05)
        raise AssertionError('no visible window named ' + name)

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.config, ignore_errors=True)


class Program:
    """One run of the program under WebKitWebDriver, with a data folder of its own that is
    also its working folder. The open dialog opens there, so a file put there is chosen by
    its name alone: typed as a path, each folder on the way would be read, and GTK's file
    chooser loses what it has read of a folder when it closes before the reading is done."""

    def __init__(self, program, display, args=()):
        program = os.path.abspath(program)
        self.data = tempfile.mkdtemp(prefix='kestro-e2e-')
        saved = dict(os.environ)
        saved_folder = os.getcwd()
        # WebKitWebDriver starts the program with its own environment and working folder.
        os.environ.update(display.env(XDG_DATA_HOME=self.data))
        os.chdir(self.data)
        try:
            options = Options()
            options.binary_location = program
            # WebKitWebDriver passes exactly these arguments; --automation opts in.
            options.add_argument('--automation')
            for arg in args:
                options.add_argument(arg)
            options.set_capability('browserName', 'kestro-desktop')
            with warnings.catch_warnings():
                # The installed client warns about its own use of desired capabilities.
                warnings.simplefilter('ignore', DeprecationWarning)
                self.driver = webdriver.WebKitGTK(executable_path='/usr/bin/WebKitWebDriver', options=options)
        finally:
            os.chdir(saved_folder)
            os.environ.clear()
            os.environ.update(saved)

    def wait_launcher(self, timeout=20):
        """Waits until the launcher page has finished its start-up: the library listed (the
        import card drawn) or develop mode shown."""
        ready = ('const grid = document.getElementById("grid");'
                 'const bar = document.getElementById("titlebar");'
                 'return !!(grid && grid.querySelector(".import-card"))'
                 '    || !!(bar && bar.classList.contains("develop-mode"));')
        if not wait_for(lambda: self.driver.execute_script(ready), timeout):
            raise AssertionError('the launcher page never finished its start-up')

    def startup_report(self, timeout=20):
        """The shell's answers once the page has started: port, whether the port accepts a
        connection from the page, develop mode."""
        self.wait_launcher(timeout)
        ok, port = self.invoke('get_server_port')
        reachable = self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'fetch(arguments[0], {mode: "no-cors"}).then(() => done(true), () => done(false));',
            'http://127.0.0.1:%s/' % port)
        develop_ok, develop = self.invoke('get_develop_mode')
        error = None if ok and develop_ok else str(port if not ok else develop)
        return {'port': port, 'reachable': reachable, 'developMode': develop, 'error': error}

    def invoke(self, command, args=None):
        """Calls a command through the page's global interface: (ok, value or error)."""
        return self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'window.__KESTRO__.invoke(arguments[0], arguments[1]).then('
            '  (value) => done([true, value]), (error) => done([false, error]));',
            command, args if args is not None else {})

    def caught_up(self):
        """Returns once a command from the page has been answered. The program answers the
        page's commands one after another, in the order they came, so by then the page has
        had the answer of every command it sent earlier, and has run what it does on each."""
        ok, value = self.invoke('get_server_port')
        if not ok:
            raise AssertionError('the program refused a command: %s' % value)

    def wait_animations(self, timeout=10):
        """Waits until every animation and transition of the page (its own document, not its
        frames') has run to its end and the page has drawn a frame since: the values that an
        ended transition leaves show in the page's style only from its next frame on."""
        still = 'return document.getAnimations().every((a) => a.playState === "finished")'
        if not wait_for(lambda: self.driver.execute_script(still), timeout):
            raise AssertionError('the page\'s animations never ended')
        self.driver.execute_async_script('const done = arguments[arguments.length - 1];'
                                         'requestAnimationFrame(() => requestAnimationFrame(() => done()));')

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.data, ignore_errors=True)


def descendants(pid):
    """The processes below `pid`, each as its id and its name."""
    children = {}
    for entry in os.listdir('/proc'):
        try:
            with open('/proc/%s/stat' % entry) as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            with open('/proc/%s/comm' % entry) as comm:
                children.setdefault(int(fields[1]), []).append((int(entry), comm.read().strip()))
        except (OSError, ValueError, IndexError):
            continue
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


def wait_for(condition, timeout=10):
    """Polls `condition` until it gives a true value, which it returns, or the time is up."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


def wait_steady(read, quiet=1.0, timeout=20):
    """Polls `read` until its value has stayed the same for `quiet` seconds and returns that
    value: for a count that something may still raise, once it has stopped."""
    value = read()
    since = time.monotonic()
    deadline = since + timeout
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = read()
        if now != value:
            value, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return value
    raise AssertionError('still changing after %s s: %r' % (timeout, value))


class DragSource:
    """The drag source program: a window at the screen's top-left corner that offers files
    as a drag and says on its standard output how each drag goes (began, accepted, served,
    ended)."""

    def __init__(self, program, display, files):
        self.process = subprocess.Popen([program, *files], env=display.env(), stdout=subprocess.PIPE, text=True)
        self.said = queue.Queue()
        threading.Thread(target=self._listen, daemon=True).start()
        display.find_window('^kestro-drag-source$')

    def _listen(self):
        for line in self.process.stdout:
            self.said.put(line.strip())

    def expect(self, word, timeout=10):
        """Waits for the source to say `word` next; a drag that goes otherwise fails the test."""
        try:
            said = self.said.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError('the drag source never said ' + word) from None
        if said != word:
            raise AssertionError('the drag source said %s where %s was due' % (said, word))

    def close(self):
        self.process.terminate()
        self.process.wait(5)


def drag_files(display, program, files, to, drop, while_over=None):
    """Drags `files` from the drag source `program` to the screen point `to` and waits until
    the window there has accepted them, then calls `while_over`; then drops them there, or
    takes them back over the source and lets go. Returns what `while_over` returned once
    the source says the drag has ended, after handing a drop its files."""
    source = DragSource(program, display, files)
    try:
        display.xdotool('mousemove', '100', '100')
        display.xdotool('mousedown', '1')
        # Past the drag threshold: the source takes the pointer for the drag.
        display.xdotool('mousemove', '120', '120')
        source.expect('began')
        display.xdotool('mousemove', str(to[0]), str(to[1]))
        source.expect('accepted')
        seen = while_over() if while_over else None
        if not drop:
            display.xdotool('mousemove', '100', '100')
        display.xdotool('mouseup', '1')
        if drop:
            source.expect('served')
        source.expect('ended')
        return seen
    finally:
        source.close()


def run_suite(parser, configure):
    """Parses the suite's options, hands them and a private display to `configure`, runs the
    suite's tests on that display and exits with their verdict."""
    args, rest = parser.parse_known_args()
    display = Display()
    configure(args, display)
    try:
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    finally:
        display.close()
    sys.exit(0 if result.wasSuccessful() else 1)


def suite_main(module, options):
    """Runs the suite of `module` with its required `options` parsed into its ARGS and the
    private display in its DISPLAY."""
    parser = argparse.ArgumentParser()
    for option in options:
        parser.add_argument(option, required=True)

    def configure(args, display):
        module.ARGS, module.DISPLAY = args, display

    run_suite(parser, configure)
