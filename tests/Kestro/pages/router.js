// The router: modes, navigation in both, matching, verb dispatch and the view.
import { e, createRouter, useMemo, hookState } from '../pkg/kestro.js';

const START = location.pathname + location.search;
const NOT_FOUND = { ok: false, status: 404, error: 'Not Found' };
const NOT_ALLOWED = { ok: false, status: 405, error: 'Method Not Allowed' };

// Sets the location without any event, for a router made afterwards to read.
const setLocation = (url) => history.replaceState(null, '', url);

// Waits, polling, until `condition` holds; a browser moves through its history later.
async function until(condition, what) {
    for (let i = 0; i < 500; i++) {
        if (condition()) return;
        await new Promise((resolve) => setTimeout(resolve, 10));
    }
    throw new Error(`never came: ${what}`);
}

// How many times a computation that calls `read` has run.
function runsOf(read) {
    const runs = { count: 0 };
    useMemo(() => { runs.count++; read(); });
    return runs;
}

test('createRouter takes only an array, and only the text "history" selects history mode', (t) => {
    for (const routes of [{}, 'routes', null, undefined, { length: 0 }]) {
        t.eq(t.throws(() => createRouter(routes), t.show(routes)), 'kestro: createRouter expects an array of routes');
    }
    setLocation(START + '#/apps');
    const routes = [{ path: '/:p' }];
    const hash = (router) => router.current()?.params.p === 'apps';
    const throwingMode = { get mode() { throw new Error('mode'); } };
    for (const options of [undefined, null, 'history', { mode: 'HISTORY' }, { mode: 'hash' }, { mode: 7 }, throwingMode, Object.assign(Object.create(null), { mode: 'history' })]) {
        t.ok(hash(createRouter(routes, options)), `hash mode for ${t.show(options)}`);
    }
    t.ok(!hash(createRouter(routes, { mode: 'history' })), 'history mode reads the path, not the fragment');
    setLocation(START);
});

test('a router is a plain object of six functions that need no `this`', (t) => {
    const router = createRouter([{ path: '/' }]);
    t.deepEq(Object.keys(router), ['navigate', 'back', 'current', 'match', 'request', 'View']);
    t.ok(Object.values(router).every((f) => typeof f === 'function'), 'all functions');
    const { match } = router;
    t.eq(match('/').path, '/', 'called apart from the object');
});

test('current() reads the fragment in hash mode and matches it', (t) => {
    const apps = { path: '/apps/:id' };
    const home = { path: '/' };
    setLocation(START + '#/apps/x?tab=2');
    const match = createRouter([apps, home]).current();
    t.deepEq(Object.keys(match), ['route', 'path', 'params', 'query']);
    t.eq(match.route, apps, 'the entry itself');
    t.eq(match.path, '/apps/x');
    t.deepEq(match.params, { id: 'x' });
    t.deepEq(match.query, { tab: '2' });
    // Only one "#" is taken off, and matching stops at the next one.
    for (const fragment of ['', '#', '##/apps/x']) {
        setLocation(START + fragment);
        t.eq(createRouter([apps, home]).current()?.route, home, `fragment ${t.show(fragment)}`);
    }
    setLocation(START + '#?a=1#x');
    t.deepEq(createRouter([home]).current().query, { a: '1#x' }, 'the query runs to the end');
    setLocation(START);
});

test('match() matches any path without subscribing; current() subscribes', (t) => {
    setLocation(START);
    const routes = [{ path: '/apps/:id' }, { path: '/' }];
    const router = createRouter(routes);
    t.eq(router.match(undefined).route, routes[1]);
    t.eq(router.match(7).route, routes[1]);
    const m = router.match('/apps/x?tab=2');
    t.eq(m.path, '/apps/x');
    t.deepEq(m.query, { tab: '2' });
    t.eq(router.match('/nothing/here'), null);
    t.eq(router.match('/apps//x/').path, '/apps//x/', 'the path is kept as given');
    const matched = runsOf(() => router.match('/'));
    const current = runsOf(() => router.current());
    router.navigate('/apps/y');
    t.eq(matched.count, 1, 'match read no signal');
    t.eq(current.count, 2, 'current ran again before navigate returned');
    routes.unshift({ path: '/apps/y', name: 'late' });
    t.eq(router.current().route.name, 'late', 'entries added later take part');
    setLocation(START);
});

