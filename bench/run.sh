#!/bin/bash
# Benchmark: builds the release preset and measures, on one thread, what Brevant's speed is
# judged by (bench/measure.py does each step; docs/benchmarks.md explains the method):
#   1. the mixed 100 MB document: brevant DOC, brevant -x DOC, brevant -e DOC, wc -w and links2
#      -dump in the same shuffled rounds: wall, user+sys, peak, the ratios;
#   2. cost per MB: mixed documents of 10, 100 and 1000 MB (the 1 GB one made for this step
#      and deleted after it);
#   3. real pages: the HTML that Debian packages install under /usr/share/doc, copied to
#      bench/data/pages/, each converted in its own process beside cat;
#   4. callgrind instructions per input byte: load, render and write, whole conversion.
# Every timed run, of every command, is preceded by brevant-pretouch (untimed). Prints the
# table and the targets met or not, writes them to bench/out/results.md and into
# docs/benchmarks.md, and draws docs/bench.png. Usage: bench/run.sh [STEP ...] with STEP one
# of main, scale, pages, instructions (all of them by default; the report takes the figures
# kept in bench/out/ from earlier runs for the steps not run).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
steps=${*:-main scale pages instructions}

source "$root/bench/tools.bash"
need_tools gnuplot:gnuplot-nox valgrind:valgrind links2:links2 /usr/bin/time:time
build_release
gen=$root/build/release/bench/brevant-gendoc
helper=$root/build/release/bench/brevant-pretouch
exe=$root/build/release/driver/brevant
data=$root/bench/data
out=$root/bench/out
measure=$root/bench/measure.py
mkdir -p "$data" "$out"
cd "$data"
echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# The generated documents are kept between runs: the same size always gives the same bytes.
for mb in 10 100; do
  [ -f "mixed-${mb}mb.htm" ] || "$gen" "$mb" "mixed-${mb}mb.htm" mixed
done
[ -f doc-1mb.htm ] || "$gen" 1 doc-1mb.htm

for step in $steps; do
  case $step in
    main) python3 "$measure" main "$exe" "$helper" ;;
    scale)
      "$gen" 1000 mixed-1000mb.htm mixed
      python3 "$measure" scale "$exe" "$helper"
      rm -f mixed-1000mb.htm MIXED-1000MB.TXT ;;
    pages)
      need_doc_pages 100
      # Plain names (p0001.htm ...), in the order of their paths; index.txt says which is which.
      rm -rf pages && mkdir pages
      find /usr/share/doc -type f -name '*.html' | LC_ALL=C sort |
        awk '{ printf "p%04d.htm %s\n", NR, $0 }' > pages/index.txt
      while read -r name path; do cp "$path" "pages/$name"; done < pages/index.txt
      python3 "$measure" pages "$exe" "$helper" ;;
    instructions) python3 "$measure" instructions "$exe" ;;
    *) echo "unknown step: $step (main, scale, pages, instructions)" >&2; exit 2 ;;
  esac
done

python3 "$measure" report "$root/docs/benchmarks.md"
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

if [ -f "$out/chart.dat" ] && command -v gnuplot > /dev/null; then
  gnuplot << EOF
set terminal pngcairo size 960,420 font "DejaVu Sans,11"
set output "$root/docs/bench.png"
set multiplot layout 1,2
set style data histograms
set style fill solid 0.85 border -1
set boxwidth 0.7
set yrange [0:*]
set grid ytics
unset key
set title "Mixed 100 MB, one thread (MB/s, higher is better)"
set xtics rotate by -20
plot "$out/chart.dat" index 0 using 2:xtic(1) linecolor rgb "#3070b0"
set title "brevant DOC, ms per MB (flat is the goal)"
set xtics norotate
plot "$out/chart.dat" index 1 using 2:xtic(1) linecolor rgb "#b05030"
unset multiplot
EOF
  echo "chart: docs/bench.png"
fi
