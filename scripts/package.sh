#!/usr/bin/env bash
# Builds the Debian packages of the client:
#   hallclient_<version>_<arch>.deb           the client, the updater, the download
#                                              library and the installation content
#                                              (pristine folder /usr/lib/hallclient),
#                                              the launcher /usr/bin/hallclient and the
#                                              desktop entry, icons and metainfo;
#   hallclient-devtools_<version>_<arch>.deb  gxp, storetool, gxdevserver, gxrelease and the
#                                              development platform's files.
#
#   scripts/package.sh [--build-dir DIR] [--no-build] [--out DIR] [--no-lintian]
#                      [-- CMAKE_SETTINGS...]
#
# Without --build-dir a Release build is made in build-package/ (no tests, no
# benchmarks), configured afresh each run from the CMAKE_SETTINGS given after
# "--" alone, for example an operator's own content and servers (see
# docs/installation.md).
# --no-build packages the build folder as it stands. Packages go to --out
# (default: the build folder's packages/). Every staged file carries the time
# of this run (or SOURCE_DATE_EPOCH when set), so that a newer package's files
# are newer than the copies the launcher made from an older one.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

BUILD=""
BUILD_IT=1
OUT=""
LINTIAN=1
SETTINGS=()
while (($#)); do
  case "$1" in
    --build-dir) BUILD=$2; shift 2 ;;
    --no-build) BUILD_IT=0; shift ;;
    --out) OUT=$2; shift 2 ;;
    --no-lintian) LINTIAN=0; shift ;;
    --) shift; SETTINGS=("$@"); break ;;
    *)
      echo "usage: scripts/package.sh [--build-dir DIR] [--no-build] [--out DIR] [--no-lintian] [-- CMAKE_SETTINGS...]" >&2
      exit 2 ;;
  esac
done
say() { echo "package: $*" >&2; }