test('navigate in hash mode sets or replaces the fragment, and refuses non-strings', async (t) => {
    setLocation(START);
    const router = createRouter([{ path: '/:page' }]);
    router.navigate('/start');
    const length = history.length;
    router.navigate('/a', { replace: true });
    t.eq(location.hash, '#/a');
    t.eq(history.length, length, 'replace leaves no new entry');
    router.navigate('/b', { replace: 0 });
    t.eq(location.hash, '#/b');
    t.eq(history.length, length + 1, 'a plain navigate adds one');
    router.navigate('/c', true);
    t.eq(history.length, length + 2, 'options that are not an object do not replace');
    t.eq(router.current().params.page, 'c');

    for (const path of [42, undefined, null, ['/d'], { toString: () => '/d' }]) {
        const logs = t.console(() => t.eq(router.navigate(path), undefined));
        t.deepEq(logs, [['error', 'kestro: router.navigate expects a string path']], t.show(path));
    }
    t.eq(location.hash, '#/c', 'nothing changed');
    t.eq(router.current().params.page, 'c');

    router.navigate('/x y');
    t.eq(router.current().path, location.hash.slice(1), 'the path as the browser reports it');
    await until(() => true, 'a turn');
    setLocation(START);
});

test('the router follows fragment changes and back() made elsewhere', async (t) => {
    setLocation(START);
    const router = createRouter([{ path: '/:page' }]);
    router.navigate('/one');
    router.navigate('/two');
    const runs = runsOf(() => router.current());
    location.hash = '/three';
    await until(() => router.current()?.params.page === 'three', 'the hashchange');
    t.eq(runs.count, 2, 'one run for the change, none for the echo of navigate');
    t.eq(router.back(), undefined);
    await until(() => router.current()?.params.page === 'two', 'the move back');
    setLocation(START);
});

test('history mode pushes and replaces entries and follows popstate', async (t) => {
    const routes = [{ path: '/h/:n' }];
    const router = createRouter(routes, { mode: 'history' });
    t.eq(router.current(), null, 'the test page itself matches nothing');
    // At the end of the history, so that each new entry makes it longer.
    router.navigate('/h/0');
    const length = history.length;
    router.navigate('/h/1?x=2');
    t.eq(location.pathname, '/h/1');
    t.eq(history.length, length + 1);
    const m = router.current();
    t.eq(m.path, '/h/1');
    t.deepEq(m.params, { n: '1' });
    t.deepEq(m.query, { x: '2' });
    router.navigate('/h/2', { replace: true });
    t.eq(history.length, length + 1, 'replaced');
    router.navigate('/h/3#top');
    t.eq(router.current().params.n, '3', 'the fragment is not part of the path');
    router.back();
    await until(() => router.current()?.params.n === '2', 'popstate');
    setLocation(START);
});

