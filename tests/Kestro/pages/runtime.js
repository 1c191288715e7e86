// The reactive runtime, reached through the hooks: which writes run which
// computations, in what order, and what reaches the console.
import { e, render, hookState, useMemo, useReducer, useEffect, useLayoutEffect, useRef, useCallback, useDebugValue } from '../pkg/kestro.js';

// A computation that counts its runs and reads what `read` reads.
function counted(read) {
    const runs = { count: 0 };
    useMemo(() => { runs.count++; read(); });
    return runs;
}

// Mounts a component so that its layout effects run as Effect computations.
function mount(component) {
    const host = document.createElement('div');
    render(component, host);
    return host;
}

test('a write runs subscribers only when the value differs by Object.is', (t) => {
    const same = {};
    const cases = [
        [1, 1, 0], ['a', 'a', 0], [NaN, NaN, 0], [0, -0, 1], [-0, 0, 1], [null, undefined, 1],
        [same, same, 0], [{ a: 1 }, { a: 1 }, 1], [1, '1', 1], [true, 1, 1],
    ];
    for (const [initial, next, runs] of cases) {
        const [get, set] = hookState(initial);
        const seen = counted(get);
        set(() => next);
        t.eq(seen.count - 1, runs, `${t.show(initial)} -> ${t.show(next)}`);
        t.ok(Object.is(get(), runs ? next : initial), 'the stored value keeps its identity');
    }
});

test('a signal read twice in a run is linked once', (t) => {
    const [get, set] = hookState(0);
    const seen = counted(() => { get(); get(); });
    set(1);
    set(2);
    t.eq(seen.count, 3);
});

test('dependencies are those of the latest run', (t) => {
    const [s, setS] = hookState(0);
    const [flag, setFlag] = hookState(true);
    const seen = counted(() => { if (flag()) s(); });
    setS(1);
    t.eq(seen.count, 2, 'S is read while T holds true');
    setFlag(false);
    setS(2);
    t.eq(seen.count, 3, 'S no longer runs it');
    setFlag(true);
    setS(3);
    t.eq(seen.count, 5);
});

test('a re-run moves a computation to the end of its subscriber lists', (t) => {
    const [x, setX] = hookState(0);
    const [y, setY] = hookState(0);
    const order = [];
    useMemo(() => { x(); y(); order.push('A'); });
    useMemo(() => { x(); order.push('B'); });
    setX(1);
    t.deepEq(order.splice(0), ['A', 'B', 'A', 'B']);
    setY(1);
    setX(2);
    t.deepEq(order, ['A', 'B', 'A']);
});

test('many subscribers keep the order of their latest runs through writes, moves and drops', (t) => {
    const [x, setX] = hookState(0);
    const order = [];
    const own = [];
    const [off, setOff] = hookState(false);
    for (let i = 0; i < 40; i++) {
        const [mine, setMine] = hookState(0);
        own.push(setMine);
        // Every 10th stops reading x once `off` holds.
        useMemo(() => { mine(); if (i % 10 !== 0 || !off()) x(); order.push(i); });
    }
    const all = [...Array(40).keys()];
    order.length = 0;
    for (let round = 1; round <= 3; round++) {
        setX(round);
        t.deepEq(order.splice(0), all, `write ${round}`);
    }
    // A run in the middle and one at the front move them to the end.
    own[17](1);
    own[0](1);
    order.length = 0;
    setX(10);
    const moved = all.filter((i) => i !== 17 && i !== 0).concat([17, 0]);
    t.deepEq(order.splice(0), moved, 'moved to the end');
    setOff(true);
    order.length = 0;
    setX(11);
    t.deepEq(order.splice(0), moved.filter((i) => i % 10 !== 0), 'those that stopped reading x are dropped');
});

