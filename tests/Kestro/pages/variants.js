// The class-name helpers: cx's parts and cva's resolvers and failures.
import { cx, cva } from '../pkg/kestro.js';

test('cx keeps the non-empty strings of its arguments, nested arrays flattened', (t) => {
    const deep = ['z'];
    for (let i = 0; i < 10000; i++) deep.splice(0, 1, [deep[0]]);
    const cyclic = ['a'];
    cyclic.push(cyclic, 'b');
    const cases = [
        [[], ''],
        [['a', null, undefined, false, '', 'b'], 'a b'],
        [[['a'], ['b'], ['c'], 'd'], 'a b c d'],
        [[0, 1, true, {}, () => 'f', new String('s'), Symbol.for('s'), 1n], ''],
        [[' a ', 'a'], ' a  a'],
        [['card', 'import-card', 'focus-ring'], 'card import-card focus-ring'],
        [[[[], [['x', [null, ['y']]]]], 'é'], 'x y é'],
        [[deep], 'z'],
        [[cyclic], 'a b'],
    ];
    cases.forEach(([args, want], i) => t.eq(cx(...args), want, `cx case ${i}`));
});

const BUTTON = {
    base: 'btn',
    variants: {
        variant: { primary: 'btn-primary', ghost: 'btn-ghost' },
        size: { sm: 'btn-sm', lg: 'btn-lg' },
    },
    compoundVariants: [{ variant: 'primary', size: 'lg', class: 'btn-primary-lg' }],
    defaultVariants: { variant: 'primary', size: 'sm' },
};

test('a resolver gives base, group classes, compounds, then class and className', (t) => {
    const button = cva(BUTTON);
    const cases = [
        [undefined, 'btn btn-primary btn-sm'],
        [{ variant: 'ghost', size: 'lg' }, 'btn btn-ghost btn-lg'],
        [{ size: 'lg' }, 'btn btn-primary btn-lg btn-primary-lg'],
        [{ size: 'lg', class: 'wide' }, 'btn btn-primary btn-lg btn-primary-lg wide'],
        [{ class: 'a', className: 'b' }, 'btn btn-primary btn-sm a b'],
        [{ class: '', className: 'b' }, 'btn btn-primary btn-sm b'],
        [{ class: 7, className: ['b'] }, 'btn btn-primary btn-sm'],
        [{ size: 'xl' }, 'btn btn-primary'],
        [{ size: 3, variant: null }, 'btn btn-primary btn-sm'],
        [{ variant: 'Primary', size: 'lg' }, 'btn btn-lg'],
        ['size', 'btn btn-primary btn-sm'],
        [Object.assign(Object.create(null), { size: 'lg' }), 'btn btn-primary btn-sm'],
    ];
    for (const [props, want] of cases) t.eq(button(props), want, `button(${t.show(props)})`);
    t.eq(button({ size: 'lg' }, { size: 'sm' }), 'btn btn-primary btn-lg btn-primary-lg', 'a second argument is ignored');
});

test('a resolver reads only the props that name a group, class and className', (t) => {
    const read = [];
    const props = new Proxy({ size: 'lg', extra: 'x' }, {
        get(target, key) {
            read.push(key);
            return target[key];
        },
    });
    t.eq(cva(BUTTON)(props), 'btn btn-primary btn-lg btn-primary-lg');
    t.deepEq([...read].sort(), ['class', 'className', 'size', 'variant']);
    const throwing = { get size() { throw new Error('getter'); }, get class() { throw new Error('getter'); } };
    t.eq(cva(BUTTON)(throwing), 'btn btn-primary btn-sm', 'a throwing getter counts as absent');
});

