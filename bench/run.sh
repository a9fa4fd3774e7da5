#!/bin/bash
# Benchmark: builds the release preset, generates documents of 1, 10 and 100 MB under
# bench/data/, and in one run times Brevant's conversion, Brevant's diagnostics
# (-t -c -u -x, standard output to /dev/null) and `wc -w` on each file: medians of interleaved
# rounds (bench/interleave.py), peak memory from /usr/bin/time. Prints a table (also written to bench/out/results.md) with
# the ratios to links2 -dump (run on the same files, fewer rounds: it takes seconds) and to
# `wc -w`, the targets met or not, and the callgrind instruction count per input byte of the
# 1 MB conversion; then the mixed profile's 100 MB document against wc -w and links2 in the
# same rounds; draws docs/bench.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

source "$root/bench/tools.bash"
need_tools gnuplot:gnuplot-nox valgrind:valgrind links2:links2 /usr/bin/time:time
build_release
gen=$root/build/release/bench/brevant-gendoc
exe=$root/build/release/driver/brevant
data=$root/bench/data
out=$root/bench/out
mkdir -p "$data" "$out"
cd "$data"

sizes=(1 10 100)
for mb in "${sizes[@]}"; do
  [ -f "doc-${mb}mb.htm" ] || "$gen" "$mb" "doc-${mb}mb.htm"
done

# Largest peak resident size in KB over three runs.
peak() {
  local best=0 kb
  for _ in 1 2 3; do
    /usr/bin/time -f '%M' -o "$out/time.txt" "$@" > /dev/null
    kb=$(tail -n 1 "$out/time.txt")
    [ "$kb" -gt "$best" ] && best=$kb
  done
  echo "$best"
}

rows=$out/rows.txt
: > "$rows"
for mb in "${sizes[@]}"; do
  doc=doc-${mb}mb.htm
  bytes=$(stat -c %s "$doc")
  runs=21
  # The three commands in interleaved rounds (medians); each run starts without the output
  # file, as a first conversion does.
  output=$(echo "doc-${mb}mb.txt" | tr a-z A-Z)
  mapfile -t medians < <(python3 "$root/bench/interleave.py" --runs "$runs" --before "rm -f $output" -- \
    "$exe $doc" "$exe -t -c -u -x $doc" "wc -w $doc" | cut -d' ' -f1)
  k=$(peak "$exe" "$doc")
  echo "$mb $bytes convert ${medians[0]} $k" >> "$rows"
  k=$(peak "$exe" -t -c -u -x "$doc")
  echo "$mb $bytes diagnostics ${medians[1]} $k" >> "$rows"
  k=$(peak wc -w "$doc")
  echo "$mb $bytes wc ${medians[2]} $k" >> "$rows"
  if [ "$mb" -ge 10 ]; then
    t=$(python3 "$root/bench/interleave.py" --warmup 0 --runs 3 -- "links2 -dump $doc" | cut -d' ' -f1)
    k=$(/usr/bin/time -f '%M' -o "$out/time.txt" links2 -dump "$doc" > /dev/null; tail -n 1 "$out/time.txt")
    echo "$mb $bytes links2 $t $k" >> "$rows"
  fi
done

# Instructions per input byte of the 1 MB conversion: the figure for regressions.
ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$exe" doc-1mb.htm 2>&1 > /dev/null |
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
ir_bytes=$(stat -c %s doc-1mb.htm)

# The mixed profile (a fifth of the bytes in tables, a text file larger than the input):
# 100 MB against wc -w and links2 in the same interleaved rounds, its peak, the text file's
# size, and the instructions per input byte of its 10 MB version.
for mb in 10 100; do
  [ -f "mixed-${mb}mb.htm" ] || "$gen" "$mb" "mixed-${mb}mb.htm" mixed
done
mixed=mixed-100mb.htm
rm -f MIXED-100MB.TXT
mapfile -t medians < <(python3 "$root/bench/interleave.py" --runs 7 --before "rm -f MIXED-100MB.TXT" -- \
  "$exe $mixed" "wc -w $mixed" "links2 -dump $mixed" | cut -d' ' -f1)
"$exe" "$mixed" > /dev/null
mixed_ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$exe" mixed-10mb.htm 2>&1 > /dev/null |
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
echo "$(stat -c %s $mixed) ${medians[0]} ${medians[1]} ${medians[2]} $(peak "$exe" "$mixed")" \
  "$(stat -c %s MIXED-100MB.TXT) $mixed_ir $(stat -c %s mixed-10mb.htm)" > "$out/mixed.txt"

python3 - "$rows" "$ir" "$ir_bytes" "$out" << 'EOF'
import sys
rows_file, ir, ir_bytes, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
names = {"convert": "brevant DOC", "diagnostics": "brevant -t -c -u -x DOC", "wc": "wc -w DOC",
         "links2": "links2 -dump DOC"}
rows = [l.split() for l in open(rows_file)]
data = {}
for mb, b, what, t, kb in rows:
    data[(int(mb), what)] = (int(b), float(t), int(kb) / 1024.0)
