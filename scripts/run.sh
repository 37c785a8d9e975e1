#!/usr/bin/env bash
# Builds the engine and plays the sample show. Without a display it runs
# headless and saves frames to out/frames (see the README for options).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target halvorine
ARGS=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ ${#ARGS[@]} -eq 0 ]; then
  echo "No display: running headless, frames go to out/frames"
  mkdir -p out
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  ARGS=(--start --frames 250 --frame-ms 40 --capture out/frames --capture-every 25 --stats)
fi
exec ./build/halvorine "${ARGS[@]}"
