// The element builder, mounting and the text form of values.
import { e, render, Fragment, For, Show, hookState, useLayoutEffect } from '../pkg/kestro.js';

const childTexts = (node) => [...node.childNodes].map((n) => (n.nodeType === 3 ? n.data : '<' + n.nodeName + '>'));
const attributes = (el) => Object.fromEntries(el.getAttributeNames().map((name) => [name, el.getAttribute(name)]));

test('children of every kind are inserted in order, nested arrays flattened', (t) => {
    const div = e('div', null, 'a', 1, null, false, true, undefined, ['b', ['c']]);
    t.deepEq(childTexts(div), ['a', '1', 'b', 'c']);
    const node = e('b', null);
    t.eq(e('div', null, node).firstChild, node, 'a node is appended itself');
    const fragment = document.createDocumentFragment();
    fragment.append('x', 'y');
    t.deepEq(childTexts(e('div', null, fragment)), ['x', 'y'], 'a fragment hands over its children');
});

test('props become attributes by the mapping rules', (t) => {
    const f = () => 'reactive';
    const cases = [
        [['label', { htmlFor: 'x', className: 'a', class: 'b' }], { for: 'x', class: 'b' }],
        [['div', { children: 'x', key: 'k' }], { children: 'x', key: 'k' }],
        [['a', { onclick: 'go', on: f, title: '' }], { onclick: 'go', on: 'reactive', title: '' }],
        [['div', 'not an object'], {}],
        [['div', 7], {}],
        [['div', () => 'fn'], {}],
    ];
    for (const [[tag, props], want] of cases) {
        const el = e(tag, props);
        t.deepEq(attributes(el), want, `${tag} ${t.show(props)}`);
        t.eq(el.childNodes.length, 0, 'no children from props');
    }
    const props = { className: 'a' };
    e('div', props);
    t.deepEq(props, { className: 'a' }, 'props are not modified');
});

// The attribute rules live on both sides: the front writes the leading plain props of
// `e` itself, the module every entry after a ref and every reactive attribute, which
// the front in turn tells when it has nothing to remove. Each case runs through all.
const ATTRIBUTE_PATHS = [
    ['the front', (key, value) => e('div', { [key]: value })],
    ['the module, after a ref', (key, value) => e('div', { ref: null, [key]: value })],
    ['a reactive attribute', (key, value) => e('div', { [key]: () => value })],
    ['a reactive attribute that was set', (key, value) => {
        const [get, set] = hookState('before');
        const el = e('div', { [key]: () => get() });
        set(() => value);
        return el;
    }],
];

// The props key and value, the attribute and its text (null: no attribute).
const ATTRIBUTE_CASES = [
    ['title', 'text', 'title', 'text'],
    ['title', '', 'title', ''],
    ['title', 0, 'title', '0'],
    ['title', 7, 'title', '7'],
    ['title', -7, 'title', '-7'],
    ['title', 2 ** 31 - 1, 'title', '2147483647'],
    ['title', -(2 ** 31), 'title', '-2147483648'],
    ['title', 2 ** 31, 'title', '2147483648'],
    ['title', -0, 'title', '-0'],
    ['title', 1.5, 'title', '1.5'],
    ['title', 1e21, 'title', '1' + '0'.repeat(21)],
    ['title', 2 ** 70, 'title', '11805916207174113' + '0'.repeat(5)],
    ['title', 1e-7, 'title', '0.0000001'],
    ['title', 0.1 + 0.2, 'title', '0.30000000000000004'],
    ['title', 5e-324, 'title', '0.' + '0'.repeat(323) + '5'],
    ['title', NaN, 'title', 'NaN'],
    ['title', Infinity, 'title', 'inf'],
    ['title', -Infinity, 'title', '-inf'],
    ['title', 'caf\u00e9', 'title', 'caf\u00e9'],
    ['title', true, 'title', 'true'],
    ['title', false, 'title', null],
    ['title', null, 'title', null],
    ['title', undefined, 'title', null],
    ['title', { color: 'red' }, 'title', '{"color":"red"}'],
    ['title', [1, [2, null]], 'title', '[1,[2,null]]'],
    ['title', new Number(5), 'title', '5'],
    ['title', document.createElement('b'), 'title', '{}'],
    ['title', { toJSON() { throw new Error('no'); } }, 'title', ''],
    ['title', 10n, 'title', ''],
    ['title', Symbol('s'), 'title', ''],
    ['className', 'c', 'class', 'c'],
    ['htmlFor', 'x', 'for', 'x'],
    ['class', 'c', 'class', 'c'],
    ['for', 'x', 'for', 'x'],
    ['onclick', 'go', 'onclick', 'go'],
    ['on', 3, 'on', '3'],
];

