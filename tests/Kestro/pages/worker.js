import { e, Fragment, hookState, useMemo, useReducer, useRef, useCallback, useEffect, start } from '../pkg/kestro.js';
import { NO_DOCUMENT, check, report, sameLogs } from './worker_cases.js';

function eq(actual, expected, what) {
    if (!Object.is(actual, expected)) throw new Error(`${what}: got ${String(actual)}, want ${String(expected)}`);
}

function thrown(fn) {
    try {
        fn();
    } catch (error) {
        return error;
    }
    throw new Error('did not throw');
}

check('e with a tag throws the no-document text', () => {
    eq(thrown(() => e('div', null)), NO_DOCUMENT, 'e');
    eq(thrown(() => Fragment({ children: 'x' })), NO_DOCUMENT, 'Fragment');
});

check('e with a component needs no document', () => {
    eq(e((props) => props.children, null, 'x'), 'x', 'component result');
});

check('the hooks that need no window work', () => {
    const [get, set] = hookState(1);
    const double = useMemo(() => get() * 2);
    set(4);
    eq(double(), 8, 'memo');
    const [state, dispatch] = useReducer((s, a) => s + a, 1);
    dispatch(2);
    eq(state(), 3, 'reducer');
    eq(useRef(7).current, 7, 'ref');
    const f = () => 0;
    eq(useCallback(f, []), f, 'callback');
    eq(start(), undefined, 'start');
});

check('useEffect throws the no-window text, after the malformed deps message', () => {
    eq(thrown(() => useEffect(() => {})), 'kestro: no window available', 'useEffect');
    const logs = [];
    const original = console.error;
    console.error = (...args) => logs.push(args);
    try {
        eq(thrown(() => useEffect(() => {}, 5)), 'kestro: no window available', 'useEffect with deps 5');
    } finally {
        console.error = original;
    }
    if (!sameLogs(logs, [["kestro: a hook's second argument must be an array of getters"]])) throw new Error(`logs: ${JSON.stringify(logs)}`);
});

report();
