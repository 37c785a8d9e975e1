#!/usr/bin/env bash
# Refreshes the golden frames in tests/golden after an intended change to the
# picture: builds the application tests, plays the show and writes its chosen
# frames as the new references. Review them (git diff shows which changed)
# before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target test_app
cd "$BUILD/tests"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HV_UPDATE_GOLDEN=1 ../test_app --gtest_filter='GoldenFrames.*'
echo "References written to tests/golden/"