test('an attribute gets the same text whether the front or the module writes it', (t) => {
    for (const [key, value, attribute, text] of ATTRIBUTE_CASES) {
        for (const [path, make] of ATTRIBUTE_PATHS) {
            // A function under a listener's key is a listener, never a reactive attribute.
            if (path.startsWith('a reactive') && key.length > 2 && key.startsWith('on')) continue;
            const want = text === null ? {} : { [attribute]: text };
            t.deepEq(attributes(make(key, value)), want, `${key} ${t.show(value)} through ${path}`);
        }
    }
});

test('a props object with many entries is handled whole, in entry order', (t) => {
    // Enough entries to pass the module's first buffer of entries, with every kind
    // of prop among the later ones.
    const props = {};
    for (let i = 0; i < 40; i++) props['data-a' + i] = i;
    let clicks = 0;
    let refSaw;
    props.onClick = () => clicks++;
    props.ref = (el) => { refSaw = el.getAttributeNames().length; };
    props.className = 'late';
    props.title = () => 'reactive';
    const el = e('div', props);
    t.eq(el.getAttributeNames().length, 42);
    t.eq(el.getAttribute('data-a39'), '39');
    t.eq(el.getAttribute('class'), 'late');
    t.eq(el.getAttribute('title'), 'reactive');
    t.eq(refSaw, 40, 'the ref came after the first 40 attributes');
    el.dispatchEvent(new Event('click'));
    t.eq(clicks, 1);

    const failing = {};
    for (let i = 0; i < 30; i++) failing['data-b' + i] = 'x';
    failing['bad name'] = 'x';
    failing['data-after'] = 'never';
    let built;
    const thrown = t.throws(() => e('div', { ref: (el) => { built = el; }, ...failing }));
    t.ok(thrown instanceof DOMException, String(thrown));
    t.eq(built.getAttributeNames().length, 30, 'the attributes before the failing one stay');
    t.eq(built.getAttribute('data-after'), null);
    t.eq(e('p', { a: 1 }).getAttribute('a'), '1', 'the builder works on after the failure');
});

test('listeners get the rest of the key, fully lower-cased', (t) => {
    const cases = [
        ['onClick', 'click'],
        ['onMouseEnter', 'mouseenter'],
        ['onDoubleClick', 'doubleclick'],
        ['on\u0130x', 'i\u0307x'],
        ['on\u0391\u03a3', '\u03b1\u03c2'],
        ['on\u03a3\u0391', '\u03c3\u03b1'],
        ['on\u0391\u03a3\u0391', '\u03b1\u03c3\u03b1'],
        ['on\u0391\u03a3.', '\u03b1\u03c2.'],
        ['onX', 'x'],
    ];
    for (const [key, name] of cases) {
        const seen = [];
        const listener = function (event) {
            seen.push(event.type);
        };
        const el = e('button', { [key]: listener });
        t.eq(el.getAttributeNames().length, 0, `${key} sets no attribute`);
        el.dispatchEvent(new Event(name));
        el.dispatchEvent(new Event(key.slice(2)));
        t.deepEq(seen, name === key.slice(2) ? [name, name] : [name], `${key} listens to ${name}`);
    }
});

