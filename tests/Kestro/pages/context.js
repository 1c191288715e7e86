// Context: what a provider gives, to whom and when, the context object itself and
// how useContext treats what it is given.
import { e, render, createContext, useContext, hookState, useEffect, useLayoutEffect, For } from '../pkg/kestro.js';

// The page's first context, id 0.
const First = createContext('first default');

const childTexts = (node) => [...node.childNodes].map((n) => (n.nodeType === 3 ? n.data : '<' + n.nodeName + '>'));

// A component that records what useContext gives in its body.
const reader = (ctx, seen) => () => {
    seen.push(useContext(ctx));
    return e('i', null);
};

test('a provider gives its value to what its children function builds, and only then', (t) => {
    const Ctx = createContext('default');
    const cases = [[undefined, 'default'], [null, null], [0, 0], ['', ''], ['given', 'given']];
    for (const [value, want] of cases) {
        const seen = [];
        const fragment = e(Ctx.Provider, { value }, () => e(reader(Ctx, seen)));
        t.ok(fragment instanceof DocumentFragment, 'the provider returns a fragment');
        t.deepEq(childTexts(fragment), ['<I>']);
        t.deepEq(seen, [want], `value ${t.show(value)}`);
        t.eq(useContext(Ctx), 'default', 'nothing is provided after the provider returned');
    }
    const called = [];
    e(Ctx.Provider, { value: 'v' }, function (...args) {
        called.push({ self: this, count: args.length });
        return null;
    });
    t.deepEq(called, [{ self: null, count: 0 }], 'the children function gets no arguments and this null');
});

test('nested providers stack up and providers of two contexts do not meet', (t) => {
    const Ctx = createContext('default');
    const Other = createContext('other default');
    const seen = {};
    e(Ctx.Provider, { value: 'outer' }, () => [
        e(Ctx.Provider, { value: 'inner' }, () => {
            seen.inner = useContext(Ctx);
            return e(Other.Provider, { value: 'other' }, () => { seen.both = [useContext(Ctx), useContext(Other)]; });
        }),
        e(() => { seen.sibling = useContext(Ctx); seen.otherOutside = useContext(Other); return null; }),
    ]);
    t.deepEq(seen, { inner: 'inner', both: ['inner', 'other'], sibling: 'outer', otherOutside: 'other default' });
});

test('children that are no function, or a function among the children, see no value', (t) => {
    const Ctx = createContext('default');
    const seen = [];
    const built = e(Ctx.Provider, { value: 'given' }, e(reader(Ctx, seen)));
    t.deepEq(seen, ['default'], 'children built before the provider ran');
    t.deepEq(childTexts(built), ['<I>'], 'and handed over unchanged');
    t.deepEq(childTexts(e(Ctx.Provider, { value: 'given' }, 'a', ['b', 1])), ['a', 'b', '1'], 'several children');
    t.deepEq(childTexts(e(Ctx.Provider, { value: 'given' }, () => ['a', e('b', null), 2])), ['a', '<B>', '2'],
        'an array returned by the children function, in order');
    const live = e(Ctx.Provider, { value: 'given' }, () => [() => useContext(Ctx)]);
    t.eq(live.textContent, 'default', 'a function child runs after the value is gone, its first run too');
    t.eq(e(Ctx.Provider, { value: 'given' }, () => useContext(Ctx)).textContent, 'given');
    t.deepEq(childTexts(e(Ctx.Provider, { value: 'given' })), [], 'no children, an empty fragment');
});

test('code that runs later gets the default: effects, handlers, re-runs and rebuilds', async (t) => {
    const Ctx = createContext('default');
    const [list, setList] = hookState(['a']);
    const [tick, setTick] = hookState(0);
    const seen = { items: [], child: [], effect: [], layout: [] };
    let button;
    const host = document.createElement('div');
    render(() => e(Ctx.Provider, { value: 'given' }, () => {
        useEffect(() => { seen.effect.push(useContext(Ctx)); });
        useLayoutEffect(() => { seen.layout.push(useContext(Ctx)); });
        return e('div', null,
            e(For, { each: list }, () => e(reader(Ctx, seen.items))),
            () => { tick(); seen.child.push(useContext(Ctx)); return null; },
            e('button', { ref: (el) => { button = el; }, onClick: () => { seen.handler = useContext(Ctx); } }));
    }), host);
    setList(['a', 'b']);
    setTick(1);
    button.dispatchEvent(new Event('click'));
    await Promise.resolve();
    t.deepEq(seen, {
        items: ['given', 'default', 'default'],
        child: ['given', 'default'],
        effect: ['default'],
        layout: ['default'],
        handler: 'default',
    });
});