links2 = {mb: (t, peak) for (mb, what), (b, t, peak) in data.items() if what == "links2"}
lines = ["| size | command | seconds | MB/s | peak MB | peak / input | links2 time / this | this / wc -w |",
         "|---|---|---:|---:|---:|---:|---:|---:|"]
for (mb, what), (b, t, peak) in data.items():
    size = b / 1048576.0
    wc = data[(mb, "wc")][1]
    l2 = "%.1fx" % (links2[mb][0] / t) if mb in links2 else "-"
    ratio = "%.2f" % (t / wc)
    lines.append("| %d MB | `%s` | %.3f | %.0f | %.1f | %.2f | %s | %s |" %
                 (mb, names[what], t, size / t, peak, peak * 1048576.0 / b, l2, ratio))
lines.append("")
lines.append("callgrind, `brevant doc-1mb.htm`: %d instructions, %.1f per input byte." %
             (ir, ir / ir_bytes))
lines.append("")

def check(ok, text):
    lines.append("- %s: %s" % ("met" if ok else "NOT met", text))

c100 = data[(100, "convert")]
check(c100[1] <= links2[100][0] / 20, "100 MB converted in %.3f s, at most 1/20 of links2's %.2f s" % (c100[1], links2[100][0]))
check(c100[1] <= data[(100, "wc")][1], "100 MB converted in no more time than wc -w (%.3f s)" % data[(100, "wc")][1])
for mb in (10, 100):
    b, t, peak = data[(mb, "convert")]
    check(peak * 1048576.0 <= 2 * b, "%d MB: peak %.1f MB, at most twice the input" % (mb, peak))
per1 = data[(1, "convert")][1] / (data[(1, "convert")][0] / 1048576.0)
per100 = c100[1] / (c100[0] / 1048576.0)
check(per100 <= 1.2 * per1, "cost per MB of 100 MB %.2fx that of 1 MB (at most 1.2x)" % (per100 / per1))
d100 = data[(100, "diagnostics")][1]
check(d100 <= c100[1], "100 MB -t -c -u -x in %.3f s, no slower than the conversion" % d100)

# The mixed 100 MB document.
b, t, wc, l2, kb, text, mir, mir_bytes = (float(x) for x in open(out + "/mixed.txt").read().split())
peak = kb / 1024.0
lines.append("")
lines.append("Mixed profile, 100 MB (text file %.2fx the input):" % (text / b))
lines.append("")
lines.append("| command | seconds | MB/s | peak MB | peak / input |")
lines.append("|---|---:|---:|---:|---:|")
lines.append("| `brevant DOC` | %.3f | %.0f | %.1f | %.2f |" % (t, b / 1048576.0 / t, peak, peak * 1048576.0 / b))
lines.append("| `wc -w DOC` | %.3f | %.0f | | |" % (wc, b / 1048576.0 / wc))
lines.append("| `links2 -dump DOC` | %.3f | %.0f | | |" % (l2, b / 1048576.0 / l2))
lines.append("")
lines.append("callgrind, `brevant mixed-10mb.htm`: %.1f instructions per input byte." % (mir / mir_bytes))
lines.append("")
check(t <= l2 / 20, "mixed 100 MB converted in %.3f s, at most 1/20 of links2's %.2f s" % (t, l2))
check(t <= 0.6 * wc, "mixed 100 MB converted in at most 0.6 of wc -w's %.3f s" % wc)
check(peak * 1048576.0 <= 1.5 * b, "mixed 100 MB: peak %.1f MB, at most 1.5x the input" % peak)
check(mir <= 15 * mir_bytes, "mixed: %.1f instructions per input byte, at most 15" % (mir / mir_bytes))

text = "\n".join(lines)
print(text)
open(out + "/results.md", "w").write(text + "\n")
with open(out + "/chart.dat", "w") as f:
    f.write("# size brevant diagnostics wc links2\n")
    for mb in (1, 10, 100):
        mbs = [data[(mb, w)][0] / 1048576.0 / data[(mb, w)][1] for w in ("convert", "diagnostics", "wc")]
        l2 = (data[(mb, "wc")][0] / 1048576.0 / links2[mb][0]) if mb in links2 else 0
        f.write("\"%d MB\" %.1f %.1f %.1f %.1f\n" % (mb, mbs[0], mbs[1], mbs[2], l2))
EOF

if command -v gnuplot > /dev/null; then
  gnuplot << EOF
set terminal pngcairo size 900,480 font "DejaVu Sans,11"
set output "$root/docs/bench.png"
set title "Throughput on this machine (MB/s, higher is better)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set ylabel "MB/s"
set yrange [0:*]
set grid ytics
set key top left
plot "$out/chart.dat" using 2:xtic(1) title "brevant DOC", \
     "" using 3 title "brevant -t -c -u -x DOC", \
     "" using 4 title "wc -w DOC", \
     "" using 5 title "links2 -dump"
EOF
  echo "chart: docs/bench.png"
fi
rm -f "$out/time.txt"
