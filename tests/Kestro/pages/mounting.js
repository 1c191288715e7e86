// The element builder and render at their edges: where a build stops, what stays of
// it, the listener as given, the texts of attribute values and re-entrant mounting.
import { e, render, Fragment, hookState, useLayoutEffect } from '../pkg/kestro.js';

const childTexts = (node) => [...node.childNodes].map((n) => (n.nodeType === 3 ? n.data : '<' + n.nodeName + '>'));
const attributes = (el) => Object.fromEntries(el.getAttributeNames().map((name) => [name, el.getAttribute(name)]));

test('a failing prop stops e and nothing before it is undone', (t) => {
    const [v, setV] = hookState('a');
    let built;
    let clicks = 0;
    const thrown = t.throws(() => e('div', {
        ref: (el) => { built = el; },
        onClick: () => clicks++,
        title: () => v(),
        'bad name': 'x',
        id: 'never',
    }, 'never a child'));
    t.ok(thrown instanceof DOMException, String(thrown));
    t.deepEq(attributes(built), { title: 'a' }, 'the entries after the failing one are not applied');
    t.eq(built.childNodes.length, 0, 'no child is inserted');
    built.dispatchEvent(new Event('click'));
    t.eq(clicks, 1, 'the listener stays');
    setV('b');
    t.eq(built.getAttribute('title'), 'b', 'the reactive attribute stays live');
});

test('a failing child stops the walk and what came before it stays', (t) => {
    const cases = [
        [['a', document, 'b'], ['a']],
        [['a', ['b', [document, 'c']], 'd'], ['a', 'b']],
        [[() => 'f', document, 'g'], ['<SPAN>']],
    ];
    for (const [children, want] of cases) {
        let built;
        const thrown = t.throws(() => e('div', { ref: (el) => { built = el; } }, ...children));
        t.ok(thrown instanceof DOMException, String(thrown));
        t.deepEq(childTexts(built), want);
    }
});

test('an array child is walked by the length it had when the walk began', (t) => {
    const grow = (list) => () => { list.push('late'); return 'f'; };
    const direct = ['a', null, 'b'];
    direct[1] = grow(direct);
    t.eq(e('div', null, direct).textContent, 'afb', 'a child of e');
    t.eq(direct.length, 4);
    const gathered = ['a', null, 'b'];
    gathered[1] = grow(gathered);
    t.eq(Fragment({ children: gathered }).textContent, 'afb', 'a fragment');
    const returned = ['a', null, 'b'];
    returned[1] = grow(returned);
    t.eq(e('p', null, () => returned).textContent, 'afb', 'the result of a function child');
});

test('a function child keeps its content through a throwing run and drops a failed insertion', (t) => {
    const [v, setV] = hookState('one');
    const error = new Error('child');
    const p = e('p', null, () => {
        const value = v();
        if (value === 'throw') throw error;
        return value;
    });
    const span = p.firstChild;
    t.deepEq(t.console(() => setV('throw')), [['error', 'kestro: error evaluating a binding:', error]]);
    t.deepEq(childTexts(span), ['one'], 'the content of the last good run stays');
    t.deepEq(t.console(() => setV(['a', document, 'b'])), [], 'a failed insertion writes nothing');
    t.deepEq(childTexts(span), ['a'], 'what was inserted before the failure stays');
    setV('back');
    t.deepEq(childTexts(span), ['back']);
    t.eq(p.firstChild, span, 'the span stays in place');
    const nested = e('p', null, () => () => 'inner');
    t.eq(nested.innerHTML, '<span style="display: contents"><span style="display: contents">inner</span></span>',
        'a function result gets a span of its own');
});

test('reactive attributes use the mapped names and keep their value through a throw', (t) => {
    const [v, setV] = hookState('x');
    const error = new Error('attribute');
    const label = e('label', { className: () => v(), htmlFor: () => v() + '!', Onfoo: () => v() });
    t.deepEq(attributes(label), { class: 'x', for: 'x!', onfoo: 'x' });
    setV('y');
    t.deepEq(attributes(label), { class: 'y', for: 'y!', onfoo: 'y' });
    const div = e('div', { title: () => { if (v() === 'boom') throw error; return v(); } });
    t.deepEq(t.console(() => setV('boom')), [['error', 'kestro: error evaluating a binding:', error]]);
    t.eq(div.getAttribute('title'), 'y', 'the attribute stays as it was');
});

test('reactive attributes and contents go on running once their element has left the page', (t) => {
    const [v, setV] = hookState('a');
    const host = e('div', null, e('p', { title: () => v() }, () => v()));
    document.body.append(host);
    const p = host.firstChild;
    p.remove();
    host.remove();
    setV('b');
    t.eq(p.getAttribute('title'), 'b');
    t.eq(p.textContent, 'b');
});

