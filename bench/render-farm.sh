#!/usr/bin/env bash
# Renders the sample show to a video with 1 and with 2 local engine processes
# (halvorine-tool render) and measures what one segment costs besides its
# frames: the engine's start and load (a run of one frame) and the turns a
# segment starting inside a scene plays unseen first (a run started at 12 s,
# 4 s into its scene, against one started at the scene's start).
# Usage: bench/render-farm.sh [BUILD_DIR] [WxH]   (default build, 800x600)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
SIZE=${2:-800x600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HALVORINE_PATH=$PWD

seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

for jobs in 1 2; do
  t=$(seconds "$BUILD/halvorine-tool" render . "$work/show$jobs.mp4" --size "$SIZE" --segments $jobs --jobs $jobs)
  echo "render, $jobs process(es): 600 frames in $t s, $(awk -v t="$t" 'BEGIN { printf "%.1f", 600 / t }') frames/s"
done
engine=("$BUILD/halvorine" --no-lock --start --size "$SIZE" --frame-ms 40)
t=$(seconds "${engine[@]}" --frames 1)
echo "segment start and load (one frame): $t s"
a=$(seconds "${engine[@]}" --time 8 --frames 25 --capture "$work/a")
b=$(seconds "${engine[@]}" --time 12 --frames 25 --capture "$work/b")
echo "25 frames from a scene's start: $a s; from 4 s into the scene (100 turns played unseen first): $b s"
