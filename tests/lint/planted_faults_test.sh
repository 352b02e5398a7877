#!/usr/bin/env bash
# Copies the tree's sources, shows that the lint steps pass on the copy, then
# plants one fault at a time (a misformat, an upward include, an upward link,
# a private header reached from another folder) and shows that each is found.
set -euo pipefail
SOURCE=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  (cd "$SOURCE" && tar --exclude='./build*' --exclude='./demo' --exclude='./.git' --exclude='./.cache' -cf - .) |
    (cd "$work/tree" && tar -xf -)
}
lint() { bash "$work/tree/scripts/lint.sh" --root "$work/tree" --build "$work/build" "$@" >"$work/out" 2>&1; }
configure() {
  rm -rf "$work/build"
  cmake -S "$work/tree" -B "$work/build" -DGX_BUILD_TESTS=OFF -DGX_BUILD_BENCH=OFF >/dev/null
}

fresh_copy
configure
lint format layers || { cat "$work/out" >&2; fail "the unchanged tree does not pass"; }

# A misformat: a declaration split the way .clang-format never lays it out.
printf 'int   planted_misformat( int a ,int b );\n' >>"$work/tree/common/include/common/text.h"
if lint format; then fail "a misformat passed the format step"; fi
grep -q 'text.h' "$work/out" || fail "the format step did not name the misformatted file"

# An upward include: the platform layer reaching into the client core.
fresh_copy
printf '#include "core/gx_app.h"\n' >>"$work/tree/platform/src/paths.cpp"
if lint layers; then fail "an upward include passed the layers step"; fi
grep -q 'platform/src/paths.cpp: includes "core/gx_app.h"' "$work/out" || { cat "$work/out" >&2; fail "the upward include was not named"; }

# An upward link: the platform library linking the client core.
fresh_copy
printf 'target_link_libraries(platform PRIVATE core)\n' >>"$work/tree/platform/CMakeLists.txt"
configure
if lint layers; then fail "an upward link passed the layers step"; fi
# The link closes a cycle, so CMake may report it on either library of the
# platform folder (platform or platform_gui).
grep -qE '^platform: target platform(_gui)? links .*, which is above it' "$work/out" ||
  { cat "$work/out" >&2; fail "the upward link was not named"; }

# Another folder's private headers on a library's include path.
fresh_copy
printf 'target_include_directories(common PRIVATE "${CMAKE_SOURCE_DIR}/platform/src")\n' >>"$work/tree/common/CMakeLists.txt"
configure
if lint layers; then fail "a private include folder passed the layers step"; fi
grep -q 'compiles with headers of platform/src' "$work/out" || { cat "$work/out" >&2; fail "the private include folder was not named"; }
echo "every planted fault was found"
