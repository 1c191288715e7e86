// Driver of bench/framework_profile.sh: runs one benchmark page of bench/framework in
// headless Chromium under the CPU profiler and prints the self time of the busiest
// functions (DOM methods appear by their own names; the time of built-ins that the
// engine inlines, Object.entries or setAttribute say, counts to their caller).
//   node framework_profile.mjs <package folder> <node_modules folder> <page?query> [rows]
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { startServer } from '../tests/Kestro/server.mjs';

const [pkg, modules, target, shown = '30'] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.resolve(modules) + '/')('playwright-core');
const { server, origin } = await startServer({ pkg, mounts: { '/bench/': path.join(here, 'framework') } });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
let profile;
try {
    const page = await browser.newPage();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    await page.goto(`${origin}/bench/${target}`);
    await page.waitForFunction('window.__bench', null, { timeout: 900000, polling: 100 });
    ({ profile } = await cdp.send('Profiler.stop'));
} finally {
    await browser.close();
    server.close();
}

// Self time per function: each sample's interval goes to the node it hit.
const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
const self = new Map();
let total = 0;
for (let i = 0; i < profile.samples.length; i++) {
    const ms = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const { functionName, url, lineNumber } = nodes.get(profile.samples[i]).callFrame;
    const name = (functionName || '(anonymous)') + (url ? ` ${path.basename(url)}:${lineNumber + 1}` : '');
    self.set(name, (self.get(name) ?? 0) + ms);
    total += ms;
}
console.log(`${target}: ${total.toFixed(0)} ms sampled`);
for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, +shown)) {
    console.log(`${ms.toFixed(1).padStart(9)} ms ${(100 * ms / total).toFixed(1).padStart(5)}%  ${name}`);
}
