#!/usr/bin/env bash
# Builds the engine, tools, tests and benchmarks, then runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD"
ctest --test-dir "$BUILD" --output-on-failure -j2 ${HV_CTEST_ARGS:-}
# The committed show must pass the asset check.
"$BUILD/halvorine-tool" check data
# The Debian package builds (dpkg-shlibdeps finds its library dependencies).
cmake --build "$BUILD" --target package
