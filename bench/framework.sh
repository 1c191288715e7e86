#!/usr/bin/env bash
# The framework against hand-written DOM calls, in headless Chromium and WebKitGTK, with
# the package's sizes: 1,000 table rows (build, update every 10th row, clear) and the
# keyed-table operations with For, each against plain DOM code and against the floor
# that the framework's rules leave (the same DOM by hand, its "display: contents" spans
# cloned, everything kept alive); the host calls and module entries per row from a
# separate counting run; and the memory after the runs, each side in a fresh browser.
# Arguments: the engines to run (chromium, webkit; both by default), --no-memory to skip
# the memory runs.
# Needs a build (the package in build/Kestro/pkg, the npm packages of the browser tests).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pkg="$top/build/Kestro/pkg"
modules="$top/build/tests/Kestro/npm/node_modules"
if [[ ! -f "$pkg/kestro_bg.wasm" || ! -d "$modules/playwright-core" ]]; then
    echo "framework: build first (scripts/run or scripts/test)" >&2
    exit 1
fi
exec node "$top/bench/framework.mjs" "$pkg" "$modules" "$@"
