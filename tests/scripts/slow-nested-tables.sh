#!/usr/bin/env bash
# Tables nested in tables (label `slow`, not in the default suite): 200,000 levels of
# <TABLE><TR><TD>, and 200,000 of <TABLE><TD> with no rows, each converted within a generous
# 30 seconds, in the sanitizer build too. Every table is measured once with the tables inside
# it; measured again by each table around it, the first took ten minutes in the release
# build. The first must still give the text it always gave. $1: brevant.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ending.bash" "$1"
export ENDS_TIME_LIMIT=30

python3 - <<'PY'
N = 200_000
open("nested.htm", "w").write("<TABLE><TR><TD>" * N + "x")
open("norows.htm", "w").write("<TABLE><TD>" * N + "x")
PY

ends_cleanly "200,000 nested tables" nested.htm
# The text of the old measure, which walked every nested table again: 838,352 bytes.
[ "$(md5sum < NESTED.TXT | cut -d' ' -f1)" = dbe9508c3c6f802130987e5136daee74 ] ||
  { echo "FAIL 200,000 nested tables: not the text they always gave"; failures=$((failures + 1)); }
ends_cleanly "200,000 nested tables without rows" norows.htm

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
