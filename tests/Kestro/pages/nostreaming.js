// Without streaming compilation the front reads the body and instantiates it, quietly.
import { e } from '/wrongtype/pkg/kestro.js';

test('loads from the body without a warning', (t) => {
    t.deepEq(t.logs(), []);
    t.eq(e('p', null, 'ok').textContent, 'ok');
});

runTests();
