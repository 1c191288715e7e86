// A small static server on 127.0.0.1 for the browser tests and the benchmark.
//   /pkg/...            the built package, as the asset table would serve it
//   /wrongtype/pkg/...  the same files, the module sent as application/octet-stream
//   /missing/pkg/...    the same files without the module (404)
//   /pages/..., /bench/...  the folders given to startServer
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.json': 'application/json',
    '.css': 'text/css; charset=utf-8',
    '.ts': 'text/plain; charset=utf-8',
};

function resolve(root, relative) {
    const full = path.resolve(root, '.' + path.posix.normalize('/' + relative));
    return full.startsWith(path.resolve(root) + path.sep) ? full : null;
}

export function startServer({ pkg, mounts }) {
    const server = http.createServer((req, res) => {
        const url = new URL(req.url, 'http://127.0.0.1');
        let pathname = decodeURIComponent(url.pathname);
        let type = null;
        let file = null;
        const variant = /^\/(wrongtype|missing)(\/pkg\/.*)$/.exec(pathname);
        if (variant) pathname = variant[2];
        if (pathname.startsWith('/pkg/')) {
            file = resolve(pkg, pathname.slice('/pkg/'.length));
            if (variant && pathname.endsWith('.wasm')) {
                if (variant[1] === 'missing') file = null;
                else type = 'application/octet-stream';
            }
        } else {
            // The longest matching prefix wins, so that a folder can be mounted inside another.
            let longest = '';
            for (const [prefix, dir] of Object.entries(mounts)) {
                if (pathname.startsWith(prefix) && prefix.length > longest.length) {
                    longest = prefix;
                    file = resolve(dir, pathname.slice(prefix.length));
                }
            }
        }
        if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            res.writeHead(404, { 'Content-Type': 'text/plain' });
            res.end('not found');
            return;
        }
        res.writeHead(200, {
            'Content-Type': type ?? TYPES[path.extname(file)] ?? 'application/octet-stream',
            'Cache-Control': 'no-store',
        });
        fs.createReadStream(file).pipe(res);
    });
    return new Promise((done) => {
        server.listen(0, '127.0.0.1', () => done({ server, origin: `http://127.0.0.1:${server.address().port}` }));
    });
}
