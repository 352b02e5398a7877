#!/usr/bin/env bash
# Prints the figures of the client core's loops and event queue for one run.
#   bench/core/run.sh [BUILD_DIR]     (default: build, made by scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
cmake --build "$BUILD" --target core_phase_bench -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$BUILD/bench/core/core_phase_bench"