test('a ref sees the element before the props after it and before children', (t) => {
    let seen;
    const el = e('div', { id: 'a', ref: (node) => { seen = { attrs: node.getAttributeNames(), children: node.childNodes.length, self: node }; }, title: 'b' }, 'child');
    t.deepEq(seen.attrs, ['id']);
    t.eq(seen.children, 0);
    t.eq(seen.self, el);
    const box = { current: null };
    t.eq(e('span', { ref: box }), box.current, 'an object ref gets current');
    t.eq(e('span', { ref: 'text' }).getAttributeNames().length, 0, 'any other ref does nothing');
    let receiver = 'unset';
    e('i', { ref: function () { 'use strict'; receiver = this; } });
    t.eq(receiver, null, 'ref called with this null');
});

test('plain and reactive props are written in entry order, each completely before the next', (t) => {
    const order = [];
    let node;
    const el = e('div', {
        a: 'x',
        n: 7,
        on: 'text',
        ref: (given) => { node = given; order.push(['ref', attributes(given)]); },
        title: () => { order.push(['title', attributes(node)]); return 'f'; },
        className: 'c',
        b: true,
        skip: false,
        last: null,
    });
    t.deepEq(order, [['ref', { a: 'x', n: '7', on: 'text' }], ['title', { a: 'x', n: '7', on: 'text' }]],
        'a ref and a reactive prop see the plain props before them only');
    t.deepEq(attributes(el), { a: 'x', n: '7', on: 'text', title: 'f', class: 'c', b: 'true' });
    const cases = [
        [{ className: () => 'f', class: 'b' }, 'b'],
        [{ class: 'b', className: () => 'f' }, 'f'],
        [{ class: 'b', className: 'c', htmlFor: 'x' }, 'c'],
    ];
    for (const [props, want] of cases) t.eq(e('label', props).getAttribute('class'), want, t.show(Object.keys(props)));
    let caught;
    const after = [];
    try {
        e('div', { a: 'x', 'bad name': 'y', ref: () => after.push('ref') });
    } catch (error) {
        caught = error;
    }
    t.ok(caught instanceof DOMException, 'a rejected name is thrown unchanged');
    t.deepEq(after, [], 'nothing after it runs');
});

test('a component gets a fresh props object with children by their count', (t) => {
    const calls = [];
    function C(props) {
        'use strict';
        calls.push({ props, self: this, args: arguments.length });
        return 'out';
    }
    const given = { a: 1 };
    t.eq(e(C, given), 'out', 'the result is returned unchanged');
    const cases = [
        [[C, { a: 1 }], { a: 1 }],
        [[C, { children: 'p' }], { children: 'p' }],
        [[C, null, 'x'], { children: 'x' }],
        [[C, null, 'x', 'y'], { children: ['x', 'y'] }],
        [[C, { children: 'p' }, 'q'], { children: 'q' }],
        [[C, 'str', 'x'], { children: 'x' }],
        [[C, 5], {}],
        [[C, () => 1], {}],
        [[C], {}],
    ];
    for (const [args, want] of cases) t.deepEq(e(...args) && calls.at(-1).props, want, t.show(args.slice(1)));
    t.ok(calls[0].props !== given, 'props are copied');
    t.ok(!('children' in calls[1].props), 'no children member without extra arguments');
    t.eq(calls[0].self, null, 'this is null');
    t.eq(calls[0].args, 1, 'one argument');
    const getterProps = { get v() { return 'from getter'; } };
    t.deepEq(e((p) => p, getterProps), { v: 'from getter' }, 'getters are invoked by the copy');
});

