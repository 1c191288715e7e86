// The reactive runtime at its edges: which computations one write runs, cleanups
// around nested runs, and tracking inside untracked scopes.
import { e, render, hookState, useMemo, useLayoutEffect } from '../pkg/kestro.js';

test('a write runs the subscribers of its moment, not those that join during the pass', (t) => {
    const [s, setS] = hookState(0);
    let inner = 0;
    // Each run of the outer computation creates one more inner one reading `s`.
    useMemo(() => {
        s();
        useMemo(() => { inner++; s(); });
    });
    inner = 0;
    setS(1);
    t.eq(inner, 2, 'the new inner runs at its creation only, the old one from the pass');
    inner = 0;
    setS(2);
    t.eq(inner, 3, 'the next write runs the two inner ones and creates a third');
});

test('a nested re-run of an effect leaves a cleanup that the outer run replaces uncalled', (t) => {
    const [s, setS] = hookState(0);
    const log = [];
    render(() => {
        useLayoutEffect(() => {
            const v = s();
            if (v === 1) setS(2);
            log.push('run ' + v);
            return () => log.push('cleanup ' + v);
        });
        return e('div', null);
    }, document.createElement('div'));
    setS(1);
    t.deepEq(log.splice(0), ['run 0', 'cleanup 0', 'run 2', 'run 1']);
    setS(3);
    t.deepEq(log, ['cleanup 1', 'run 3'], "the nested run's cleanup is never called");
});

test('a computation created inside an untracked scope tracks its own reads', (t) => {
    const [s, setS] = hookState(0);
    const [dep] = hookState(0);
    let inner = 0;
    let outer = 0;
    // With a dependency array the body runs untracked: only `dep` reruns the outer.
    useMemo(() => {
        outer++;
        useMemo(() => { inner++; s(); });
    }, [dep]);
    setS(1);
    t.eq(inner, 2, 'the inner computation follows s');
    t.eq(outer, 1, 'the untracked body did not subscribe to s');
});

test('a reader of a memo and of its source runs once per change of each, unordered', (t) => {
    const [s, setS] = hookState(1);
    const double = useMemo(() => s() * 2);
    const seen = [];
    useMemo(() => { seen.push(`${s()}/${double()}`); });
    seen.length = 0;
    setS(2);
    t.deepEq(seen, ['2/4', '2/4'], 'once through the memo (nested), once through the source');
    setS(2);
    t.deepEq(seen.length, 2, 'the same value runs nothing');
});

runTests();
