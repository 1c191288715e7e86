#!/usr/bin/env bash
# The 8 MiB write-then-read round trip through the page's command channel, side by side
# with JSON.stringify + JSON.parse of the same array in the page. Needs the build in build/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$top/bench/commands.py" "$@"
