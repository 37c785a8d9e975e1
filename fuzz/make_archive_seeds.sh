#!/usr/bin/env bash
# Writes the seed archives of fuzz/corpus/ArchiveFuzz with halvorine-tool:
# one small tree packed plain, with the chosen pipelines and with forced ones.
# Usage: fuzz/make_archive_seeds.sh [path/to/halvorine-tool]
set -euo pipefail
cd "$(dirname "$0")/.."
TOOL=$(realpath "${1:-build/halvorine-tool}")
OUT=$(realpath fuzz/corpus/ArchiveFuzz)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT" "$WORK/data/scripts" "$WORK/data/Textures"
printf 'SetScreenMode(false, 640, 480, 32, 24, 8, true, true)\r\n; the same again\r\nSetScreenMode(false, 640, 480, 32, 24, 8, true, true)\r\n' \
  > "$WORK/data/scripts/engine.ini"
printf 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabcabcabcabcabcabcabcabcxyz\000\001\002\003\377\377\377' > "$WORK/data/Textures/runs.bmp"
: > "$WORK/data/empty.txt"
cd "$WORK"
"$TOOL" pack data "$OUT/chosen.far" >/dev/null
for stages in plain rle repeat huffman huffman+rle rle+repeat+huffman+huffman; do
  "$TOOL" pack --stages "$stages" data "$OUT/$stages.far" >/dev/null
done
