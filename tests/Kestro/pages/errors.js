// How failures leave the exports: the page's own thrown values pass through as they
// are, whatever they are, and a failure stays with the call it happened in.
import { e, render } from '../pkg/kestro.js';

const NOT_A_TAG = 'kestro: e() expects a string tag or a component function';

test('any thrown value comes out of e and render unchanged, falsy ones too', (t) => {
    const host = document.createElement('div');
    const values = [undefined, null, 0, -0, '', false, NaN, 'kestro: from the page', Symbol.for('thrown'), 10n, [1]];
    for (const value of values) {
        const raise = () => { throw value; };
        t.eq(t.throws(() => e(raise), `component throwing ${t.show(value)}`), value);
        t.eq(t.throws(() => e('div', { ref: raise }), `ref throwing ${t.show(value)}`), value);
        t.eq(t.throws(() => render(raise, host), `root throwing ${t.show(value)}`), value);
    }
    t.eq(host.childNodes.length, 0);
});

test('a failure stays with the call it happened in', (t) => {
    let inner;
    const result = e(() => {
        try {
            e(42);
        } catch (error) {
            inner = error;
        }
        return 'outer';
    });
    t.eq(result, 'outer', 'a nested failure caught by the page does not fail the outer call');
    t.eq(inner, NOT_A_TAG);

    const own = new Error('own');
    t.eq(t.throws(() => e(() => { e('b', null); throw own; })), own, 'a nested success does not hide the outer failure');

    const host = document.createElement('div');
    render(() => {
        try {
            render(() => null, host);
        } catch (error) {
            inner = error;
        }
        return e('p', null, 'mounted');
    }, host);
    t.eq(inner, 'kestro: the root component did not return a DOM node');
    t.eq(host.textContent, 'mounted');

    const error = new Error('in a child');
    let div;
    const logs = t.console(() => { div = e('div', null, () => { throw error; }, 'after'); });
    t.eq(div.textContent, 'after', 'a throwing function child does not fail e');
    t.deepEq(logs, [['error', 'kestro: error evaluating a binding:', error]]);
    t.eq(t.throws(() => e(null)), NOT_A_TAG, 'and the next failure is reported as ever');
    t.eq(e('i', null, 'ok').textContent, 'ok');
});

runTests();
