// The case runner of the pages that run inside a worker (worker.html): each case is
// recorded with its failure text, and report() posts them all back to the page.
export const NO_DOCUMENT = 'kestro: no document available (are you running in a browser?)';

const results = [];

export function check(name, fn) {
    try {
        fn();
        results.push({ name });
    } catch (error) {
        results.push({ name, message: String(error && error.message ? error.message : error) });
    }
}

// Whether two lists of console entries hold the same arguments, each by Object.is.
export function sameLogs(actual, expected) {
    return actual.length === expected.length &&
        actual.every((entry, i) => entry.length === expected[i].length && entry.every((arg, j) => Object.is(arg, expected[i][j])));
}

export function report() {
    postMessage(results);
}
