#!/bin/bash
# Loading benchmark: builds the release preset, generates documents of 1, 10 and 100 MB under
# bench/data/ and reports, for `brevant -x -t -c -u DOC >/dev/null`, the best of three runs in
# MB/s and the peak memory.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release > /dev/null
cmake --build --preset release > /dev/null
gen=$root/build/release/bench/brevant-gendoc
exe=$root/build/release/driver/brevant
data=$root/bench/data
mkdir -p "$data"
cd "$data"

# Prints "SECONDS PEAK_KB" for one run of the command, output to /dev/null.
measure() {
  local start end kb
  start=$(date +%s%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$data/time.txt" "$@" > /dev/null
    end=$(date +%s%N)
    kb=$(tail -n 1 "$data/time.txt")
  else
    kb=$(python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@")
    end=$(date +%s%N)
  fi
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') $kb"
}

printf '%-8s %10s %10s %12s %10s\n' size bytes seconds "MB/s" "peak MB"
for mb in 1 10 100; do
  doc=doc-${mb}mb.htm
  [ -f "$doc" ] || "$gen" "$mb" "$doc"
  bytes=$(stat -c %s "$doc")
  best=; peak=0
  for _ in 1 2 3; do
    read -r seconds kb < <(measure "$exe" -x -t -c -u "$doc")
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  awk -v s="$mb MB" -v b="$bytes" -v t="$best" -v k="$peak" 'BEGIN {
    speed = t > 0 ? b / 1048576 / t : 0
    printf "%-8s %10d %10.3f %12.0f %10.1f\n", s, b, t, speed, k / 1024 }'
done
rm -f "$data/time.txt"
