#!/usr/bin/env bash
# Builds everything and runs the whole test suite; exits non-zero on any failure.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build
CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "${1:-}" in
  "") ;;
  --sanitize)
    BUILD=build-asan
    CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DGX_SANITIZE=ON -DGX_BUILD_BENCH=OFF)
    # Qt keeps some allocations until exit; leaks are not what this run looks for.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize]" >&2
    exit 2
    ;;
esac

scripts/deps.sh
JOBS=$(nproc)
cmake -S . -B "$BUILD" "${CMAKE_ARGS[@]}"
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
# --no-tests=error: a tree in which no test was found is a failure, not a pass.
ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 300
