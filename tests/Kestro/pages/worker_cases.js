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

export function report() {
    postMessage(results);
}
