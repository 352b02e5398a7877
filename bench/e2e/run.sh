#!/usr/bin/env bash
# Prints, for the demo installation on loopback: the time from starting
# "hallclient -n" to the hall's first frame (goal: under 1.5 s) and the
# client's peak memory in the hall, with and without the web banner.
#   bench/e2e/run.sh [BUILD_DIR] [RUNS]     (default: build, 5 runs each)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
RUNS=${2:-5}
cmake --build "$BUILD" --target hallclient update gxdevserver storetool demo_content -j "$(nproc)" >/dev/null
exec python3 bench/e2e/hall_start.py "$BUILD" "$RUNS"