test('request dispatches by verb to the first matching entry', (t) => {
    const calls = [];
    const handler = (verb) => function (...args) {
        calls.push([verb, this, ...args]);
        return verb;
    };
    const routes = [
        null, 7, { path: 5 }, { get path() { throw new Error('path'); } },
        { path: '/', GET: handler('GET') },
        { path: '/fs/:appId', GET: handler('GET'), POST: handler('POST'), PUT: handler('PUT'), DELETE: handler('DELETE'), CUSTOM: handler('CUSTOM') },
        { path: '/x' },
        { path: '/x', GET: handler('later') },
        { path: '/y', GET: 'not a function', get POST() { throw new Error('verb'); } },
    ];
    const router = createRouter(routes);
    const cases = [
        [{ path: '/fs/a' }, 'GET', 'GET'],
        [{ method: 'get', path: '/fs/a' }, 'GET', 'get'],
        [{ method: 'pOsT', path: '/fs/a' }, 'POST', 'pOsT'],
        [{ method: 'PUT', path: '/fs/a' }, 'PUT', 'PUT'],
        [{ method: 'delete', path: '/fs/a' }, 'DELETE', 'delete'],
        [{ method: 'PATCH', path: '/fs/a', op: 'sync' }, 'CUSTOM', 'PATCH'],
        [{ method: '', path: '/fs/a' }, 'CUSTOM', ''],
        [{ method: 'GETS', path: '/fs/a' }, 'CUSTOM', 'GETS'],
        [{ method: 7, path: '/fs/a' }, 'GET', 'GET'],
        [null, 'GET', 'GET'],
        ['x', 'GET', 'GET'],
        [{ path: 1 }, 'GET', 'GET'],
    ];
    for (const [req, verb, method] of cases) {
        calls.length = 0;
        t.eq(router.request(req), verb, `request(${t.show(req)})`);
        t.eq(calls.length, 1);
        const [called, self, ...args] = calls[0];
        t.eq(called, verb);
        t.eq(self, null, 'called with this null');
        const handed = args[args.length - 1];
        t.deepEq(Object.keys(handed), ['method', 'path', 'params', 'query', 'body', 'op']);
        t.eq(handed.method, method);
        if (verb === 'CUSTOM') t.deepEq(args, [handed.op, handed], 'a custom handler gets the op first');
        else t.eq(args.length, 1);
    }
    t.deepEq(router.request({ path: '/nope' }), NOT_FOUND);
    t.deepEq(Object.keys(router.request({ path: '/nope' })), ['ok', 'status', 'error']);
    t.deepEq(router.request({ path: '/x' }), NOT_ALLOWED, 'the first match decides');
    t.deepEq(router.request({ path: '/y' }), NOT_ALLOWED, 'a verb that is not a function');
    t.deepEq(router.request({ method: 'POST', path: '/y' }), NOT_ALLOWED, 'a verb getter that throws');
    t.deepEq(router.request({ method: 'POST', path: '/' }), NOT_ALLOWED);
    t.eq(calls.some(([verb]) => verb === 'later'), false);
    routes.push({ path: '/new', GET: () => 'new' });
    t.eq(router.request({ path: '/new' }), 'new', 'an entry pushed later is found');
});

test('the handler request carries the request members untouched', async (t) => {
    let seen;
    const result = { any: 'thing' };
    const router = createRouter([{ path: '/fs/:appId', GET: (req) => { seen = req; return result; }, CUSTOM: (op, req) => { seen = req; } }]);
    const query = { q: 1 };
    const body = [1, 2];
    t.eq(router.request({ path: '/fs/app?x=1#f', query, body, op: 'read' }), result, 'the result unchanged');
    t.eq(seen.path, '/fs/app?x=1#f', 'the path keeps its query');
    t.deepEq(seen.params, { appId: 'app' });
    t.eq(seen.query, query, 'the query member itself, not the parsed path');
    t.eq(seen.body, body);
    t.eq(seen.op, 'read');
    router.request({ path: '/fs/app' });
    t.eq(seen.query, undefined);
    t.eq(seen.body, undefined);
    t.eq(seen.op, '');
    router.request({ method: 'X', path: '/fs/app', op: 5, get body() { throw new Error('body'); } });
    t.eq(seen.op, '', 'an op that is not a string');
    t.eq(seen.body, undefined, 'a throwing getter is an absent member');

    const error = new Error('handler');
    const failing = createRouter([
        { path: '/', GET: () => { throw error; } },
        { path: '/async', GET: async () => { throw error; } },
    ]);
    const logs = t.console(() => t.eq(failing.request(null), undefined));
    t.deepEq(logs, [], 'a throwing handler is dropped without a word');
    const rejected = failing.request({ path: '/async' });
    t.ok(rejected instanceof Promise, 'an async handler gives its promise');
    t.eq(await rejected.then(() => 'resolved', (reason) => reason), error);
});

