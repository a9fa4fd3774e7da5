#!/usr/bin/env bash
# cmake --install puts both programs and the man page in place, and the installed program runs.
# $1: the brevant executable of the build tree to install from.
set -eu
build=$(cd "$(dirname "$1")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/brevant"
if grep -q '^BREVANT_WINDOW:BOOL=ON' "$build/CMakeCache.txt"; then test -x "$prefix/bin/brevantw"; fi
grep -q '^\.TH BREVANT 1' "$prefix/share/man/man1/brevant.1"
"$prefix/bin/brevant" | head -n 1 | grep -q '^Brevant, Version 1.02 \[BETA\]'
echo "ok   installed brevant, brevantw and brevant(1)"
