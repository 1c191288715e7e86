// Driver of bench/framework.sh: serves the package and the benchmark page on
// 127.0.0.1 and runs the page in headless Chromium and in WebKitGTK's MiniBrowser,
// once timed and once with the boundary crossings counted.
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
const ms = (v) => v.toFixed(2).padStart(7) + ' ms';
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');

async function run(browser, engine, query) {
    await browser.open(`${origin}/bench/index.html${query}`);
    const result = await waitFor(browser, 'window.__bench ?? null', 120000);
    if (!result) throw new Error(`${engine}: the benchmark did not finish`);
    return result;
}

try {
    for (const engine of ['chromium', 'webkit']) {
        const browser = await launch(engine, modules);
        try {
            const result = await run(browser, engine, '');
            console.log(`${engine} (1,000 rows, median of 30 rounds; same-DOM vanilla builds the framework's spans too)`);
            for (const phase of ['build', 'update', 'clear', 'total']) {
                const ours = result.ours[phase];
                const vanilla = result.vanilla[phase];
                const same = result.sameDom[phase];
                console.log(`  ${phase.padEnd(6)} ours ${ms(ours)}  vanilla ${ms(vanilla)}  same-DOM ${ms(same)}` +
                    `  ours/vanilla ${ratio(ours, vanilla)}  ours/same-DOM ${ratio(ours, same)}`);
            }
            const { counts } = await run(browser, engine, '?count');
            for (const [phase, what] of [['build', 'per row'], ['update', 'per updated row']]) {
                const c = counts[phase];
                const names = Object.entries(c.names).sort(([a], [b]) => (a < b ? -1 : 1))
                    .map(([name, n]) => `${name} ${+n.toFixed(2)}`).join(', ');
                console.log(`  ${phase} ${what}: ${+c.host.toFixed(2)} host calls, ${+c.module.toFixed(2)} module calls (${names})`);
            }
        } finally {
            await browser.close();
        }
    }
} finally {
    server.close();
}
