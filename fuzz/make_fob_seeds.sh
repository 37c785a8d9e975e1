#!/usr/bin/env bash
# Writes the seed objects of fuzz/corpus/FobLoaderFuzz with the FOB writer:
# one small file per record kind (with the records it refers to) and one with
# every kind. The scene tests check that the committed seeds are current.
# Usage: fuzz/make_fob_seeds.sh [path/to/test_scene]
set -euo pipefail
cd "$(dirname "$0")/.."
TESTS=$(realpath "${1:-build/test_scene}")
mkdir -p fuzz/corpus/FobLoaderFuzz
HV_WRITE_FOB_SEEDS=1 "$TESTS" --gtest_filter='FobSeeds.*' >/dev/null
ls fuzz/corpus/FobLoaderFuzz