test('a listener is the function itself, added without options', (t) => {
    const phases = [];
    const listener = (event) => phases.push(event.eventPhase);
    const parent = e('div', { onPing: listener }, e('b', null));
    parent.firstChild.dispatchEvent(new Event('ping', { bubbles: true }));
    parent.dispatchEvent(new Event('ping'));
    t.deepEq(phases, [Event.BUBBLING_PHASE, Event.AT_TARGET], 'not a capturing or a one-shot listener');
    parent.removeEventListener('ping', listener);
    parent.dispatchEvent(new Event('ping'));
    t.eq(phases.length, 2, 'removing that function without options removes the listener');
});

test('event names lower-case the rest of the key alone', (t) => {
    const cases = [
        ['on\u03a3', '\u03c3'],
        ['on\u03a3\u03a3', '\u03c3\u03c2'],
        ['onA\u03a3', 'a\u03c2'],
        ['onA\u03a3\u0301', 'a\u03c2\u0301'],
        ['onFOO-Bar', 'foo-bar'],
    ];
    for (const [key, name] of cases) {
        let heard = 0;
        const el = e('i', { [key]: () => heard++ });
        el.dispatchEvent(new Event(name));
        t.eq(heard, 1, `${key} listens to ${name}`);
    }
});

test('refs: a throwing setter fails e, a frozen object is passed over, a component gets ref as a prop', (t) => {
    const error = new Error('setter');
    t.eq(t.throws(() => e('div', { ref: { set current(_) { throw error; } } })), error);
    const frozen = Object.freeze({ current: 'kept' });
    t.ok(e('div', { ref: frozen }) instanceof HTMLDivElement, 'a ref that cannot be set is no failure');
    t.eq(frozen.current, 'kept');
    const array = [];
    const el = e('div', { ref: array });
    t.eq(array.current, el, 'an array is an object ref');
    let called = false;
    const ref = () => { called = true; };
    t.eq(e((props) => props.ref, { ref }), ref, 'a component receives ref unchanged');
    t.eq(called, false, 'and the framework does not call it');
});

test('component props: any object is copied, children by the count of extra arguments', (t) => {
    const sym = Symbol('k');
    const list = ['x'];
    const seen = (...args) => e((props) => props, ...args);
    t.deepEq(seen(['a', 'b']), { 0: 'a', 1: 'b' }, 'an array is copied member by member');
    t.eq(seen({ [sym]: 1 })[sym], 1, 'symbol keys are copied');
    const single = seen(null, undefined);
    t.ok('children' in single && single.children === undefined, 'one extra undefined is still the children');
    t.eq(seen(null, list).children, list, 'one array argument is the children itself');
    const many = seen(null, 'a', list);
    t.deepEq(many.children, ['a', ['x']]);
    t.ok(Array.isArray(many.children), 'two or more make an array');
});

test('render: the root call, a failing append and a throwing layout effect', (t) => {
    const host = document.createElement('div');
    let call;
    // Module code is strict: `this` is what the caller passed.
    render(function () {
        call = { self: this, count: arguments.length };
        return e('p', null);
    }, host);
    t.deepEq(call, { self: null, count: 1 });

    const order = [];
    const thrown = t.throws(() => render(() => {
        useLayoutEffect(() => order.push('queued by a failed render'));
        return host;
    }, host.firstChild));
    t.ok(thrown instanceof DOMException, `the host's exception: ${String(thrown)}`);
    t.deepEq(order, [], 'a failed append runs no layout effect');

    const error = new Error('layout');
    const logs = t.console(() => t.eq(render(() => {
        useLayoutEffect(() => { throw error; });
        useLayoutEffect(() => order.push('after the throw'));
        return e('p', null);
    }, host), undefined));
    t.deepEq(logs, [['error', 'kestro: error evaluating a binding:', error]]);
    t.deepEq(order, ['queued by a failed render', 'after the throw'], 'the left queue runs at the next render');
});

test('render called from a layout effect mounts and drains at once', (t) => {
    const host = document.createElement('div');
    const order = [];
    render(() => {
        useLayoutEffect(() => {
            order.push('A start');
            render(() => {
                useLayoutEffect(() => order.push('inner'));
                return e('i', null);
            }, host);
            order.push('A end');
        });
        useLayoutEffect(() => order.push('B'));
        return e('b', null);
    }, host);
    t.deepEq(order, ['A start', 'inner', 'A end', 'B']);
    t.deepEq(childTexts(host), ['<B>', '<I>']);
});

runTests();
