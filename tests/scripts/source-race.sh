#!/usr/bin/env bash
# A source file that shrinks and grows while it is being read: a writer cuts it short, zeroes
# it, fills it again and lets it grow, over and over, while the program converts it. Every
# run must end normally (status 0, nothing on standard error); which bytes it saw is up to the
# race. The document has no end tags and no escapes, so that any cut of it is a valid document.
# $1: the brevant executable.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ending.bash" "$1"
writer=
trap '[ -z "$writer" ] || kill $writer 2>/dev/null; rm -rf "$work"' EXIT

python3 - <<'PY'
line = b"<P>some words of a paragraph<BR>and more words\n<LI>an item\r\n"
open("full.bin", "wb").write(line * (24_000_000 // len(line)))
PY
cp full.bin race.htm

# The writer: random cuts, rewrites and growth, until it is stopped.
python3 - <<'PY' &
import os, random
r = random.Random(8)
full = open("full.bin", "rb").read()
fd = os.open("race.htm", os.O_WRONLY)
steps = 0
while True:
    k = r.random()
    if k < 0.3:
        os.ftruncate(fd, r.randrange(len(full)))
    elif k < 0.6:
        os.ftruncate(fd, 0)
        os.pwrite(fd, full[: r.randrange(len(full))], 0)
    else:
        at = r.randrange(len(full))
        os.pwrite(fd, full[at : at + 4_000_000], at)  # may grow the file past its old end
    steps += 1
    if steps % 50 == 0:
        open("steps", "w").write(str(steps))
PY
writer=$!

for i in $(seq 1 16); do
  sw=$([ $((i % 2)) -eq 0 ] && echo "-c -u" || echo "-h")
  # shellcheck disable=SC2086
  ENDS_TIME_LIMIT=120 ends_cleanly "racing run $i $sw" $sw race.htm
  [ "$status" -eq 0 ] || { echo "FAIL racing run $i: status $status"; failures=$((failures + 1)); }
done
kill $writer
wait $writer 2>/dev/null
writer=
echo "the writer changed the file some $(cat steps 2>/dev/null || echo 0) times"

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
