// Test harness of the framework's browser pages, loaded as a classic script before a
// page's module so that it sees the console from the framework's first output on.
// A page registers cases with `test`, then calls `runTests`; the runner reads
// `window.__kestro` once `done` is set.
(function () {
    'use strict';
    const state = { done: false, results: [] };
    const cases = [];
    const logs = [];
    window.__kestro = state;

    for (const level of ['error', 'warn', 'debug']) {
        const original = console[level].bind(console);
        console[level] = function (...args) {
            logs.push({ level, args });
            original(...args);
        };
    }

    window.addEventListener('error', (event) => {
        state.results.push({ name: 'page error', ok: false, message: String(event.message) });
        state.done = true;
    });
    window.addEventListener('unhandledrejection', (event) => {
        state.results.push({ name: 'unhandled rejection', ok: false, message: String(event.reason) });
        state.done = true;
    });

    function show(value) {
        if (typeof value === 'string') return JSON.stringify(value);
        if (typeof value === 'function') return 'function ' + value.name;
        if (typeof value === 'bigint') return value + 'n';
        if (Object.is(value, -0)) return '-0';
        if (typeof value === 'number') return String(value);
        try {
            return JSON.stringify(value) ?? String(value);
        } catch {
            return String(value);
        }
    }

    // Arrays and plain objects (of any realm, with or without a prototype) are compared
    // by their contents; everything else, nodes and functions included, is itself.
    function isPlain(value) {
        if (value === null || typeof value !== 'object') return false;
        const proto = Object.getPrototypeOf(value);
        return proto === null || Object.getPrototypeOf(proto) === null;
    }

    // Where `actual` first differs from `expected` (a path such as "value[2].title"), or
    // undefined when they are equal. Leaves are equal by Object.is, so undefined, null,
    // NaN, 0 and -0 are all told apart; arrays by their length and items (a hole is an
    // undefined item); plain objects by their own enumerable keys in order, and whether
    // each has a prototype at all.
    function difference(actual, expected, path, seen) {
        if (Object.is(actual, expected)) return undefined;
        const arrays = Array.isArray(actual) && Array.isArray(expected);
        if (!arrays && !(isPlain(actual) && isPlain(expected))) return path;
        // A pair already being compared further up is equal unless something else differs.
        const against = seen.get(actual) ?? [];
        if (against.includes(expected)) return undefined;
        seen.set(actual, [...against, expected]);
        if (!arrays && (Object.getPrototypeOf(actual) === null) !== (Object.getPrototypeOf(expected) === null)) {
            return path + ' prototype';
        }
        const keys = arrays ? null : Object.keys(actual);
        const wanted = arrays ? null : Object.keys(expected);
        if (arrays ? actual.length !== expected.length : keys.join('\0') !== wanted.join('\0')) {
            return path + (arrays ? '.length' : ' keys');
        }
        const count = arrays ? actual.length : keys.length;
        for (let i = 0; i < count; i++) {
            const key = arrays ? i : keys[i];
            const at = path + (arrays ? `[${i}]` : `.${key}`);
            const found = difference(actual[key], expected[key], at, seen);
            if (found !== undefined) return found;
        }
        return undefined;
    }

    // A value's text for a failure message: like `show`, but undefined, NaN and -0
    // inside arrays and objects stay what they are.
    function describe(value, seen = new Set()) {
        if (Array.isArray(value) || isPlain(value)) {
            if (seen.has(value)) return '<cycle>';
            seen.add(value);
            const parts = Array.isArray(value)
                ? Array.from(value, (item) => describe(item, seen))
                : Object.keys(value).map((key) => `${JSON.stringify(key)}: ${describe(value[key], seen)}`);
            seen.delete(value);
            return Array.isArray(value) ? `[${parts.join(', ')}]` : `{${parts.join(', ')}}`;
        }
        if (value === undefined) return 'undefined';
        if (typeof value === 'object' && value !== null && typeof value.nodeName === 'string') return `<${value.nodeName}>`;
        return show(value);
    }

    const t = {
        // The console entries written from here on, as [level, ...args].
        logs: () => logs.map((entry) => [entry.level, ...entry.args]),
        // Runs `fn` and returns what it wrote to the console.
        console(fn) {
            const start = logs.length;
            fn();
            return logs.slice(start).map((entry) => [entry.level, ...entry.args]);
        },
        eq(actual, expected, what = 'value') {
            if (!Object.is(actual, expected)) throw new Error(`${what}: got ${show(actual)}, want ${show(expected)}`);
        },
        deepEq(actual, expected, what = 'value') {
            const at = difference(actual, expected, 'value', new Map());
            if (at !== undefined) throw new Error(`${what}: got ${describe(actual)}, want ${describe(expected)} (differs at ${at})`);
        },
        ok(condition, what) {
            if (!condition) throw new Error(what);
        },
        // Runs `fn` and returns what it threw; fails when it returns.
        throws(fn, what = 'call') {
            try {
                fn();
            } catch (error) {
                return error;
            }
            throw new Error(`${what} did not throw`);
        },
        show,
    };
    window.t = t;

    window.test = function (name, fn) {
        cases.push({ name, fn });
    };

    window.runTests = async function () {
        for (const { name, fn } of cases) {
            try {
                await fn(t);
                state.results.push({ name, ok: true });
            } catch (error) {
                state.results.push({ name, ok: false, message: error instanceof Error ? String(error) + '\n' + String(error.stack) : show(error) });
            }
        }
        state.done = true;
    };
})();
