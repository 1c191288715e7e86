#!/usr/bin/env bash
# One write-then-read round trip of a 1 MiB file from an app in the launcher's frame
# through the file-request bridge, side by side with the same bytes through the command
# channel directly, median of 10 runs each. Needs the build in build/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$top/bench/bridge.py" "$@"