test('e refuses a tag that is neither a string nor a function', (t) => {
    for (const tag of [42, null, undefined, {}, true]) {
        const thrown = t.throws(() => e(tag), t.show(tag));
        t.eq(thrown, 'kestro: e() expects a string tag or a component function');
    }
});

test('exceptions of page code and the document are thrown unchanged', (t) => {
    const error = new TypeError('from component');
    t.eq(t.throws(() => e(() => { throw error; })), error, 'component');
    const refError = new RangeError('from ref');
    t.eq(t.throws(() => e('div', { ref: () => { throw refError; } })), refError, 'ref');
    const getterError = new Error('getter');
    t.eq(t.throws(() => e('div', { get x() { throw getterError; } })), getterError, 'props getter');
    t.eq(t.throws(() => e((p) => p, { get x() { throw getterError; } })), getterError, 'component props getter');
    for (const [what, call] of [
        ['tag name', () => e('not a tag')],
        ['attribute name', () => e('div', { 'bad name': 'x' })],
        ['child insertion', () => e('div', null, document)],
    ]) {
        const thrown = t.throws(call, what);
        t.ok(thrown instanceof DOMException, `${what}: ${t.show(String(thrown))}`);
    }
});

test('proxies whose traps throw never unwind through the module', (t) => {
    const trapError = new Error('trap');
    const lengthless = new Proxy([], { get: (target, key) => { if (key === 'length') throw trapError; return target[key]; } });
    t.eq(t.throws(() => e('div', null, 'kept', lengthless)), trapError, 'a child array whose length throws');
    const { proxy, revoke } = Proxy.revocable({}, {});
    revoke();
    t.eq(e('div', null, proxy).textContent, '', 'a revoked proxy child is a plain object without JSON text');
    const hostile = new Proxy({}, { getPrototypeOf() { throw trapError; } });
    t.eq(t.throws(() => render(() => e('p', null), hostile)),
        'kestro: render() requires an Element as the container (did the selector return null?)');
});

test('built-ins that the page replaces later do not reach the module', (t) => {
    const saved = [String.prototype.toLowerCase, Number.prototype.toExponential, Object.entries, Object.is, Function.prototype.call];
    const boom = () => { throw new Error('replaced'); };
    let clicked = 0;
    let el;
    let seen;
    function Component(props) { 'use strict'; seen = { self: this, props }; return 'c'; }
    Component.call = boom;
    try {
        String.prototype.toLowerCase = boom;
        Number.prototype.toExponential = boom;
        Object.entries = boom;
        Object.is = boom;
        Function.prototype.call = boom;
        const [get, set] = hookState(1);
        el = e('b', { onClick: () => clicked++, title: () => get() }, 2.5);
        set(0.5);
        e(Component, { a: 1 });
    } finally {
        [String.prototype.toLowerCase, Number.prototype.toExponential, Object.entries, Object.is, Function.prototype.call] = saved;
    }
    t.eq(seen.self, null, 'a component with its own call member');
    t.deepEq(seen.props, { a: 1 });
    el.dispatchEvent(new Event('click'));
    t.eq(clicked, 1);
    t.eq(el.textContent, '2.5');
    t.eq(el.getAttribute('title'), '0.5');
});

test('a function child lives in a display: contents span and only its content changes', (t) => {
    const [count, setCount] = hookState(1);
    const p = e('p', null, () => count());
    t.eq(p.childNodes.length, 1);
    const span = p.firstChild;
    t.eq(span.nodeName, 'SPAN');
    t.deepEq(attributes(span), { style: 'display: contents' });
    const before = span.firstChild;
    t.eq(before.data, '1');
    setCount(2);
    t.eq(p.firstChild, span, 'the span stays');
    t.eq(span.childNodes.length, 1);
    t.ok(span.firstChild !== before, 'the text node is replaced');
    t.eq(span.textContent, '2');
    setCount([e('b', null, 'x'), 'y', null]);
    t.deepEq(childTexts(span), ['<B>', 'y']);
});

