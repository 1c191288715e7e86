// Runs every test page in one engine and prints one line per case.
//   node run.mjs <chromium|webkit> <package folder> <node_modules parent>
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from './server.mjs';
import { launch, waitFor } from './browsers.mjs';

const PAGES = ['suite.html?builder', 'suite.html?runtime', 'suite.html?mounting', 'suite.html?reactivity', 'suite.html?errors', 'suite.html?exports', 'suite.html?context', 'suite.html?control', 'suite.html?variants', 'suite.html?matching', 'suite.html?router', 'module.html', 'wrongtype.html', 'nostreaming.html', 'worker.html', 'worker.html?realm', 'worker.html?helpers'];
const [engine, pkg, modules] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
// Below ctest's own limit, so that the browsers and Xvfb are stopped by us.
setTimeout(() => {
    console.log(`FAIL ${engine}: the run took longer than two minutes`);
    process.exit(1);
}, 120000).unref();

const { server, origin } = await startServer({ pkg, mounts: { '/pages/': path.join(here, 'pages') } });
let failures = 0;
let browser;
try {
    browser = await launch(engine, modules);
    for (const page of PAGES) {
        await browser.open(`${origin}/pages/${page}`);
        const results = await waitFor(browser, 'window.__kestro && window.__kestro.done ? window.__kestro.results : null', 30000);
        if (!results) {
            console.log(`FAIL ${engine} ${page}: the page did not finish`);
            failures++;
            continue;
        }
        for (const { name, ok, message } of results) {
            console.log(`${ok ? 'ok  ' : 'FAIL'} ${engine} ${page}: ${name}${ok ? '' : '\n     ' + message}`);
            if (!ok) failures++;
        }
    }
} finally {
    if (browser) await browser.close();
    server.close();
}
console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
