// The package as a page sees it: loading, the instance, the exports and the error
// convention. module-a.js imports the package too, within this module graph: WebKitGTK
// runs a second graph's importer before the package's top-level await has settled.
import './module-a.js';
import init, * as kestro from '../pkg/kestro.js';
import { e, initSync, start } from '../pkg/kestro.js';

const pkg = new URL('../pkg/kestro_bg.wasm', import.meta.url).href;
const wasmFetches = () => performance.getEntriesByType('resource').filter((entry) => entry.name === pkg).length;

test('two importers load the module once and share its runtime', (t) => {
    t.eq(window.__instantiations.length, 1, 'one instantiation');
    t.eq(wasmFetches(), 1, 'one fetch');
    const { shared, setShared } = window.__moduleA;
    const div = e('div', null, () => shared());
    t.eq(div.textContent, 'from a');
    setShared('changed');
    t.eq(div.textContent, 'changed');
});

test("the module's imports are exactly the front's host operations", async (t) => {
    const module = await WebAssembly.compileStreaming(fetch(pkg));
    const wanted = WebAssembly.Module.imports(module);
    const { imports } = window.__instantiations[0];
    t.deepEq(Object.keys(imports), ['kestro'], 'one import namespace');
    t.deepEq(wanted.filter((i) => i.module !== 'kestro' || i.kind !== 'function'), [], 'only host functions');
    const needed = wanted.map((i) => i.name).sort();
    const given = Object.keys(imports.kestro).sort();
    t.deepEq(given, needed);
    for (const name of given) t.eq(typeof imports.kestro[name], 'function', name);
    const declarations = await (await fetch(new URL('../pkg/kestro_bg.wasm.d.ts', import.meta.url))).text();
    const declared = [...declarations.matchAll(/^export const (\w+)/gm)].map((match) => match[1]).sort();
    t.deepEq(declared, WebAssembly.Module.exports(module).map((entry) => entry.name).sort(), 'the raw declarations');
});

test('the export list', (t) => {
    const names = ['e', 'render', 'start', 'hookState', 'useMemo', 'useReducer', 'useEffect', 'useLayoutEffect',
        'useRef', 'useCallback', 'useDebugValue', 'createContext', 'useContext', 'For', 'Show', 'Fragment', 'cx', 'cva',
        'createRouter', 'matchRoute', 'parseQuery'];
    t.deepEq(Object.keys(kestro).filter((k) => k !== 'default' && k !== 'initSync').sort(), [...names].sort());
    for (const name of names) t.eq(typeof kestro[name], 'function', name);
    t.eq(start(), undefined, 'start returns undefined');
    t.eq(typeof init, 'function');
});

test('a later initialisation returns the instance and loads nothing', async (t) => {
    const fetched = wasmFetches();
    const first = await init();
    t.ok(first && first.memory instanceof WebAssembly.Memory, 'init gives the instance');
    t.eq(await init(), first);
    t.eq(await init({ module_or_path: pkg }), first);
    t.eq(initSync({ module: new Uint8Array(8) }), first);
    const logs = t.console(() => {
        t.eq(initSync(new Uint8Array(8)), first);
    });
    t.deepEq(logs, [['warn', 'using deprecated parameters for `initSync()`; pass a single object instead']]);
    const before = t.logs().length;
    t.eq(await init(pkg), first);
    t.deepEq(t.logs().slice(before), [['warn', 'using deprecated parameters for the initialization function; pass a single object instead']]);
    t.eq(window.__instantiations.length, 1, 'nothing instantiated again');
    t.eq(wasmFetches(), fetched, 'nothing fetched again');
});

test('failures of the framework are thrown as plain strings', (t) => {
    const thrown = t.throws(() => e(Symbol('x')));
    t.eq(typeof thrown, 'string');
    t.ok(thrown.startsWith('kestro: '), thrown);
    const error = new TypeError('component');
    t.eq(t.throws(() => e(() => { throw error; })), error, 'a TypeError from a component is thrown unchanged');
});

test('an export called from page code that the framework runs', (t) => {
    const outer = e('div', null, () => e('span', null, e(() => e('i', null, 'deep'))));
    t.eq(outer.textContent, 'deep');
});

runTests();
