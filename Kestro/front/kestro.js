// Script front of the Kestro component framework: loads kestro_bg.wasm, supplies the
// host operations it imports and offers the framework's API as named exports.
//
// Script values live in `heap` and cross into the module as indices. The fixed indices
// (undefined, null, true, false and the page's document, undefined in a realm without
// one) are never released; every other slot belongs to one handle on the module's
// side, which releases it through its drop list. A host operation that may run page
// code (a getter, a proxy trap, a replaced console method) catches what it throws: the
// failing ones keep it in `pendingException` and answer THREW, the others fall back to
// a fixed answer, so no script exception ever unwinds through WebAssembly frames.
//
// The host operations, the module's imports from "kestro" (host.hpp declares each with
// its C++ types), in the order of `hostImports`. Arguments are indices into `heap` but
// for these numbers: `ptr`, `len`, `buf`, `capacity` and `out`, addresses and sizes in
// the module's memory; `x`; `kind` and `level`; `argc`, `from`, `count` and `position`;
// the module's own `id`, `entry`, `first`, `second` and `payload`; and the flags
// `history` and `replace`. An index answered is new and the module's.
//
// Values
//   flush_drops()                       frees the indices on the module's drop list
//   clone(i)                            a new index of the same value
//   take_exception()                    the pending exception, which it clears
//   classify(i)                         the value's class (a node before an array)
//   object_is(a, b)                     1 when Object.is(a, b), else 0
//   truthy(i)                           1 when the value is truthy, else 0
//   number_value(i)                     the number
//   number_exponential(x, out)          writes x.toExponential() at out; answers its length
//   number(x)                           a new index of the number x
//   global()                            globalThis
//   is_window()                         1 in a window's realm, else 0
//   instance_of_object(i)               1 when the value is an instance of this realm's
//                                       Object, else 0
//   is_element(i)                       1 when the value is an Element, else 0
// Strings
//   string_new(ptr, len)                the string of the UTF-8 bytes
//   string_utf8(i, buf, capacity, out)  String(value) as UTF-8, in buf when it fits, else
//                                       in memory from kestro_alloc; its address and length
//                                       at out
//   json_text(i)                        JSON.stringify's text, the empty one when there is
//                                       none or it throws
// The document and its elements
//   current_document()                  the page's document (INDEX_DOCUMENT) or another;
//                                       undefined without one
//   element(tag, out)                   createElement of the current document, or THREW, or
//                                       NO_DOCUMENT; the document's index at out unless it
//                                       is INDEX_DOCUMENT
//   element_with_props(tag, props, answer, out, capacity)
//                                       `element`, then the props of `e`: the leading plain
//                                       attributes set here, the other entries at out as
//                                       `entries` writes them, their count (or THREW) at
//                                       answer[1]
//   create_element(doc, tag)            createElement, or THREW
//   create_fragment(doc)                createDocumentFragment, or THREW
//   set_attribute(el, name, value)      setAttribute: 0, or THREW
//   set_attribute_utf8(el, name, ptr, len)
//                                       the same with a value of UTF-8 bytes
//   remove_attribute(el, name)          removeAttribute: 0, or THREW
//   listen(el, key, listener)           addEventListener for the event that a listener
//                                       prop's key names: 0, or THREW
// Children
//   append_child(parent, child)         appendChild: 0, or THREW
//   append_text(doc, parent, text)      appends a text node: 0, or THREW
//   append_text_utf8(doc, parent, ptr, len)
//                                       the same with UTF-8 bytes
//   append_element(doc, parent, tag, name, value)
//                                       appends an element with one attribute: the element,
//                                       or THREW
//   append_span(doc, parent)            appends the container of a function child: the
//                                       span, or THREW
//   remove_children(node)               removes the children, up to the first that fails
//   replace_content(node, value, kind)  puts a function child's result into its container:
//                                       undefined when done, else the document, for the
//                                       module to insert the value
//   append_value(doc, parent, value)    inserts a child value: 0 when done, its class when
//                                       the module must insert it, or THREW
//   append_items(doc, parent, array, from, count, out)
//                                       inserts the items from `from` below `count`: the
//                                       position of the first the module must insert (its
//                                       index and class at out), `count`, or THREW
// Page code, called with `this` null
//   call(fn, argc, a, b)                the result, or THREW
//   call_classified(fn)                 the result and its class in one number (WORD), or
//                                       THREW
//   call_attribute(fn, el, name)        the same, or NOTHING_TO_REMOVE for a result that
//                                       would remove an absent attribute
//   queue_microtask(task)               queueMicrotask: 0, or THREW
// Objects and arrays
//   new_object()                        a new empty object
//   object_assign(target, source)       Object.assign: 0, or THREW
//   reflect_set(target, key, value)     Reflect.set: 0, or THREW
//   get(target, key)                    target[key], or THREW
//   reflect_get(target, key)            Reflect.get, or THREW (also for a target that is no
//                                       object)
//   entries(object, out, capacity)      Object.entries, up to `capacity` at out
//                                       (ENTRY_WORDS each): the count, or THREW
//   entries_rest(out)                   the entries after those, at out
//   new_array()                         a new empty array
//   array_length(array)                 its length, or THREW
//   array_get(array, position)          array[position], or THREW
//   array_push(array, value)            appends the value; a failure is dropped
// The console
//   console(level, argc, a, b)          console.error, warn or debug (CONSOLE) with one or
//                                       two arguments; a failure is dropped
// Functions of the module for the page
//   closure(id)                         a function that calls kestro_closure_call with id
//                                       and its first two arguments
//   throwing_closure(id)                the same, throwing the failure that the module's
//                                       call left
//   plain_closure(entry, payload)       a function that calls kestro_plain_call with entry
//                                       and payload
//   plain_closure_pair(first, second, payload)
//                                       the array of two such functions
// The location, for the router (history: 1 in history mode, 0 in hash mode)
//   location_path(history)              the router's path: pathname and search, or the
//                                       fragment without its "#"
//   location_go(history, replace, path)
//                                       pushState or replaceState, or the fragment set or
//                                       replaced
//   history_back()                      history.back()
//   listen_location(history, listener)  listens to popstate or hashchange

