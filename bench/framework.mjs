// Driver of bench/framework.sh: serves the package and the benchmark pages on
// 127.0.0.1 and runs them in headless Chromium and in WebKitGTK's MiniBrowser: the rows
// timed, the rows with the boundary crossings counted, the keyed-table operations
// timed, and the memory after 400 rounds of rows, each side in a fresh browser.
//   node framework.mjs <package folder> <node_modules folder> [engine...] [--no-memory]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../tests/Kestro/server.mjs';
import { launch, waitFor } from '../tests/Kestro/browsers.mjs';

const [pkg, modules, ...rest] = process.argv.slice(2);
const skipMemory = rest.includes('--no-memory');
const named = rest.filter((a) => a !== '--no-memory');
const engines = named.length ? named : ['chromium', 'webkit'];
const here = path.dirname(fileURLToPath(import.meta.url));
const { server, origin } = await startServer({ pkg, mounts: { '/bench/': path.join(here, 'framework') } });
const kib = (file) => (fs.statSync(path.join(pkg, file)).size / 1024).toFixed(1) + ' KiB';
console.log(`kestro_bg.wasm ${kib('kestro_bg.wasm')}, kestro.js ${kib('kestro.js')}`);
const ms = (v) => v.toFixed(2).padStart(8) + ' ms';
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a').padStart(5);
const mib = (bytes) => (bytes / 1048576).toFixed(1) + ' MiB';
// Chromium's heap figure, precise and after a full collection.
const MEMORY_SWITCHES = ['--js-flags=--expose-gc', '--enable-precise-memory-info'];

async function run(browser, page, timeout = 300000) {
    await browser.open(`${origin}/bench/${page}`);
    const result = await waitFor(browser, 'window.__bench ?? null', timeout);
    if (!result) throw new Error(`${browser.name}: ${page} did not finish`);
    return result;
}

// The resident memory of the web processes below the WebKit driver: WebKitGTK gives
// the page no heap figure of its own.
function webProcessMemory(root) {
    const parent = new Map();
    const name = new Map();
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8');
            parent.set(+entry, +/^PPid:\s+(\d+)/m.exec(status)[1]);
            name.set(+entry, /^Name:\s+(.*)$/m.exec(status)[1]);
        } catch {}
    }
    let total = 0;
    for (const [pid, comm] of name) {
        if (!comm.startsWith('WebKitWebProces')) continue;
        let up = parent.get(pid);
        while (up && up !== root) up = parent.get(up);
        if (up !== root) continue;
        const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
        total += +/^VmRSS:\s+(\d+)/m.exec(status)[1] * 1024;
    }
    return total;
}

async function memoryAfter(engine, page, side) {
    const browser = await launch(engine, modules, { args: MEMORY_SWITCHES });
    try {
        await run(browser, `${page}?heap=${side}`);
        const moduleBytes = await browser.evaluate('window.__moduleMemory ? window.__moduleMemory.buffer.byteLength : 0');
        if (engine === 'chromium') {
            const heap = await browser.evaluate('(gc(), gc(), performance.memory.usedJSHeapSize)');
            return { text: `JS heap ${mib(heap)}` + (moduleBytes ? ` + module ${mib(moduleBytes)}` : ''), total: heap + moduleBytes };
        }
        const rss = webProcessMemory(browser.pid);
        return { text: `web process ${mib(rss)}` + (moduleBytes ? ` (module ${mib(moduleBytes)} of it)` : ''), total: rss };
    } finally {
        await browser.close();
    }
}

async function rows(browser, engine) {
    const result = await run(browser, 'index.html');
    console.log(`${engine}: rows (10 tables of 1,000 rows per batch, update 10 passes over every 10th row;` +
        ` trimmed mean of 20 batches; floor = the same DOM by hand, spans cloned, everything kept)`);
    for (const phase of ['build', 'update', 'clear', 'total']) {
        const ours = result.ours[phase];
        const vanilla = result.vanilla[phase];
        const floor = result.floor[phase];
        console.log(`  ${phase.padEnd(6)} ours ${ms(ours)}  vanilla ${ms(vanilla)}  floor ${ms(floor)}` +
            `  ours/vanilla ${ratio(ours, vanilla)}  ours/floor ${ratio(ours, floor)}`);
    }
    const { counts } = await run(browser, 'index.html?count');
    for (const [phase, what] of [['build', 'per row'], ['update', 'per updated row']]) {
        const c = counts[phase];
        const names = Object.entries(c.names).sort(([a], [b]) => (a < b ? -1 : 1))
            .map(([name, n]) => `${name} ${+n.toFixed(2)}`).join(', ');
        console.log(`  ${phase} ${what}: ${+c.host.toFixed(2)} host calls, ${+c.module.toFixed(2)} module calls (${names})`);
    }
}

async function keyed(browser, engine) {
    const result = await run(browser, 'keyed.html');
    if (result.skipped) {
        console.log(`${engine}: keyed table skipped: ${result.skipped}`);
        return false;
    }
    console.log(`${engine}: keyed table (per operation, trimmed mean of ${result.rounds} rounds; floor = the same DOM` +
        ' by hand, every item rebuilt on a list change, nothing disposed)');
    const fine = (v) => v.toFixed(3).padStart(9) + ' ms';
    // A side whose figure is below the clock (0) has no ratio; the means skip it.
    const logs = { vanilla: [], floor: [] };
    for (const [op, t] of result.ops) {
        for (const side of ['vanilla', 'floor']) if (t[side] > 0 && t.ours > 0) logs[side].push(Math.log(t.ours / t[side]));
        console.log(`  ${op.padEnd(18)} ours ${fine(t.ours)}  vanilla ${fine(t.vanilla)}  floor ${fine(t.floor)}` +
            `  ours/vanilla ${ratio(t.ours, t.vanilla)}  ours/floor ${ratio(t.ours, t.floor)}`);
    }
    const mean = (list) => Math.exp(list.reduce((a, b) => a + b, 0) / list.length).toFixed(2) +
        (list.length < result.ops.length ? ` (of ${list.length} ratios; the others below the clock)` : '');
    console.log(`  geometric mean of the ratios: ours/vanilla ${mean(logs.vanilla)}, ours/floor ${mean(logs.floor)}`);
    return true;
}

async function memory(engine, page, what) {
    const found = {};
    for (const side of ['ours', 'vanilla', 'floor']) found[side] = await memoryAfter(engine, page, side);
    console.log(`  memory after ${what}: ` + Object.entries(found).map(([side, m]) => `${side} ${m.text}`).join('; ') +
        `; ours/vanilla ${ratio(found.ours.total, found.vanilla.total).trim()}, ours/floor ${ratio(found.ours.total, found.floor.total).trim()}`);
}

try {
    for (const engine of engines) {
        const browser = await launch(engine, modules);
        let hasFor;
        try {
            await rows(browser, engine);
            hasFor = await keyed(browser, engine);
        } finally {
            await browser.close();
        }
        if (skipMemory) continue;
        await memory(engine, 'index.html', '400 rounds of rows');
        if (hasFor) await memory(engine, 'keyed.html', 'the keyed-table rounds');
    }
} finally {
    server.close();
}
