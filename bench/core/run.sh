#!/usr/bin/env bash
# Prints the figures of the client core's loops and event queue for one run.
#   bench/core/run.sh [BUILD_DIR]     (default: build, made by scripts/test.sh)
#
# 1. core_phase_bench runs CGXApp's two phases with an idle stand-in login
#    dialog and main window: idle CPU of both loops, frame rate and frame
#    intervals of the main phase over 10 s, PostAppEvent throughput; and the
#    baseline of the real hall: a bare Qt widget that only shows a ready
#    1024 x 724 picture 25 times a second.
# 2. The real client in an installation folder laid out by `cmake --install`,
#    against the development platform (gxdevserver, free loopback ports),
#    offscreen and unattended: idle CPU of the login phase (the login dialog
#    waiting for a login) and of the main phase (the demo hall, logged in by
#    itself), each over 5 s, then the demo hall with one room card moving
#    every frame (hall.ini [Demo] AnimateCard=1). The hall's figures are also
#    given as a ratio to the bare widget's of this run. The web page control of the login dialog is off
#    (GX_WEB_BANNER=0): its browser runs in processes of its own.
# Figures only; no verdict.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
# The bench and what the installation folder holds.
cmake --build "$BUILD" --target core_phase_bench hallclient update webpull gxdevserver gxp storetool demo_content \
  -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "== CGXApp's loops with stand-in dialog and window"
"$BUILD/bench/core/core_phase_bench" | tee "${TMPDIR:-/tmp}/gx-core-bench-$$.txt"
BARE=$(sed -n 's/^bare Qt widget.*CPU \([0-9.]*\)%.*/\1/p' "${TMPDIR:-/tmp}/gx-core-bench-$$.txt")
rm -f "${TMPDIR:-/tmp}/gx-core-bench-$$.txt"

echo "== the real client (installation folder, development platform)"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/gx-core-bench-XXXXXX")
DEMO="$WORK/install"
PLATFORM_PID=""
CLIENT_PID=""
cleanup() {
  [[ -n "$CLIENT_PID" ]] && kill -KILL "$CLIENT_PID" 2>/dev/null || true
  [[ -n "$PLATFORM_PID" ]] && kill -TERM "$PLATFORM_PID" 2>/dev/null || true
  [[ -n "$PLATFORM_PID" ]] && wait "$PLATFORM_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "bench: $*" >&2
  for log in "$DEMO/client.log" "$DEMO/platform/devserver.out"; do
    [[ -f "$log" ]] && tail -n 20 "$log" >&2
  done
  exit 1
}

cmake --install "$BUILD" --prefix "$DEMO" >/dev/null
NAME=$(sed -n 's/^[Nn]ame *= *//p' "$DEMO/local.ini" | head -1 | tr -d '\r')
CLIENT="$DEMO/$NAME.exe"
STAGE=$(sed -n 's/^GX_CONTENT_STAGE:INTERNAL=//p' "$BUILD/CMakeCache.txt")
[[ -d "$STAGE/login" ]] || fail "no login content stage in $BUILD"

"$DEMO/tools/gxdevserver" --accounts "$DEMO/platform/accounts.txt" --record "$DEMO/platform/record.txt" \
  --http-root "$DEMO/platform/www" --lifetime 300 > "$DEMO/platform/devserver.out" 2>&1 &
PLATFORM_PID=$!
for _ in $(seq 200); do
  grep -q '^ready$' "$DEMO/platform/devserver.out" 2>/dev/null && break
  kill -0 "$PLATFORM_PID" 2>/dev/null || fail "the development platform did not start"
  sleep 0.1
done
grep -q '^ready$' "$DEMO/platform/devserver.out" || fail "the development platform is not ready"
port() { sed -n "s/^$1 .*:\([0-9]*\)$/\1/p" "$DEMO/platform/devserver.out" | head -1; }
HTTP="127.0.0.1:$(port http)"

# Point the installation at this platform: ini files and login.gxp's server list.
printf '[REG]\r\nIP=127.0.0.1\r\nPORT=%s\r\n[ServerDX]\r\nAddress0=%s\r\n' "$(port reg)" "$HTTP" > "$DEMO/update.ini"
printf '[Name]\r\nName=%s\r\n[URL]\r\nHttp=http://%s/login.html\r\nhome=http://%s/\r\nmoney=http://%s/pay.html\r\n' \
  "$NAME" "$HTTP" "$HTTP" "$HTTP" > "$DEMO/local.ini"
