#!/usr/bin/env bash
# --watch on the sample show, headless on Mesa and the real timer, from a copy
# of the install in out/watch-reload/install with a 100k-triangle object
# (a height grid converted by halvorine-tool) added to scene 0:
#   1. save to frame: the time from a file being saved (its modification
#      time) to the first frame that shows the reload, as the engine logs it,
#      for ROUNDS script edits (specialfx.ini) and ROUNDS re-saves of the
#      100k-triangle object; median and max of each;
#   2. memory: the engine's resident memory after 20 full reloads (the scene
#      script and every object saved again, so nothing is kept), after RELOADS
#      more and after RELOADS more again: the heap and the driver settle at
#      their size during the first RELOADS; a leak grows in both.
# The median frame time of the run is printed too: a save waits for the
# frame being drawn, then the reload and one frame.
# Files are saved as editors do: written beside, then renamed over.
#
#   bench/watch-reload.sh [ROUNDS] [RELOADS]     (defaults 10 and 100)
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS="${1:-10}"
RELOADS="${2:-100}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target halvorine halvorine-tool >/dev/null
OUT="$PWD/out/watch-reload"
rm -rf "$OUT"
mkdir -p "$OUT/install"
cp -r data "$OUT/install/"
rm -f "$OUT/install/data/00101010.far"
LOG="$OUT/install/errorlog.txt"

# A 224 x 224 grid of quads over a gentle wave: 100,352 triangles.
awk 'BEGIN {
  n = 224
  for (z = 0; z <= n; z++) for (x = 0; x <= n; x++)
    printf "v %.4f %.4f %.4f\n", (x - n / 2) * 0.1, -2 + 0.3 * sin(x * 0.2) * cos(z * 0.2), (z - n / 2) * 0.1
  for (z = 0; z < n; z++) for (x = 0; x < n; x++) {
    a = z * (n + 1) + x + 1; b = a + 1; c = a + n + 1; d = c + 1
    printf "f %d %d %d\nf %d %d %d\n", a, c, b, b, c, d
  }
}' >"$OUT/grid.obj"
./build/halvorine-tool convert "$OUT/grid.obj" "$OUT/grid-a.fob" >/dev/null
./build/halvorine-tool convert "$OUT/grid.obj" "$OUT/grid-b.fob" --scale 1.01 >/dev/null
cp "$OUT/grid-a.fob" "$OUT/install/data/objects/grid.fob"
sed -i 's/^AddObject(0, "dusk.fob", 0.0)$/&\nAddObject(0, "grid.fob", 0.0)/' "$OUT/install/data/scripts/scene.ini"

HALVORINE_PATH="$OUT/install" XDG_RUNTIME_DIR="$OUT/install" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  ./build/halvorine --start --no-lock --size 640x360 --watch --frame-log "$OUT/frames.csv" >/dev/null 2>&1 &
ENGINE=$!
trap 'kill "$ENGINE" 2>/dev/null || true' EXIT
for _ in $(seq 600); do
  grep -q "Scene loop begins" "$LOG" 2>/dev/null && break
  sleep 0.1
done
grep -q "Scene loop begins" "$LOG" || { echo "the show did not start"; exit 1; }

# save FILE SOURCE: SOURCE written beside FILE, then renamed over it.
save() {
  cp "$2" "$1.saving~"
  mv "$1.saving~" "$1"
}
shown() { grep -c "The reload shows\|Reload of .* failed" "$LOG" || true; }
# Saves with the command given and waits (30 s at most) for the frame that shows it.
saveAndWait() {
  local before
  before=$(shown)
  "$@"
  for _ in $(seq 3000); do
    [ "$(shown)" -gt "$before" ] && return 0
    sleep 0.01
  done
  echo "no reload within 30 s"
  exit 1
}
# median and max of the last N "shows ... after the save" figures.
summarize() {
  grep -o "The reload shows [0-9]* ms" "$LOG" | tail -n "$1" | awk '{ print $4 }' | sort -n | awk -v what="$2" '
    { t[NR] = $1 }
    END { printf "%s: %d saves, median %d ms, max %d ms\n", what, NR, NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[NR] }'
}

FX="$OUT/install/data/scripts/specialfx.ini"
cp "$FX" "$OUT/fx-a.ini"
sed 's/^SetGlowSize(.*/SetGlowSize(0.5)/' "$FX" >"$OUT/fx-b.ini"
for i in $(seq "$ROUNDS"); do
  sleep 0.5
  if [ $((i % 2)) = 1 ]; then saveAndWait save "$FX" "$OUT/fx-b.ini"; else saveAndWait save "$FX" "$OUT/fx-a.ini"; fi
done
summarize "$ROUNDS" "script edit (specialfx.ini)"
GRID="$OUT/install/data/objects/grid.fob"
for i in $(seq "$ROUNDS"); do
  sleep 0.5
  if [ $((i % 2)) = 1 ]; then saveAndWait save "$GRID" "$OUT/grid-b.fob"; else saveAndWait save "$GRID" "$OUT/grid-a.fob"; fi
done
summarize "$ROUNDS" "100k-triangle object"
grep -o "Reloaded data/objects/grid.fob in [0-9]* ms" "$LOG" | tail -n 1 | sed 's/^/last object reload: /'

# Every object and the scene script saved again: the whole show is loaded anew.
saveEverything() {
  touch "$OUT/install/data/objects/"*.fob "$OUT/install/data/scripts/scene.ini"
}
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$ENGINE/status"; }
for _ in $(seq 20); do saveAndWait saveEverything; sleep 0.2; done
FIRST=$(rss)
for _ in $(seq "$RELOADS"); do saveAndWait saveEverything; sleep 0.2; done
SECOND=$(rss)
for _ in $(seq "$RELOADS"); do saveAndWait saveEverything; sleep 0.2; done
THIRD=$(rss)
echo "resident memory: $FIRST KiB after 20 full reloads, $SECOND KiB after $RELOADS more ($((SECOND - FIRST)) KiB)," \
  "$THIRD KiB after $RELOADS more again ($((THIRD - SECOND)) KiB)"
awk -F, '$1 == "Scene" && $2 > 0 { print $4 }' "$OUT/frames.csv" | sort -g |
  awk '{ t[NR] = $1 } END { printf "frame time: median %.1f ms over %d frames\n", t[int((NR + 1) / 2)], NR }'
echo "failed reloads: $(grep -c "Reload of .* failed" "$LOG" || true)"
