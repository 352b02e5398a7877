#!/usr/bin/env bash
# Prints how the real client holds up under floods of hall packets.
#   bench/flood/run.sh [BUILD_DIR] [SECONDS] [idle]   (defaults: build, 20)
#
# An installation folder laid out by `cmake --install`, the development
# platform (gxdevserver) and the client as separate processes, offscreen and
# unattended; the demo hall logged in by itself and reporting its frames
# (hall.ini [Demo] FrameLog=1). Four runs of SECONDS each, in this order:
#   idle       the hall with no flood: the baseline of this run
#   1000/s     chat broadcasts (type 1004, 154-byte bodies) at 1,000 a second
#   10000/s    at 10,000 a second
#   full speed as fast as the client's connection takes them
# For each: peak and last resident memory of the client, frames a second the
# hall script saw (lf_FrameUpdate), chat packets a second it handled, CPU of
# the client's threads together, and the time SIGTERM took to end the run;
# memory and frame rate also as a ratio to the idle run. With "idle" only
# the idle run, which then also prints the main thread's CPU and the threads
# that ran at all (the drawing helpers stay asleep in an idle hall).
# Figures only.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD=${1:-build}
SECONDS_EACH=${2:-20}
MODE=${3:-all}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
cmake --build "$BUILD" --target hallclient update webpull gxdevserver gxp storetool demo_content -j 6 >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/gx-flood-bench-XXXXXX")
DEMO="$WORK/install"
SERVER_PID="" CLIENT_PID=""
finish() {
  [[ -n "$CLIENT_PID" ]] && kill -KILL "$CLIENT_PID" 2>/dev/null
  [[ -n "$SERVER_PID" ]] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap finish EXIT
die() {
  echo "flood bench: $*" >&2
  tail -n 15 "$DEMO/client.log" "$WORK/server.out" 2>/dev/null >&2 || true
  exit 1
}

cmake --install "$BUILD" --prefix "$DEMO" >/dev/null
CLIENT_NAME=$(sed -n 's/^[Nn]ame *= *//p' "$DEMO/local.ini" | head -1 | tr -d '\r')
STAGE=$(sed -n 's/^GX_CONTENT_STAGE:INTERNAL=//p' "$BUILD/CMakeCache.txt")
mkdir -p "$WORK/run" && chmod 700 "$WORK/run"
export QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1 SDL_AUDIODRIVER=dummy GX_WEB_BANNER=0 \
  XDG_RUNTIME_DIR="$WORK/run" GX_OPEN_COMMAND=/bin/true QTWEBENGINE_DISABLE_SANDBOX=1
HZ=$(getconf CLK_TCK)
"$BUILD/tools/storetool/storetool" write-config --dir "$DEMO" --fresh --history0 demo --save-password 1 \
  --auto-login 1 --account demo --password demo123 --server DX1 --server-number 1 >/dev/null 2>&1 ||
  die "storetool could not write config.db"
printf '[Hall]\r\nHeartbeat=15000\r\n[Demo]\r\nAutoShot=0\r\nAutoQuit=0\r\nFrameLog=1\r\n' > "$DEMO/hall/hall.ini"

# A platform with the given flood options; the installation points at it.
start_platform() {
  "$DEMO/tools/gxdevserver" --accounts "$DEMO/platform/accounts.txt" --record "$WORK/record.txt" \
    --lifetime 600 "$@" > "$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  local i
  for i in $(seq 100); do grep -q '^ready$' "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
  grep -q '^ready$' "$WORK/server.out" || die "the development platform did not start"
  local login reg
  login=$(sed -n 's/^login .*:\([0-9]*\)$/\1/p' "$WORK/server.out")
  reg=$(sed -n 's/^reg .*:\([0-9]*\)$/\1/p' "$WORK/server.out")
  printf '[REG]\r\nIP=127.0.0.1\r\nPORT=%s\r\n' "$reg" > "$DEMO/update.ini"
  printf '[Name]\r\nName=%s\r\n' "$CLIENT_NAME" > "$DEMO/local.ini"
  rm -rf "$WORK/login-stage" && cp -r "$STAGE/login" "$WORK/login-stage"
  printf 'Login_Server = { { EnName = "DX", Count = 1, Address1 = "127.0.0.1:%s" } }\n' "$login" \
    > "$WORK/login-stage/server.luac"
  "$BUILD/tools/gxp/gxp" pack "$DEMO/login.gxp" "$WORK/login-stage" >/dev/null
}
stop_platform() {
  kill -TERM "$SERVER_PID" && wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# CPU ticks of each thread of the process, a "tid ticks" line each.
thread_ticks() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '{ sub(/^.*\) /, ""); print tid, $12 + $13 }' "$t/stat" 2>/dev/null || true
  done
}
now_ms() { date +%s%3N; }

# One run: prints a line and sets RSS_PEAK and FPS for the ratios.
run() {  # LABEL [gxdevserver flood options]
  local label=$1
  shift
  start_platform "$@"
  : > "$DEMO/log.txt"
  (cd "$DEMO" && exec "$DEMO/$CLIENT_NAME.exe" -n >> "$DEMO/client.log" 2>&1) &
  CLIENT_PID=$!
  local i
  for i in $(seq 600); do grep -q 'hall: rooms' "$DEMO/log.txt" 2>/dev/null && break; sleep 0.1; done
  grep -q 'hall: rooms' "$DEMO/log.txt" || die "$label: the hall did not open"
  sleep 1  # the flood starts with the identify request; let it reach the hall
  local from chats0 c0 t0 peak=0 rss
  from=$(wc -l < "$DEMO/log.txt")
  chats0=$(grep -c 'hall: chat 洪水' "$DEMO/log.txt" || true)
  c0=$(cpu_ticks "$CLIENT_PID") t0=$(now_ms)
  thread_ticks "$CLIENT_PID" > "$WORK/threads0"
  local end=$(($(date +%s) + SECONDS_EACH))
  while (($(date +%s) < end)); do
    kill -0 "$CLIENT_PID" 2>/dev/null || die "$label: the client ended during the flood"
    rss=$(rss_kib "$CLIENT_PID")
    ((rss > peak)) && peak=$rss
    sleep 0.2
  done
  local c1 t1 last chats1
  c1=$(cpu_ticks "$CLIENT_PID") t1=$(now_ms) last=$(rss_kib "$CLIENT_PID")
  thread_ticks "$CLIENT_PID" > "$WORK/threads1"
  chats1=$(grep -c 'hall: chat 洪水' "$DEMO/log.txt" || true)
  local frames
  frames=$(tail -n +"$((from + 1))" "$DEMO/log.txt" |
    sed -n 's/.*hall: frames \([0-9]*\) in \([0-9]*\) ms.*/\1 \2/p' |
    awk '{ f += $1; t += $2 } END { if (t > 0) printf "%.1f", 1000 * f / t; else print 0 }')
  # The stop: SIGTERM, then the time until the process has gone.
  local s0 stopped=""
  s0=$(now_ms)
  kill -TERM "$CLIENT_PID"
  for i in $(seq 300); do kill -0 "$CLIENT_PID" 2>/dev/null || break; sleep 0.01; done
  if kill -0 "$CLIENT_PID" 2>/dev/null; then kill -KILL "$CLIENT_PID"; stopped="killed after 3 s"; fi
  local code=0
  wait "$CLIENT_PID" 2>/dev/null || code=$?
  [[ -n "$stopped" ]] || stopped="exit $code after $(($(now_ms) - s0)) ms"
  LAST_PID=$CLIENT_PID CLIENT_PID=""
  stop_platform
  RSS_PEAK=$peak FPS=$frames
  local ms=$((t1 - t0))
  printf '%-11s RSS peak %6.1f MiB, last %6.1f MiB; %5s frames/s; %7.0f chats/s handled; CPU %5.1f%% of a core; SIGTERM: %s' \
    "$label" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$last" 'BEGIN { print k / 1024 }')" \
    "$frames" "$(awk -v n="$((chats1 - chats0))" -v ms="$ms" 'BEGIN { print 1000 * n / ms }')" \
    "$(awk -v c="$((c1 - c0))" -v hz="$HZ" -v ms="$ms" 'BEGIN { print 100 * c / hz / (ms / 1000) }')" "$stopped"
  if [[ "$MODE" == idle ]]; then
    # The main thread's tid is the process id; a thread that ran is one whose ticks grew.
    awk -v main="$LAST_PID" -v hz="$HZ" -v ms="$ms" '
      NR == FNR { before[$1] = $2; next }
      { d = $2 - before[$1]; if (d > 0) ran++; if ($1 == main) m = d; n++ }
      END { printf "\n            main thread CPU %5.1f%% of a core; %d of %d threads ran", 100 * m / hz / (ms / 1000), ran, n }
    ' "$WORK/threads0" "$WORK/threads1"
  fi
}

echo "== the client under hall floods, ${SECONDS_EACH} s each (idle hall first: the baseline)"
run "idle"
echo
[[ "$MODE" == idle ]] && exit 0
IDLE_RSS=$RSS_PEAK IDLE_FPS=$FPS
ratios() {
  printf '; x idle: RSS %.2f, frames %.2f\n' "$(awk -v a="$RSS_PEAK" -v b="$IDLE_RSS" 'BEGIN { print a / b }')" \
    "$(awk -v a="$FPS" -v b="$IDLE_FPS" 'BEGIN { if (b > 0) print a / b; else print 0 }')"
}
run "1000/s" --hall-flood 1000
ratios
run "10000/s" --hall-flood 10000
ratios
run "full speed" --hall-flood 0
ratios
