// Loaded before the package in memory runs (?heap=...): keeps the module's linear
// memory where the driver can read its size, as the engine's heap figure does not
// count it. Only the loading is wrapped; the module's exports stay as they are.
(function () {
    'use strict';
    if (!new URLSearchParams(location.search).has('heap')) return;
    for (const name of ['instantiateStreaming', 'instantiate']) {
        const original = WebAssembly[name];
        WebAssembly[name] = async function (...args) {
            const result = await original.apply(WebAssembly, args);
            const instance = result instanceof WebAssembly.Instance ? result : result.instance;
            window.__moduleMemory = instance.exports.memory;
            return result;
        };
    }
})();
