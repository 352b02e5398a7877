#!/usr/bin/env bash
# The updater's pass against nginx on loopback, next to one curl process
# fetching the same URLs over one connection, in the same run:
#   20 and 500 changed 10 KiB files, an unchanged pass, and the updater's
#   own start and exit (a game pass with nothing to fetch). The releases are
#   laid out as gxrelease publishes them, with an (empty) PATCHES index.
# Prints wall time and CPU of all threads (mean per pass) and the ratios.
#   bench/update/nginx_pass_bench.sh [BUILD_DIR] [ROUNDS] [PARALLEL]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build}")
ROUNDS=${2:-5}
PARALLEL=${3:-4}
# A folder of programs built elsewhere (an older build kept for comparison)
# is taken as it is.
[[ -f "$BUILD/CMakeCache.txt" ]] && cmake --build "$BUILD" --target update webpull -j 6 >/dev/null
command -v nginx >/dev/null || PATH=$PATH:/usr/sbin
command -v nginx >/dev/null || { echo "nginx is not installed (scripts/deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && kill -9 "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/served" "$work/nginx/temp" "$work/run"
chmod 700 "$work/run"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $work/nginx/nginx.pid; error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off; keepalive_requests 100000;
  client_body_temp_path $work/nginx/temp; proxy_temp_path $work/nginx/temp;
  fastcgi_temp_path $work/nginx/temp; uwsgi_temp_path $work/nginx/temp; scgi_temp_path $work/nginx/temp;
  server { listen 127.0.0.1:$port; root $work/served; }
}
CONF
nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 1 200); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.05; done

groups="hall/script hall/image hall/ui hall/sound hall/prop game/script game/image game/ui"
# A release of N changed 10 KiB files in folder set-N.
make_release() {
  local n=$1 dir="$work/served/r$1"
  mkdir -p "$dir/data"
  printf '[vers]\r\n' > "$dir/verser.ini"
  for i in $(seq 1 "$n"); do
    head -c 10240 /dev/urandom > "$dir/data/f$i.dat"
    printf 'data\\f%d.dat=2.0\r\n' "$i" >> "$dir/verser.ini"
  done
  # As gxrelease publishes a release: with a PATCHES index (empty without
  # --previous), which the pass asks for before its first changed file.
  : > "$dir/PATCHES"
  printf '[vers]\r\n' > "$dir/ver.lua"
  for g in $groups; do printf '%s=1.0.0\r\n' "${g/\//_}" >> "$dir/ver.lua"; done
}
make_old() {
  local dir=$1 n=$2
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$BUILD/update/update" "$dir/Update.exe"
  cp "$(find "$BUILD/webpull" -maxdepth 1 -name 'libwebpull*.so' | head -n 1)" "$dir/Webpull.dll"
  printf '[Name]\r\nName=client\r\n' > "$dir/local.ini"
  printf '[ServerDX]\r\nAddress0=127.0.0.1:%s/r%s\r\n[Update]\r\nParallel=%s\r\n' "$port" "$n" "$PARALLEL" > "$dir/update.ini"
  for g in $groups; do mkdir -p "$dir/$g"; printf '[VERSION]\r\nversion=1.0.0\r\n' > "$dir/$g/game.ini"; done
  for part in script ui image sound; do
    mkdir -p "$dir/game/abc/xyz/$part"; printf '[VERSION]\r\nversion=1.0.0\r\n' > "$dir/game/abc/xyz/$part/game.ini"
  done
  printf '#!/bin/sh\n' > "$dir/client.exe"; chmod +x "$dir/client.exe"
}
# One run; prints "wall cpu" (cpu: user+sys of all threads and children).
timed() {
  local dir=$1; shift
  ( cd "$dir" && env QT_QPA_PLATFORM=offscreen GX_UNATTENDED=1 GX_WEB_BANNER=0 XDG_RUNTIME_DIR="$work/run" \
      GX_OPEN_COMMAND=/bin/true /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" 2> "$work/err.txt" >/dev/null ) \
    || { cat "$work/err.txt" >&2; exit 1; }
  awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }' "$work/time.txt"
}
# Precise wall time from bash itself (the time tool rounds to 10 ms).
precise() {
  local start end
  start=$(date +%s.%N); "$@" > "$work/cpu.txt"; end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(awk '{print $2}' "$work/cpu.txt")"
}
curl_all() {
  local n=$1 urls=()
  urls+=("http://127.0.0.1:$port/r$n/ver.lua" "http://127.0.0.1:$port/r$n/verser.ini")
  urls+=("http://127.0.0.1:$port/r$n/PATCHES")
  for i in $(seq 1 "$n"); do urls+=("http://127.0.0.1:$port/r$n/data/f$i.dat"); done
  local outs=() ; for i in $(seq 1 ${#urls[@]}); do outs+=(-o "$work/curl/$i"); done
  mkdir -p "$work/curl"
  timed "$work" curl -s "${outs[@]}" "${urls[@]}"
}

declare -A W C
add() { W[$1]=$(echo "${W[$1]:-0} + $2" | bc -l); C[$1]=$(echo "${C[$1]:-0} + $3" | bc -l); }
for n in 20 500; do make_release "$n"; done
for round in $(seq 1 "$ROUNDS"); do
  for n in 20 500; do
    read -r w c < <(precise curl_all "$n"); add "curl$n" "$w" "$c"
    make_old "$work/old" "$n"
    read -r w c < <(precise timed "$work/old" ./Update.exe -a); add "pass$n" "$w" "$c"
    cmp -s "$work/old/data/f$n.dat" "$work/served/r$n/data/f$n.dat" || { echo "pass $n did not install" >&2; exit 1; }
    if [[ $n == 20 ]]; then
      read -r w c < <(precise timed "$work/old" ./Update.exe -a); add unchanged "$w" "$c"
      read -r w c < <(precise timed "$work/old" ./Update.exe -gabc_xyz); add startexit "$w" "$c"
    fi
  done
done
mean() { echo "${1} / $ROUNDS" | bc -l; }
printf 'updater against nginx on loopback, Parallel=%s, %d rounds (mean per run)\n' "$PARALLEL" "$ROUNDS"
for k in curl20 pass20 curl500 pass500 unchanged startexit; do
  printf '  %-10s wall %.4f s   cpu (all threads) %.4f s\n' "$k" "$(mean "${W[$k]}")" "$(mean "${C[$k]}")"
done
se=$(mean "${W[startexit]}")
for n in 20 500; do
  p=$(mean "${W[pass$n]}"); cu=$(mean "${W[curl$n]}")
  printf '  %d files: pass / curl %.2f   (pass - start/exit) / curl %.2f   cpu pass / curl %.2f\n' "$n" \
    "$(echo "$p / $cu" | bc -l)" "$(echo "($p - $se) / $cu" | bc -l)" "$(echo "${C[pass$n]} / ${C[curl$n]}" | bc -l)"
done
printf '  unchanged / start-and-exit: wall %.2f   cpu %.2f\n' "$(echo "${W[unchanged]} / ${W[startexit]}" | bc -l)" \
  "$(echo "${C[unchanged]} / ${C[startexit]}" | bc -l)"
