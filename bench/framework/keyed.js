// The operations of the common keyed-table benchmark that `For` over a signal of rows
// makes possible: create 1,000 rows, replace all 1,000, update every 10th row, select
// a row, swap two rows, remove a row, create 10,000 rows, append 1,000 to 1,000 and
// clear. Three sides run the same rounds:
// - ours: `For` over a signal of rows, a signal per row's label, the selection a
//   signal read by every row's class;
// - vanilla: plain DOM code as a careful hand writes it (cloned rows, one listener on
//   the body, only the touched nodes changed);
// - floor: by hand, exactly the DOM that ours builds and what its rules make it do:
//   every item rebuilt on each change of the list, and nothing disposed, so the rows
//   of earlier builds stay subscribed to their labels and to the selection.
// Short operations are repeated inside one timed window (the clocks are coarse); every
// figure is per operation. With ?heap=<side> the page runs the rounds of
// one side only and reports when it is done, for the driver to read the memory.
import { e, hookState, For } from '/pkg/kestro.js';

const ROUNDS = 10;
const WARMUP = 2;

const ADJECTIVES = ['pretty', 'large', 'big', 'small', 'tall', 'short', 'long', 'handsome', 'plain', 'quaint',
    'clean', 'elegant', 'easy', 'angry', 'crazy', 'helpful', 'mushy', 'odd', 'unsightly', 'adorable', 'important',
    'inexpensive', 'cheap', 'expensive', 'fancy'];
const COLOURS = ['red', 'yellow', 'blue', 'green', 'pink', 'brown', 'purple', 'brown', 'white', 'black', 'orange'];
const NOUNS = ['table', 'chair', 'house', 'bbq', 'desk', 'car', 'pony', 'cookie', 'sandwich', 'burger', 'pizza',
    'mouse', 'keyboard'];

// Every side gets the same labels: the generator starts again for each side's round.
let seed = 1;
let nextId = 1;
function random(max) {
    seed = (seed * 16807) % 2147483647;
    return seed % max;
}
function labelText() {
    return ADJECTIVES[random(ADJECTIVES.length)] + ' ' + COLOURS[random(COLOURS.length)] + ' ' + NOUNS[random(NOUNS.length)];
}

function newBody() {
    const table = document.createElement('table');
    const tbody = document.createElement('tbody');
    table.appendChild(tbody);
    document.body.appendChild(table);
    return tbody;
}

function oursApp(tbody) {
    const [rows, setRows] = hookState([]);
    const [selected, setSelected] = hookState(0);
    let current = [];
    const set = (list) => {
        current = list;
        setRows(list);
    };
    const build = (n) => {
        const list = new Array(n);
        for (let i = 0; i < n; i++) {
            const [label, setLabel] = hookState(labelText());
            list[i] = { id: nextId++, label, setLabel };
        }
        return list;
    };
    const removeId = (id) => set(current.filter((row) => row.id !== id));
    tbody.appendChild(e(For, { each: rows }, (row) =>
        e('tr', { class: () => (selected() === row.id ? 'danger' : false) },
            e('td', { class: 'col-md-1' }, row.id),
            e('td', { class: 'col-md-4' }, e('a', { onClick: () => setSelected(row.id) }, () => row.label())),
            e('td', { class: 'col-md-1' },
                e('a', { onClick: () => removeId(row.id) }, e('span', { class: 'remove', 'aria-hidden': 'true' }))),
            e('td', { class: 'col-md-6' }))));
    return {
        create: (n) => set(build(n)),
        append: (n) => set(current.concat(build(n))),
        update: () => {
            for (let i = 0; i < current.length; i += 10) current[i].setLabel(current[i].label() + ' !!!');
        },
        select: (i) => setSelected(current[i].id),
        swap: () => {
            const list = current.slice();
            const row = list[1];
            list[1] = list[998];
            list[998] = row;
            set(list);
        },
        remove: (i) => {
            const list = current.slice();
            list.splice(i, 1);
            set(list);
        },
        clear: () => set([]),
    };
}

