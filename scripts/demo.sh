#!/usr/bin/env bash
# Builds the client, lays out a demo installation, starts the development
# platform (gxdevserver) on the demo's fixed ports and then the client
# without "-n", so the whole chain runs: the client starts "Update.exe" "-a",
# the updater downloads the out-of-date hall script group from the platform's
# update server and starts the client with "-n", the login dialog logs in,
# the hall opens.
#
#   scripts/demo.sh [DEMO_FOLDER]          (default: ./demo)
#
# With a display the demo is interactive: log in as demo / demo123 (or
# register an account), and close the hall to end the demo.
# Without one it runs offscreen and unattended: automatic login (config.db
# written with storetool), the hall enters the 五子棋 room and plays a whole
# game against the platform's robot with moves the game's script chooses,
# screenshots under DEMO_FOLDER/screenshots and DEMO_FOLDER/screen (the hall,
# the board mid-game, the board with the winning five), and it stops by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
DEMO=${1:-"$ROOT/demo"}
BUILD=${GX_DEMO_BUILD:-build}

say() { echo "demo: $*" >&2; }

scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The platform's ports are known once the build is configured: a port that
# is taken is told before the build, not after it.
BASE=$(sed -n 's/^GX_DEMO_PORT_BASE:STRING=//p' "$BUILD/CMakeCache.txt")
BASE=${BASE:-47000}
PORTS=(login $((BASE + 1)) reg $((BASE + 2)) hall $((BASE + 3)) game $((BASE + 4)) pic $((BASE + 5)) http $((BASE + 6)))
for ((i = 1; i < ${#PORTS[@]}; i += 2)); do
  if (exec 3<>"/dev/tcp/127.0.0.1/${PORTS[i]}") 2>/dev/null; then
    say "port ${PORTS[i]} (${PORTS[i - 1]}) is taken; stop what runs there, or move the demo's ports" \
      "($((BASE + 1))-$((BASE + 6))) elsewhere: cmake -B $BUILD -DGX_DEMO_PORT_BASE=48000 && $0${1:+ $1}"
    exit 2
  fi
done
cmake --build "$BUILD" -j "$(nproc)"
# Only an earlier demo folder (or an empty one) is replaced.
if [[ -d "$DEMO" && -n "$(ls -A "$DEMO")" && ! -f "$DEMO/local.ini" ]]; then
  say "$DEMO exists and is not a demo folder; choose another one"
  exit 2
fi
rm -rf "$DEMO"
cmake --install "$BUILD" --prefix "$DEMO"
DEMO=$(cd "$DEMO" && pwd)

NAME=$(sed -n 's/^[Nn]ame *= *//p' "$DEMO/local.ini" | head -1 | tr -d '\r')
CLIENT="$DEMO/${NAME}.exe"
UPDATER="$DEMO/Update.exe"

# The programs of the demo folder that run now (by their program file).
demo_pids() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    if [[ "$exe" == "$CLIENT" || "$exe" == "$UPDATER" ]] && ! grep -q ') Z' "$p/stat" 2>/dev/null; then
      echo "${p#/proc/}"
    fi
  done
}

# --- the development platform ---------------------------------------------
# The robot sits down opposite a player who waited alone this long.
ROBOT_AFTER=5
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then ROBOT_AFTER=2; fi
"$DEMO/tools/gxdevserver" --robot-after "$ROBOT_AFTER" --accounts "$DEMO/platform/accounts.txt" --record "$DEMO/platform/record.txt" \
  --http-root "$DEMO/platform/www" --login-port "${PORTS[1]}" --reg-port "${PORTS[3]}" \
  --hall-port "${PORTS[5]}" --game-port "${PORTS[7]}" --pic-port "${PORTS[9]}" --http-port "${PORTS[11]}" \
  > "$DEMO/platform/devserver.out" 2>&1 &
PLATFORM_PID=$!
stop_all() {
  local pid
  for pid in $(demo_pids); do kill "$pid" 2>/dev/null || true; done
  kill "$PLATFORM_PID" 2>/dev/null || true
  wait "$PLATFORM_PID" 2>/dev/null || true
}
trap stop_all EXIT
for _ in $(seq 100); do
  grep -q '^ready$' "$DEMO/platform/devserver.out" 2>/dev/null && break
  kill -0 "$PLATFORM_PID" 2>/dev/null || { cat "$DEMO/platform/devserver.out" >&2; exit 1; }
  sleep 0.1
done
say "platform running (pid $PLATFORM_PID): $(grep -v ready "$DEMO/platform/devserver.out" | tr '\n' ' ')"
say "its record of every packet: $DEMO/platform/record.txt"

cd "$DEMO"
# The web banners' browser cannot use its sandbox as root.
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  say "starting $CLIENT (no -n: the updater runs first); log in as demo / demo123"
  "$CLIENT" || true
  # The client hands over to the updater, which starts the client again.
  sleep 2
  while [[ -n "$(demo_pids)" ]]; do sleep 1; done
  say "the client has ended"
  exit 0
fi

# --- headless: offscreen, unattended, automatic login ------------------------
export QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1 SDL_AUDIODRIVER=dummy
export GX_SCREENSHOT_DIR="$DEMO/screenshots" GX_OPEN_COMMAND=true
export XDG_RUNTIME_DIR="$DEMO/.run"
mkdir -p "$XDG_RUNTIME_DIR" "$GX_SCREENSHOT_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
STORETOOL="$BUILD/tools/storetool/storetool"
[[ "$STORETOOL" = /* ]] || STORETOOL="$ROOT/$STORETOOL"
if [[ -x "$STORETOOL" ]]; then
  "$STORETOOL" write-config --dir "$DEMO" --fresh --history0 demo --save-password 1 --auto-login 1 \
    --account demo --password demo123 --server DX1 --server-number 1 >&2
else
  say "no storetool in $BUILD: the login dialog waits for a login that nobody types"
fi
# The hall saves a screenshot after 4 s and enters the game's room after 6 s;
# the game plays by itself, saves the board at move 12 and after the end,
# and the client ends 3 s after the result (or after 150 s in any case).
sed -i 's/^AutoShot=.*/AutoShot=4\r/; s/^AutoQuit=.*/AutoQuit=150\r/; s/^AutoEnter=.*/AutoEnter=6\r/;
        s/^AutoPlay=.*/AutoPlay=1\r/; s/^MoveDelay=.*/MoveDelay=300\r/; s/^ShotAtMove=.*/ShotAtMove=12\r/;
        s/^ShotResult=.*/ShotResult=1\r/; s/^QuitAfterGame=.*/QuitAfterGame=3\r/' "$DEMO/hall/hall.ini"

say "starting $CLIENT offscreen (no -n: the updater runs first)"
"$CLIENT" > "$DEMO/client.log" 2>&1 || true
for _ in $(seq 180); do
  sleep 1
  [[ -z "$(demo_pids)" ]] && break
done
if [[ -n "$(demo_pids)" ]]; then
  say "the client did not end within three minutes; stopping it"
fi

# The login dialog, the message box, the registration dialog (registering an
# account through the registration connection) and the updater during a
# download, each with the demo content against a platform of their own: the
# end-to-end dialog tests save their screenshots to GX_SCREENSHOT_DIR.
DIALOGS="$BUILD/tests/e2e/e2e_dialog_tests"
[[ "$DIALOGS" = /* ]] || DIALOGS="$ROOT/$DIALOGS"
if [[ -x "$DIALOGS" ]]; then
  # Only the runs that save screenshots: the hostile-server runs leave state
  # in the process that later runs in the same process trip over.
  "$DIALOGS" --gtest_filter='E2EDialogs.*' > "$DEMO/dialogs.log" 2>&1 ||
    say "the dialog runs failed; see $DEMO/dialogs.log"
else
  say "no $DIALOGS (tests not built): no screenshots of the dialogs"
fi

count() { grep -c "$1" platform/record.txt 2>/dev/null || true; }
DOWNLOADS=$(count 'conn=http get .*status=200')
GAME_GROUPS=$(count 'conn=http get path=/game/.*status=200')
LOGINS=$(count 'login account=demo result=ok')
HALLS=$(count 'identify=ok')
GAMES=$(count 'conn=game end table=')
say "chain: $DOWNLOADS downloads ($GAME_GROUPS of them game groups), $LOGINS logins, $HALLS identifications," \
  "$(count 'heartbeat') heartbeats, $(count 'chat sylid') chat lines, $GAMES games" \
  "($(grep -ao 'end table=.*' platform/record.txt 2>/dev/null | head -1 || true))"
grep -a 'message box:' "$DEMO/client.log" >&2 || true
shots=$(find "$DEMO/screenshots" "$DEMO/screen" -type f 2>/dev/null | sort || true)
if [[ -n "$shots" ]]; then
  say "screenshots:"
  echo "$shots"
else
  say "no screenshots were saved; see $DEMO/client.log and $DEMO/log.txt"
fi
# The chain: the updater downloaded, the client logged in, the hall came up,
# a game was played to its end.
if ((DOWNLOADS == 0 || LOGINS == 0 || HALLS == 0 || GAMES == 0)); then
  say "the chain did not run (no download, login, hall or game); see $DEMO/client.log, $DEMO/update.log," \
    "$DEMO/log.txt and $DEMO/platform/record.txt"
  exit 1
fi
