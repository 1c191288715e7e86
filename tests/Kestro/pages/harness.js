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
        try {
            return JSON.stringify(value) ?? String(value);
        } catch {
            return String(value);
        }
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
            const a = JSON.stringify(actual);
            const b = JSON.stringify(expected);
            if (a !== b) throw new Error(`${what}: got ${a}, want ${b}`);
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
