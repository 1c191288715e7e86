#!/usr/bin/env bash
# Cold start to the launcher page shown and idle resident memory, median of
# 10 runs each, side by side with WebKitGTK's MiniBrowser on the same page.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$top/bench/startup.py" "$@"