let wasm;
let loading;

// The values that the module's C++ knows by name, each beside its twin there: constants
// of this module rather than members of an object, so that a hot path pays nothing to
// read one.

// The fixed indices (kUndefined to kFirstOwned in host.hpp). Those of undefined, null,
// true and false are also their classes below, which the module's `kind_of` relies on.
const INDEX_UNDEFINED = 0;
const INDEX_NULL = 1;
const INDEX_TRUE = 2;
const INDEX_FALSE = 3;
const INDEX_DOCUMENT = 4;
const FIRST_OWNED = 5;
// kThrew and kNoDocument (host.hpp), the module's 0xFFFFFFFF and 0xFFFFFFFE as the
// signed numbers that cross. An operation that answers a count or a position answers
// THREW too, which the module takes as any negative answer.
const THREW = -1;
const NO_DOCUMENT = -2;

// The classes of values: `Kind` in host.hpp, and kNothingToRemove after it.
const KIND_UNDEFINED = 0;
const KIND_NULL = 1;
const KIND_TRUE = 2;
const KIND_FALSE = 3;
const KIND_NUMBER = 4;
const KIND_STRING = 5;
const KIND_FUNCTION = 6;
const KIND_ARRAY = 7;
const KIND_NODE = 8;
const KIND_OBJECT = 9;
const KIND_OTHER = 10;
const NOTHING_TO_REMOVE = 11;
// A class and an index in one number, the class times 2^32 plus the index: `classified`
// in value.hpp.
const WORD = 4294967296;

// The classes of props keys: `KeyClass` in host.hpp. An entry of `entries` is three
// words, the key, the value and the key's class shifted above the value's: `PropEntry`.
const KEY_OTHER = 0;
const KEY_REF = 1;
const KEY_ON = 2;
const KEY_CLASS_NAME = 3;
const KEY_HTML_FOR = 4;
const ENTRY_WORDS = 3;
const KEY_CLASS_SHIFT = 8;

// The words of the result area after the value: the error value and the error flag
// (`answer` in result_area.cpp).
const RESULT_ERROR = 1;
const RESULT_FAILED = 2;
// The classes that `e` passes in one number, the tag's in the low four bits and the
// props' above them: the export `e` in exports.cpp.
const SHAPE_TAG_BITS = 0xF;
const SHAPE_PROPS_SHIFT = 4;
// The bits of a kept index below its mark, the top bit: `PlainAnswer` in closures.hpp.
const KEPT_INDEX_BITS = 0x7fffffff;
// The console's methods by `ConsoleLevel` (host.hpp).
const CONSOLE = ['error', 'warn', 'debug'];

// The host's types, taken at load like the built-ins below. The global object's
// prototype chain cannot change, so whether it is a window is fixed too.
const NodeType = typeof Node === 'function' ? Node : undefined;
const ElementType = typeof Element === 'function' ? Element : undefined;
const ObjectType = Object;
const IN_WINDOW = (() => {
    try {
        return typeof Window === 'function' && globalThis instanceof Window;
    } catch {
        return false;
    }
})();
const heap = [undefined, null, true, false, IN_WINDOW ? globalThis.document : undefined];
let freeSlot = -1;
let pendingException;

function addHeapObject(value) {
    if (value === undefined) return INDEX_UNDEFINED;
    if (value === null) return INDEX_NULL;
    if (value === true) return INDEX_TRUE;
    if (value === false) return INDEX_FALSE;
    if (freeSlot < 0 && wasm !== undefined) flushDrops();
    if (freeSlot < 0) {
        heap[heap.length] = value;
        return heap.length - 1;
    }
    const index = freeSlot;
    freeSlot = heap[index];
    heap[index] = value;
    return index;
}

