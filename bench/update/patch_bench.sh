#!/usr/bin/env bash
# What a patch saves: the real updater (Update.exe -a) brings a folder from
# one gxrelease release to the next, whose 20 MiB hall image archive has one
# 4 KiB entry changed, served by nginx on loopback. Once by the patch
# gxrelease --previous made, once whole (the installed copy not the patch's
# base). Prints the bytes nginx sent ($body_bytes_sent) and the wall time of
# each pass. Goal of the patched pass: at most 5 % of the archive's bytes on
# the wire and under 0.5 s.
#   bench/update/patch_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build}")
ROUNDS=${2:-3}
# A folder of programs built elsewhere (an older build kept for comparison)
# is taken as it is.
[[ -f "$BUILD/CMakeCache.txt" ]] && cmake --build "$BUILD" --target update webpull gxrelease gxp -j 6 >/dev/null
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$NGINX" ]] || { echo "nginx is needed (Debian: nginx-light)" >&2; exit 1; }

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [[ -n "${KEEP:-}" ]] && { echo "kept $work" >&2; [[ -n "$nginx_pid" ]] && kill "$nginx_pid"; return; }
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
G="$BUILD/tools/release/gxrelease"
GXP="$BUILD/tools/gxp/gxp"

# Two releases: 640 entries of 32 KiB, then entry 320 replaced by 4 KiB.
mkdir -p "$work/entries" "$work/install/hall/image" "$work/run"
chmod 700 "$work/run"
for i in $(seq 1 640); do head -c 32768 /dev/urandom > "$work/entries/e$i.bin"; done
pack() {
  "$GXP" pack "$work/install/hall/image/image.gxp" "$work/entries" >/dev/null
  rm -f "$work/install/hall/image/image.gxp.names"
  printf '[VERSION]\r\nversion=%s\r\n' "$1" > "$work/install/hall/image/game.ini"
}
printf '[VERSION]\r\nversion=1.0\r\n' > "$work/install/game.ini"
"$G" keygen "$work/release.pem" > "$work/key.line"
pack 1.0.0
"$G" publish "$work/install" "$work/r1" --key "$work/release.pem" --version 1.0 >/dev/null
cp "$work/install/hall/image/image.gxp" "$work/old.gxp"
head -c 4096 /dev/urandom > "$work/entries/e320.bin"
pack 1.0.1
cp -r "$work/r1" "$work/r2"
publish_start=$(date +%s.%N)
"$G" publish "$work/install" "$work/r2" --key "$work/release.pem" --version 1.1 --previous "$work/r1" > "$work/publish.out"
publish_end=$(date +%s.%N)
archive_bytes=$(stat -c %s "$work/r2/hall/image/image.gxp")
patch_file=$(awk '{ print $3 }' "$work/r2/PATCHES")
[[ -n "$patch_file" ]] || { echo "gxrelease made no patch" >&2; cat "$work/publish.out" >&2; exit 1; }

# nginx on a free port with a config of its own (its worker runs as nobody).
chmod 755 "$work"
chmod -R a+rX "$work/r2"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 64; }
http {
  log_format bytes '\$request_uri \$status \$body_bytes_sent';
  access_log $work/nginx/logs/access.log bytes;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $work/r2;
  }
}
CONF
"$NGINX" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$port/RELEASE" && break; sleep 0.05; done

# A client at the first release; `base` is the installed archive.
make_client() {
  local dir=$1 base=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$BUILD/update/update" "$dir/Update.exe"
  cp "$(find "$BUILD/webpull" -maxdepth 1 -name 'libwebpull*.so' | head -n 1)" "$dir/Webpull.dll"
  printf '[Name]\r\nName=client\r\n' > "$dir/local.ini"
  printf '[ServerDX]\r\nAddress0=127.0.0.1:%s\r\n[Update]\r\n%s\r\n' "$port" "$(head -n 1 "$work/key.line")" > "$dir/update.ini"
  for group in hall/script hall/image hall/ui hall/sound hall/prop game/script game/image game/ui; do
    mkdir -p "$dir/$group"
    printf '[VERSION]\r\nversion=1.0.0\r\n' > "$dir/$group/game.ini"
  done
  cp "$base" "$dir/hall/image/image.gxp"
  cp "$work/r2/verser.ini" "$dir/vercli.ini"
  printf '#!/bin/sh\necho started >> "%s/started"\n' "$dir" > "$dir/client.exe"
  chmod +x "$dir/client.exe"
}

# One pass; prints "wall bytes-sent" and checks the archive it installed.
run_pass() {
  local dir=$1
  : > "$work/nginx/logs/access.log"
  ( cd "$dir" && env QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1 GX_WEB_BANNER=0 XDG_RUNTIME_DIR="$work/run" \
      GX_OPEN_COMMAND=/bin/true /usr/bin/time -f '%e' -o "$dir/time.txt" timeout 120 ./Update.exe -a 2> "$dir/update.err" ) || true
  [[ -f "$dir/started" ]] || { echo "the pass in $dir did not end with the client started" >&2; cat "$dir/update.err" >&2; exit 1; }
  cmp -s "$dir/hall/image/image.gxp" "$work/r2/hall/image/image.gxp" ||
    { echo "the pass in $dir installed other bytes" >&2; exit 1; }
  # nginx writes its log line when the answer is done: wait for the archive's.
  for _ in $(seq 1 100); do grep -q 'image.gxp' "$work/nginx/logs/access.log" && break; sleep 0.02; done
  printf '%s %s\n' "$(cat "$dir/time.txt")" "$(awk '{ s += $3 } END { print s + 0 }' "$work/nginx/logs/access.log")"
}

head -c "$(stat -c %s "$work/old.gxp")" /dev/urandom > "$work/unrelated.gxp"
declare -A wall bytes
for mode in patched whole; do wall[$mode]=0; bytes[$mode]=0; done
for round in $(seq 1 "$ROUNDS"); do
  for mode in patched whole; do
    make_client "$work/client-$mode" "$([[ $mode == patched ]] && echo "$work/old.gxp" || echo "$work/unrelated.gxp")"
    read -r w b < <(run_pass "$work/client-$mode")
    wall[$mode]=$(echo "${wall[$mode]} + $w" | bc -l)
    bytes[$mode]=$(echo "${bytes[$mode]} + $b" | bc -l)
  done
done
grep -q 'update: patched hall' "$work/client-patched/update.err" || { echo "the patched pass used no patch" >&2; exit 1; }

printf 'a %d-byte archive with one 4 KiB entry changed, patch %s of %d bytes (gxrelease --previous: %.2f s)\n' \
  "$archive_bytes" "$patch_file" "$(stat -c %s "$work/r2/$patch_file")" "$(echo "$publish_end - $publish_start" | bc -l)"
printf 'whole pass, %d rounds each (mean per pass; bytes are every body nginx sent)\n' "$ROUNDS"
for mode in patched whole; do
  b=$(echo "${bytes[$mode]} / $ROUNDS" | bc -l)
  printf '  %-8s wall %.3f s   sent %10.0f bytes = %6.2f %% of the archive\n' "$mode" \
    "$(echo "${wall[$mode]} / $ROUNDS" | bc -l)" "$b" "$(echo "100 * $b / $archive_bytes" | bc -l)"
done
