// Runs the extension pages in one engine, once with the system preferring a light and
// once a dark colour scheme, and prints one line per case.
//   node run.mjs <chromium|webkit> <package folder> <node_modules parent>
// The pages live at /app/, as an app would hold them, with the shipped extensions
// mounted at /app/extensions/ and the framework's package at /pkg/.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../Kestro/server.mjs';
import { launch, runPage } from '../Kestro/browsers.mjs';

const RUNS = [
    { colorScheme: 'light', pages: ['loader.html', 'styling.html?light'] },
    { colorScheme: 'dark', pages: ['styling.html?dark'] },
];
const [engine, pkg, modules] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.resolve(here, '../..');
// Below ctest's own limit, so that the browsers and Xvfb are stopped by us.
setTimeout(() => {
    console.log(`FAIL ${engine}: the run took longer than two minutes`);
    process.exit(1);
}, 120000).unref();

const { server, origin } = await startServer({
    pkg,
    mounts: {
        '/app/': path.join(here, 'pages'),
        '/app/extensions/': path.join(top, 'src/view/extensions'),
        '/harness/': path.join(top, 'tests/Kestro/pages'),
    },
});
let failures = 0;
try {
    for (const { colorScheme, pages } of RUNS) {
        const browser = await launch(engine, modules, { colorScheme });
        try {
            for (const page of pages) failures += await runPage(browser, `${origin}/app/${page}`, `${engine} ${page}`);
        } finally {
            await browser.close();
        }
    }
} finally {
    server.close();
}
console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
