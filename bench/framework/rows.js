// 1,000 table rows (a tr with two td and a click listener each) built, every 10th row's
// text updated, then all cleared: once with the framework's `e` and a signal per row,
// once with plain hand-written DOM calls, and once with hand-written DOM calls that
// build exactly the DOM the framework builds (the second cell's text inside a span
// with the style "display: contents", as a function child makes it). Rounds
// alternate; the medians are reported, which a busy machine disturbs less than the
// means (the clocks of both engines are coarse, a millisecond in WebKitGTK). With ?count the page instead runs the framework's
// rows once more under counters and reports the boundary crossings per row.
import { e, hookState } from '/pkg/kestro.js';

const ROWS = 1000;
const ROUNDS = 30;
const WARMUP = 5;
const tbody = document.getElementById('rows');
const onClick = function () {};

function clear() {
    tbody.textContent = '';
}

function ours() {
    const setters = new Array(ROWS);
    const t0 = performance.now();
    for (let i = 0; i < ROWS; i++) {
        const [label, setLabel] = hookState('row ' + i);
        setters[i] = setLabel;
        tbody.appendChild(e('tr', { onClick }, e('td', null, i), e('td', null, () => label())));
    }
    const t1 = performance.now();
    for (let i = 0; i < ROWS; i += 10) setters[i]('updated ' + i);
    const t2 = performance.now();
    clear();
    const t3 = performance.now();
    return [t1 - t0, t2 - t1, t3 - t2];
}

function vanilla() {
    const cells = new Array(ROWS);
    const t0 = performance.now();
    for (let i = 0; i < ROWS; i++) {
        const tr = document.createElement('tr');
        tr.addEventListener('click', onClick);
        const id = document.createElement('td');
        id.appendChild(document.createTextNode(String(i)));
        const label = document.createElement('td');
        label.appendChild(document.createTextNode('row ' + i));
        tr.appendChild(id);
        tr.appendChild(label);
        cells[i] = label;
        tbody.appendChild(tr);
    }
    const t1 = performance.now();
    for (let i = 0; i < ROWS; i += 10) cells[i].textContent = 'updated ' + i;
    const t2 = performance.now();
    clear();
    const t3 = performance.now();
    return [t1 - t0, t2 - t1, t3 - t2];
}

// The framework's DOM, in the framework's order: the cells first, the span styled
// and in its cell before its text goes in, the row and its listener last.
function sameDom() {
    const spans = new Array(ROWS);
    const t0 = performance.now();
    for (let i = 0; i < ROWS; i++) {
        const id = document.createElement('td');
        id.appendChild(document.createTextNode(String(i)));
        const label = document.createElement('td');
        const span = document.createElement('span');
        span.setAttribute('style', 'display: contents');
        label.appendChild(span);
        span.appendChild(document.createTextNode('row ' + i));
        const tr = document.createElement('tr');
        tr.addEventListener('click', onClick);
        tr.appendChild(id);
        tr.appendChild(label);
        spans[i] = span;
        tbody.appendChild(tr);
    }
    const t1 = performance.now();
    for (let i = 0; i < ROWS; i += 10) {
        const span = spans[i];
        span.removeChild(span.firstChild);
        span.appendChild(document.createTextNode('updated ' + i));
    }
    const t2 = performance.now();
    clear();
    const t3 = performance.now();
    return [t1 - t0, t2 - t1, t3 - t2];
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Host operations and module entries per row, build and update apart (the update
// touches every 10th row, so its figures are per updated row).
function count() {
    ours();
    const snapshot = () => JSON.parse(JSON.stringify(window.__counts));
    const total = (table) => Object.values(table).reduce((a, b) => a + b, 0);
    const before = snapshot();
    const setters = new Array(ROWS);
    for (let i = 0; i < ROWS; i++) {
        const [label, setLabel] = hookState('row ' + i);
        setters[i] = setLabel;
        tbody.appendChild(e('tr', { onClick }, e('td', null, i), e('td', null, () => label())));
    }
    const built = snapshot();
    for (let i = 0; i < ROWS; i += 10) setters[i]('updated ' + i);
    const updated = snapshot();
    clear();
    const per = (from, to, n) => {
        const out = { host: total(to.host) - total(from.host), module: total(to.module) - total(from.module), names: {} };
        for (const [name, value] of Object.entries(to.host)) {
            const d = value - from.host[name];
            if (d) out.names[name] = d / n;
        }
        out.host /= n;
        out.module /= n;
        return out;
    };
    return { build: per(before, built, ROWS), update: per(built, updated, ROWS / 10) };
}

if (window.__counts) {
    window.__bench = { counts: count() };
} else {
    const runs = { ours, vanilla, sameDom };
    const samples = { ours: [], vanilla: [], sameDom: [] };
    for (let round = 0; round < WARMUP + ROUNDS; round++) {
        for (const [name, run] of Object.entries(runs)) {
            const result = run();
            // Layout between runs so that each starts from a settled document.
            void document.body.offsetHeight;
            if (round >= WARMUP) samples[name].push(result);
        }
    }
    const summary = {};
    for (const [name, list] of Object.entries(samples)) {
        summary[name] = {
            build: median(list.map((s) => s[0])),
            update: median(list.map((s) => s[1])),
            clear: median(list.map((s) => s[2])),
            total: median(list.map((s) => s[0] + s[1] + s[2])),
        };
    }
    window.__bench = summary;
}