function vanillaApp(tbody) {
    const template = document.createElement('tr');
    template.innerHTML = '<td class="col-md-1"> </td><td class="col-md-4"><a> </a></td>' +
        '<td class="col-md-1"><a><span class="remove" aria-hidden="true"></span></a></td><td class="col-md-6"></td>';
    let data = [];
    let rows = [];
    let selectedRow = null;
    const removeRow = (index) => {
        rows[index].remove();
        rows.splice(index, 1);
        data.splice(index, 1);
    };
    tbody.addEventListener('click', (event) => {
        const row = event.target.closest('tr');
        const index = rows.indexOf(row);
        if (index < 0) return;
        if (event.target.closest('span.remove')) removeRow(index);
        else select(index);
    });
    const select = (index) => {
        if (selectedRow) selectedRow.className = '';
        selectedRow = rows[index];
        selectedRow.className = 'danger';
    };
    const add = (n) => {
        const fragment = document.createDocumentFragment();
        for (let i = 0; i < n; i++) {
            const item = { id: nextId++, label: labelText() };
            const row = template.cloneNode(true);
            const first = row.firstChild;
            first.firstChild.nodeValue = item.id;
            first.nextSibling.firstChild.firstChild.nodeValue = item.label;
            data.push(item);
            rows.push(row);
            fragment.appendChild(row);
        }
        tbody.appendChild(fragment);
    };
    const clear = () => {
        tbody.textContent = '';
        data = [];
        rows = [];
        selectedRow = null;
    };
    return {
        create: (n) => {
            if (rows.length) clear();
            add(n);
        },
        append: add,
        update: () => {
            for (let i = 0; i < data.length; i += 10) {
                data[i].label += ' !!!';
                rows[i].firstChild.nextSibling.firstChild.firstChild.nodeValue = data[i].label;
            }
        },
        select,
        swap: () => {
            if (rows.length < 999) return;
            const a = rows[1];
            const b = rows[998];
            const after = b.nextSibling;
            tbody.insertBefore(b, a);
            tbody.insertBefore(a, after);
            rows[1] = b;
            rows[998] = a;
            const item = data[1];
            data[1] = data[998];
            data[998] = item;
        },
        remove: removeRow,
        clear,
    };
}

const spanTemplate = document.createElement('span');
spanTemplate.setAttribute('style', 'display: contents');

function element(tag, className) {
    const node = document.createElement(tag);
    if (className) node.setAttribute('class', className);
    return node;
}

// What the floor keeps for the life of the page, as the framework keeps its signals
// and computations: every app's list and selection, every row's label.
const keptForever = [];

function floorApp(tbody) {
    const list = spanTemplate.cloneNode(false);
    tbody.appendChild(list);
    // The stand-ins of the signals: a value and every binding ever made on it.
    const selected = { value: 0, bindings: [] };
    keptForever.push(list, selected);
    let current = [];
    const setClass = (tr, value) => {
        if (value) tr.setAttribute('class', value);
        else tr.removeAttribute('class');
    };
    const rowNode = (row) => {
        const id = element('td', 'col-md-1');
        id.appendChild(document.createTextNode(String(row.id)));
        const link = document.createElement('a');
        link.addEventListener('click', () => select(current.indexOf(row)));
        const labelSpan = spanTemplate.cloneNode(false);
        link.appendChild(labelSpan);
        const text = () => row.label.value;
        labelSpan.appendChild(document.createTextNode(text()));
        row.label.bindings.push({ span: labelSpan, text });
        const labelCell = element('td', 'col-md-4');
        labelCell.appendChild(link);
        const mark = element('span', 'remove');
        mark.setAttribute('aria-hidden', 'true');
        const removeLink = document.createElement('a');
        removeLink.addEventListener('click', () => remove(current.indexOf(row)));
        removeLink.appendChild(mark);
        const removeCell = element('td', 'col-md-1');
        removeCell.appendChild(removeLink);
        const last = element('td', 'col-md-6');
        const tr = document.createElement('tr');
        const className = () => (selected.value === row.id ? 'danger' : false);
        const value = className();
        if (value) tr.setAttribute('class', value);
        selected.bindings.push({ tr, className });
        tr.appendChild(id);
        tr.appendChild(labelCell);
        tr.appendChild(removeCell);
        tr.appendChild(last);
        return tr;
    };
    const set = (rows) => {
        current = rows;
        while (list.firstChild) list.removeChild(list.firstChild);
        for (let i = 0; i < rows.length; i++) list.appendChild(rowNode(rows[i]));
    };
    const build = (n) => {
        const rows = new Array(n);
        for (let i = 0; i < n; i++) {
            rows[i] = { id: nextId++, label: { value: labelText(), bindings: [] } };
            keptForever.push(rows[i].label);
        }
        return rows;
    };
    const select = (index) => {
        selected.value = current[index].id;
        for (const { tr, className } of selected.bindings) setClass(tr, className());
    };
    const remove = (index) => {
        const rows = current.slice();
        rows.splice(index, 1);
        set(rows);
    };
    return {
        create: (n) => set(build(n)),
        append: (n) => set(current.concat(build(n))),
        update: () => {
            for (let i = 0; i < current.length; i += 10) {
                const label = current[i].label;
                label.value += ' !!!';
                for (const { span, text } of label.bindings) {
                    span.removeChild(span.firstChild);
                    span.appendChild(document.createTextNode(text()));
                }
            }
        },
        select,
        swap: () => {
            const rows = current.slice();
            const row = rows[1];
            rows[1] = rows[998];
            rows[998] = row;
            set(rows);
        },
        remove,
        clear: () => set([]),
    };
}