test("a provider's children function runs in its caller's tracking context", (t) => {
    const Ctx = createContext('default');
    const [count, setCount] = hookState(0);
    let built = 0;
    const div = e('div', null, () => e(Ctx.Provider, { value: 'v' }, () => {
        built++;
        return e('b', null, `${useContext(Ctx)} ${count()}`);
    }));
    t.eq(div.textContent, 'v 0');
    setCount(1);
    t.eq(built, 2, 'the signal read by the children function re-ran the function child');
    t.eq(div.textContent, 'v 1', 'which built the provider again, with its value');
});

test('failures inside a provider are written, never thrown', (t) => {
    const Ctx = createContext('default');
    const error = new Error('children');
    let result;
    const logs = t.console(() => { result = e(Ctx.Provider, { value: 'v' }, () => { throw error; }); });
    t.deepEq(logs, [['error', 'kestro: error in Provider children:', error]]);
    t.ok(result instanceof DocumentFragment && result.childNodes.length === 0, 'an empty fragment');
    t.eq(useContext(Ctx), 'default', 'the value is taken back after the throw');

    const mounting = t.console(() => { result = e(Ctx.Provider, { value: 'v' }, () => ['a', document]); });
    t.eq(result, undefined, 'a fragment that cannot be built gives undefined');
    t.eq(mounting.length, 1);
    t.deepEq(mounting[0].slice(0, 2), ['error', 'kestro: error mounting the Provider:']);
    t.ok(mounting[0][2] instanceof DOMException, 'with the document exception');

    const seen = [];
    const quiet = t.console(() => {
        for (const props of [undefined, null, 5, 'props', { get value() { throw new Error('value'); }, children: () => e(reader(Ctx, seen)) }]) {
            const fragment = Ctx.Provider(props);
            t.ok(fragment instanceof DocumentFragment, `props ${t.show(props)}`);
        }
        Ctx.Provider({ value: 'v', get children() { throw new Error('children'); } });
    });
    t.deepEq(quiet, [], 'props that cannot be read write nothing');
    t.deepEq(seen, ['default'], 'a value that cannot be read provides the default');
});

test('the context object: its members in order, the bound default and the live one', (t) => {
    const a = createContext('given');
    const b = createContext();
    t.deepEq(Object.keys(a), ['__kestroContextId', 'defaultValue', 'Provider']);
    t.eq(typeof a.__kestroContextId, 'number');
    t.eq(b.__kestroContextId, a.__kestroContextId + 1, 'ids count up from the first context, 0');
    for (let i = 0; i < 3; i++) hookState(i);
    t.eq(createContext().__kestroContextId, b.__kestroContextId + 1, 'signals take no context ids');
    t.eq(First.__kestroContextId, 0);
    t.eq(typeof a.Provider, 'function');
    t.ok(a.Provider !== b.Provider, 'a provider of its own');
    t.eq(useContext(b), undefined);

    a.defaultValue = 'changed';
    t.eq(useContext(a), 'changed', 'outside a provider: the default as it is now');
    const seen = [];
    e(a.Provider, { value: undefined }, () => e(reader(a, seen)));
    t.deepEq(seen, ['given'], 'an undefined value: the default that createContext was given');

    const error = new Error('setter');
    Object.defineProperty(Object.prototype, 'defaultValue', { set() { throw error; }, configurable: true });
    try {
        t.eq(t.throws(() => createContext(1)), error, 'a failing member write is thrown');
    } finally {
        delete Object.prototype.defaultValue;
    }
});

test('useContext checks what it is given and reads any context by its number', (t) => {
    for (const value of [undefined, null, 5, 'text', true]) {
        t.ok(t.throws(() => useContext(value)) instanceof TypeError, `${t.show(value)} throws the engine's error`);
    }
    const NOT_A_CONTEXT = 'kestro: useContext expects a context created with createContext';
    for (const value of [{}, { __kestroContextId: '0' }, { __kestroContextId: null }, [], () => 0]) {
        t.eq(t.throws(() => useContext(value)), NOT_A_CONTEXT, t.show(value));
    }
    const getterError = new Error('id getter');
    t.eq(t.throws(() => useContext({ get __kestroContextId() { throw getterError; } })), getterError);

    // Inside a provider of the first context, each number that names context 0 reads its value.
    const read = (id) => useContext({ __kestroContextId: id, defaultValue: 'own default' });
    const seen = {};
    e(First.Provider, { value: 'first given' }, () => {
        for (const id of [0, 0.9, -3, NaN, -Infinity]) seen[String(id)] = read(id);
        seen.none = read(1e12);
        seen.maximum = read(4294967295);
    });
    t.deepEq(seen, { 0: 'first given', 0.9: 'first given', '-3': 'first given', NaN: 'first given', '-Infinity': 'first given', none: 'own default', maximum: 'own default' });
    t.eq(read(0), 'own default', "outside a provider: the object's own defaultValue");
    t.eq(useContext({ __kestroContextId: 0, get defaultValue() { throw new Error('x'); } }), undefined,
        'a defaultValue that cannot be read');
});

runTests();
