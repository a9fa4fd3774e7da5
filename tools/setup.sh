#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing need are installed: installs the
# missing ones when run as root, otherwise prints the exact command to run and stops.
# `tools/setup.sh build` asks only for what building and running the programs need;
# `tools/setup.sh windows`, for the Windows stage (tools/test-windows): the cross compiler,
# Wine, NSIS and what packs the zip.
set -euo pipefail

build=(
  cmake ninja-build g++ libgtest-dev   # the build and the unit tests
  libfltk1.3-dev fonts-dejavu-core     # the console window of brevantw
  librsvg2-bin                         # its icon, rendered from the SVG when it is built
)
testing=(
  xvfb xdotool imagemagick             # window tests under a virtual X server,
  xclip x11-utils                      # reading its selections and properties
  clang libclang-rt-14-dev             # the fuzz target (libFuzzer)
  time                                 # peak memory in the benchmarks
  python3 util-linux                   # test input generators; setpriv for the fault tests
  build-essential debhelper dpkg-dev   # the Debian package
  lintian man-db                       # its checks, its manual pages looked up
)
windows=(
  g++-mingw-w64-x86-64-posix libgtest-dev   # the cross build and its unit tests
  wine wine64                               # running them, and the installer
  nsis zip groff-base                       # the installer, the zip, the manual pages as text
)
case "${1:-all}" in
  build) packages=("${build[@]}") ;;
  windows) packages=("${build[@]}" "${windows[@]}") ;;
  all) packages=("${build[@]}" "${testing[@]}") ;;
  *) echo "usage: tools/setup.sh [build|all|windows]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup: not a Debian system; make sure these are installed: ${packages[*]}" >&2
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: missing packages; run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