test('a throwing computation keeps the reads made before the throw', (t) => {
    const [s, setS] = hookState(0);
    const [later] = hookState(0);
    const error = new Error('boom');
    let runs = 0;
    const logs = t.console(() => useMemo(() => { runs++; s(); if (runs < 3) throw error; later(); }));
    t.deepEq(logs.map((l) => l.slice(0, 2)), [['error', 'kestro: error evaluating a binding:']]);
    t.eq(logs[0][2], error, 'the thrown value is the second argument');
    const again = t.console(() => setS(1));
    t.eq(runs, 2);
    t.eq(again.length, 1);
    setS(2);
    t.eq(runs, 3);
});

test('writes are not batched and nested writes run depth first', (t) => {
    const [a, setA] = hookState(0);
    const [b, setB] = hookState(0);
    const seen = counted(() => { a(); b(); });
    setA(1);
    setB(1);
    t.eq(seen.count, 3, 'one run per write');

    const order = [];
    const [src, setSrc] = hookState(0);
    const [mid, setMid] = hookState(0);
    useMemo(() => { order.push('writer ' + src()); setMid(src() * 10); order.push('writer done'); });
    useMemo(() => { order.push('reader ' + mid()); });
    order.length = 0;
    setSrc(1);
    t.deepEq(order, ['writer 1', 'reader 10', 'writer done']);
});

test('a clamp that writes its own signal runs twice, nested', (t) => {
    const [v, setV] = hookState(0);
    const trace = [];
    let depth = 0;
    useMemo(() => {
        depth++;
        const value = v();
        trace.push(`enter ${depth} ${value}`);
        if (value > 10) setV(10);
        trace.push(`leave ${depth}`);
        depth--;
    });
    trace.length = 0;
    setV(50);
    t.deepEq(trace, ['enter 1 50', 'enter 2 10', 'leave 2', 'leave 1']);
    t.eq(v(), 10);
});

test('a binding that writes a signal it reads ends on the value of its last run', (t) => {
    // The nested run applies the clamped value; the outer run, which read the value
    // before its own write, must not put the old one back.
    const cases = [
        ['content', (v, clamp) => {
            const p = e('p', null, () => { const x = v(); clamp(x); return x; });
            return () => p.textContent;
        }],
        ['attribute', (v, clamp) => {
            const p = e('p', { title: () => { const x = v(); clamp(x); return x; } });
            return () => p.getAttribute('title');
        }],
        ['memo', (v, clamp) => {
            const m = useMemo(() => { const x = v(); clamp(x); return x; });
            return () => String(m());
        }],
    ];
    for (const [name, build] of cases) {
        const [v, setV] = hookState(0);
        const shown = build(v, (x) => { if (x > 10) setV(10); });
        t.eq(shown(), '0', `${name}: first run`);
        setV(50);
        t.eq(v(), 10, `${name}: clamped`);
        t.eq(shown(), '10', `${name}: shows the clamped value`);
        setV(3);
        t.eq(shown(), '3', `${name}: follows later writes`);
    }
});

test('a chain of runs that never ends stops at the engine stack limit, the module intact', (t) => {
    const [get, set] = hookState(0);
    const logs = t.console(() => useMemo(() => { const v = get(); set(v + 1); }));
    t.ok(get() > 100, `the chain went deep (${get()})`);
    t.ok(logs.length >= 1, 'the end of the chain is written');
    for (const entry of logs) t.eq(entry[1], 'kestro: error evaluating a binding:', 'messages are intact');
    const [b, setB] = hookState(0);
    b();
    const reached = get();
    t.deepEq(t.console(() => setB(1)), [], 'a read outside any run subscribed nothing');
    t.eq(get(), reached, 'the chain did not start again');
    t.eq(e('p', null, 'ok', 1.5).textContent, 'ok1.5');
});

test('a memo runs its readers only when its result changes', (t) => {
    const [n, setN] = hookState(1);
    let computed = 0;
    const parity = useMemo(() => { computed++; return n() % 2; });
    t.eq(parity(), 1, 'computed before useMemo returns');
    parity();
    t.eq(computed, 1, 'reading computes nothing');
    const seen = counted(parity);
    setN(3);
    t.eq(computed, 2);
    t.eq(seen.count, 1, 'same result: readers stay');
    setN(4);
    t.eq(seen.count, 2);
});

