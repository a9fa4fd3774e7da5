#!/usr/bin/env bash
# Sources that are not regular files have no size to stop at: a FIFO, standard input fed by a
# pipe and a pipe that delivers in small pieces with pauses are read to their end of file, and
# convert exactly as the same bytes in a regular file do; so is a regular file whose size reads
# as 0 (the files of /proc).
# $1: the brevant executable.
set -u
exe=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# A document of several source blocks, so that a stream is read in many pieces.
python3 - <<'PY'
parts = ['<H1>Streams</H1>', '<UL>']
for i in range(40000):
    parts.append('<LI>item %d with <B>some</B> words <A HREF="http://x/%d">link</A>\n' % (i, i))
parts.append('</UL><PRE>\n  kept\n</PRE><TABLE><TR><TD>a</TD><TD>b c</TD></TR></TABLE>')
open('doc.htm', 'w').write(''.join(parts))
PY
size=$(stat -c %s doc.htm)
[ "$size" -gt 1000000 ] || fail "the document is too small to span blocks ($size bytes)"
mkdir ref && cp doc.htm ref/s.htm
(cd ref && "$exe" -t -c -u s.htm > ../ref.out) || fail "regular file: status $?"

# Runs brevant in a fresh folder on a FIFO named s.htm fed by the given command; compares the
# standard output and S.TXT with the regular file's.
compare_fed() {
  local name=$1 feed=$2
  rm -rf run && mkdir run && mkfifo run/s.htm
  (cd run && bash -c "$feed" > s.htm) &
  (cd run && "$exe" -t -c -u s.htm > ../run.out); local st=$?
  wait
  if [ $st != 0 ]; then fail "$name: status $st"; return; fi
  cmp -s run.out ref.out || { fail "$name: standard output differs"; return; }
  cmp -s run/S.TXT ref/S.TXT || { fail "$name: S.TXT differs"; return; }
  echo "ok   $name"
}

compare_fed "FIFO" "cat ../doc.htm"
compare_fed "FIFO fed in small pieces with pauses" \
  "python3 -c 'import sys, time
d = open(\"../doc.htm\", \"rb\").read()
for i in range(0, len(d), 7919):
    sys.stdout.buffer.write(d[i:i + 7919]); sys.stdout.flush()
    if i % 20 == 0: time.sleep(0.001)'"

# /dev/stdin fed by a pipe: the tree dump shows the whole document.
cat doc.htm | "$exe" -x -t /dev/stdin > stdin.out; st=$?
[ $st = 0 ] || fail "standard input: status $st"
head -c 100000 ref.out | grep -q "Text: item 10 with" || fail "the reference dump lacks its text"
grep -q "Text: item 39999 with" stdin.out && echo "ok   standard input fed by a pipe" ||
  fail "standard input: the dump lacks the document's last item"

# A regular file whose size reads as 0 holds text all the same: /proc/version is made as it is
# read, and the dump shows its line (its first words, as the tokenizer splits them).
[ "$(stat -c %s /proc/version)" = 0 ] || echo "note: /proc/version has a size here"
"$exe" -x -t /proc/version > proc.out; st=$?
words=$(head -c 40 /proc/version | tr -s ' \n' ' ' | cut -d' ' -f1-3)
if [ $st = 0 ] && grep -qF "Text: $words" proc.out; then
  echo "ok   a regular file of size 0 (/proc/version)"
else
  fail "/proc/version: status $st, the dump lacks '$words': $(head -c 300 proc.out)"
fi

# The source "-" is standard input, and its text goes to standard output: the bytes S.TXT
# holds, with the messages on standard error and no file written.
rm -rf dash && mkdir dash
(cd dash && cat ../doc.htm | "$exe" - > ../dash.out 2> ../dash.err); st=$?
[ $st = 0 ] || fail "-: status $st"
cmp -s dash.out ref/S.TXT && echo "ok   - converts standard input to standard output" ||
  fail "-: standard output is not the bytes of S.TXT"
[ -z "$(ls dash)" ] || fail "-: files written: $(ls dash)"
tail -c 30 dash.err | grep -q "Program terminated normally." || fail "-: standard error: $(tail -c 200 dash.err)"

# -s: the same bytes from a file; under -8 they are its code page 437 characters in UTF-8.
(cd ref && "$exe" -s s.htm > ../s.out 2> ../s.err); st=$?
[ $st = 0 ] && cmp -s s.out ref/S.TXT && echo "ok   -s writes the text to standard output" ||
  fail "-s: status $st, or standard output differs from S.TXT"
(cd ref && "$exe" -8 -s s.htm > ../s8.out 2> /dev/null)
python3 -c 'import sys; sys.stdout.buffer.write(open("ref/S.TXT", "rb").read().decode("cp437").encode())' > s8.expected
cmp -s s8.out s8.expected && echo "ok   -8 -s writes the text as UTF-8" || fail "-8 -s: not S.TXT in UTF-8"

# A reader that stops early ends the run quietly with EPIPE's number; a standard output that
# fails otherwise is reported with the messages, on standard error.
(cd ref && "$exe" -s s.htm 2> ../pipe.err | head -c 1000 > /dev/null; exit "${PIPESTATUS[0]}"); st=$?
[ $st = 32 ] || fail "-s | head: status $st, expected 32"
grep -q "Runtime error" pipe.err && fail "-s | head: reported: $(grep Runtime pipe.err)"
grep -q "standby, writing the text to standard output" pipe.err ||
  fail "-s | head: the messages before the text are missing: $(cat pipe.err)"
[ $st = 32 ] && echo "ok   -s | head ends quietly with status 32"
(cd ref && "$exe" -s s.htm > /dev/full 2> ../full.err); st=$?
[ $st = 101 ] && tail -c 200 full.err | grep -q "Runtime error 101 at writing standard output (disk full)." &&
  echo "ok   -s > /dev/full is reported on standard error" || fail "-s > /dev/full: status $st: $(tail -c 200 full.err)"

echo "$failures failed"
[ $failures = 0 ]
