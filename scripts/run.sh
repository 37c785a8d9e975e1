#!/usr/bin/env bash
# Builds the engine, packs data/ into the archive 00101010.far and plays the
# sample show from it. Without a display it runs headless and saves frames to
# out/frames (see the README for options).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target halvorine halvorine-tool
# The show is read from the archive: pack data/ again whenever something in it
# is newer than the archive (or the archive is missing).
if [ ! -f 00101010.far ] || [ -n "$(find data -newer 00101010.far -print -quit)" ]; then
  ./build/halvorine-tool pack data 00101010.far
fi
ARGS=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ ${#ARGS[@]} -eq 0 ]; then
  echo "No display: running headless, frames go to out/frames"
  mkdir -p out
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  ARGS=(--start --frames 600 --frame-ms 40 --capture out/frames --capture-every 50 --stats)
fi
exec ./build/halvorine "${ARGS[@]}"
