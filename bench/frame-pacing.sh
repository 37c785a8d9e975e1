#!/usr/bin/env bash
# Frame pacing of the sample show on the real timer, headless on Mesa: plays
# the show twice with --frame-log and prints, for the scene loop after its
# first frame, the median, p99 and longest frame time and the ratios
# p99 / median and max / median, then per scene the median, p99 and the
# hitches (frames over 1.5 times their scene's median). The first run starts
# with an empty shader cache of the GL driver (as the first run after a build
# or on a fresh machine does), the second reuses what the first left there.
#
#   bench/frame-pacing.sh [FRAMES]     (default 2000 turns of the scene loop: the whole show at up to 12 ms a turn)
#
# The frame logs stay in out/frame-pacing/run1.csv and run2.csv.
set -euo pipefail
cd "$(dirname "$0")/.."
FRAMES="${1:-2000}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target halvorine halvorine-tool >/dev/null
if [ ! -f 00101010.far ] || [ -n "$(find data -newer 00101010.far -print -quit)" ]; then
  ./build/halvorine-tool pack data 00101010.far >/dev/null
fi
OUT=out/frame-pacing
mkdir -p "$OUT"
CACHE="$(mktemp -d)"
trap 'rm -rf "$CACHE"' EXIT

# median, p99 (nearest rank) and max of frame_ms over the scene loop's frames after the first.
summarize() {
  awk -F, '$1 == "Scene" && $2 > 0 { print $4 }' "$1" | sort -g | awk -v run="$2" '
    { t[NR] = $1 }
    END {
      if (NR == 0) { printf "%s: no frames\n", run; exit 1 }
      median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      rank = int(0.99 * NR); if (rank < 0.99 * NR) rank++; if (rank < 1) rank = 1
      p99 = t[rank]; max = t[NR]
      printf "%s: %d frames, median %.1f ms, p99 %.1f ms, max %.1f ms, p99/median %.2f, max/median %.2f\n",
             run, NR, median, p99, max, p99 / median, max / median
    }'
}

# Per scene (the log's last column) after the loop's first frame: frames,
# median and p99 frame time, and the hitches: frames longer than 1.5 times
# their scene's median.
per_scene() {
  awk -F, '$1 == "Scene" && $2 > 0 { print $NF, $4 }' "$1" | sort -k1,1n -k2,2g | awk '
    function flush(   median, rank, spikes, i) {
      if (n == 0) return
      median = n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
      rank = int(0.99 * n); if (rank < 0.99 * n) rank++; if (rank < 1) rank = 1
      spikes = 0
      for (i = 1; i <= n; i++) if (t[i] > 1.5 * median) spikes++
      total += spikes
      printf "  scene %d: %d frames, median %.1f ms, p99 %.1f ms, max %.1f ms, %d over 1.5 x median\n",
             scene, n, median, t[rank], t[n], spikes
      n = 0
    }
    $1 != scene && n > 0 { flush() }
    { scene = $1; t[++n] = $2 }
    END { flush(); printf "  hitches (frames over 1.5 x their scene median): %d\n", total }'
}

for run in 1 2; do
  MESA_SHADER_CACHE_DIR="$CACHE" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ./build/halvorine --start --frames "$FRAMES" --frame-log "$OUT/run$run.csv" --stats >/dev/null
done
summarize "$OUT/run1.csv" "first run (empty shader cache)"
per_scene "$OUT/run1.csv"
summarize "$OUT/run2.csv" "second run"
per_scene "$OUT/run2.csv"
