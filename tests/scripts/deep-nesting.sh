#!/bin/bash
# 200,000 nested unknown tags are loaded, dumped, counted and listed without exhausting the
# stack; the document is generated here, never committed. $1 is the brevant executable.
set -eu
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
python3 -c 'import sys; sys.stdout.write("<x href=h>" * 200000 + "deep")' > deep.htm

# The dump alone is some 20 thousand million bytes of indentation: only its ending is checked.
"$exe" -x -t -c -u deep.htm > /dev/null

"$exe" -x -c -u deep.htm > reports.txt
grep -q $'^Unknown      200000\r$' reports.txt
grep -q $'^Text         1\r$' reports.txt
test "$(grep -c $'^h\r$' reports.txt)" -eq 200000
tail -n 1 reports.txt | grep -q $'^Program terminated normally.\r$'
