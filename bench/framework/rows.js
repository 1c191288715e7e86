// 1,000 table rows (a tr with two td and a click listener each) built, every 10th row's
// text updated, then all cleared: once with the framework's `e` and a signal per row,
// once with hand-written DOM calls. Rounds alternate; the means are reported (the
// clocks of both engines are coarse, a millisecond in WebKitGTK).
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

const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;

const samples = { ours: [], vanilla: [] };
for (let round = 0; round < WARMUP + ROUNDS; round++) {
    // Layout between rounds so that each round starts from a settled document.
    const a = ours();
    void document.body.offsetHeight;
    const b = vanilla();
    void document.body.offsetHeight;
    if (round >= WARMUP) {
        samples.ours.push(a);
        samples.vanilla.push(b);
    }
}

const summary = {};
for (const [name, list] of Object.entries(samples)) {
    summary[name] = {
        build: mean(list.map((s) => s[0])),
        update: mean(list.map((s) => s[1])),
        clear: mean(list.map((s) => s[2])),
        total: mean(list.map((s) => s[0] + s[1] + s[2])),
    };
}
window.__bench = summary;
