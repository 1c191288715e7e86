#!/usr/bin/env bash
# Scoped file access: a 64 MiB file written and read back through fs_write_file and
# fs_read_file, against plain POSIX write and read of the same bytes, in one run.
# Usage: bench/fs.sh [MiB] [rounds]   (after a build into build/)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program="$top/build/bench/fs_bench"
if [[ ! -x "$program" ]]; then
    echo "fs.sh: $program is missing; build first (scripts/run or scripts/test)" >&2
    exit 1
fi
exec "$program" "${1:-64}" "${2:-7}"