test('an effect cleanup runs untracked just before the next run, and never otherwise', (t) => {
    const [dep, setDep] = hookState(0);
    const [other, setOther] = hookState(0);
    const log = [];
    mount(() => {
        useLayoutEffect(() => {
            const seen = dep();
            log.push('run ' + seen);
            return function (...args) { other(); log.push(`cleanup ${seen} args=${args.length}`); };
        });
        useLayoutEffect(() => { dep(); log.push('plain'); return 5; });
        return e('div', null);
    });
    t.deepEq(log.splice(0), ['run 0', 'plain']);
    setDep(1);
    t.deepEq(log.splice(0), ['cleanup 0 args=0', 'run 1', 'plain']);
    setOther(1);
    t.deepEq(log, [], 'a signal read by the cleanup is no dependency');
});

test('a throwing cleanup is written and the run goes on', (t) => {
    const [dep, setDep] = hookState(0);
    const error = new Error('cleanup');
    let runs = 0;
    mount(() => {
        useLayoutEffect(() => { dep(); runs++; return () => { throw error; }; });
        return e('div', null);
    });
    const logs = t.console(() => setDep(1));
    t.deepEq(logs, [['error', 'kestro: error in effect cleanup:', error]]);
    t.eq(runs, 2);
});

test('an effect that throws is left without a cleanup', (t) => {
    const [dep, setDep] = hookState(0);
    const log = [];
    mount(() => {
        useLayoutEffect(() => {
            const v = dep();
            if (v === 1) throw new Error('x');
            return () => log.push('cleanup ' + v);
        });
        return e('div', null);
    });
    t.console(() => setDep(1));
    setDep(2);
    t.deepEq(log, ['cleanup 0'], 'the cleanup of run 0 ran once, the throwing run left none');
});

test('a console that throws does not break a write', (t) => {
    const [get, set] = hookState(0);
    const original = console.error;
    console.error = () => { throw new Error('console'); };
    try {
        useMemo(() => { if (get() > 0) throw new Error('binding'); });
        set(1);
    } finally {
        console.error = original;
    }
    t.eq(get(), 1);
});

test('state setters, updaters and reducers', (t) => {
    const [get, set] = hookState(1);
    t.eq(set((x) => x + 1), undefined);
    t.eq(get(), 2);
    set(7);
    t.eq(get(), 7);
    const fn = () => 'stored';
    const [held, setHeld] = hookState(fn);
    t.eq(held(), fn, 'a function stored as the initial state');
    setHeld(() => fn);
    t.eq(held(), fn);

    const seen = counted(get);
    const logs = t.console(() => set(() => { throw new Error('updater'); }));
    t.deepEq(logs, [], 'a throwing updater writes nothing');
    t.eq(get(), 7);
    t.eq(seen.count, 1);

    const [state, dispatch] = useReducer((s, action) => { if (action === 'bad') throw new RangeError('r'); return s + action; }, 10);
    dispatch(5);
    t.eq(state(), 15);
    const reducerLogs = t.console(() => dispatch('bad'));
    t.eq(reducerLogs.length, 1);
    t.eq(reducerLogs[0][1], 'kestro: error in reducer:');
    t.ok(reducerLogs[0][2] instanceof RangeError, 'with the error');
    t.eq(state(), 15, 'state unchanged');
    const [, noReducer] = useReducer(5, 0);
    t.eq(t.console(() => noReducer(1))[0][1], 'kestro: error in reducer:', 'a reducer that is no function');
});