test("a function child's new content is made by the span's own owner document", (t) => {
    const [v, setV] = hookState('a');
    const p = e('p', null, () => v());
    const other = document.implementation.createHTMLDocument('other');
    other.body.appendChild(p);
    setV('b');
    const span = p.firstChild;
    t.eq(span.ownerDocument, other);
    t.eq(span.firstChild.ownerDocument, other, 'the text node');
    t.eq(span.textContent, 'b');
    document.body.appendChild(p);
    setV('c');
    t.eq(span.firstChild.ownerDocument, document);
    t.eq(span.textContent, 'c');
    p.remove();
});

test("a nested function child's span is made by its container's document, each a fresh span", (t) => {
    const [v, setV] = hookState('a');
    const p = e('p', null, () => {
        v();
        return () => v();
    });
    const other = document.implementation.createHTMLDocument('other');
    other.body.appendChild(p);
    const outer = p.firstChild;
    const first = outer.firstChild;
    setV('b');
    t.ok(outer.firstChild !== first, 'a new inner span');
    for (const [span, doc] of [[outer.firstChild, other], [outer, other]]) {
        t.eq(span.ownerDocument, doc);
        t.eq(span.namespaceURI, 'http://www.w3.org/1999/xhtml');
        t.eq(span.nodeName, 'SPAN');
        t.deepEq(attributes(span), { style: 'display: contents' });
    }
    t.eq(outer.firstChild.textContent, 'b');
    const again = e('p', null, () => 'x').firstChild;
    t.ok(again !== outer && again !== outer.firstChild, 'spans are never shared');
    t.eq(again.ownerDocument, document);
    t.deepEq(attributes(again), { style: 'display: contents' });
});

test('a reactive attribute removes only what is there: other runs change nothing', (t) => {
    const [v, setV] = hookState(false);
    const [w, setW] = hookState(0);
    const el = e('div', { title: () => (w(), v()) });
    const observer = new MutationObserver(() => {});
    observer.observe(el, { attributes: true, attributeOldValue: true });
    const records = () => observer.takeRecords().map((r) => [r.attributeName, r.oldValue]);
    const steps = [
        [() => setW(1), [], false],
        [() => setV('a'), [['title', null]], true],
        [() => setV(null), [['title', 'a']], false],
        [() => setW(2), [], false],
        [() => { el.setAttribute('title', 'page'); observer.takeRecords(); setW(3); }, [['title', 'page']], false],
        [() => setV(undefined), [], false],
    ];
    for (const [step, want, present] of steps) {
        step();
        t.deepEq(records(), want, step.toString());
        t.eq(el.hasAttribute('title'), present, step.toString());
    }
    observer.disconnect();
});

test('a reactive attribute follows its function from value to value', (t) => {
    const [v, setV] = hookState('a');
    const el = e('div', { title: () => v() });
    const steps = [[0, '0'], [false, null], [1.5, '1.5'], [() => 1, ''], [null, null], ['', '']];
    for (const [value, want] of steps) {
        setV(() => value);
        t.eq(el.getAttribute('title'), want, t.show(value));
    }
    const logs = t.console(() => e('div', { 'bad name': () => 'x' }));
    t.deepEq(logs, [['error', "kestro: failed to set attribute 'bad name'"]], 'a failing set is written, alone');
});

// The child rules live on both sides too: the front inserts nodes, strings, small
// integers and nothing wherever it meets them (children of `e`, items of arrays, a
// function child's result), the module everything else and the undefined, null and
// booleans that For and Show build, which it never hands to the front.
const CHILD_PATHS = [
    ['a child of e', (make) => e('div', null, make())],
    ['an item of an array child', (make) => e('div', null, [make()])],
    ['a function child', (make) => e('div', null, () => make()).firstChild],
    ['an item that For builds', (make) => For({ each: () => [1], children: () => make() })],
    ['the branch that Show builds', (make) => Show({ when: () => true, children: () => make() }).lastChild],
];

