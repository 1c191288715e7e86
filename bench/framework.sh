#!/usr/bin/env bash
# The framework against hand-written DOM calls on 1,000 table rows (build, update every
# 10th row, clear), in headless Chromium and WebKitGTK, with the package's sizes: once
# against plain vanilla rows, once against vanilla rows that build exactly the
# framework's DOM (its "display: contents" spans included), and the host calls and
# module entries per row from a separate counting run.
# Arguments: the engines to run (chromium, webkit; both by default), --no-memory to skip
# the memory runs.
# Needs a build (the package in src/view/pkg, the npm packages of the browser tests).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pkg="$top/src/view/pkg"
modules="$top/build/tests/Kestro/npm/node_modules"
if [[ ! -f "$pkg/kestro_bg.wasm" || ! -d "$modules/playwright-core" ]]; then
    echo "framework: build first (scripts/run or scripts/test)" >&2
    exit 1
fi
exec node "$top/bench/framework.mjs" "$pkg" "$modules" "$@"