test('hook dependencies: arrays of getters, malformed arguments', (t) => {
    const [a, setA] = hookState(0);
    const [b, setB] = hookState(0);
    let runs = 0;
    useMemo(() => { runs++; b(); }, [a]);
    setB(1);
    t.eq(runs, 1, 'reads in the body are no dependencies');
    setA(1);
    t.eq(runs, 2);

    let once = 0;
    const badLogs = t.console(() => useMemo(() => { once++; a(); }, 5));
    t.deepEq(badLogs, [['error', "kestro: a hook's second argument must be an array of getters"]]);
    setA(2);
    t.eq(once, 1, 'runs once and never again');

    let valued = 0;
    const valueLogs = t.console(() => useMemo(() => { valued++; }, [a()]));
    t.deepEq(valueLogs, [['error', 'kestro: dependencies must be getters (functions) \u2014 pass `count`, not `count()`']]);
    setA(3);
    t.eq(valued, 1);

    const error = new Error('memo');
    const memo = useMemo(() => { a(); throw error; }, [a]);
    t.eq(memo(), undefined);
    const memoLogs = t.console(() => setA(4));
    t.deepEq(memoLogs, [['error', 'kestro: error in an effect/memo:', error]]);

    const silent = t.console(() => useMemo(() => 1, [() => { throw new Error('getter'); }]));
    t.deepEq(silent, [], 'a throwing dependency getter is dropped');
});

test('every deps value that is no array, a lone getter too, runs the body once after one message', (t) => {
    const [a, setA] = hookState(0);
    const MALFORMED = "kestro: a hook's second argument must be an array of getters";
    for (const deps of [5, 'count', true, {}, { length: 1, 0: a }, a, 0n]) {
        let runs = 0;
        const logs = t.console(() => useMemo(() => { runs++; a(); }, deps));
        t.deepEq(logs, [['error', MALFORMED]], `${t.show(deps)} at the call`);
        t.deepEq(t.console(() => setA((x) => x + 1)), [], `${t.show(deps)} nothing on a later write`);
        t.eq(runs, 1, `${t.show(deps)} runs once`);
    }
    for (const deps of [undefined, null]) {
        let runs = 0;
        t.deepEq(t.console(() => useMemo(() => { runs++; a(); }, deps)), [], `${t.show(deps)} writes nothing`);
        setA((x) => x + 1);
        t.eq(runs, 2, `${t.show(deps)} tracks what the body reads`);
    }
});

test('a deps array is held by reference and read whole on every run', (t) => {
    const [a, setA] = hookState(0);
    const [b, setB] = hookState(0);
    const [c, setC] = hookState(0);
    const GETTERS = 'kestro: dependencies must be getters (functions) \u2014 pass `count`, not `count()`';
    const calls = [];
    const getter = function (...args) {
        calls.push({ self: this, count: args.length });
        return a();
    };
    const deps = [getter, 5, 'x', b];
    let runs = 0;
    const first = t.console(() => useMemo(() => { runs++; c(); }, deps));
    t.deepEq(first, [['error', GETTERS], ['error', GETTERS]], 'one message per entry that is no getter');
    t.deepEq(calls, [{ self: null, count: 0 }], 'a getter is called with no arguments and this null');
    t.deepEq(t.console(() => setB(1)), [['error', GETTERS], ['error', GETTERS]], 'a getter after them still counts, and each run writes again');
    t.eq(runs, 2);

    deps.length = 0;
    deps.push(c);
    setA(1);
    t.eq(runs, 3, 'the entries of the latest run are the dependencies');
    t.deepEq(t.console(() => setC(1)), [], 'an entry added later counts from the next run');
    t.eq(runs, 4);
    setB(2);
    t.eq(runs, 4, 'an entry removed counts no more');

    const [d, setD] = hookState(0);
    let guarded = 0;
    useMemo(() => { guarded++; }, [() => { d(); throw new Error('getter'); }]);
    t.deepEq(t.console(() => setD(1)), [], 'a throwing getter writes nothing');
    t.eq(guarded, 2, 'and what it read before the throw stays a dependency');
});

