#!/usr/bin/env bash
# Runs the archive extraction fuzz target for a bounded time.
#   run_fuzz.sh FUZZER SECONDS SEED_FOLDER [WORK_FOLDER]
# The seeds are copied into WORK_FOLDER/corpus (a fresh temporary folder by default), so
# the committed fixtures are never changed; crashing inputs are kept in WORK_FOLDER.
set -euo pipefail
fuzzer=$1
seconds=$2
seeds=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${4:-$(mktemp -d)}
mkdir -p "$work/corpus" "$work/tmp"
cp "$seeds"/*.zip "$work/corpus/"
# The large Deflate64 seed would raise the input size limit to its own; small inputs
# explore more per second, and a Deflate64 match expands 3 bytes into 64 KiB.
rm -f "$work/corpus/deflate64.zip"
export TMPDIR="$work/tmp"
# An LZMA header may ask for a dictionary of up to 4 GiB, which the decoder only
# reserves; that is not a leak of ours, so allocations are allowed to that size.
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=4096 \
    -malloc_limit_mb=8192 -dict="$here/zip.dict" -artifact_prefix="$work/" \
    -print_final_stats=1 "$work/corpus" || status=$?
rm -rf "$work/tmp"
if [[ $status -ne 0 ]]; then
    echo "fuzzing failed; inputs kept in $work" >&2
    exit $status
fi
[[ $# -ge 4 ]] || rm -rf "$work"
