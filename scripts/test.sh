#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite;
# exits non-zero on any failure.
#   scripts/test.sh             GCC, RelWithDebInfo, in build/
#   scripts/test.sh --sanitize  GCC, AddressSanitizer + UBSan (Debug), in build-asan/
#   scripts/test.sh --release   GCC, Release, in build-release/
#   scripts/test.sh --clang     clang, Release, in build-clang/
#   scripts/test.sh --fuzz      clang, sanitizers and the fuzz targets, in build-fuzz/;
#                               builds the whole tree and runs every fuzz target over
#                               its seeds once (no test suite: the sanitizer run has it)
# JOBS=N limits the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build
CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
SUITE=1
case "${1:-}" in
  "") ;;
  --sanitize)
    BUILD=build-asan
    CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DGX_SANITIZE=ON -DGX_BUILD_BENCH=OFF)
    # Qt keeps some allocations until exit; leaks are not what this run looks for.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  --release)
    BUILD=build-release
    CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
    ;;
  --clang)
    BUILD=build-clang
    CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    ;;
  --fuzz)
    BUILD=build-fuzz
    CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                -DGX_BUILD_FUZZ=ON -DGX_SANITIZE=ON -DGX_BUILD_BENCH=OFF)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    SUITE=0
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --release | --clang | --fuzz]" >&2
    exit 2
    ;;
esac

scripts/deps.sh
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -DGX_WERROR=ON "${CMAKE_ARGS[@]}"
cmake --build "$BUILD" -j "$JOBS"

if ((SUITE)); then
  cd "$BUILD"
  # --no-tests=error: a tree in which no test was found is a failure, not a pass.
  ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 300
  exit 0
fi

# Every fuzz target once over the seeds the build made and the samples kept
# in fuzz/*/corpus: a target that crashes on a known input fails the run.
found=0
while IFS= read -r target; do
  found=1
  name=$(basename "$target")
  folder=$(dirname "$target")
  corpora=()
  for dir in "$folder"/seeds/* fuzz/"$(basename "$folder")"/corpus/*; do
    [[ -d $dir ]] && corpora+=("$dir")
  done
  echo "fuzz: $name over ${#corpora[@]} corpus folders" >&2
  # The targets trace refused input on stderr: kept in a log, shown on failure.
  log="$BUILD/fuzz/$name.log"
  if ! "$target" -runs=0 "${corpora[@]}" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $name failed (whole output in $log)" >&2
    exit 1
  fi
done < <(find "$BUILD/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort)
if ((!found)); then
  echo "fuzz: no fuzz target was built" >&2
  exit 1
fi
