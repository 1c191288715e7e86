// Loaded before the package in counting mode (index.html?count): wraps the host
// operations the front supplies and the module's exports with counters, so that the
// page can report how many calls cross the boundary per row. Timing runs never load
// this wrapping.
(function () {
    'use strict';
    if (!new URLSearchParams(location.search).has('count')) return;
    const counts = { host: {}, module: {} };
    window.__counts = counts;
    const counted = (table, name, f) => {
        table[name] = 0;
        return function (...args) {
            table[name]++;
            return f.apply(this, args);
        };
    };
    const wrapInstance = (instance) => {
        const exports = {};
        for (const [name, value] of Object.entries(instance.exports)) {
            exports[name] = typeof value === 'function' ? counted(counts.module, name, value) : value;
        }
        return { exports };
    };
    const wrapImports = (imports) => {
        const wrapped = {};
        for (const [space, functions] of Object.entries(imports)) {
            wrapped[space] = {};
            for (const [name, f] of Object.entries(functions)) wrapped[space][name] = counted(counts.host, name, f);
        }
        return wrapped;
    };
    for (const name of ['instantiateStreaming', 'instantiate']) {
        const original = WebAssembly[name];
        WebAssembly[name] = async function (source, imports) {
            const result = await original.call(WebAssembly, source, wrapImports(imports));
            if (result instanceof WebAssembly.Instance) return { module: source, instance: wrapInstance(result) };
            return { module: result.module, instance: wrapInstance(result.instance) };
        };
    }
})();
