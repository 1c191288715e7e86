// The extension loader. An app lists the extensions it wants in its kestro.json
// ({"extensions": ["styling", ...]}); each one is a folder under the extensions root
// with a manifest extension.json naming its stylesheets and, optionally, an entry
// module. loadExtensions appends every stylesheet once and returns, per listed name,
// the entry module or, for an extension without one, its manifest.
//
//   import { loadExtensions } from './extensions/loader.js';
//   const { styling } = await loadExtensions();
//   const variants = styling.createVariants(cva);

// Addresses are resolved against the document, not against this module, so that an
// entry module comes from the same folder as the manifest that names it wherever the
// app keeps its copy of the loader.
function resolve(address) {
    return new URL(address, document.baseURI).href;
}

async function fetchJson(address) {
    const response = await fetch(resolve(address), { cache: 'no-store' });
    return response.json();
}

const MARKER = 'data-kestro-extension';

// Appends a link to the stylesheet `entry` of the extension `name` at the end of the
// head, unless the document already holds a link with the same marker.
function injectStylesheet(name, folder, entry) {
    const marker = `${name}:${entry}`;
    for (const link of document.querySelectorAll(`link[${MARKER}]`)) {
        if (link.getAttribute(MARKER) === marker) return;
    }
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = resolve(`${folder}/${entry}`);
    link.setAttribute(MARKER, marker);
    document.head.append(link);
}

export async function loadExtensions(listAddress = './kestro.json', root = './extensions') {
    const list = await fetchJson(listAddress);
    const loaded = {};
    for (const name of list.extensions ?? []) {
        const folder = `${root}/${name}`;
        const manifest = await fetchJson(`${folder}/extension.json`);
        for (const entry of manifest.styles ?? []) injectStylesheet(name, folder, entry);
        const value = manifest.entry ? await import(resolve(`${folder}/${manifest.entry}`)) : manifest;
        // Defined rather than assigned: an extension named "__proto__" is a key like any other.
        Object.defineProperty(loaded, name, { value, enumerable: true, writable: true, configurable: true });
    }
    return loaded;
}