# What the build and the packaging need, on a fresh machine too.
"$ROOT/scripts/deps.sh"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { say "$tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

if [[ -z $BUILD ]]; then
  BUILD=$ROOT/build-package
  if ((BUILD_IT)); then
    # Fresh each run: only the settings given now count, none of an earlier
    # run's (servers, content folder, version) linger in the cache. The
    # objects stay, so an unchanged tree builds at once.
    cmake --fresh -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DGX_BUILD_TESTS=OFF -DGX_BUILD_BENCH=OFF \
      "${SETTINGS[@]}"
  fi
elif ((${#SETTINGS[@]})); then
  cmake -S "$ROOT" -B "$BUILD" "${SETTINGS[@]}"
fi
BUILD=$(cd "$BUILD" && pwd)
if ((BUILD_IT)); then
  cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
fi
OUT=${OUT:-$BUILD/packages}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt" | head -n 1; }
VERSION=$(cache GX_PACKAGE_VERSION)
MAINTAINER="$(cache GX_PACKAGE_MAINTAINER_NAME) <$(cache GX_PACKAGE_MAINTAINER_EMAIL)>"
SUMMARY=$(cache GX_PACKAGE_SUMMARY)
HOMEPAGE=$(cache GX_PACKAGE_HOMEPAGE)
ARCH=$(dpkg --print-architecture)
[[ -n $VERSION ]] || { say "$BUILD is not a configured build folder of this project"; exit 1; }
EPOCH=${SOURCE_DATE_EPOCH:-$(date +%s)}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/hallclient-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# dpkg-shlibdeps reads the packages' files where a Debian source tree keeps them.
PLAYER=$WORK/src/debian/hallclient
DEVTOOLS=$WORK/src/debian/hallclient-devtools

# --- staging ------------------------------------------------------------------
cmake --install "$BUILD" --strip --component player --prefix "$PLAYER/usr/lib/hallclient" >/dev/null
cmake --install "$BUILD" --strip --component desktop --prefix "$PLAYER/usr" >/dev/null
cmake --install "$BUILD" --strip --component devtools --prefix "$DEVTOOLS/usr/lib/hallclient-devtools" >/dev/null
mkdir -p "$DEVTOOLS/usr/bin"
for tool in "$DEVTOOLS"/usr/lib/hallclient-devtools/tools/*; do
  [[ $(basename "$tool") == gxdevserver ]] && continue
  ln -s "../lib/hallclient-devtools/tools/$(basename "$tool")" "$DEVTOOLS/usr/bin/$(basename "$tool")"
done
# gxdevserver keeps its state in the user's folder, not in the package's files.
install -m 755 "$BUILD/packaging/gxdevserver" "$DEVTOOLS/usr/bin/gxdevserver"

# The download library is opened, not run.
find "$PLAYER/usr/lib/hallclient" -type f \( -name '*.dll' -o -name '*.so' -o -name '*.so.*' \) -exec chmod 644 {} +

for name in hallclient hallclient-devtools; do
  doc=$WORK/src/debian/$name/usr/share/doc/$name
  mkdir -p "$doc"
  cp "$ROOT/packaging/copyright" "$doc/copyright"
  {
    echo "$name ($VERSION) unstable; urgency=medium"
    echo
    echo "  * Package of the client built from its sources."
    echo
    echo " -- $MAINTAINER  $(LC_ALL=C date -u -R -d "@$EPOCH")"
  } | gzip -9n >"$doc/changelog.gz"
done
# The tools' manual pages: what each one's --help says.
declare -A TOOL_SUMMARY=(
  [gxp]="pack, check, list and read .gxp archives"
  [storetool]="print and write the client's account and option stores"
  [gxdevserver]="development platform: login, registration, hall, game, picture and update servers"
  [gxrelease]="signing keys and update server folders from an installation"
)
mkdir -p "$DEVTOOLS/usr/share/man/man1"
for tool in "$DEVTOOLS"/usr/lib/hallclient-devtools/tools/*; do
  name=$(basename "$tool")
  {
    echo ".TH ${name^^} 1 \"\" \"hallclient-devtools $VERSION\" \"User Commands\""
    echo ".SH NAME"
    echo "$name \\- ${TOOL_SUMMARY[$name]:-a tool of the hallclient platform}"
    echo ".SH DESCRIPTION"
    echo ".nf"
    { "$tool" --help 2>&1 || true; } | sed -e 's/\\/\\e/g' -e "s/^[.']/\\\\\&&/"
    echo ".fi"
    if [[ $name == gxdevserver ]]; then
      echo ".SH FILES"
      echo "/usr/bin/gxdevserver starts the platform with the defaults below; options given"
      echo "to it come after them and win."
      echo ".TP"
      echo ".I /usr/lib/hallclient-devtools/platform"
      echo "The demo accounts and the update server folder (--http-root), read only."
      echo ".TP"
      echo ".I \$XDG_STATE_HOME/hallclient-devtools"
      echo "(default ~/.local/state/hallclient-devtools) accounts.txt, the accounts"
      echo "(seeded from the package's on the first start; registrations are added"
      echo "here) and record.txt, the record of every packet."
    fi
  } | gzip -9n >"$DEVTOOLS/usr/share/man/man1/$name.1.gz"
done
mkdir -p "$PLAYER/usr/share/man/man6"
sed "s/@VERSION@/$VERSION/" "$ROOT/packaging/hallclient.6" | gzip -9n >"$PLAYER/usr/share/man/man6/hallclient.6.gz"

# --- control files -------------------------------------------------------------
elf_files() { # root
  find "$1" -type f ! -path '*/DEBIAN/*' -print0 | while IFS= read -r -d '' f; do
    [[ $(head -c 4 "$f" | od -An -tx1 | tr -d ' \n') == 7f454c46 ]] && printf '%s\n' "$f"
  done
}
# dpkg-shlibdeps runs in a source tree: a stub one.
printf 'Source: hallclient\n\nPackage: hallclient\nArchitecture: any\n' >"$WORK/src/debian/control"
depends() { # root
  local files=()
  mapfile -t files < <(elf_files "$1" | sed "s|^$WORK/src/||")
  ((${#files[@]})) || return 0
  (cd "$WORK/src" && dpkg-shlibdeps -O --warnings=0 "${files[@]/#/-e}") | sed -n 's/^shlibs:Depends=//p'
}

control() { # root package section recommends description-lines...
  local root=$1 package=$2 section=$3 recommends=$4
  shift 4
  chmod -R u+rwX,go+rX,go-w "$root"
  find "$root" -exec touch -h -d "@$EPOCH" {} +
  local deps
  mkdir -p "$root/DEBIAN"
  deps=$(depends "$root")
  {
    echo "Package: $package"
    echo "Version: $VERSION"
    echo "Architecture: $ARCH"
    echo "Maintainer: $MAINTAINER"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    [[ -n $deps ]] && echo "Depends: $deps"
    [[ -n $recommends ]] && echo "Recommends: $recommends"
    echo "Section: $section"
    echo "Priority: optional"
    [[ -n $HOMEPAGE ]] && echo "Homepage: $HOMEPAGE"
    printf 'Description: %s\n' "$1"
    shift
    local line
    for line in "$@"; do
      if [[ -z $line ]]; then echo " ."; else echo " $line"; fi
    done
  } >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
}

# The interface is Chinese: a font that has the characters.
control "$PLAYER" hallclient misc fonts-wqy-microhei "$SUMMARY" \
  "The desktop client of an online casual-game platform and its updater." \
  "Each user plays from an installation folder of their own" \
  "(~/.local/share/hallclient), made on the first start from the pristine" \
  "folder in /usr/lib/hallclient and kept current by the updater; the" \
  "launcher refreshes it from newer package files."
control "$DEVTOOLS" hallclient-devtools devel "" "Content and platform tools for hallclient" \
  "Tools for people who make content for the hallclient game platform" \
  "and run it: gxp packs and reads archives, storetool reads and writes" \
  "the client's account stores, gxdevserver runs a development platform" \
  "(login, registration, hall, game, picture and update servers on" \
  "loopback) with its demo accounts and update folder in" \
  "/usr/lib/hallclient-devtools/platform; the accounts it registers and" \
  "its record go to ~/.local/state/hallclient-devtools." \
  "gxrelease makes signing keys and update server folders."

debs=()
for name in hallclient hallclient-devtools; do
  deb=$OUT/${name}_${VERSION}_${ARCH}.deb
  dpkg-deb --root-owner-group -Zxz --build "$WORK/src/debian/$name" "$deb" >/dev/null
  debs+=("$deb")
  say "$deb"
done

if ((LINTIAN)); then
  if command -v lintian >/dev/null; then
    # Errors fail the build; warnings are shown.
    lintian --fail-on error --tag-display-limit 0 "${debs[@]}"
  else
    say "lintian is missing (scripts/deps.sh installs it): packages not checked"
    exit 1
  fi
fi
