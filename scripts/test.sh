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

# Each configuration is a preset of CMakePresets.json (cmake --preset NAME
# and ctest --preset NAME do the same by hand).
PRESET=default
SUITE=1
case "${1:-}" in
  "") ;;
  --sanitize)
    PRESET=asan
    # Qt keeps some allocations until exit; leaks are not what this run looks for.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  --release) PRESET=release ;;
  --clang) PRESET=clang ;;
  --fuzz)
    PRESET=fuzz
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    SUITE=0
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --release | --clang | --fuzz]" >&2
    exit 2
    ;;
esac
BUILD=build
[[ $PRESET != default ]] && BUILD=build-$PRESET

scripts/deps.sh
JOBS=${JOBS:-$(nproc)}
cmake --preset "$PRESET"
cmake --build --preset "$PRESET" -j "$JOBS"

if ((SUITE)); then
  # The test preset fails a tree in which no test was found.
  ctest --preset "$PRESET" -j "$JOBS"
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
