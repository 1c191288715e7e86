// Driver of bench/framework.sh: serves the package and the benchmark page on
// 127.0.0.1 and runs the page in headless Chromium and in WebKitGTK's MiniBrowser.
//   node framework.mjs <package folder> <node_modules folder>
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../tests/Kestro/server.mjs';
import { launch, waitFor } from '../tests/Kestro/browsers.mjs';

const [pkg, modules] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const { server, origin } = await startServer({ pkg, mounts: { '/bench/': path.join(here, 'framework') } });
const kib = (file) => (fs.statSync(path.join(pkg, file)).size / 1024).toFixed(1) + ' KiB';
console.log(`kestro_bg.wasm ${kib('kestro_bg.wasm')}, kestro.js ${kib('kestro.js')}`);
const ms = (v) => v.toFixed(2).padStart(8) + ' ms';
try {
    for (const engine of ['chromium', 'webkit']) {
        const browser = await launch(engine, modules);
        try {
            await browser.open(`${origin}/bench/index.html`);
            const result = await waitFor(browser, 'window.__bench ?? null', 120000);
            if (!result) throw new Error(`${engine}: the benchmark did not finish`);
            console.log(`${engine} (1,000 rows, mean of 30 rounds)`);
            for (const phase of ['build', 'update', 'clear', 'total']) {
                const ours = result.ours[phase];
                const vanilla = result.vanilla[phase];
                const ratio = vanilla > 0 ? (ours / vanilla).toFixed(2) : 'n/a';
                console.log(`  ${phase.padEnd(6)} ours ${ms(ours)}  vanilla ${ms(vanilla)}  ours/vanilla ${ratio}`);
            }
        } finally {
            await browser.close();
        }
    }
} finally {
    server.close();
}