printf '[reg]\r\nID=\r\nHttp=http://%s/reg.html\r\n' "$HTTP" > "$DEMO/reg.ini"
cp -r "$STAGE/login" "$WORK/login-stage"
printf 'Login_Server = { { EnName = "DX", Count = 1, Address1 = "127.0.0.1:%s" } }\n' "$(port login)" \
  > "$WORK/login-stage/server.luac"
"$BUILD/tools/gxp/gxp" pack "$DEMO/login.gxp" "$WORK/login-stage" >/dev/null
# The hall runs until it is stopped.
printf '[Hall]\r\nHeartbeat=15000\r\n[Demo]\r\nAutoShot=0\r\nAutoQuit=0\r\n' > "$DEMO/hall/hall.ini"

mkdir -p "$WORK/run"
chmod 700 "$WORK/run"
export GX_UNATTENDED=1 SDL_AUDIODRIVER=dummy GX_WEB_BANNER=0 XDG_RUNTIME_DIR="$WORK/run" \
  GX_OPEN_COMMAND=/bin/true QTWEBENGINE_DISABLE_SANDBOX=1

# CPU seconds the process's threads have used so far.
# The scheduler's nanosecond counts of every thread: /proc/PID/stat counts in
# clock ticks (10 ms), too coarse for a process that idles at a percent.
cpu_seconds() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.6f", ns / 1e9 }'; }
now() { date +%s.%N; }
# Percent of a core the process uses over SECONDS.
cpu_percent() {
  local pid=$1 seconds=$2 c0 t0 c1 t1
  c0=$(cpu_seconds "$pid") t0=$(now)
  sleep "$seconds"
  c1=$(cpu_seconds "$pid") t1=$(now)
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", 100 * (c1 - c0) / (t1 - t0) }'
}
start_client() {
  (cd "$DEMO" && exec "$CLIENT" -n >> "$DEMO/client.log" 2>&1) &
  CLIENT_PID=$!
}
# Stops the client the way a session end does; STOPPED tells how it ended.
stop_client() {
  kill -TERM "$CLIENT_PID"
  for _ in $(seq 100); do
    kill -0 "$CLIENT_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$CLIENT_PID" 2>/dev/null; then
    kill -KILL "$CLIENT_PID"
    STOPPED="killed after 10 s"
  fi
  local code=0
  wait "$CLIENT_PID" 2>/dev/null || code=$?
  [[ -n "${STOPPED:-}" ]] || STOPPED="exit $code"
  CLIENT_PID=""
}
wait_for_log() {  # FILE TEXT SECONDS
  for _ in $(seq $(($3 * 10))); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$CLIENT_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Measures the running client for 5 s, stops it and prints one line.
measure() {  # PHASE NOTE
  local cpu
  cpu=$(cpu_percent "$CLIENT_PID" 5)
  kill -0 "$CLIENT_PID" 2>/dev/null || fail "the client ended during its $1"
  STOPPED=""
  stop_client
  local ratio
  ratio=$(awk -v c="$cpu" -v b="${BARE:-0}" 'BEGIN { if (b > 0) printf "%.2f", c / b; else print "-" }')
  printf '%-30s CPU %s%% of a core (%s; %s x the bare widget); stopped by SIGTERM: %s\n' "real $1, 5 s:" "$cpu" "$2" \
    "$ratio" "$STOPPED"
}

# Login phase: no stored account, so the dialog waits for a person.
rm -f "$DEMO/config.db"
start_client
for _ in $(seq 100); do [[ -f "$DEMO/net.txt" ]] && break; sleep 0.1; done
kill -0 "$CLIENT_PID" 2>/dev/null || fail "the client did not stay in its login dialog"
sleep 3  # the dialog has read its skin and stores and is shown
measure "login phase, idle" "goal < 1%"

# Main phase: automatic login into the demo hall.
"$BUILD/tools/storetool/storetool" write-config --dir "$DEMO" --fresh --history0 demo --save-password 1 \
  --auto-login 1 --account demo --password demo123 --server DX1 --server-number 1 >/dev/null 2>&1 ||
  fail "storetool could not write config.db"
start_client
wait_for_log "$DEMO/log.txt" "hall: rooms" 60 || fail "the hall did not open"
sleep 2  # the head picture and the chat greeting are on their way
measure "main phase, idle" "goal < 1%"

# Main phase again, one room card moving every frame.
printf '[Hall]\r\nHeartbeat=15000\r\n[Demo]\r\nAutoShot=0\r\nAutoQuit=0\r\nAnimateCard=1\r\n' > "$DEMO/hall/hall.ini"
: > "$DEMO/log.txt"
start_client
wait_for_log "$DEMO/log.txt" "hall: rooms" 60 || fail "the hall did not open"
sleep 2
measure "main phase, one card moving" "goal < 3%"
