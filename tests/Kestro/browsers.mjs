// Starting and driving the two engines: headless Chromium through playwright-core
// (the Debian browser, no download), and WebKitGTK's MiniBrowser through
// WebKitWebDriver on a private Xvfb display. Each browser offers `open(url)`,
// `evaluate(source)` (an expression, JSON-serialisable result) and `close()`.
// `colorScheme` ("light" or "dark") sets the system preference that the pages see
// through prefers-color-scheme; WebKitGTK takes it from the GTK theme.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whatever we started goes down with us, also when a run is cut short.
const children = new Set();
function track(child) {
    children.add(child);
    child.on('exit', () => children.delete(child));
    return child;
}
process.on('exit', () => {
    for (const child of children) child.kill('SIGKILL');
});

// `args` adds switches of Chromium's own (the benchmark's memory readings use some).
export async function launchChromium(modulesDir, { colorScheme, args = [] } = {}) {
    const require = createRequire(path.resolve(modulesDir) + '/');
    const { chromium } = require('playwright-core');
    const browser = await chromium.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', ...args],
    });
    const page = await browser.newPage(colorScheme ? { colorScheme } : {});
    return {
        name: 'chromium',
        open: (url) => page.goto(url),
        evaluate: (source) => page.evaluate(source),
        close: () => browser.close(),
    };
}

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.on('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// Xvfb picks a free display itself and writes its number to the descriptor we give it.
function startXvfb() {
    return new Promise((resolve, reject) => {
        const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
            stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
        }));
        let text = '';
        xvfb.on('error', reject);
        xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
        xvfb.stdio[3].on('data', (chunk) => {
            text += chunk;
            if (text.includes('\n')) resolve({ process: xvfb, display: ':' + text.trim() });
        });
    });
}

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export async function launchWebKit({ colorScheme } = {}) {
    const xvfb = await startXvfb();
    const port = await freePort();
    const driver = track(spawn('WebKitWebDriver', [`--port=${port}`], {
        env: {
            ...process.env,
            DISPLAY: xvfb.display,
            WEBKIT_DISABLE_COMPOSITING_MODE: '1',
            ...(colorScheme ? { GTK_THEME: colorScheme === 'dark' ? 'Adwaita:dark' : 'Adwaita' } : {}),
        },
        stdio: ['ignore', 'ignore', 'inherit'],
    }));
    const base = `http://127.0.0.1:${port}`;
    const command = async (method, path, body) => {
        const response = await fetch(base + path, {
            method,
            headers: { 'Content-Type': 'application/json' },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const answer = await response.json();
        if (!response.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(answer.value)}`);
        return answer.value;
    };
    const stop = () => {
        driver.kill();
        xvfb.process.removeAllListeners('exit');
        xvfb.process.kill();
    };
    let session;
    try {
        for (let i = 0; ; i++) {
            try {
                await command('GET', '/status');
                break;
            } catch (error) {
                if (i > 100) throw error;
                await sleep(100);
            }
        }
        session = await command('POST', '/session', {
            capabilities: {
                alwaysMatch: {
                    'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
                },
            },
        });
    } catch (error) {
        stop();
        throw error;
    }
    const id = session.sessionId;
    return {
        name: 'webkit',
        // The driver's process, below which the browser and its web processes run.
        pid: driver.pid,
        open: (url) => command('POST', `/session/${id}/url`, { url }),
        evaluate: (source) => command('POST', `/session/${id}/execute/sync`, { script: `return (${source});`, args: [] }),
        close: async () => {
            try {
                await command('DELETE', `/session/${id}`);
            } finally {
                stop();
            }
        },
    };
}

export async function launch(engine, modulesDir, options = {}) {
    return engine === 'webkit' ? launchWebKit(options) : launchChromium(modulesDir, options);
}

// Waits until `source` evaluates to something other than null or undefined.
export async function waitFor(browser, source, timeoutMs) {
    const end = Date.now() + timeoutMs;
    for (;;) {
        const value = await browser.evaluate(source);
        if (value !== null && value !== undefined) return value;
        if (Date.now() > end) return null;
        await sleep(50);
    }
}

// Opens a test page (tests/Kestro/pages/harness.js), waits for its cases and prints one
// line per case under `label`; returns the number of failures.
export async function runPage(browser, url, label) {
    await browser.open(url);
    const results = await waitFor(browser, 'window.__kestro && window.__kestro.done ? window.__kestro.results : null', 30000);
    if (!results) {
        console.log(`FAIL ${label}: the page did not finish`);
        return 1;
    }
    let failures = 0;
    for (const { name, ok, message } of results) {
        console.log(`${ok ? 'ok  ' : 'FAIL'} ${label}: ${name}${ok ? '' : '\n     ' + message}`);
        if (!ok) failures++;
    }
    return failures;
}