function dropObject(index) {
    if (index < FIRST_OWNED) return;
    heap[index] = freeSlot;
    freeSlot = index;
}

// The module releases indices in batches: a count, then the indices (`DropList` in
// value.hpp).
let dropWord = 0;
function flushDrops() {
    memory();
    const count = memory32[dropWord];
    for (let i = 1; i <= count; i++) dropObject(memory32[dropWord + i]);
    memory32[dropWord] = 0;
}

function takeObject(index) {
    const value = heap[index];
    dropObject(index);
    return value;
}

function threw(error) {
    pendingException = error;
    return THREW;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

// Views of the module's memory, made again when the memory grows (which detaches the
// old buffer).
let memory8 = new Uint8Array(0);
let memory32 = new Uint32Array(0);
function memory() {
    if (memory8.byteLength === 0) {
        memory8 = new Uint8Array(wasm.memory.buffer);
        memory32 = new Uint32Array(wasm.memory.buffer);
    }
    return memory8;
}

// Most texts that cross are short ASCII names; they skip the decoder and encoder.
const SHORT = 64;

function readText(ptr, len) {
    const bytes = memory();
    if (len <= SHORT) {
        let text = '';
        for (let i = 0; i < len; i++) {
            const byte = bytes[ptr + i];
            if (byte > 0x7f) return apply(decode, decoder, [bytes.subarray(ptr, ptr + len)]);
            text += fromCharCode(byte);
        }
        return text;
    }
    return apply(decode, decoder, [bytes.subarray(ptr, ptr + len)]);
}

// Writes the text's UTF-8 into the module's buffer `buf` when it fits, else into memory
// reserved with kestro_alloc; reports the address and the length at `out`.
function writeText(text, buf, capacity, out) {
    let bytes = memory();
    let ptr = buf;
    let written = -1;
    if (text.length <= capacity) {
        written = 0;
        for (; written < text.length; written++) {
            const code = text.charCodeAt(written);
            if (code > 0x7f) {
                written = -1;
                break;
            }
            bytes[buf + written] = code;
        }
    }
    if (written < 0) {
        const size = text.length * 3;
        ptr = wasm.kestro_alloc(size) >>> 0;
        bytes = memory();
        written = apply(encodeInto, encoder, [text, bytes.subarray(ptr, ptr + size)]).written;
    }
    memory32[out >>> 2] = ptr;
    memory32[(out >>> 2) + 1] = written;
}

const closures = typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry((id) => wasm.kestro_closure_drop(id))
    : null;

// The built-ins the front relies on are taken once, at load, so that a page that
// replaces one later cannot make a host operation throw or change what it does.
const apply = Reflect.apply;
const nativeCall = Function.prototype.call;
const objectIs = Object.is;
const objectEntries = Object.entries;
const objectAssign = Object.assign;
const reflectSet = Reflect.set;
const reflectGet = Reflect.get;
const isArray = Array.isArray;
const stringify = JSON.stringify;
const fromCharCode = String.fromCharCode;
const { slice, toLowerCase } = String.prototype;
const { toExponential } = Number.prototype;
const { decode } = TextDecoder.prototype;
const { encodeInto } = TextEncoder.prototype;
const NO_ARGUMENTS = Object.freeze([]);
const FROM_TWO = Object.freeze([2]);
const ONE = Object.freeze([1]);

// Calls page code with `this` null. `f.call(null, ...)` is by far the fastest form in
// JavaScriptCore; it is taken only while `call` is still the built-in one.
function callPage(f, argc, a, b) {
    if (f !== null && f !== undefined && f.call === nativeCall) {
        if (argc === 0) return f.call(null);
        if (argc === 1) return f.call(null, a);
        return f.call(null, a, b);
    }
    return apply(f, null, argc === 0 ? [] : argc === 1 ? [a] : [a, b]);
}

// Classes of values by `typeof` alone, which the front may find ahead of time as it
// runs no page code: a node or an array is an Object to this test.
function classOf(value) {
    switch (typeof value) {
        case 'undefined': return KIND_UNDEFINED;
        case 'boolean': return value ? KIND_TRUE : KIND_FALSE;
        case 'number': return KIND_NUMBER;
        case 'string': return KIND_STRING;
        case 'function': return KIND_FUNCTION;
        case 'object': return value === null ? KIND_NULL : KIND_OBJECT;
        default: return KIND_OTHER;
    }
}

// The full classes, in the order the module tests them: among objects a node, then
// an array. A proxy's traps may throw here; such a value counts as a plain object.
function classify(value) {
    const kind = classOf(value);
    if (kind !== KIND_OBJECT) return kind;
    try {
        if (NodeType !== undefined && value instanceof NodeType) return KIND_NODE;
        if (isArray(value)) return KIND_ARRAY;
    } catch {}
    return KIND_OBJECT;
}

// What a props key is to the module.
function keyClass(key) {
    if (key.length > 2 && key[0] === 'o' && key[1] === 'n') return KEY_ON;
    switch (key) {
        case 'ref': return KEY_REF;
        case 'className': return KEY_CLASS_NAME;
        case 'htmlFor': return KEY_HTML_FOR;
        default: return KEY_OTHER;
    }
}

// An index for the document, its fixed one when it is the page's.
function documentIndex(doc) {
    return doc === heap[INDEX_DOCUMENT] ? INDEX_DOCUMENT : addHeapObject(doc);
}

function hostImports() {
    const kestro = {
        flush_drops: flushDrops,
        clone: (i) => addHeapObject(heap[i]),
        take_exception: () => {
            const error = pendingException;
            pendingException = undefined;
            return addHeapObject(error);
        },
        classify: (i) => classify(heap[i]),
        object_is: (a, b) => (objectIs(heap[a], heap[b]) ? 1 : 0),
        truthy: (i) => (heap[i] ? 1 : 0),
        number_value: (i) => heap[i],
        number_exponential: (x, out) => {
            const text = apply(toExponential, x, NO_ARGUMENTS);
            const bytes = memory();
            for (let i = 0; i < text.length; i++) bytes[out + i] = text.charCodeAt(i);
            return text.length;
        },
        number: (x) => addHeapObject(x),
        global: () => addHeapObject(globalThis),
        is_window: () => (IN_WINDOW ? 1 : 0),
        instance_of_object: (i) => {
            try { return heap[i] instanceof ObjectType ? 1 : 0; } catch { return 0; }
        },
        is_element: (i) => {
            try { return ElementType !== undefined && heap[i] instanceof ElementType ? 1 : 0; } catch { return 0; }
        },
        string_new: (ptr, len) => addHeapObject(readText(ptr, len)),
        string_utf8: (i, buf, capacity, out) => writeText(String(heap[i]), buf >>> 0, capacity >>> 0, out >>> 0),
        json_text: (i) => {
            try {
                const text = stringify(heap[i]);
                return addHeapObject(typeof text === 'string' ? text : '');
            } catch {
                return addHeapObject('');
            }
        },
        current_document: () => {
            if (!IN_WINDOW) return INDEX_UNDEFINED;
            const doc = globalThis.document;
            return doc === undefined || doc === null ? INDEX_UNDEFINED : documentIndex(doc);
        },
        element: (tag, documentOut) => {
            if (!IN_WINDOW) return NO_DOCUMENT;
            const doc = globalThis.document;
            if (doc === undefined || doc === null) return NO_DOCUMENT;
            const index = documentIndex(doc);
            if (index !== INDEX_DOCUMENT) {
                memory();
                memory32[documentOut >>> 2] = index;
            }
            try { return addHeapObject(doc.createElement(heap[tag])); } catch (e) { return threw(e); }
        },
        // `element` with the props of `e` read at once (see `propEntries`): their
        // count (or THREW) goes to the word after the document's; undefined props are
        // not read.
        element_with_props: (tag, props, answerOut, out, capacity) => {
            const element = kestro.element(tag, answerOut);
            if (element === NO_DOCUMENT || element === THREW || props === INDEX_UNDEFINED) return element;
            const count = propEntries(element, props, out, capacity);
            memory();
            memory32[(answerOut >>> 2) + 1] = count;
            return element;
        },
        create_element: (doc, tag) => {
            try { return addHeapObject(heap[doc].createElement(heap[tag])); } catch (e) { return threw(e); }
        },
        create_fragment: (doc) => {
            try { return addHeapObject(heap[doc].createDocumentFragment()); } catch (e) { return threw(e); }
        },
        set_attribute: (el, name, value) => {
            try { heap[el].setAttribute(heap[name], heap[value]); return 0; } catch (e) { return threw(e); }
        },
        set_attribute_utf8: (el, name, ptr, len) => {
            const text = readText(ptr >>> 0, len >>> 0);
            try { heap[el].setAttribute(heap[name], text); return 0; } catch (e) { return threw(e); }
        },
        remove_attribute: (el, name) => {
            try { heap[el].removeAttribute(heap[name]); return 0; } catch (e) { return threw(e); }
        },
        // The event is the key after "on", lower-cased.
        listen: (el, key, listener) => {
            try {
                heap[el].addEventListener(eventName(heap[key]), heap[listener]);
                return 0;
            } catch (e) {
                return threw(e);
            }
        },
        append_child: (parent, child) => {
            try { heap[parent].appendChild(heap[child]); return 0; } catch (e) { return threw(e); }
        },
        append_text: (doc, parent, text) => {
            try { heap[parent].appendChild(heap[doc].createTextNode(heap[text])); return 0; } catch (e) { return threw(e); }
        },
        append_text_utf8: (doc, parent, ptr, len) => {
            const text = readText(ptr >>> 0, len >>> 0);
            try { heap[parent].appendChild(heap[doc].createTextNode(text)); return 0; } catch (e) { return threw(e); }
        },
        append_element: (doc, parent, tag, name, value) => {
            try {
                const element = heap[doc].createElement(heap[tag]);
                element.setAttribute(heap[name], heap[value]);
                heap[parent].appendChild(element);
                return addHeapObject(element);
            } catch (e) {
                return threw(e);
            }
        },
        append_span: (doc, parent) => {
            try {
                const span = contentSpan(heap[doc]);
                heap[parent].appendChild(span);
                return addHeapObject(span);
            } catch (e) {
                return threw(e);
            }
        },
        remove_children: (node) => removeChildren(heap[node]),
        // A content computation's result into its container: the children removed,
        // then the result inserted with nodes made by the container's owner document.
        // Nodes, strings, small integers and nothing to insert go in here (a failed
        // insertion is dropped), answering undefined's index; so does a container
        // with no owner document, left alone. Any other result answers the owner
        // document's index, the children already removed, for the module to insert.
        replace_content: (node, value, kind) => {
            const target = heap[node];
            let doc;
            try { doc = target.ownerDocument; } catch { return INDEX_UNDEFINED; }
            if (doc === undefined || doc === null) return INDEX_UNDEFINED;
            removeChildren(target);
            try {
                if (!insertPlain(doc, target, heap[value], kind)) return documentIndex(doc);
            } catch {}
            return INDEX_UNDEFINED;
        },
        // One child value, inserted as `append_items` inserts an item: 0 when it went
        // in (or inserts nothing), its class when the module must insert it, or THREW.
        append_value: (doc, parent, value) => {
            const child = heap[value];
            const kind = classify(child);
            try {
                return insertPlain(heap[doc], heap[parent], child, kind) ? 0 : kind;
            } catch (e) {
                return threw(e);
            }
        },
        // Inserts the items of an array from `from` below `count` while they are
        // nodes, strings, small integers or nothing to insert; stops at the first
        // other item, whose index and class go to `out` for the module to insert. The
        // answer is that item's position, `count` when all went in, or THREW.
        append_items: (doc, parent, array, from, count, out) => {
            const items = heap[array];
            const target = heap[parent];
            for (let i = from; i < count; i++) {
                let value;
                try { value = items[i]; } catch (e) { return threw(e); }
                const kind = classify(value);
                try {
                    if (!insertPlain(heap[doc], target, value, kind)) {
                        const index = addHeapObject(value);
                        memory();
                        memory32[out >>> 2] = index;
                        memory32[(out >>> 2) + 1] = kind;
                        return i;
                    }
                } catch (e) {
                    return threw(e);
                }
            }
            return count;
        },
        // The one way into page code: `this` is null and a throw comes back as THREW.
        call: (fn, argc, a, b) => {
            try { return addHeapObject(callPage(heap[fn], argc, heap[a], heap[b])); } catch (e) { return threw(e); }
        },
        // The same without arguments, answering the result with its class.
        call_classified: (fn) => {
            let result;
            try { result = callPage(heap[fn], 0); } catch (e) { return threw(e); }
            return classify(result) * WORD + addHeapObject(result);
        },
        // The same for a reactive attribute: a result that removes the attribute
        // (undefined, null, false) while the element has no such attribute has
        // nothing to do, which the answer says by the class NOTHING_TO_REMOVE.
        call_attribute: (fn, el, name) => {
            let result;
            try { result = callPage(heap[fn], 0); } catch (e) { return threw(e); }
            const kind = classify(result);
            if (kind === KIND_UNDEFINED || kind === KIND_NULL || kind === KIND_FALSE) {
                let present = true;
                try { present = heap[el].hasAttribute(heap[name]); } catch {}
                if (!present) return NOTHING_TO_REMOVE * WORD;
            }
            return kind * WORD + addHeapObject(result);
        },
        queue_microtask: (task) => {
            try { globalThis.queueMicrotask(heap[task]); return 0; } catch (e) { return threw(e); }
        },
        new_object: () => addHeapObject({}),
        object_assign: (target, source) => {
            try { objectAssign(heap[target], heap[source]); return 0; } catch (e) { return threw(e); }
        },
        reflect_set: (target, key, value) => {
            try { reflectSet(heap[target], heap[key], heap[value]); return 0; } catch (e) { return threw(e); }
        },
        get: (target, key) => {
            try { return addHeapObject(heap[target][heap[key]]); } catch (e) { return threw(e); }
        },
        reflect_get: (target, key) => {
            try { return addHeapObject(reflectGet(heap[target], heap[key])); } catch (e) { return threw(e); }
        },
        // Object.entries, ENTRY_WORDS per entry: the key, the value and their classes.
        entries: (object, out, capacity) => {
            let pairs;
            try { pairs = objectEntries(heap[object]); } catch (e) { return threw(e); }
            writeEntries(pairs, 0, pairs.length < capacity ? pairs.length : capacity, out);
            if (pairs.length > capacity) restEntries = pairs;
            return pairs.length;
        },
        entries_rest: (out) => {
            const pairs = restEntries;
            restEntries = undefined;
            writeEntries(pairs, restFrom, pairs.length, out);
        },
        new_array: () => addHeapObject([]),
        // The length, or THREW.
        array_length: (array) => {
            try { return heap[array].length >>> 0; } catch (e) { return threw(e); }
        },
        array_get: (array, i) => {
            try { return addHeapObject(heap[array][i >>> 0]); } catch (e) { return threw(e); }
        },
        array_push: (array, value) => {
            try {
                const target = heap[array];
                target[target.length] = heap[value];
            } catch {}
        },
        console: (level, argc, a, b) => {
            try {
                if (argc === 1) console[CONSOLE[level]](heap[a]);
                else console[CONSOLE[level]](heap[a], heap[b]);
            } catch {}
        },
        closure: (id) => {
            const f = function () {
                return answer(wasm.kestro_closure_call(id, addHeapObject(arguments[0]), addHeapObject(arguments[1])));
            };
            if (closures) closures.register(f, id);
            return addHeapObject(f);
        },
        throwing_closure: (id) => {
            const f = function () {
                wasm.kestro_closure_call(id, addHeapObject(arguments[0]), addHeapObject(arguments[1]));
                return settle();
            };
            if (closures) closures.register(f, id);
            return addHeapObject(f);
        },
        // A closure that keeps no state in the module: nothing to release.
        plain_closure: (entry, payload) => addHeapObject(plainClosure(entry, payload)),
        plain_closure_pair: (first, second, payload) =>
            addHeapObject([plainClosure(first, payload), plainClosure(second, payload)]),
        location_path: (history) => addHeapObject(locationPath(history)),
        location_go: (history, replace, path) => {
            const url = heap[path];
            try {
                if (history) {
                    if (replace) globalThis.history.replaceState(null, '', url);
                    else globalThis.history.pushState(null, '', url);
                } else if (replace) {
                    globalThis.location.replace('#' + url);
                } else {
                    globalThis.location.hash = url;
                }
            } catch {}
        },
        history_back: () => {
            try { globalThis.history.back(); } catch {}
        },
        listen_location: (history, listener) => {
            try { globalThis.addEventListener(history ? 'popstate' : 'hashchange', heap[listener]); } catch {}
        },
    };
    return { kestro };
}

// An integer of 31 bits but -0: the engine's own text for it is the framework's number
// text, plain decimal digits, so the front writes it without a trip into the module.
function isSmallInteger(x) {
    return (x | 0) === x && (x !== 0 || 1 / x > 0);
}

// Inserts a child value of the class `kind` that needs no module work (a node, a
// string, a small integer, or nothing for undefined, null and the booleans) and
// answers true; answers false for any other value, inserting nothing.
function insertPlain(doc, target, value, kind) {
    if (kind === KIND_NODE) target.appendChild(value);
    else if (kind === KIND_STRING) target.appendChild(doc.createTextNode(value));
    else if (kind === KIND_NUMBER && isSmallInteger(value)) target.appendChild(doc.createTextNode('' + value));
    else if (kind > KIND_FALSE) return false;
    return true;
}

// The container of a function child: a "span" styled "display: contents", cloned from
// one made once per document, which costs a fraction of making it and setting its
// style (the clone is the same element). Other documents than the page's are few.
let pageSpan;
const otherSpans = new WeakMap();
function contentSpan(doc) {
    const own = doc === heap[INDEX_DOCUMENT];
    let template = own ? pageSpan : otherSpans.get(doc);
    if (template === undefined) {
        template = doc.createElement('span');
        template.setAttribute('style', 'display: contents');
        if (own) pageSpan = template;
        else otherSpans.set(doc, template);
    }
    return template.cloneNode(false);
}

// The router's path: see `location_path` in host.hpp.
function locationPath(history) {
    if (!IN_WINDOW) return '';
    const location = globalThis.location;
    if (history) {
        let path = '';
        let search = '';
        try { path = '' + location.pathname; } catch {}
        try { search = '' + location.search; } catch {}
        return path + search;
    }
    let hash = '';
    try { hash = '' + location.hash; } catch {}
    return hash[0] === '#' ? apply(slice, hash, ONE) : hash;
}

// A child that cannot be removed would be found first again forever.
function removeChildren(target) {
    try {
        for (let child = target.firstChild; child !== null && child !== undefined; child = target.firstChild) {
            target.removeChild(child);
        }
    } catch {}
}

// The event that a listener prop's key names: the rest after "on", lower-cased. The
// keys of a page's props are few, so their names are kept (up to a bound, as keys
// could be made up without end), in an object of our own whose lookups no
// replaced built-in reaches.
const eventNames = Object.create(null);
let eventNameCount = 0;
function eventName(key) {
    let name = eventNames[key];
    if (name === undefined) {
        name = apply(toLowerCase, apply(slice, key, FROM_TWO), NO_ARGUMENTS);
        if (eventNameCount < 1024) {
            eventNames[key] = name;
            eventNameCount++;
        }
    }
    return name;
}

function plainClosure(entry, payload) {
    return function () {
        const first = arguments[0];
        return answer(wasm.kestro_plain_call(entry, payload, addHeapObject(first), classOf(first), addHeapObject(arguments[1])));
    };
}

// `entries` for the props of an element made by `e`: the leading entries that set an
// attribute to a text the front can write, or set nothing, are handled here (see
// `setPlainAttributes`); the count and the words are those of the entries from the
// first other one on.
function propEntries(element, props, out, capacity) {
    let pairs;
    let from;
    try {
        pairs = objectEntries(heap[props]);
        from = setPlainAttributes(heap[element], pairs);
    } catch (e) {
        return threw(e);
    }
    const left = pairs.length - from;
    writeEntries(pairs, from, from + (left < capacity ? left : capacity), out);
    if (left > capacity) restEntries = pairs;
    return left;
}

// Handles props entries of `e` in order while each sets an attribute to a string, a
// small integer or true ("true"), or sets nothing (null, undefined, false), as the
// module would; `className` is the attribute "class" and `htmlFor` "for". Answers the
// position of the first entry that needs the module: a ref, a function (a listener or
// a reactive attribute) or any other value.
function setPlainAttributes(element, pairs) {
    for (let i = 0; i < pairs.length; i++) {
        const pair = pairs[i];
        const key = pair[0];
        const value = pair[1];
        const kind = keyClass(key);
        if (kind === KEY_REF) return i;
        let text;
        switch (typeof value) {
            case 'string': text = value; break;
            case 'number':
                if (!isSmallInteger(value)) return i;
                text = '' + value;
                break;
            case 'boolean':
                if (!value) continue;
                text = 'true';
                break;
            case 'undefined': continue;
            case 'object':
                if (value === null) continue;
                return i;
            default: return i;
        }
        element.setAttribute(kind === KEY_CLASS_NAME ? 'class' : kind === KEY_HTML_FOR ? 'for' : key, text);
    }
    return pairs.length;
}

// Entries beyond the module's first buffer wait here for `entries_rest`.
let restEntries;
let restFrom = 0;
function writeEntries(pairs, from, to, out) {
    restFrom = to;
    let word = out >>> 2;
    for (let i = from; i < to; i++) {
        const pair = pairs[i];
        const key = pair[0];
        const value = pair[1];
        const keyIndex = addHeapObject(key);
        const valueIndex = addHeapObject(value);
        memory();
        memory32[word] = keyIndex;
        memory32[word + 1] = valueIndex;
        memory32[word + 2] = (keyClass(key) << KEY_CLASS_SHIFT) | classOf(value);
        word += ENTRY_WORDS;
    }
}

// The value an export returned, once the indices it released are free again. A
// negative index is one that the module keeps (a signal's value): read in place.
function answer(index) {
    flushDrops();
    return index < 0 ? heap[index & KEPT_INDEX_BITS] : takeObject(index);
}

// An export that may throw leaves three words: the value, the error value and the flag.
let resultWord = 0;
function settle() {
    flushDrops();
    const value = memory32[resultWord];
    const error = memory32[resultWord + RESULT_ERROR];
    if (memory32[resultWord + RESULT_FAILED] !== 0) {
        takeObject(value);
        throw takeObject(error);
    }
    return takeObject(value);
}

function settleVoid() {
    settle();
}

// A component gets its children as an array; an element's the front inserts itself,
// handing the module only those that need it (see `insertPlain`), so that it needs no
// array of them. The module leaves the element's document beside the element.
export function e(tag, props) {
    const count = arguments.length - 2;
    const shape = classOf(tag) | (classOf(props) << SHAPE_PROPS_SHIFT);
    if ((shape & SHAPE_TAG_BITS) !== KIND_STRING) {
        const children = [];
        for (let i = 0; i < count; i++) children[i] = arguments[i + 2];
        wasm.e(addHeapObject(tag), addHeapObject(props), addHeapObject(children), children.length, shape);
        return settle();
    }
    wasm.e(addHeapObject(tag), addHeapObject(props), INDEX_UNDEFINED, 0, shape);
    flushDrops();
    const elementIndex = memory32[resultWord];
    const docIndex = memory32[resultWord + RESULT_ERROR];
    if (memory32[resultWord + RESULT_FAILED] !== 0) {
        takeObject(elementIndex);
        throw takeObject(docIndex);
    }
    const element = heap[elementIndex];
    try {
        const doc = heap[docIndex];
        for (let i = 0; i < count; i++) {
            const child = arguments[i + 2];
            const kind = classify(child);
            if (!insertPlain(doc, element, child, kind)) {
                wasm.kestro_append_child(docIndex, elementIndex, addHeapObject(child), kind);
                settle();
            }
        }
    } finally {
        dropObject(docIndex);
        dropObject(elementIndex);
    }
    return element;
}

export function render(component, container) {
    wasm.render(addHeapObject(component), addHeapObject(container));
    settleVoid();
}

export function start() {
    wasm.start();
}

export function hookState(initial) {
    return answer(wasm.hookState(addHeapObject(initial)));
}

export function useMemo(calc, deps) {
    return answer(wasm.useMemo(addHeapObject(calc), addHeapObject(deps)));
}

export function useReducer(reducer, initial) {
    return answer(wasm.useReducer(addHeapObject(reducer), addHeapObject(initial)));
}

export function useEffect(effect, deps) {
    wasm.useEffect(addHeapObject(effect), addHeapObject(deps));
    settleVoid();
}

export function useLayoutEffect(effect, deps) {
    wasm.useLayoutEffect(addHeapObject(effect), addHeapObject(deps));
    flushDrops();
}

export function useRef(initial) {
    wasm.useRef(addHeapObject(initial));
    return settle();
}

export function useCallback(callback, _deps) {
    return answer(wasm.useCallback(addHeapObject(callback), addHeapObject(_deps)));
}

export function useDebugValue(value, formatter) {
    wasm.useDebugValue(addHeapObject(value), addHeapObject(formatter));
    flushDrops();
}

export function createContext(default_value) {
    wasm.createContext(addHeapObject(default_value));
    return settle();
}

export function useContext(ctx) {
    wasm.useContext(addHeapObject(ctx));
    return settle();
}

export function For(props) {
    wasm.For(addHeapObject(props));
    return settle();
}

export function Show(props) {
    wasm.Show(addHeapObject(props));
    return settle();
}

export function Fragment(props) {
    wasm.Fragment(addHeapObject(props));
    return settle();
}

export function cx(...parts) {
    return answer(wasm.cx(addHeapObject(parts)));
}

export function cva(config) {
    wasm.cva(addHeapObject(config));
    return settle();
}

export function createRouter(routes, options) {
    wasm.createRouter(addHeapObject(routes), addHeapObject(options));
    return settle();
}

export function matchRoute(pattern, path) {
    return answer(wasm.matchRoute(addHeapObject(pattern), addHeapObject(path)));
}

export function parseQuery(input) {
    return answer(wasm.parseQuery(addHeapObject(input)));
}

const WRONG_TYPE_WARNING =
    '`WebAssembly.instantiateStreaming` failed because your server does not serve Wasm with `application/wasm` MIME type. Falling back to `WebAssembly.instantiate` which is slower. Original error:\n';

async function instantiate(source, imports) {
    if (typeof Response === 'function' && source instanceof Response) {
        if (typeof WebAssembly.instantiateStreaming === 'function') {
            try {
                return await WebAssembly.instantiateStreaming(source, imports);
            } catch (error) {
                const usable = source.ok && (source.type === 'basic' || source.type === 'cors' || source.type === 'default');
                if (!usable || source.headers.get('Content-Type') === 'application/wasm') throw error;
                console.warn(WRONG_TYPE_WARNING, error);
            }
        }
        return await WebAssembly.instantiate(await source.arrayBuffer(), imports);
    }
    const result = await WebAssembly.instantiate(source, imports);
    return result instanceof WebAssembly.Instance ? { instance: result, module: source } : result;
}

function finish(instance) {
    if (wasm !== undefined) return wasm;
    wasm = instance.exports;
    resultWord = wasm.kestro_result() >>> 2;
    dropWord = wasm.kestro_drops() >>> 2;
    wasm.start();
    return wasm;
}

function isPlainObject(value) {
    return value !== null && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype;
}

export function initSync(module) {
    if (module !== undefined) {
        if (isPlainObject(module)) ({ module } = module);
        else console.warn('using deprecated parameters for `initSync()`; pass a single object instead');
    }
    if (wasm !== undefined) return wasm;
    if (!(module instanceof WebAssembly.Module)) module = new WebAssembly.Module(module);
    return finish(new WebAssembly.Instance(module, hostImports()));
}

async function initialize(module_or_path) {
    if (module_or_path !== undefined) {
        if (isPlainObject(module_or_path)) ({ module_or_path } = module_or_path);
        else console.warn('using deprecated parameters for the initialization function; pass a single object instead');
    }
    if (wasm !== undefined) return wasm;
    if (loading !== undefined) return loading;
    loading = (async () => {
        let source = module_or_path === undefined ? new URL('kestro_bg.wasm', import.meta.url) : module_or_path;
        if (typeof source === 'string' || (typeof Request === 'function' && source instanceof Request) || source instanceof URL) {
            source = fetch(source);
        }
        const { instance } = await instantiate(await source, hostImports());
        return finish(instance);
    })();
    try {
        return await loading;
    } finally {
        loading = undefined;
    }
}

export default initialize;

await initialize();
