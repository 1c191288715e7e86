// For and Show: their wrappers, what they build and when, what they track and how
// they fail.
import { e, For, Show, hookState } from '../pkg/kestro.js';

const childTexts = (node) => [...node.childNodes].map((n) => (n.nodeType === 3 ? n.data : '<' + n.nodeName + '>'));

test('For builds every item in order, from the item alone, in a display: contents span', (t) => {
    const [list, setList] = hookState(['a', 'b']);
    const calls = [];
    const span = For({ each: list, children: (...args) => { calls.push(args); return e('li', null, args[0]); } });
    t.eq(span.outerHTML, '<span style="display: contents"><li>a</li><li>b</li></span>');
    t.deepEq(calls.splice(0), [['a'], ['b']], 'children gets the item and no index');
    const old = [...span.childNodes];
    setList(['b']);
    t.deepEq(calls.splice(0), [['b']]);
    t.eq(span.innerHTML, '<li>b</li>');
    t.ok(span.firstChild !== old[1], 'the item that stays is built anew');

    const same = list();
    const before = span.firstChild;
    same.push('c');
    setList(same);
    t.eq(span.firstChild, before, 'the same array changed in place rebuilds nothing');
    setList([...same]);
    t.deepEq(calls.splice(0), [['b'], ['c']], 'a new array with the same items rebuilds them all');
});

test('For with a list that is no array, or that fails, leaves its span empty and writes nothing', (t) => {
    const [list, setList] = hookState(['x']);
    const span = For({ each: () => { const v = list(); if (v === 'throw') throw new Error('each'); return v; }, children: (item) => item });
    const cases = [undefined, null, {}, 'ab', { length: 2, 0: 'a', 1: 'b' }, 'throw', 7];
    for (const value of cases) {
        setList(['x']);
        t.eq(span.textContent, 'x');
        t.deepEq(t.console(() => setList(value)), [], `${t.show(value)} writes nothing`);
        t.eq(span.childNodes.length, 0, `${t.show(value)} leaves the span empty`);
    }
});

test('For skips an item whose function throws or whose result cannot be inserted', (t) => {
    const span = For({
        each: () => ['a', 'bad', 'b', 'doc', 'c'],
        children: (item) => {
            if (item === 'bad') throw new Error('item');
            return item === 'doc' ? document : item;
        },
    });
    t.deepEq(childTexts(span), ['a', 'b', 'c']);
    const mixed = For({ each: () => [1, 2, 3], children: (n) => (n === 1 ? [n, null, [n]] : n === 2 ? () => 'f' + n : null) });
    t.deepEq(childTexts(mixed), ['1', '1', '<SPAN>'], 'each result is inserted as a child value');
    t.eq(mixed.textContent, '11f2');
});

test('For through e takes its children from the third argument', (t) => {
    const [list, setList] = hookState([1, 2]);
    const span = e(For, { each: list }, (n) => e('b', null, n * 10));
    t.eq(span.innerHTML, '<b>10</b><b>20</b>');
    setList([3]);
    t.eq(span.innerHTML, '<b>30</b>');
});

test('For tracks its list getter alone, never what the items read', (t) => {
    const [list, setList] = hookState(['a']);
    const [label, setLabel] = hookState('!');
    let eachRuns = 0;
    let outerRuns = 0;
    const built = [];
    const Item = (props) => { built.push(props.children); return e('i', null, props.children + label()); };
    const div = e('div', null, () => {
        outerRuns++;
        return For({ each: () => { eachRuns++; return list(); }, children: (item) => e(Item, null, item) });
    });
    t.eq(div.textContent, 'a!');
    setLabel('?');
    t.deepEq([eachRuns, outerRuns, div.textContent], [1, 1, 'a!'], 'a signal read while building an item runs nothing');
    setList(['a', 'b']);
    t.deepEq([eachRuns, outerRuns, div.textContent], [2, 1, 'a?b?'], 'the list rebuilds For alone, not the function around it');
});

test('the items that a rebuild replaces keep their computations', (t) => {
    const [list, setList] = hookState(['a']);
    const [count, setCount] = hookState(0);
    const span = For({ each: list, children: (item) => e('b', null, () => item + count()) });
    const replaced = span.firstChild;
    setList(['b']);
    setCount(1);
    t.eq(replaced.textContent, 'a1', 'the replaced item still follows its signal');
    t.eq(span.textContent, 'b1');
});

