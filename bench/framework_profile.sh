#!/usr/bin/env bash
# A CPU profile of one framework benchmark page in headless Chromium: the self time of
# its busiest functions. Arguments: the page with its query, then how many functions
# to show (30 by default), for example
#   bench/framework_profile.sh 'keyed.html?heap=ours'     the keyed-table rounds, ours alone
#   bench/framework_profile.sh 'keyed.html?heap=floor'    the same rounds by hand
#   bench/framework_profile.sh 'index.html?profile=ours'  the rows, ours alone
# Needs a build (the package in build/Kestro/pkg, the npm packages of the browser tests).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pkg="$top/build/Kestro/pkg"
modules="$top/build/tests/Kestro/npm/node_modules"
if [[ $# -lt 1 || ! -f "$pkg/kestro_bg.wasm" || ! -d "$modules/playwright-core" ]]; then
    echo "usage: bench/framework_profile.sh <page?query> [functions], after a build" >&2
    exit 1
fi
exec node "$top/bench/framework_profile.mjs" "$pkg" "$modules" "$@"
