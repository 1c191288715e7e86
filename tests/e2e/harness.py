"""A private X display with a window manager, and WebDriver sessions of the program."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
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
        env['GSETTINGS_BACKEND'] = 'memory'  # no session bus here for dconf
        env.update(extra)
        return env

    def xdotool(self, *args, check=True):
        return subprocess.run(['xdotool', *args], env=self.env(), capture_output=True, text=True,
                              check=check).stdout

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


class Program:
    """One run of the program under WebKitWebDriver, with a data folder of its own."""

    def __init__(self, program, display, args=()):
        self.data = tempfile.mkdtemp(prefix='kestro-e2e-')
        saved = dict(os.environ)
        # WebKitWebDriver starts the program with its own environment.
        os.environ.update(display.env(XDG_DATA_HOME=self.data))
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

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.data, ignore_errors=True)


def wait_for(condition, timeout=10):
    """Polls `condition` until it gives a true value, which it returns, or the time is up."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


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
