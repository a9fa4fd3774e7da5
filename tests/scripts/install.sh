#!/usr/bin/env bash
# cmake --install puts the programs, their manual pages, the desktop entry and its icon in
# place; the installed program runs, and its banner and the manual pages carry one version.
# $1: the brevant executable of the build tree to install from.
set -eu
build=$(cd "$(dirname "$1")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/brevant"
banner=$("$prefix/bin/brevant" | head -n 1 | tr -d '\r')
[ "$banner" = "Brevant, Version 1.02 [BETA]" ] || { echo "FAIL banner: $banner"; exit 1; }
version=${banner#Brevant, Version }
pages=brevant
if grep -q '^BREVANT_WINDOW:BOOL=ON' "$build/CMakeCache.txt"; then
  test -x "$prefix/bin/brevantw"
  test -f "$prefix/share/icons/hicolor/scalable/apps/brevantw.svg"
  grep -q '^Exec=brevantw -e -s %f$' "$prefix/share/applications/brevantw.desktop"
  grep -q '^Icon=brevantw$' "$prefix/share/applications/brevantw.desktop"
  pages="brevant brevantw"
fi
for page in $pages; do
  upper=$(echo "$page" | tr a-z A-Z)
  head -n 1 "$prefix/share/man/man1/$page.1" | grep -qF ".TH $upper 1 \"" ||
    { echo "FAIL $page.1: no title line"; exit 1; }
  head -n 1 "$prefix/share/man/man1/$page.1" | grep -qF "\"Brevant $version\"" ||
    { echo "FAIL $page.1: not version $version"; exit 1; }
done
echo "ok   installed $pages, their manual pages, the desktop entry and the icon"