// What makes the child, and the texts of the nodes it becomes.
const CHILD_CASES = [
    [() => undefined, []],
    [() => null, []],
    [() => true, []],
    [() => false, []],
    [() => 'a', ['a']],
    [() => '', ['']],
    [() => 7, ['7']],
    [() => -(2 ** 31), ['-2147483648']],
    [() => 2 ** 31, ['2147483648']],
    [() => -0, ['-0']],
    [() => 1.5, ['1.5']],
    [() => NaN, ['NaN']],
    [() => ({ a: 1 }), ['{"a":1}']],
    [() => 10n, ['']],
    [() => e('b', null), ['<B>']],
    [() => ['x', ['y', null, 2]], ['x', 'y', '2']],
];

test('a child value is inserted alike whichever side inserts it', (t) => {
    for (const [make, want] of CHILD_CASES) {
        for (const [path, build] of CHILD_PATHS) t.deepEq(childTexts(build(make)), want, `${make} as ${path}`);
    }
});

test('values become text by the fixed rules', (t) => {
    const cyclic = {};
    cyclic.self = cyclic;
    const cases = [
        [1e21, '1' + '0'.repeat(21)],
        [1e-7, '0.0000001'],
        [-0, '-0'],
        [0, '0'],
        [Infinity, 'inf'],
        [-Infinity, '-inf'],
        [NaN, 'NaN'],
        [0.1 + 0.2, '0.30000000000000004'],
        [100, '100'],
        [1.5, '1.5'],
        [0.001, '0.001'],
        [-2.5, '-2.5'],
        [123456789, '123456789'],
        [2 ** 53, '9007199254740992'],
        [2 ** 53 - 1, '9007199254740991'],
        [-(2 ** 53 - 1), '-9007199254740991'],
        [2 ** 53 + 2, '9007199254740994'],
        [-42, '-42'],
        [2 ** 31 - 1, '2147483647'],
        [-(2 ** 31), '-2147483648'],
        [2 ** 31, '2147483648'],
        [-(2 ** 31) - 1, '-2147483649'],
        [1.2345678901234568e20, '123456789012345680000'],
        [5e-324, '0.' + '0'.repeat(323) + '5'],
        [1.7976931348623157e308, '17976931348623157' + '0'.repeat(292)],
        [-1e-10, '-0.0000000001'],
        ['text', 'text'],
        [{ a: 1 }, '{"a":1}'],
        [{ toJSON: () => 'custom' }, '"custom"'],
        [cyclic, ''],
        [{ big: 1n }, ''],
        [5n, ''],
        [Symbol('s'), ''],
        [{ toJSON() { throw new Error('no'); } }, ''],
    ];
    for (const [value, want] of cases) {
        const div = e('div', null, value);
        t.eq(div.textContent, want, t.show(value));
        t.eq(div.childNodes.length, 1, `${t.show(value)} makes one text node`);
        const span = e('div', null, () => value).firstChild;
        t.eq(span.textContent, want, `reactive ${t.show(value)}`);
        t.eq(span.childNodes.length, 1, `reactive ${t.show(value)} makes one text node`);
    }
});

// The engine's own shortest digits, placed positionally: the oracle for random doubles.
function positional(n) {
    const [mantissa, exp = '0'] = Math.abs(n).toExponential().split('e');
    const digits = mantissa.replace('.', '');
    const point = Number(exp) + 1;
    let text;
    if (point >= digits.length) text = digits + '0'.repeat(point - digits.length);
    else if (point <= 0) text = '0.' + '0'.repeat(-point) + digits;
    else text = digits.slice(0, point) + '.' + digits.slice(point);
    return (n < 0 ? '-' : '') + text;
}

