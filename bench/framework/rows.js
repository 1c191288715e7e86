// 1,000 table rows (a tr with two td and a click listener each) built, every 10th row's
// text updated, then all cleared: once with the framework's `e` and a signal per row,
// once with plain hand-written DOM calls, and once by hand-written DOM calls that build
// exactly the framework's DOM at its floor: the second cell's text inside a span with
// the style "display: contents" (cloned from a template, as the framework makes it),
// and every span, function and value of a row kept for the life of the page, as the
// framework keeps them (it disposes of nothing).
//
// The clocks are coarse (a millisecond in WebKitGTK), so each timed phase covers a
// batch: ten tables of 1,000 rows are built, then every 10th row of each is updated ten
// times, then the ten are cleared. Batches of the three alternate; the trimmed means
// are reported. With ?count the page instead runs the framework's rows once more under
// counters and reports the boundary crossings per row; with ?heap=<side> it runs 400
// rounds of one side and reports when it is done, for the driver to read the engine's
// memory; with ?profile=<side> it runs the batches of one side alone.
import { e, hookState } from '/pkg/kestro.js';

const ROWS = 1000;
const TABLES = 10;
const UPDATES = 10;
const ROUNDS = 20;
const WARMUP = 4;
const bodies = [];
for (let t = 0; t < TABLES; t++) {
    const table = document.createElement('table');
    const tbody = document.createElement('tbody');
    table.appendChild(tbody);
    document.body.appendChild(table);
    bodies.push(tbody);
}
const onClick = function () {};

function clearAll() {
    for (const tbody of bodies) tbody.textContent = '';
}

function ours() {
    const setters = new Array(ROWS * bodies.length);
    const t0 = performance.now();
    for (let t = 0, k = 0; t < bodies.length; t++) {
        const tbody = bodies[t];
        for (let i = 0; i < ROWS; i++, k++) {
            const [label, setLabel] = hookState('row ' + i);
            setters[k] = setLabel;
            tbody.appendChild(e('tr', { onClick }, e('td', null, i), e('td', null, () => label())));
        }
    }
    const t1 = performance.now();
    for (let pass = 0; pass < UPDATES; pass++) {
        for (let k = 0; k < setters.length; k += 10) setters[k]('updated ' + k + ' ' + pass);
    }
    const t2 = performance.now();
    clearAll();
    const t3 = performance.now();
    return [t1 - t0, t2 - t1, t3 - t2];
}

function vanilla() {
    const cells = new Array(ROWS * bodies.length);
    const t0 = performance.now();
    for (let t = 0, k = 0; t < bodies.length; t++) {
        const tbody = bodies[t];
        for (let i = 0; i < ROWS; i++, k++) {
            const tr = document.createElement('tr');
            tr.addEventListener('click', onClick);
            const id = document.createElement('td');
            id.appendChild(document.createTextNode(String(i)));
            const label = document.createElement('td');
            label.appendChild(document.createTextNode('row ' + i));
            tr.appendChild(id);
            tr.appendChild(label);
            cells[k] = label;
            tbody.appendChild(tr);
        }
    }
    const t1 = performance.now();
    for (let pass = 0; pass < UPDATES; pass++) {
        for (let k = 0; k < cells.length; k += 10) cells[k].firstChild.data = 'updated ' + k + ' ' + pass;
    }
    const t2 = performance.now();
    clearAll();
    const t3 = performance.now();
    return [t1 - t0, t2 - t1, t3 - t2];
}

// The framework's DOM in the framework's order (the cells first, the span in its cell
// before its text goes in, the row and its listener last), and what it keeps: each
// row's value, its function and its span, for ever.
const keptValues = [];
const keptFunctions = [];
const keptSpans = [];
const spanTemplate = document.createElement('span');
spanTemplate.setAttribute('style', 'display: contents');

function floor() {
    const first = keptValues.length;
    const t0 = performance.now();
    for (const tbody of bodies) {
        for (let i = 0; i < ROWS; i++) {
            const k = keptValues.length;
            keptValues.push('row ' + i);
            const text = () => keptValues[k];
            keptFunctions.push(text);
            const id = document.createElement('td');
            id.appendChild(document.createTextNode(String(i)));
            const label = document.createElement('td');
            const span = spanTemplate.cloneNode(false);
            label.appendChild(span);
            span.appendChild(document.createTextNode(text()));
            keptSpans.push(span);
            const tr = document.createElement('tr');
            tr.addEventListener('click', onClick);
            tr.appendChild(id);
            tr.appendChild(label);
            tbody.appendChild(tr);
        }
    }
    const t1 = performance.now();
    const end = keptValues.length;
    for (let pass = 0; pass < UPDATES; pass++) {
        for (let k = first; k < end; k += 10) {
            keptValues[k] = 'updated ' + (k - first) + ' ' + pass;
            const span = keptSpans[k];
            span.removeChild(span.firstChild);
            span.appendChild(document.createTextNode(keptFunctions[k]()));
        }
    }
    const t2 = performance.now();
    clearAll();
    const t3 = performance.now();
    return [t1 - t0, t2 - t1, t3 - t2];
}

// The mean of the middle values, dropping a fifth at each end: steadier than a median
// on a millisecond clock, whose readings of a short phase take few distinct values.
const trimmedMean = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const cut = Math.floor(sorted.length / 5);
    const kept = sorted.slice(cut, sorted.length - cut);
    return kept.reduce((a, b) => a + b, 0) / kept.length;
};

// Host operations and module entries per row, build and update apart (the update
// touches every 10th row, so its figures are per updated row).
function count() {
    const tbody = bodies[0];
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
    clearAll();
    const per = (from, to, n) => {
        const out = { host: total(to.host) - total(from.host), module: total(to.module) - total(from.module), names: {} };
        for (const [name, value] of Object.entries(to.host)) {
            const d = value - (from.host[name] ?? 0);
            if (d) out.names[name] = d / n;
        }
        out.host /= n;
        out.module /= n;
        return out;
    };
    return { build: per(before, built, ROWS), update: per(built, updated, ROWS / 10) };
}

const query = new URLSearchParams(location.search);
const runs = { ours, vanilla, floor };
if (window.__counts) {
    window.__bench = { counts: count() };
} else if (query.has('profile')) {
    // One side alone, for a CPU profile taken from outside.
    const run = runs[query.get('profile')];
    for (let round = 0; round < WARMUP + ROUNDS; round++) run();
    window.__bench = { done: true };
} else if (query.has('heap')) {
    // Single rounds of 1,000 rows in one table, as the rows would come and go in a page.
    const run = runs[query.get('heap')];
    const saved = bodies.splice(1);
    for (let round = 0; round < 400; round++) run();
    bodies.push(...saved);
    window.__bench = { done: true };
} else {
    const samples = { ours: [], vanilla: [], floor: [] };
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
            build: trimmedMean(list.map((s) => s[0])),
            update: trimmedMean(list.map((s) => s[1])),
            clear: trimmedMean(list.map((s) => s[2])),
            total: trimmedMean(list.map((s) => s[0] + s[1] + s[2])),
        };
    }
    window.__bench = summary;
}
