// More of the framework in a realm without a window (run by worker.html?realm): the
// document is looked for before anything of the props or children is touched.
import { e, Fragment, useLayoutEffect, useDebugValue } from '../pkg/kestro.js';

import { NO_DOCUMENT, check, report } from './worker_cases.js';

check('no document is found before a ref, a getter or a child runs', () => {
    const touched = [];
    const props = { ref: () => touched.push('ref'), get title() { touched.push('getter'); return 't'; } };
    const cases = [
        () => e('div', props, () => touched.push('child')),
        () => Fragment({ children: [() => touched.push('child')] }),
    ];
    for (const make of cases) {
        let thrown;
        try {
            make();
        } catch (error) {
            thrown = error;
        }
        if (thrown !== NO_DOCUMENT) throw new Error(`threw ${String(thrown)}`);
    }
    if (touched.length) throw new Error(`touched: ${touched.join(', ')}`);
});

check('the exports that never throw do not throw here', () => {
    if (useLayoutEffect(() => {}) !== undefined) throw new Error('useLayoutEffect');
    if (useDebugValue('v') !== undefined) throw new Error('useDebugValue');
});

report();
