#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Safe to run again: only missing packages are installed, and the package
# lists are refreshed at most once per run.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  liblua5.1-0-dev lua5.1
  qt6-base-dev qt6-webengine-dev libqt6svg6
  libpugixml-dev libasio-dev libcurl4-openssl-dev curl
  libsdl2-mixer-dev libssl-dev openssl libzstd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev nginx-light
  fonts-wqy-microhei
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb xauth xdotool libxcb1-dev weston qt6-wayland
  dpkg-dev lintian desktop-file-utils appstream
  python3 tzdata
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "deps: installing ${missing[*]}" >&2
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
