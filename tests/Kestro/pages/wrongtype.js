// The package served with a content type other than application/wasm still loads, by
// the buffered path, after one warning. The server serves /wrongtype/pkg/ that way and
// /missing/pkg/ without the module.
import { e } from '/wrongtype/pkg/kestro.js';

test('one warning with the caught error, then a working framework', (t) => {
    const warnings = t.logs().filter((entry) => entry[0] === 'warn');
    t.eq(warnings.length, 1);
    t.eq(warnings[0][1], '`WebAssembly.instantiateStreaming` failed because your server does not serve Wasm with `application/wasm` MIME type. Falling back to `WebAssembly.instantiate` which is slower. Original error:\n');
    t.ok(warnings[0][2] instanceof Error, 'the caught error is the second argument');
    t.eq(e('p', null, 1.5).textContent, '1.5');
});

test('a module that cannot be fetched fails the import', async (t) => {
    const before = t.logs().length;
    let failed = false;
    try {
        await import('/missing/pkg/kestro.js');
    } catch {
        failed = true;
    }
    t.ok(failed, 'the import failed');
    t.deepEq(t.logs().slice(before).filter((entry) => entry[0] === 'warn'), [], 'no fallback for a failed response');
});

runTests();
