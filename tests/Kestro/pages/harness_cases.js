// The harness's own comparison: equal means equal as values, not equal as JSON text.
test('deepEq tells apart what JSON text would make alike', (t) => {
    const node = document.createElement('b');
    const f = () => 1;
    const cyclic = {};
    cyclic.self = cyclic;
    const twin = {};
    twin.self = twin;
    const cases = [
        [[undefined], [null], false],
        [[-0], [0], false],
        [[NaN], [null], false],
        [[NaN], [NaN], true],
        [{ a: undefined }, {}, false],
        [{ a: 1, b: 2 }, { b: 2, a: 1 }, false],
        [Object.create(null), {}, false],
        [[, 1], [undefined, 1], true],
        [[1, [2, { x: 'y' }]], [1, [2, { x: 'y' }]], true],
        [{ a: [1] }, { a: { 0: 1 } }, false],
        [[1, 2], [1, 2, 3], false],
        [[node], [node], true],
        [[node], [document.createElement('b')], false],
        [{ f }, { f }, true],
        [{ f }, { f: () => 1 }, false],
        [new Date(0), new Date(0), false],
        [cyclic, twin, true],
        [cyclic, { self: { self: { self: 1 } } }, false],
    ];
    for (const [actual, expected, equal] of cases) {
        let failed = false;
        try {
            t.deepEq(actual, expected);
        } catch {
            failed = true;
        }
        t.eq(failed, !equal, `${t.show(actual)} against ${t.show(expected)}`);
    }
    const error = t.throws(() => t.deepEq({ list: [1, undefined] }, { list: [1, null] }, 'rows'));
    t.eq(error.message, 'rows: got {"list": [1, undefined]}, want {"list": [1, null]} (differs at value.list[1])');
});

runTests();