test('what the configuration gives, malformed parts dropped', (t) => {
    const cases = [
        [{}, undefined, ''],
        [{}, { class: 'a', className: 'b' }, 'a b'],
        [{ base: ['a', ['b', ''], 1, null] }, undefined, 'a b'],
        [{ base: 'a', variants: 'nope', defaultVariants: ['x'] }, undefined, 'a'],
        [{ variants: { size: { sm: 's', md: 1 } } }, { size: 'md' }, ''],
        [{ variants: { size: 'not a map' }, compoundVariants: [{ size: 'md', class: 'c' }] }, { size: 'md' }, 'c'],
        [{ variants: { on: { true: 'yes', false: 'no' } } }, { on: true }, 'yes'],
        [{ variants: { on: { true: 'yes', false: 'no' } } }, { on: false }, 'no'],
        [{ variants: { invalid: { true: 'bad' } } }, { invalid: false }, ''],
        [{ variants: { tone: { plain: '', loud: 'l' } }, base: 'card' }, { tone: 'plain' }, 'card '],
        [{ variants: { tone: { plain: '' } }, base: 'a', compoundVariants: [{ class: 'c' }] }, { tone: 'plain' }, 'a  c'],
        [{ variants: { tone: { plain: '' } } }, { tone: 'plain', class: 'x' }, ' x'],
        [{ compoundVariants: [{ class: '' }, { class: 'c', className: 'n' }] }, { className: 'n' }, ' n'],
        [{ compoundVariants: [{ class: 'c', className: 'n' }], defaultVariants: { className: 'n' } }, undefined, 'c'],
        [{ compoundVariants: [{ class: 'c', tone: 1 }] }, undefined, 'c'],
        [{ compoundVariants: null, defaultVariants: { size: 2 } }, undefined, ''],
        // A condition on a group that only a default names holds while the default stands.
        [{ compoundVariants: [{ theme: 'dark', class: 'd' }], defaultVariants: { theme: 'dark' } }, { theme: 'light' }, 'd'],
        [{ variants: Object.assign(() => {}, { size: { sm: 's' } }) }, { size: 'sm' }, 's'],
        [{ variants: { size: Object.assign(Object.create(null), { sm: 's' }) } }, { size: 'sm' }, ''],
    ];
    for (const [config, props, want] of cases) t.eq(cva(config)(props), want, `cva(${t.show(config)})(${t.show(props)})`);
});

test('compound classes follow every group class, in compoundVariants order', (t) => {
    const resolve = cva({
        base: 'b',
        variants: { a: { x: 'ax' }, c: { y: 'cy' } },
        compoundVariants: [{ c: 'y', class: 'k1' }, { a: 'x', c: 'y', class: 'k2' }, { a: 'z', class: 'no' }, { class: 'k3' }],
    });
    const parts = resolve({ a: 'x', c: 'y' }).split(' ');
    t.eq(parts[0], 'b');
    t.deepEq([...parts.slice(1, 3)].sort(), ['ax', 'cy']);
    t.deepEq(parts.slice(3), ['k1', 'k2', 'k3']);
});

test('the configuration is read once, when cva is called', (t) => {
    const config = { base: 'a', variants: { size: { sm: 's' } }, defaultVariants: { size: 'sm' } };
    const resolve = cva(config);
    config.base = 'changed';
    config.variants.size.sm = 'changed';
    config.defaultVariants.size = 'lg';
    t.eq(resolve(), 'a s');
    let inner;
    const nested = cva({ base: 'outer', variants: { size: { sm: 's', lg: 'l' } } });
    const props = { get size() { inner = nested({ size: 'lg' }); return 'sm'; } };
    t.eq(nested(props), 'outer s', 'a resolver called from inside itself keeps its own selection');
    t.eq(inner, 'outer l');
});

test('cva throws its texts as plain strings, the first failing step deciding', (t) => {
    const CONFIG = 'kestro: cva expects a config object';
    const ARRAY = 'kestro: cva expects config.compoundVariants to be an array';
    const ENTRY = 'kestro: cva expects every compoundVariants entry to be an object';
    const CLASS = 'kestro: cva expects every compoundVariants entry to have a string `class`';
    const cases = [
        [null, CONFIG], [undefined, CONFIG], ['config', CONFIG], [1, CONFIG], [Object.create(null), CONFIG],
        [{ compoundVariants: 'x' }, ARRAY],
        [{ compoundVariants: { 0: { class: 'a' }, length: 1 } }, ARRAY],
        [{ compoundVariants: [null] }, ENTRY],
        [{ compoundVariants: ['a'] }, ENTRY],
        [{ compoundVariants: [{ size: 'sm' }] }, CLASS],
        [{ compoundVariants: [{ class: 1 }] }, CLASS],
        [{ compoundVariants: [{ class: 'a' }, { class: null }, 7] }, CLASS],
        [{ compoundVariants: [{ class: 'a' }, 7, { class: null }] }, ENTRY],
    ];
    for (const [config, want] of cases) t.eq(t.throws(() => cva(config), `cva(${t.show(config)})`), want);
    t.eq(typeof cva(() => {}), 'function', 'a function is an object');
    t.eq(cva([])(), '', 'and so is an array');
});

test('an exception while cva lists entries reaches the caller unchanged', (t) => {
    const error = new Error('entries');
    const throwing = (target = {}) => new Proxy(target, { ownKeys() { throw error; } });
    const configs = [
        { variants: throwing() },
        { variants: { size: throwing() } },
        { compoundVariants: [throwing({ class: 'c' })] },
        { defaultVariants: throwing() },
    ];
    // The proxy is an object, so that it gets as far as the listing of its entries.
    for (const config of configs) t.eq(t.throws(() => cva(config)), error, t.show(Object.keys(config)));
    const getter = { get base() { throw error; }, get variants() { throw error; } };
    t.eq(cva(getter)(), '', 'a throwing getter of a member counts as undefined');
});

runTests();
