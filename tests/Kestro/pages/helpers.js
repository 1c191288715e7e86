// The class helpers, matching and the router in a realm without a window (run by
// worker.html?helpers): they work, and the router reads an empty path and listens to
// nothing.
import { cx, cva, matchRoute, parseQuery, createRouter, e } from '../pkg/kestro.js';
import { NO_DOCUMENT, check, report } from './worker_cases.js';

function eq(actual, expected, what) {
    if (!Object.is(actual, expected)) throw new Error(`${what}: got ${String(actual)}, want ${String(expected)}`);
}

check('cx, cva, matchRoute and parseQuery work', () => {
    eq(cx('a', ['b']), 'a b', 'cx');
    eq(cva({ base: 'x', variants: { s: { a: 'y' } } })({ s: 'a' }), 'x y', 'cva');
    eq(matchRoute('/apps/:id', '/apps/1').id, '1', 'matchRoute');
    eq(parseQuery('a=%41').a, 'A', 'parseQuery');
});

check('a router works with the empty path', () => {
    const home = { path: '/', GET: () => 'got' };
    const router = createRouter([home, { path: '/a' }], { mode: 'history' });
    eq(router.current().route, home, 'current');
    router.navigate('/a');
    eq(router.current().route, home, 'navigate leaves the empty path');
    eq(router.back(), undefined, 'back');
    eq(router.match('/a').path, '/a', 'match');
    eq(router.request({}), 'got', 'request');
    let thrown;
    try {
        e(router.View, {});
    } catch (error) {
        thrown = error;
    }
    eq(thrown, NO_DOCUMENT, 'View');
});

report();
