// The API as a page and its type checker see it: each export's parameters in the
// script module and in kestro.d.ts, with a doc comment on all but `start`.
import * as kestro from '../pkg/kestro.js';

// name, parameters as declared, declared result, the function's length in the module.
const API = [
    ['e', 'tag: any, props: any, ...children: any[]', 'any', 2],
    ['render', 'component: Function, container: any', 'void', 2],
    ['start', '', 'void', 0],
    ['hookState', 'initial: any', 'Array<any>', 1],
    ['useMemo', 'calc: Function, deps: any', 'any', 2],
    ['useReducer', 'reducer: Function, initial: any', 'Array<any>', 2],
    ['useEffect', 'effect: Function, deps: any', 'void', 2],
    ['useLayoutEffect', 'effect: Function, deps: any', 'void', 2],
    ['useRef', 'initial: any', 'any', 1],
    ['useCallback', 'callback: any, _deps: any', 'any', 2],
    ['useDebugValue', 'value: any, formatter?: Function | null', 'void', 2],
    ['createContext', 'default_value: any', 'any', 1],
    ['useContext', 'ctx: any', 'any', 1],
    ['For', 'props: any', 'any', 1],
    ['Show', 'props: any', 'any', 1],
    ['Fragment', 'props: any', 'DocumentFragment', 1],
    ['cx', '...parts: any[]', 'string', 0],
    ['cva', 'config: any', 'any', 1],
    ['createRouter', 'routes: any, options: any', 'any', 2],
    ['matchRoute', 'pattern: string, path: string', 'any', 2],
    ['parseQuery', 'input: string', 'any', 1],
];

test('every export is declared with its parameters, its result and a doc comment', async (t) => {
    const declarations = await (await fetch(new URL('../pkg/kestro.d.ts', import.meta.url))).text();
    for (const [name, params, result, length] of API) {
        t.eq(kestro[name].length, length, `${name}.length`);
        const at = declarations.indexOf(`export function ${name}(`);
        t.ok(at >= 0, `${name} is declared`);
        const line = declarations.slice(at, declarations.indexOf('\n', at));
        t.eq(line, `export function ${name}(${params}): ${result};`, `${name} declaration`);
        const documented = declarations.slice(0, at).trimEnd().endsWith('*/');
        t.eq(documented, name !== 'start', `${name} doc comment`);
    }
});

// What the doc comments of the hooks, context and control-flow exports must say.
const DOCUMENTED = [
    ['hookState', ['getter', 'setter']],
    ['useMemo', ['getter']],
    ['useReducer', ['getter', 'dispatch', 'reducer', 'action']],
    ['useEffect', ['microtask']],
    ['useLayoutEffect', ['`render`']],
    ['useRef', ['`current`', 'initial value']],
    ['useCallback', ['callback itself']],
    ['useDebugValue', ['`__KESTRO_DEBUG__`', 'truthy']],
    ['createContext', ['`Provider`', '`defaultValue`', '`value`', 'children function']],
    ['useContext', ['provider', 'default value']],
    ['For', ['`each`', '`children`', 'one item']],
    ['Show', ['`when`', '`fallback`', 'children function']],
    ['Fragment', ['children', 'fragment']],
];

test('the doc comments of the hooks, context and control flow say what each export does', async (t) => {
    const declarations = await (await fetch(new URL('../pkg/kestro.d.ts', import.meta.url))).text();
    for (const [name, phrases] of DOCUMENTED) {
        const at = declarations.indexOf(`export function ${name}(`);
        const head = declarations.slice(0, at);
        const comment = head.slice(head.lastIndexOf('/**')).replace(/\s*\n\s*\*?/g, ' ');
        for (const phrase of phrases) t.ok(comment.includes(phrase), `${name}: ${JSON.stringify(comment)} says ${phrase}`);
    }
});

test('the package folder holds its manifest, licence and ignore file', async (t) => {
    const read = async (name) => {
        const response = await fetch(new URL(`../pkg/${name}`, import.meta.url));
        t.ok(response.ok, `${name} is in the package`);
        return response.text();
    };
    const manifest = JSON.parse(await read('package.json'));
    t.deepEq(Object.keys(manifest), ['name', 'type', 'description', 'version', 'license', 'files', 'main', 'types', 'sideEffects']);
    t.deepEq({ ...manifest, description: undefined, license: undefined }, {
        name: 'kestro',
        type: 'module',
        description: undefined,
        version: '0.1.0',
        license: undefined,
        files: ['kestro_bg.wasm', 'kestro.js', 'kestro.d.ts'],
        main: 'kestro.js',
        types: 'kestro.d.ts',
        sideEffects: ['./snippets/*'],
    });
    t.ok(typeof manifest.description === 'string' && manifest.description.length > 0, 'a description');
    t.ok(typeof manifest.license === 'string' && manifest.license.length > 0, 'a licence identifier');
    t.ok((await read('LICENSE')).trim().length > 0, 'a licence text');
    t.eq(await read('.gitignore'), '*', 'the ignore file is the one byte "*"');
});

runTests();
