#!/usr/bin/env bash
# What checking a release costs a whole pass: the real updater (Update.exe -a)
# brings an old folder up to date from a gxrelease release of 20 changed
# 10 KiB files served by gxdevserver, without a PublicKey (the baseline) and
# with one (SHA256SUMS and its signature fetched first, every file checked).
# Prints wall time and the CPU of all processes per pass, and their ratios.
#   bench/update/verified_pass_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build}")
ROUNDS=${2:-5}
cmake --build "$BUILD" --target update webpull gxrelease gxdevserver -j 6 >/dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The release: 20 files of 10 KiB and the ini files the updater reads.
mkdir -p "$work/release/data" "$work/served" "$work/run"
chmod 700 "$work/run"
for i in $(seq -w 1 20); do head -c 10240 /dev/urandom > "$work/release/data/file$i.dat"; done
"$BUILD/tools/release/gxrelease" keygen "$work/release.pem" > "$work/key.line"
"$BUILD/tools/release/gxrelease" publish "$work/release" "$work/served" --version 2.0 --key "$work/release.pem" >/dev/null

: > "$work/accounts.txt"
"$BUILD/tools/devserver/gxdevserver" --accounts "$work/accounts.txt" --http-root "$work/served" \
  --record "$work/record.txt" --lifetime 900 > "$work/server.out" &
server_pid=$!
for _ in $(seq 1 200); do grep -q '^ready' "$work/server.out" 2>/dev/null && break; sleep 0.05; done
http=$(awk '$1 == "http" { print $2 }' "$work/server.out")

# An old folder: the updater, its library, a client that only records its start.
make_old() {
  local dir=$1 key=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$BUILD/update/update" "$dir/Update.exe"
  cp "$(find "$BUILD/webpull" -maxdepth 1 -name 'libwebpull*.so' | head -n 1)" "$dir/Webpull.dll"
  printf '[Name]\r\nName=client\r\n' > "$dir/local.ini"
  printf '[ServerDX]\r\nAddress0=%s\r\n%s' "$http" "$key" > "$dir/update.ini"
  # The eight platform groups installed: the release has none to fetch.
  for group in hall/script hall/image hall/ui hall/sound hall/prop game/script game/image game/ui; do
    mkdir -p "$dir/$group"
    printf '[VERSION]\r\nversion=1.0.0\r\n' > "$dir/$group/game.ini"
  done
  printf '#!/bin/sh\necho started >> "%s/started"\n' "$dir" > "$dir/client.exe"
  chmod +x "$dir/client.exe"
}

# One pass; prints "wall user+sys" in seconds.
run_pass() {
  local dir=$1
  ( cd "$dir" && env QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1 GX_WEB_BANNER=0 XDG_RUNTIME_DIR="$work/run" \
      GX_OPEN_COMMAND=/bin/true /usr/bin/time -f '%e %U %S' -o "$dir/time.txt" ./Update.exe -a 2> "$dir/update.err" )
  [[ -f "$dir/started" ]] || { echo "the pass in $dir did not end with the client started" >&2; cat "$dir/update.err" >&2; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$dir/time.txt"
}

key_line="[Update]"$'\r\n'"$(head -n 1 "$work/key.line")"$'\r\n'
declare -A wall cpu
for mode in unsigned signed; do
  wall[$mode]=0; cpu[$mode]=0
done
for round in $(seq 1 "$ROUNDS"); do
  for mode in unsigned signed; do
    make_old "$work/old-$mode" "$([[ $mode == signed ]] && printf '%s' "$key_line" || true)"
    read -r w c < <(run_pass "$work/old-$mode")
    wall[$mode]=$(echo "${wall[$mode]} + $w" | bc -l)
    cpu[$mode]=$(echo "${cpu[$mode]} + $c" | bc -l)
  done
done
grep -q 'not installed' "$work/old-signed/update.err" && { echo "the signed pass refused a file" >&2; exit 1; }

printf 'pass of 20 changed 10 KiB files, %d rounds each (mean per pass)\n' "$ROUNDS"
for mode in unsigned signed; do
  printf '  %-9s wall %.3f s   cpu (all threads) %.3f s\n' "$mode" \
    "$(echo "${wall[$mode]} / $ROUNDS" | bc -l)" "$(echo "${cpu[$mode]} / $ROUNDS" | bc -l)"
done
printf '  signed / unsigned: wall %.2f   cpu %.2f\n' \
  "$(echo "${wall[signed]} / ${wall[unsigned]}" | bc -l)" "$(echo "${cpu[signed]} / ${cpu[unsigned]}" | bc -l)"
