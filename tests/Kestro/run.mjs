// Runs every test page in one engine and prints one line per case.
//   node run.mjs <chromium|webkit> <package folder> <node_modules parent>
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from './server.mjs';
import { launch, runPage } from './browsers.mjs';

const PAGES = ['suite.html?harness_cases', 'suite.html?builder', 'suite.html?runtime', 'suite.html?mounting', 'suite.html?reactivity', 'suite.html?errors', 'suite.html?exports', 'suite.html?context', 'suite.html?control', 'suite.html?variants', 'suite.html?matching', 'suite.html?router', 'module.html', 'wrongtype.html', 'nostreaming.html', 'worker.html', 'worker.html?realm', 'worker.html?helpers'];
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
    for (const page of PAGES) failures += await runPage(browser, `${origin}/pages/${page}`, `${engine} ${page}`);
} finally {
    if (browser) await browser.close();
    server.close();
}
console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