test('For and Show check their props in order and throw the texts', (t) => {
    const f = () => [];
    const cases = [
        [For, null, 'kestro: For expects a props object'],
        [For, 5, 'kestro: For expects a props object'],
        [For, 'props', 'kestro: For expects a props object'],
        [For, Object.create(null), 'kestro: For expects a props object'],
        [For, {}, 'kestro: For requires props.each to be a getter (function)'],
        [For, { each: ['a'], children: f }, 'kestro: For requires props.each to be a getter (function)'],
        [For, { get each() { throw new Error('read'); }, children: f }, 'kestro: For requires props.each to be a getter (function)'],
        [For, { each: f }, 'kestro: For requires props.children to be a function: (item) => node'],
        [For, { each: f, children: e('b', null) }, 'kestro: For requires props.children to be a function: (item) => node'],
        [Show, null, 'kestro: Show expects a props object'],
        [Show, true, 'kestro: Show expects a props object'],
        [Show, Object.create(null), 'kestro: Show expects a props object'],
        [Show, {}, 'kestro: Show requires props.when to be a getter (function)'],
        [Show, { when: true, children: 'x' }, 'kestro: Show requires props.when to be a getter (function)'],
        [Show, { get when() { throw new Error('read'); } }, 'kestro: Show requires props.when to be a getter (function)'],
    ];
    for (const [component, props, text] of cases) {
        t.eq(t.throws(() => component(props)), text, `${component.name} ${t.show(props)}`);
    }
    t.eq(t.throws(() => e(For, { each: ['a'] }, f)), 'kestro: For requires props.each to be a getter (function)', 'through e');
    const fn = Object.assign(() => 0, { each: f, children: (x) => x });
    t.eq(For(fn).nodeName, 'SPAN', 'a function is an object');
});

test('Show switches its two boxes by the condition', (t) => {
    const [when, setWhen] = hookState(true);
    const div = Show({ when, fallback: () => 'no', children: () => e('b', null, 'yes') });
    const shown = '<div style="display: contents"><div style="display: none;">no</div><div style="display: contents;"><b>yes</b></div></div>';
    const hidden = '<div style="display: contents"><div style="display: contents;">no</div><div style="display: none;"><b>yes</b></div></div>';
    t.eq(div.outerHTML, shown);
    // Through updaters, so that a function can be the condition too.
    for (const value of [0, -0, '', null, undefined, false]) {
        setWhen(() => value);
        t.eq(div.outerHTML, hidden, `${t.show(value)} shows the fallback`);
        setWhen(true);
    }
    for (const value of [NaN, '0', 'false', [], {}, 0n, -1, () => false]) {
        setWhen(0);
        setWhen(() => value);
        t.eq(div.outerHTML, shown, `${t.show(value)} shows the children`);
    }
    const failing = Show({ when: () => { throw new Error('when'); }, fallback: () => 'no', children: () => 'yes' });
    t.eq(failing.lastChild.getAttribute('style'), 'display: none;', 'a throwing condition counts as undefined');
});

test('Show builds each branch once, untracked, and keeps both in the document', (t) => {
    const [when, setWhen] = hookState(false);
    const [inner, setInner] = hookState('x');
    const calls = { fallback: 0, children: 0 };
    let outerRuns = 0;
    const host = e('div', null, () => {
        outerRuns++;
        return Show({
            when,
            fallback: () => { calls.fallback++; return inner(); },
            children: (...args) => { calls.children++; return e('p', null, args.length, () => inner()); },
        });
    });
    const box = host.firstChild.firstChild.lastChild;
    t.deepEq(calls, { fallback: 1, children: 1 }, 'both run at the call, also while the condition is false');
    for (const value of [true, false, true]) setWhen(value);
    t.deepEq(calls, { fallback: 1, children: 1 }, 'switching builds nothing again');
    t.eq(host.firstChild.firstChild.lastChild, box, 'the same boxes stay');
    setWhen(false);
    setInner('y');
    t.eq(outerRuns, 1, 'what the branches read does not run the function around them');
    t.eq(box.textContent, '0y', 'a computation in the hidden branch keeps running');
});

test('Show without fallback, and with children that are no function', (t) => {
    const [when, setWhen] = hookState(0);
    const node = e('b', null, 'node');
    const div = Show({ when, children: node, fallback: 'ignored' });
    t.deepEq(childTexts(div.firstChild), [], 'an empty fallback box');
    t.eq(div.firstChild.getAttribute('style'), 'display: contents;', 'shown while the condition is falsy');
    t.eq(div.lastChild.firstChild, node, 'the node itself is inserted once');
    setWhen(1);
    t.eq(div.lastChild.childNodes.length, 1);
    t.eq(div.firstChild.getAttribute('style'), 'display: none;');
    t.deepEq(childTexts(Show({ when, children: ['a', 1] }).lastChild), ['a', '1'], 'a value given as children');
    t.deepEq(childTexts(Show({ when }).lastChild), [], 'no children, an empty box');
    t.eq(e(Show, { when }, 'third').lastChild.textContent, 'third');
});

test('Show throws what a branch or its insertion throws', (t) => {
    const error = new Error('branch');
    const when = () => true;
    t.eq(t.throws(() => Show({ when, fallback: () => { throw error; } })), error, 'the fallback');
    t.eq(t.throws(() => Show({ when, children: () => { throw error; } })), error, 'the children');
    t.ok(t.throws(() => Show({ when, children: document })) instanceof DOMException, 'an insertion');
    t.ok(t.throws(() => Show({ when, fallback: () => document })) instanceof DOMException, 'an insertion of the fallback');
});

runTests();