// How often a short operation runs inside one timed window (the clocks are coarse):
// plain DOM code does these in microseconds, so it repeats them more.
const REPEATS = {
    update: { ours: 10, floor: 10, vanilla: 100 },
    select: { ours: 10, floor: 10, vanilla: 2000 },
    swap: { ours: 10, floor: 10, vanilla: 2000 },
    remove: { ours: 10, floor: 10, vanilla: 400 },
};

// One round on a fresh app: each operation after the set-up it needs, as in the
// common benchmark; the set-up is not timed. Times are per operation.
function round(side) {
    seed = 1;
    const tbody = newBody();
    const app = sides[side](tbody);
    const times = {};
    const timed = (name, work, count = 1) => {
        const t0 = performance.now();
        work(count);
        times[name] = (performance.now() - t0) / count;
    };
    timed('create 1,000', () => app.create(1000));
    timed('replace 1,000', () => app.create(1000));
    timed('update every 10th', (n) => {
        for (let r = 0; r < n; r++) app.update();
    }, REPEATS.update[side]);
    timed('select', (n) => {
        for (let r = 0; r < n; r++) app.select((r % 50) + 5);
    }, REPEATS.select[side]);
    timed('swap', (n) => {
        for (let r = 0; r < n; r++) app.swap();
    }, REPEATS.swap[side]);
    timed('remove', (n) => {
        for (let r = 0; r < n; r++) app.remove((r % 40) * 10 + 20);
    }, REPEATS.remove[side]);
    app.create(1000);
    timed('clear 1,000', () => app.clear());
    timed('create 10,000', () => app.create(10000));
    app.clear();
    app.create(1000);
    timed('append 1,000', () => app.append(1000));
    app.clear();
    tbody.parentNode.remove();
    return times;
}

const trimmedMean = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const cut = Math.floor(sorted.length / 5);
    const kept = sorted.slice(cut, sorted.length - cut);
    return kept.reduce((a, b) => a + b, 0) / kept.length;
};

const sides = { ours: oursApp, vanilla: vanillaApp, floor: floorApp };
const query = new URLSearchParams(location.search);
let missing = null;
try {
    For({ each: () => [], children: () => null });
} catch (error) {
    missing = String(error);
}
if (missing) {
    window.__bench = { skipped: missing, done: true };
} else if (query.has('heap')) {
    const side = query.get('heap');
    for (let r = 0; r < WARMUP + ROUNDS; r++) round(side);
    window.__bench = { done: true };
} else {
    const samples = { ours: [], vanilla: [], floor: [] };
    for (let r = 0; r < WARMUP + ROUNDS; r++) {
        for (const name of Object.keys(sides)) {
            const times = round(name);
            void document.body.offsetHeight;
            if (r >= WARMUP) samples[name].push(times);
        }
    }
    // Pairs, as the WebDriver answer need not keep the order of an object's members.
    const ops = [];
    for (const name of Object.keys(samples.ours[0])) {
        const figures = {};
        for (const side of Object.keys(sides)) figures[side] = trimmedMean(samples[side].map((t) => t[name]));
        ops.push([name, figures]);
    }
    window.__bench = { rounds: ROUNDS, ops };
}