test('number texts carry the shortest round-trip digits for random doubles', (t) => {
    const bits = new DataView(new ArrayBuffer(8));
    let seed = 12345;
    const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0);
    for (let i = 0; i < 3000; i++) {
        bits.setUint32(0, next());
        bits.setUint32(4, next());
        let n = bits.getFloat64(0);
        if (!Number.isFinite(n) || n === 0) continue;
        if (i % 3 === 0) n = Number(n.toPrecision(1 + (i % 17)).replace(/e.*$/, '')) * 10 ** ((i % 40) - 20);
        const text = e('i', null, n).textContent;
        t.eq(text, positional(n), String(n));
        t.eq(Number(text), n, `${text} reads back`);
    }
});

test('render checks its container and the root result', (t) => {
    let called = false;
    const App = () => { called = true; return e('div', null); };
    for (const container of [null, undefined, 'body', document, document.createTextNode('x')]) {
        t.eq(t.throws(() => render(App, container), t.show(container)),
            'kestro: render() requires an Element as the container (did the selector return null?)');
    }
    t.eq(called, false, 'the component is not called for a bad container');
    const host = document.createElement('div');
    for (const result of ['text', null, 5, {}]) {
        t.eq(t.throws(() => render(() => result, host), t.show(result)), 'kestro: the root component did not return a DOM node');
    }
    t.ok(t.throws(() => render('not a function', host)) instanceof TypeError, 'a non-function fails with the host exception');
    const error = new SyntaxError('root');
    t.eq(t.throws(() => render(() => { throw error; }, host)), error, 'root exception thrown unchanged');
    t.eq(host.childNodes.length, 0);
});

test('render mounts, appends a second tree and passes empty props', (t) => {
    const host = document.createElement('section');
    document.body.append(host);
    let received;
    t.eq(render((props) => { received = props; return e('p', null, 'one'); }, host), undefined);
    render(() => e('p', null, 'two'), host);
    t.deepEq(childTexts(host), ['<P>', '<P>']);
    t.eq(host.textContent, 'onetwo');
    t.deepEq(received, {}, 'props are an empty object');
    const fragment = () => { const f = document.createDocumentFragment(); f.append('x', 'y'); return f; };
    render(fragment, host);
    t.eq(host.textContent, 'onetwoxy', 'a fragment root hands over its children');
    host.remove();
});

test('render drains the layout queue, also what the effects queue', (t) => {
    const host = document.createElement('div');
    document.body.append(host);
    const order = [];
    useLayoutEffect(() => order.push('queued before render'));
    const App = () => {
        useLayoutEffect(() => {
            order.push('first, mounted=' + host.contains(document.getElementById('kestro-root')));
            useLayoutEffect(() => order.push('nested'));
        });
        useLayoutEffect(() => order.push('second'));
        return e('div', { id: 'kestro-root' });
    };
    render(App, host);
    t.deepEq(order, ['queued before render', 'first, mounted=true', 'second', 'nested']);
    render(() => e('div', null), host);
    t.eq(order.length, 4, 'the queue is left empty');
    useLayoutEffect(() => order.push('late'));
    t.throws(() => render(App, null));
    t.eq(order.length, 4, 'a failed render leaves the queue untouched');
    render(() => e('div', null), host);
    t.eq(order.at(-1), 'late');
    host.remove();
});

test('Fragment gathers children into a fragment', (t) => {
    const cases = [
        [() => Fragment({}), []],
        [() => Fragment(null), []],
        [() => Fragment({ get children() { throw new Error('dropped'); } }), []],
        [() => e(Fragment, null, 'a', ['b', 2]), ['a', 'b', '2']],
        [() => e(Fragment, null, 'only'), ['only']],
        [() => e(Fragment, null, () => 'live'), ['<SPAN>']],
    ];
    for (const [make, want] of cases) {
        const fragment = make();
        t.ok(fragment instanceof DocumentFragment, 'a DocumentFragment');
        t.deepEq(childTexts(fragment), want);
    }
});

runTests();