test('a throwing body: with deps the memo becomes undefined, without deps it keeps its value', (t) => {
    const [n, setN] = hookState(1);
    const error = new Error('body');
    const withDeps = useMemo(() => { if (n() === 2) throw error; return n() * 10; }, [n]);
    const tracked = useMemo(() => { if (n() === 2) throw error; return n() * 100; });
    const seen = [];
    useMemo(() => { seen.push([withDeps(), tracked()]); });
    const logs = t.console(() => setN(2));
    t.deepEq(logs, [['error', 'kestro: error in an effect/memo:', error], ['error', 'kestro: error evaluating a binding:', error]]);
    t.eq(withDeps(), undefined, 'written undefined');
    t.eq(tracked(), 100, 'keeps the value of its last good run');
    t.deepEq(seen, [[10, 100], [undefined, 100]], 'the readers run for the undefined alone');
});

test('updaters and reducers run in the tracking context of their caller', (t) => {
    const [source, setSource] = hookState(1);
    const [state, setState] = hookState(0);
    const [reduced, dispatch] = useReducer((s, step) => source() * step, 0);
    let runs = 0;
    useMemo(() => {
        runs++;
        setState(() => source() + 1);
        dispatch(10);
    });
    t.deepEq([state(), reduced(), runs], [2, 10, 1]);
    setSource(2);
    t.deepEq([state(), reduced(), runs], [3, 20, 2], 'what they read subscribed the computation that called them');
    let outside = 0;
    useMemo(() => { outside++; state(); });
    setState((x) => x + source());
    t.eq(outside, 2);
    setSource(3);
    t.eq(runs, 3);
});

test('useEffect runs after the current task, then synchronously on changes', async (t) => {
    const [dep, setDep] = hookState(0);
    const log = [];
    t.eq(useEffect(() => { log.push('run ' + dep()); return () => log.push('cleanup'); }), undefined);
    t.deepEq(log, [], 'nothing runs during the call');
    await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    t.deepEq(log.splice(0), ['run 0']);
    setDep(1);
    t.deepEq(log.splice(0), ['cleanup', 'run 1']);

    let count = 0;
    useEffect(() => { count++; dep(); }, []);
    const logs = t.console(() => useEffect(() => { count++; }, 5));
    t.eq(logs.length, 1, 'a malformed deps message at the call');
    await new Promise((resolve) => setTimeout(resolve, 0));
    setDep(2);
    t.eq(count, 2, 'both effects ran exactly once');
});

test("useEffect writes a malformed deps message at the call and a getter message at its run", async (t) => {
    const [count, setCount] = hookState(0);
    let runs = 0;
    const GETTERS = 'kestro: dependencies must be getters (functions) \u2014 pass `count`, not `count()`';
    const atCall = t.console(() => {
        useEffect(() => { runs++; }, 'count');
        useEffect(() => { runs++; count(); }, [count()]);
    });
    t.deepEq(atCall, [['error', "kestro: a hook's second argument must be an array of getters"]]);
    const atRun = t.logs().length;
    await Promise.resolve();
    t.deepEq(t.logs().slice(atRun), [['error', GETTERS]], 'the getter message at the only run');
    t.eq(runs, 2);
    setCount(1);
    t.eq(runs, 2, 'neither effect runs again');
});

test('useEffect with deps [count] runs on count alone, its cleanup first', async (t) => {
    const [count, setCount] = hookState(0);
    const [other, setOther] = hookState(0);
    const log = [];
    useEffect(() => {
        log.push(`run ${count()} ${other()}`);
        return () => log.push('cleanup');
    }, [count]);
    await Promise.resolve();
    setOther(1);
    t.deepEq(log.splice(0), ['run 0 0'], 'a signal read inside the effect is no dependency');
    setCount(1);
    t.deepEq(log, ['cleanup', 'run 1 1']);
});

test('an effect of a rendered component runs after render returns, layout effects before', async (t) => {
    const host = document.createElement('div');
    const order = [];
    render(() => {
        useEffect(() => { order.push('effect, mounted=' + (host.firstChild !== null)); });
        useLayoutEffect(() => { order.push('layout, mounted=' + (host.firstChild !== null)); });
        return e('p', null);
    }, host);
    order.push('render returned');
    await Promise.resolve();
    t.deepEq(order, ['layout, mounted=true', 'render returned', 'effect, mounted=true']);
});

