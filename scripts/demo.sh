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
rm -rf "$DEMO"
cmake --install build --prefix "$DEMO"

NAME=$(sed -n 's/^[Nn]ame *= *//p' "$DEMO/local.ini" | head -1 | tr -d '\r')
CLIENT="$DEMO/${NAME}.exe"
if [[ -z "${DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1
fi
echo "demo: installed in $DEMO, starting $CLIENT -n" >&2
cd "$DEMO"
timeout 30 "$CLIENT" -n || true
