// The extension loader: what it fetches, appends and hands back, and how it fails.
import { loadExtensions } from './extensions/loader.js';

const here = new URL('./', location.href).href;
const FIXTURES = './fixtures/extensions';
const MARKER = 'data-kestro-extension';

// Every fetch the page makes, as "fetch <address> <cache mode>", interleaved with what
// the fixtures' modules write when they run.
window.__loaderLog = [];
const fetchOriginal = window.fetch;
window.fetch = function (input, init) {
    window.__loaderLog.push(`fetch ${input} ${init && init.cache}`);
    return fetchOriginal.call(this, input, init);
};

const list = (value) => 'data:application/json,' + encodeURIComponent(JSON.stringify(value));
const marked = () => [...document.querySelectorAll(`[${MARKER}]`)];
const describe = (links) => links.map((link) => [link.getAttribute(MARKER), link.rel, link.href]);
function reset() {
    for (const element of marked()) element.remove();
    window.__loaderLog.length = 0;
}

async function rejection(promise) {
    try {
        await promise;
    } catch (error) {
        return error;
    }
    throw new Error('loadExtensions did not fail');
}

async function sheetsLoaded(links) {
    for (let i = 0; i < 200 && !links.every((link) => link.sheet); i++) await new Promise((done) => setTimeout(done, 25));
}

test('with no arguments, the list beside the document loads styling: its module and its two stylesheets at the end of the head', async (t) => {
    reset();
    const last = document.head.lastElementChild;
    const result = await loadExtensions();
    t.deepEq(Object.keys(result), ['styling']);
    t.eq(typeof result.styling.createVariants, 'function', 'the entry module');
    t.eq(result.styling.createPresets, result.styling.createVariants, 'the deprecated name');
    const links = marked();
    t.deepEq(describe(links), [
        ['styling:tokens.css', 'stylesheet', here + 'extensions/styling/tokens.css'],
        ['styling:utilities.css', 'stylesheet', here + 'extensions/styling/utilities.css'],
    ]);
    t.eq(links[0].previousElementSibling, last, 'appended after what the head held');
    t.eq(document.head.lastElementChild, links[1], 'at the end of the head');
    t.deepEq(window.__loaderLog, [
        `fetch ${here}kestro.json no-store`,
        `fetch ${here}extensions/styling/extension.json no-store`,
    ]);
    await sheetsLoaded(links);
    t.eq(getComputedStyle(document.documentElement).getPropertyValue('--radius-lg').trim(), '0.5rem', 'the tokens apply');
});

test('a second call appends nothing more, gets the same module and a new result object', async (t) => {
    reset();
    const first = await loadExtensions();
    const second = await loadExtensions();
    t.eq(marked().length, 2);
    t.ok(first !== second, 'a new result object');
    t.eq(second.styling, first.styling, 'the same module');
    t.eq(window.__loaderLog.length, 4, 'the list and the manifest fetched again');
});

test('a list without extensions loads nothing', async (t) => {
    for (const value of [{}, { extensions: null }, { extensions: [] }, { other: ['styling'] }]) {
        reset();
        t.deepEq(await loadExtensions(list(value), FIXTURES), {}, JSON.stringify(value));
        t.eq(marked().length, 0, 'no stylesheet');
        t.eq(window.__loaderLog.length, 1, 'only the list fetched');
    }
});

test('an extension without an entry gives its manifest; a marker holds the listed name and the entry as written', async (t) => {
    reset();
    const result = await loadExtensions(list({ extensions: ['plain', 'blank-entry'] }), FIXTURES);
    t.deepEq(result, {
        plain: { name: 'not-this-name', version: '2.0.0', styles: ['./plain.css', 'sub/more.css'] },
        'blank-entry': { entry: '', styles: null },
    });
    t.deepEq(describe(marked()), [
        ['plain:./plain.css', 'stylesheet', here + 'fixtures/extensions/plain/plain.css'],
        ['plain:sub/more.css', 'stylesheet', here + 'fixtures/extensions/plain/sub/more.css'],
    ]);
});

test('only a link with the same marker keeps a stylesheet from being appended', async (t) => {
    reset();
    const existing = document.createElement('link');
    existing.setAttribute(MARKER, 'plain:./plain.css');
    document.body.append(existing);
    const other = document.createElement('div');
    other.setAttribute(MARKER, 'plain:sub/more.css');
    document.body.append(other);
    await loadExtensions(list({ extensions: ['plain'] }), FIXTURES);
    const links = [...document.head.querySelectorAll(`link[${MARKER}]`)];
    t.deepEq(links.map((link) => link.getAttribute(MARKER)), ['plain:sub/more.css']);
    t.eq(existing.parentNode, document.body, 'the existing link stays where it was');
});

test('extensions load one after another, each from addresses resolved against the document', async (t) => {
    reset();
    const address = list({ extensions: ['order-a', 'order-b'] });
    const result = await loadExtensions(address, FIXTURES);
    const folder = here + 'fixtures/extensions/';
    t.deepEq(window.__loaderLog, [
        `fetch ${address} no-store`,
        `fetch ${folder}order-a/extension.json no-store`,
        'evaluated order-a',
        `fetch ${folder}order-b/extension.json no-store`,
        'evaluated order-b',
    ]);
    t.deepEq(Object.keys(result), ['order-a', 'order-b']);
    t.eq(result['order-a'].here, folder + 'order-a/main.js');
    t.eq(result['order-b'].here, folder + 'order-b/lib/entry.js');
    t.deepEq(describe(marked()), [['order-b:b.css', 'stylesheet', folder + 'order-b/b.css']]);
});

test('a name like an object built-in is an ordinary key of the result', async (t) => {
    reset();
    const result = await loadExtensions(list({ extensions: ['__proto__'] }), FIXTURES);
    t.deepEq(Object.keys(result), ['__proto__']);
    t.eq(Object.getPrototypeOf(result), Object.prototype);
    t.deepEq(result['__proto__'], { type: 'odd' });
});

test('a failure rejects the whole load with its error; stylesheets already appended stay', async (t) => {
    const cases = [
        ['a list that is not there', './fixtures/absent.json', 'SyntaxError', []],
        ['a list that is null', 'data:application/json,null', 'TypeError', []],
        ['extensions that are a number', list({ extensions: 5 }), 'TypeError', []],
        ['extensions that are an object', list({ extensions: { plain: true } }), 'TypeError', []],
        ['a manifest that is not there', list({ extensions: ['plain', 'absent'] }), 'SyntaxError', ['plain:./plain.css', 'plain:sub/more.css']],
        ['styles that are a number', list({ extensions: ['bad-styles'] }), 'TypeError', []],
        ['an entry module that is not there', list({ extensions: ['plain', 'bad-entry'] }), null, ['plain:./plain.css', 'plain:sub/more.css']],
        ['a network failure', 'http://127.0.0.1:1/kestro.json', 'TypeError', []],
    ];
    for (const [what, address, name, stay] of cases) {
        reset();
        const error = await rejection(loadExtensions(address, FIXTURES));
        t.ok(error instanceof Error, `${what}: rejected with an error, got ${t.show(error)}`);
        if (name) t.eq(error.name, name, what);
        t.deepEq(marked().map((link) => link.getAttribute(MARKER)), stay, what);
    }
});

runTests();