test('useRef throws what setting current throws', (t) => {
    const error = new Error('current');
    Object.defineProperty(Object.prototype, 'current', { set() { throw error; }, configurable: true });
    try {
        t.eq(t.throws(() => useRef(1)), error);
    } finally {
        delete Object.prototype.current;
    }
    const ref = useRef(undefined);
    t.ok(Object.hasOwn(ref, 'current') && ref.current === undefined, 'an undefined initial value is still set');
});

test('useRef, useCallback and useDebugValue', (t) => {
    const ref = useRef(5);
    t.deepEq(Object.keys(ref), ['current']);
    t.eq(ref.current, 5);
    t.ok(useRef(5) !== ref, 'a new object each call');
    const f = () => 1;
    t.eq(useCallback(f, 'anything'), f);
    t.deepEq(t.console(() => useDebugValue('v', () => { throw new Error('not called'); })), []);
    globalThis.__KESTRO_DEBUG__ = 1;
    try {
        const logs = t.console(() => {
            useDebugValue('v');
            useDebugValue('v', (x) => x + '!');
            useDebugValue('v', null);
            useDebugValue('v', () => { throw new Error('dropped'); });
        });
        t.deepEq(logs, [['debug', 'useDebugValue:', 'v'], ['debug', 'useDebugValue:', 'v!'], ['debug', 'useDebugValue:', 'v'], ['debug', 'useDebugValue:', 'v']]);
    } finally {
        delete globalThis.__KESTRO_DEBUG__;
    }
});

test('useDebugValue reads the debug flag at every call and shows what the formatter gives', (t) => {
    const calls = [];
    const formatter = function (...args) {
        calls.push({ self: this, args });
        return 'formatted';
    };
    try {
        for (const [flag, shown] of [[0, false], ['', false], [null, false], [false, false], [NaN, false], [undefined, false],
            [1, true], ['0', true], [[], true], [{}, true]]) {
            globalThis.__KESTRO_DEBUG__ = flag;
            calls.length = 0;
            const logs = t.console(() => useDebugValue('v', formatter));
            t.deepEq(logs, shown ? [['debug', 'useDebugValue:', 'formatted']] : [], `flag ${t.show(flag)}`);
            t.deepEq(calls, shown ? [{ self: null, args: ['v'] }] : [], `flag ${t.show(flag)}: the formatter's calls`);
        }
        globalThis.__KESTRO_DEBUG__ = true;
        const value = { a: 1 };
        const logs = t.console(() => {
            useDebugValue(value, undefined);
            useDebugValue(value, 5);
            useDebugValue(value, () => undefined);
        });
        t.deepEq(logs.map((entry) => entry.length), [3, 3, 3]);
        t.ok(logs[0][2] === value && logs[1][2] === value, 'no formatter, or one that cannot be called: the value itself');
        t.eq(logs[2][2], undefined, "a formatter's undefined is shown as it is");
        delete globalThis.__KESTRO_DEBUG__;
        let read = 0;
        Object.defineProperty(globalThis, '__KESTRO_DEBUG__', { get() { read++; throw new Error('flag'); }, configurable: true });
        calls.length = 0;
        t.deepEq(t.console(() => { useDebugValue('v', formatter); useDebugValue('v', formatter); }), [], 'a flag that cannot be read');
        t.deepEq([read, calls.length], [2, 0], 'is read at each call, and the formatter is not called');
    } finally {
        delete globalThis.__KESTRO_DEBUG__;
    }
});

test('a component built inside a computation subscribes it', (t) => {
    const [outer, setOuter] = hookState('a');
    let built = 0;
    const Child = () => { built++; return e('b', null, outer()); };
    const div = e('div', null, () => e(Child, null));
    t.eq(div.textContent, 'a');
    setOuter('b');
    t.eq(built, 2, 'the function child rebuilt the component');
    t.eq(div.textContent, 'b');
});

runTests();
