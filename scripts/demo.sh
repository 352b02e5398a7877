#!/usr/bin/env bash
# Builds the client, lays out an installation folder and starts the client in it.
#   scripts/demo.sh [DEMO_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
DEMO=${1:-"$ROOT/demo"}

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
# Only an earlier demo folder (or an empty one) is replaced.
if [[ -d "$DEMO" && -n "$(ls -A "$DEMO")" && ! -f "$DEMO/local.ini" ]]; then
  echo "demo: $DEMO exists and is not a demo folder; choose another one" >&2
  exit 2
fi
rm -rf "$DEMO"
cmake --install build --prefix "$DEMO"

NAME=$(sed -n 's/^[Nn]ame *= *//p' "$DEMO/local.ini" | head -1 | tr -d '\r')
CLIENT="$DEMO/${NAME}.exe"
# Headless: windows offscreen, boxes on standard error, and the run ends
# after 30 s because nobody is there to close it.
RUN=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1
  RUN=(timeout 30)
fi
echo "demo: installed in $DEMO, starting $CLIENT -n" >&2
cd "$DEMO"
status=0
"${RUN[@]}" "$CLIENT" -n || status=$?
case $status in
  0) echo "demo: the client has ended" >&2 ;;
  124) echo "demo: the client was stopped after 30 s" >&2 ;;
  *) echo "demo: the client failed with status $status" >&2; exit "$status" ;;
esac
