// Route patterns against paths, and query strings, through matchRoute and parseQuery.
import { matchRoute, parseQuery } from '../pkg/kestro.js';

// Params and query objects in a fixed key order, so that cases compare as JSON.
const sorted = (object) => (object === null ? null : Object.fromEntries(Object.entries(object).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))));

test('matchRoute binds params and wildcards by the segment rules', (t) => {
    const cases = [
        ['/', '', {}],
        ['', '/', {}],
        ['', '', {}],
        ['/', '/a', null],
        ['/apps/:id', '/apps/', null],
        ['/apps/:id', '/apps/x/y', null],
        ['/apps/:id', '/apps/x?y=1#z', { id: 'x' }],
        ['/apps/:id', '/apps/x#z?y=1', { id: 'x' }],
        ['/apps/:id', '/apps/x/', { id: 'x' }],
        ['//apps///:id//', 'apps/x', { id: 'x' }],
        ['/apps/:id', '//apps//x//', { id: 'x' }],
        ['/Apps', '/apps', null],
        ['/a/:id', '/a/hello%20world', { id: 'hello%20world' }],
        ['/a/:id', '/a/h+é', { id: 'h+é' }],
        ['/:a/:a', '/x/y', { a: 'y' }],
        ['/a/:', '/a/x', { '': 'x' }],
        ['/files/*rest', '/files', { rest: '' }],
        ['/files/*', '/files/a/b', { wildcard: 'a/b' }],
        ['/files/*rest/edit', '/files/a/b', { rest: 'a/b' }],
        ['/files/*rest', '/files//a///b/', { rest: 'a/b' }],
        ['*', '/', { wildcard: '' }],
        ['/:*x', '/v', { '*x': 'v' }],
        ['/*:x', '/v/w', { ':x': 'v/w' }],
        ['/:id/*', '/a', { id: 'a', wildcard: '' }],
        ['/:x/*x', '/a/b/c', { x: 'b/c' }],
        ['/a', '/a?', {}],
        ['/a', '?/a', null],
        ['/a/b', '/a', null],
    ];
    for (const [pattern, path, want] of cases) {
        t.deepEq(sorted(matchRoute(pattern, path)), want, `matchRoute('${pattern}', '${path}')`);
    }
});

test('params are a new plain object each time', (t) => {
    const first = matchRoute('/a/:id', '/a/1');
    t.eq(Object.getPrototypeOf(first), Object.prototype);
    t.ok(first !== matchRoute('/a/:id', '/a/1'), 'a fresh object');
    // An ordinary assignment: "__proto__" reaches the prototype setter, which ignores a string.
    const special = matchRoute('/:__proto__/:constructor', '/x/y');
    t.eq(Object.getPrototypeOf(special), Object.prototype);
    t.eq(special.constructor, 'y');
});

test('parseQuery decodes keys and values after splitting the raw text', (t) => {
    const cases = [
        ['?a=1&b=2', { a: '1', b: '2' }],
        ['a=1&b=2', { a: '1', b: '2' }],
        ['', {}],
        ['?', {}],
        ['&&', {}],
        ['??a=1', { '?a': '1' }],
        ['a&b=', { a: '', b: '' }],
        ['=v', { '': 'v' }],
        ['a=b=c', { a: 'b=c' }],
        ['a=1&a=2', { a: '2' }],
        ['x=a+b%2Bc', { x: 'a b+c' }],
        ['k%3D=v', { 'k=': 'v' }],
        ['a=%26&b', { a: '&', b: '' }],
        ['p=%zz%4', { p: '%zz%4' }],
        ['p=%', { p: '%' }],
        ['p=%%41', { p: '%A' }],
        ['p=%4g%41', { p: '%4gA' }],
        ['p=%c3%a9', { p: 'é' }],
        ['p=%C3%A9', { p: 'é' }],
        ['p=%FF', { p: '\uFFFD' }],
        ['p=%C3', { p: '\uFFFD' }],
        ['p=%E2%82x', { p: '\uFFFDx' }],
        ['p=%F0%9F%98%80', { p: '\u{1F600}' }],
        ['p=%ED%A0%80', { p: '\uFFFD\uFFFD\uFFFD' }],
        ['p=%EF%BB%BFa', { p: '\uFEFFa' }],
        ['p=é+ü', { p: 'é ü' }],
        ['p=a#b', { p: 'a#b' }],
        ['%00=%00', { '\0': '\0' }],
    ];
    for (const [input, want] of cases) t.deepEq(sorted(parseQuery(input)), want, `parseQuery('${input}')`);
});

test('matchRoute and parseQuery write nothing to the console and take non-strings as empty text', (t) => {
    const logs = t.console(() => {
        t.deepEq(matchRoute(undefined, '/'), {}, 'a missing pattern is the empty one');
        t.eq(matchRoute('/a', 7), null, 'a number path is the empty one');
        t.deepEq(parseQuery({ a: 1 }), {}, 'an object query is the empty one');
        t.deepEq(parseQuery(), {});
    });
    t.deepEq(logs, []);
});

runTests();
