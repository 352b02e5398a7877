#!/usr/bin/env bash
# Holds the tree to its written rules; exits non-zero on any finding.
#   scripts/lint.sh [--root DIR] [--build DIR] [format] [layers] [tidy]
# With no step named, all three run:
#   format  every C++ source is laid out as .clang-format says
#   layers  no folder includes or links a folder above it in GX_FOLDERS
#           (root CMakeLists.txt), and none compiles with another folder's
#           private headers (scripts/layers.py)
#   tidy    clang-tidy with .clang-tidy finds nothing in the project's sources
# layers and tidy read the build folder (default build/, configured if it is
# not yet); tidy needs it built, as scripts/test.sh leaves it.
# JOBS=N limits the parallel jobs (default: every core).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=""
STEPS=()
while (($#)); do
  case "$1" in
    --root) ROOT=$(cd "$2" && pwd); shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    format | layers | tidy) STEPS+=("$1"); shift ;;
    *)
      echo "usage: scripts/lint.sh [--root DIR] [--build DIR] [format] [layers] [tidy]" >&2
      exit 2 ;;
  esac
done
((${#STEPS[@]})) || STEPS=(format layers tidy)
BUILD=${BUILD:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
say() { echo "lint: $*" >&2; }
wants() { [[ " ${STEPS[*]} " == *" $1 "* ]]; }

# The project's own C++ sources: every folder but build output and the demo.
sources() {
  (cd "$ROOT" && find . \( -name '.git' -o -name 'build*' -o -name 'demo' -o -name '.cache' \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
}

# The build folder, configured with CMake's file API asked for the target graph.
configured_build() {
  mkdir -p "$BUILD/.cmake/api/v1/query"
  local query="$BUILD/.cmake/api/v1/query/codemodel-v2"
  if [[ ! -e $query || ! -d $BUILD/.cmake/api/v1/reply || ! -f $BUILD/CMakeCache.txt ]]; then
    touch "$query"
    if [[ -f $BUILD/CMakeCache.txt ]]; then
      cmake "$BUILD" >/dev/null
    else
      cmake -S "$ROOT" -B "$BUILD" >/dev/null
    fi
  fi
}

failed=0
if wants format; then
  command -v clang-format >/dev/null || { say "clang-format is missing (scripts/deps.sh installs it)"; exit 1; }
  if ! (cd "$ROOT" && sources | xargs -r -P "$JOBS" -n 40 clang-format --dry-run --Werror); then
    say "format: files differ from .clang-format (clang-format -i FILE lays them out)"
    failed=1
  else
    say "format: clean"
  fi
fi

if wants layers; then
  configured_build
  if ! python3 "$ROOT/scripts/layers.py" check --root "$ROOT" --build "$BUILD"; then
    failed=1
  else
    say "layers: clean"
  fi
fi

if wants tidy; then
  command -v run-clang-tidy >/dev/null || { say "run-clang-tidy is missing (scripts/deps.sh installs clang-tidy)"; exit 1; }
  configured_build
  [[ -f $BUILD/compile_commands.json ]] || { say "tidy: no compile_commands.json in $BUILD"; exit 1; }
  # Library and program sources; tests, benchmarks and fuzz targets are held
  # to the format and the layers only.
  folders=$(python3 - "$ROOT" <<'EOF'
import re, sys
text = open(sys.argv[1] + "/CMakeLists.txt", encoding="utf-8").read()
body = re.search(r"set\(GX_FOLDERS\b(.*?)\)", text, re.DOTALL).group(1)
words = [w for line in body.splitlines() for w in line.split("#", 1)[0].split()]
print("|".join(re.escape(w) for w in words if w not in ("tests", "bench", "fuzz", "content")))
EOF
)
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  # GCC-only warning options in the compile commands mean nothing to clang.
  if ! run-clang-tidy -p "$BUILD" -j "$JOBS" -quiet -extra-arg=-Wno-unknown-warning-option \
      "^$ROOT/($folders)/" >"$log" 2>&1 || grep -q 'warning:' "$log"; then
    grep -E -A3 'warning:|error:' "$log" | sed 's/\x1b\[[0-9;]*m//g' >&2 || tail -n 40 "$log" >&2
    say "tidy: findings above (.clang-tidy lists the checks)"
    failed=1
  else
    say "tidy: clean"
  fi
fi
exit "$failed"
