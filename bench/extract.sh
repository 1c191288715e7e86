#!/usr/bin/env bash
# Times extract_zip (through build/tests/importer/importer_extract) against Info-ZIP
# `unzip -q -o` and `bsdtar -xf` on two Deflate archives: (a) 10,000 small files and
# (b) four files of 64 MiB. Each tool extracts into a fresh folder; the best of
# $KESTRO_BENCH_RUNS runs (3 by default) counts. Prints the times and the ratios
# ours/unzip and ours/bsdtar. The archives are made once (Python's zipfile) and kept in
# build/bench-data.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ours=$top/build/tests/importer/importer_extract
runs=${KESTRO_BENCH_RUNS:-3}
data=$top/build/bench-data/extract
out=$top/build/bench-out/extract

[[ -x "$ours" ]] || { echo "build first: $ours is missing" >&2; exit 1; }
for tool in unzip bsdtar python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (see scripts/packages)" >&2; exit 1; }
done
mkdir -p "$data"

if [[ ! -f "$data/small.zip" || ! -f "$data/large.zip" ]]; then
    echo "making the archives in $data (once)"
    python3 - "$data" <<'PY'
import random, sys, zipfile
folder = sys.argv[1]
rng = random.Random(7)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]
def text(size):
    words_out, total = [], 0
    while total < size:
        word = rng.choice(words)
        words_out.append(word)
        total += len(word) + 1
    return b" ".join(words_out)[:size]
with zipfile.ZipFile(folder + "/small.tmp", "w", zipfile.ZIP_DEFLATED) as archive:
    for i in range(10000):
        archive.writestr("app/group%02d/file%05d.txt" % (i % 100, i), text(rng.randint(200, 6000)))
base = text(1 << 20)
with zipfile.ZipFile(folder + "/large.tmp", "w", zipfile.ZIP_DEFLATED) as archive:
    for i in range(4):
        # A megabyte of text repeated: the repeats lie beyond Deflate's reach, so the
        # files compress like text, not like copies.
        chunk = bytearray(base)
        with archive.open("big%d.bin" % i, "w", force_zip64=False) as entry:
            for _ in range(64):
                chunk[rng.randrange(len(chunk))] = rng.randrange(256)
                entry.write(bytes(chunk))
PY
    mv "$data/small.tmp" "$data/small.zip"
    mv "$data/large.tmp" "$data/large.zip"
fi

now() { date +%s%N; }

# best_time NAME ARCHIVE: the fastest of $runs runs of extractor NAME, in seconds.
best_time() {
    local name=$1 archive=$2 best="" start end elapsed target
    for ((run = 0; run < runs; run++)); do
        target=$out/$name
        rm -rf "$target"
        mkdir -p "$out"
        sync
        start=$(now)
        case $name in
            ours) "$ours" "$archive" "$target" ;;
            unzip) unzip -q -o "$archive" -d "$target" ;;
            bsdtar) mkdir "$target" && bsdtar -xf "$archive" -C "$target" ;;
        esac
        end=$(now)
        elapsed=$((end - start))
        if [[ -z "$best" || $elapsed -lt $best ]]; then best=$elapsed; fi
    done
    rm -rf "$out/$name"
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for case in small large; do
    archive=$data/$case.zip
    t_ours=$(best_time ours "$archive")
    t_unzip=$(best_time unzip "$archive")
    t_bsdtar=$(best_time bsdtar "$archive")
    case $case in
        small) label="(a) 10,000 small files" ;;
        large) label="(b) four 64 MiB files" ;;
    esac
    echo "$label: ours ${t_ours}s, unzip ${t_unzip}s, bsdtar ${t_bsdtar}s;" \
        "ours/unzip $(ratio "$t_ours" "$t_unzip"), ours/bsdtar $(ratio "$t_ours" "$t_bsdtar")"
done
rm -rf "$out"