test('View shows the matched route and renders again on navigation', (t) => {
    setLocation(START + '#/');
    const seen = [];
    const routes = [
        { path: '/', component: () => e('p', null, 'home') },
        { path: '/apps/:id', component: function (props) { seen.push([this, props]); return e('b', null, props.params.id); } },
        { path: '/text', component: () => ['a', 1, () => 'f'] },
        { path: '/none' },
        { path: '/bad', component: 'not a function' },
    ];
    const router = createRouter(routes);
    const view = e(router.View, {});
    t.eq(view.nodeName, 'DIV');
    t.eq(view.getAttribute('style'), 'display: contents');
    t.eq(view.childNodes.length, 1);
    const inner = view.firstChild;
    t.eq(inner.nodeName, 'DIV');
    t.eq(inner.getAttribute('style'), 'display: contents');
    t.eq(inner.innerHTML, '<p>home</p>');

    router.navigate('/apps/x?tab=2');
    t.eq(inner.innerHTML, '<b>x</b>', 'rendered again before navigate returned');
    const [self, props] = seen[0];
    t.eq(self, null, 'called with this null');
    t.deepEq(Object.keys(props), ['params', 'query', 'path']);
    t.deepEq(props, { params: { id: 'x' }, query: { tab: '2' }, path: '/apps/x' });

    router.navigate('/text');
    t.eq(inner.textContent, 'a1f', 'texts, arrays and functions inserted as children');
    router.navigate('/nowhere');
    t.eq(inner.childNodes.length, 0, 'no match leaves it empty');
    for (const path of ['/none', '/bad']) {
        const logs = t.console(() => router.navigate(path));
        t.deepEq(logs, [['error', 'kestro: matched route has no `component`']], path);
        t.eq(inner.childNodes.length, 0);
    }
    router.navigate('/apps/y');
    t.eq(inner.textContent, 'y', 'a matching component fills it again');

    const second = router.View();
    t.ok(second !== view, 'each call makes its own pair of divs');
    t.eq(second.firstChild.textContent, 'y');
    router.navigate('/');
    t.eq(inner.textContent, 'home');
    t.eq(second.firstChild.textContent, 'home');
    setLocation(START);
});

test('View reports a throwing component and follows what the component reads', (t) => {
    setLocation(START + '#/');
    const error = new Error('render');
    const [count, setCount] = hookState(0);
    let renders = 0;
    const router = createRouter([
        { path: '/', component: () => { renders++; return 'count ' + count(); } },
        { path: '/throw', component: () => { throw error; } },
    ]);
    const inner = router.View().firstChild;
    t.eq(inner.textContent, 'count 0');
    setCount(1);
    t.eq(inner.textContent, 'count 1', 'a signal the component reads renders the route again');
    t.eq(renders, 2);
    const logs = t.console(() => router.navigate('/throw'));
    t.deepEq(logs, [['error', 'kestro: error rendering the matched route:', error]]);
    t.eq(inner.childNodes.length, 0);
    setCount(2);
    t.eq(renders, 2, 'the last run read only the path');
    setLocation(START);
});

test('a component that navigates leaves the view showing the new route alone', (t) => {
    setLocation(START + '#/login');
    let router;
    router = createRouter([
        { path: '/', component: () => { router.navigate('/login'); return e('p', null, 'home'); } },
        { path: '/login', component: () => e('p', null, 'login') },
    ]);
    const inner = router.View().firstChild;
    router.navigate('/');
    t.eq(location.hash, '#/login');
    t.eq(inner.innerHTML, '<p>login</p>');
    setLocation(START);
});

runTests();
