#!/usr/bin/env bash
# Builds and runs the download benchmark; prints its figures.
#   bench/update/download_bench.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
if [[ ! -d "$BUILD" ]]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target update_download_bench -j "$(nproc)"
exec "$BUILD/bench/update/update_download_bench" "${2:-256}" "${3:-3}"
