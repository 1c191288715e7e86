// More of the framework in a realm without a window (run by worker.html?realm): the
// document is looked for before anything of the props or children is touched.
import { e, Fragment, For, Show, createContext, useContext, useLayoutEffect, useDebugValue } from '../pkg/kestro.js';

import { NO_DOCUMENT, check, report, sameLogs } from './worker_cases.js';

check('no document is found before a ref, a getter or a child runs', () => {
    const touched = [];
    const props = { ref: () => touched.push('ref'), get title() { touched.push('getter'); return 't'; } };
    const cases = [
        () => e('div', props, () => touched.push('child')),
        () => Fragment({ children: [() => touched.push('child')] }),
    ];
    for (const make of cases) {
        let thrown;
        try {
            make();
        } catch (error) {
            thrown = error;
        }
        if (thrown !== NO_DOCUMENT) throw new Error(`threw ${String(thrown)}`);
    }
    if (touched.length) throw new Error(`touched: ${touched.join(', ')}`);
});

check('For and Show check their props before they look for the document', () => {
    const f = () => [];
    const cases = [
        [() => For(null), 'kestro: For expects a props object'],
        [() => For({ each: f }), 'kestro: For requires props.children to be a function: (item) => node'],
        [() => For({ each: f, children: f }), NO_DOCUMENT],
        [() => Show(5), 'kestro: Show expects a props object'],
        [() => Show({ when: f, children: f, fallback: f }), NO_DOCUMENT],
    ];
    const touched = [];
    const each = () => touched.push('each');
    cases.push([() => For({ each, children: each }), NO_DOCUMENT]);
    cases.push([() => Show({ when: each, children: each, fallback: each }), NO_DOCUMENT]);
    for (const [make, text] of cases) {
        let thrown;
        try {
            make();
        } catch (error) {
            thrown = error;
        }
        if (thrown !== text) throw new Error(`threw ${String(thrown)}, want ${text}`);
    }
    if (touched.length) throw new Error('a getter or a branch ran');
});

check('context works without a document, and its Provider writes why it cannot mount', () => {
    const ctx = createContext('default');
    const logs = [];
    const original = console.error;
    console.error = (...args) => logs.push(args);
    let result;
    let seen;
    try {
        result = ctx.Provider({ value: 'given', children: () => { seen = useContext(ctx); return 'x'; } });
    } finally {
        console.error = original;
    }
    if (seen !== 'given') throw new Error(`the children function saw ${String(seen)}`);
    if (result !== undefined) throw new Error('the Provider returned something');
    if (!sameLogs(logs, [['kestro: error mounting the Provider:', NO_DOCUMENT]])) {
        throw new Error(`logs: ${JSON.stringify(logs)}`);
    }
    if (useContext(ctx) !== 'default') throw new Error('the value stayed provided');
});

check('the exports that never throw do not throw here', () => {
    if (useLayoutEffect(() => {}) !== undefined) throw new Error('useLayoutEffect');
    if (useDebugValue('v') !== undefined) throw new Error('useDebugValue');
});

report();
