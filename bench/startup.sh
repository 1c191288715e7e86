#!/usr/bin/env bash
# Launch to the library drawn, with an empty library and with 200 apps, and idle
# resident memory, median of 10 runs each, side by side with a minimal WebKitGTK program
# (bench/minimal_webview) showing the same document. Needs the build in build/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$top/bench/startup.py" "$@"
