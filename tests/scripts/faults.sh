#!/usr/bin/env bash
# Run-time failures of the real program: each ends with its "Runtime error NNN at PLACE
# (REASON)." line and exit status NNN (memory exhausted 203 among them), while a small limit
# of the address space leaves a page room enough; a keyboard break ends with 255 and no
# report. A file-size limit and a slow reader of a non-blocking standard output are no signal
# and no failure of their own.
# $1: the brevant executable.
set -u
exe=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0

# Runs a command as an unprivileged user when we are root, so that permissions apply.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}

# Sanitizers and valgrind need more address space than a limit on it leaves, so the runs under
# one below skip there.
limited=yes
if ldd "$exe" 2>/dev/null | grep -q 'lib[at]san' || [[ ${LD_PRELOAD:-} == *vgpreload* ]]; then limited=; fi

# check NAME EXPECTED_STATUS ACTUAL_STATUS FILE PATTERN: the status matches and FILE holds PATTERN.
check() {
  local name=$1 want=$2 got=$3 file=$4 pattern=$5
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: status $got, expected $want"; failures=$((failures + 1)); return
  fi
  if ! grep -qF -- "$pattern" "$file"; then
    echo "FAIL $name: '$pattern' not in $file:"; cat -A "$file"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

printf '<P>Hello\r\n' > page.htm
chmod 644 page.htm

# Standard output that takes nothing: the report goes to standard error.
"$exe" > /dev/full 2> err.txt; st=$?
check "usage to /dev/full" 101 $st err.txt "Runtime error 101 at writing standard output (disk full)."
"$exe" -x page.htm > /dev/full 2> err.txt; st=$?
check "run to /dev/full" 101 $st err.txt "Runtime error 101 at writing standard output (disk full)."

# Standard output a pipe whose reader leaves early: the next write fails (32), no signal.
python3 -c 'open("deep.htm", "w").write("<X>" * 3000)'
"$exe" -x -t deep.htm 2> err.txt | head -c 10 > /dev/null; st=${PIPESTATUS[0]}
check "reader of standard output gone" 32 $st err.txt "Runtime error 032 at writing standard output (Broken pipe)."

# An output file that is a link to /dev/full.
mkdir full && cp page.htm full/page.htm && ln -s /dev/full full/PAGE.TXT
(cd full && "$exe" page.htm > ../out.txt 2>&1); st=$?
check "output to /dev/full" 101 $st out.txt "Runtime error 101 at writing output file PAGE.TXT (disk full)."

# A file-size limit: the write that passes it fails with 27 (File too large), no SIGXFSZ.
mkdir limited && python3 -c 'open("limited/doc.htm", "w").write("<P>some words of a paragraph\n" * 60000)'
(cd limited && ulimit -f 1000 && "$exe" doc.htm > ../out.txt 2>&1); st=$?
check "file-size limit" 27 $st out.txt "Runtime error 027 at writing output file DOC.TXT (File too large)."
[ "$(stat -c %s limited/DOC.TXT)" = 1024000 ] || { echo "FAIL file-size limit: DOC.TXT not cut at the limit"; failures=$((failures + 1)); }

# A non-blocking standard output whose reader pauses before it reads: the writes wait for it
# (no "Runtime error 011"), and every byte arrives.
"$exe" -t -x deep.htm > deep-dump.txt
python3 - "$exe" deep.htm > slow-reader.txt 2> err.txt <<PY; st=$?
import sys; sys.path.insert(0, "$here")
import slow_reader
sys.exit(slow_reader.run([sys.argv[1], "-t", "-x", sys.argv[2]]))
PY
if [ $st != 0 ] || ! cmp -s deep-dump.txt slow-reader.txt; then
  echo "FAIL slow reader of a non-blocking standard output: status $st, $(stat -c %s slow-reader.txt) of $(stat -c %s deep-dump.txt) bytes"
  cat err.txt
  failures=$((failures + 1))
else
  echo "ok   slow reader of a non-blocking standard output"
fi

# The same reader, and the run fails while the load's warnings still wait in the buffer: a
# FIFO brings a thousand mismatched end tags, then text without end until memory runs out
# under a limit. The report goes out after the warnings, waiting for the reader as they do.
if [ -n "$limited" ]; then
  mkdir slowfail && mkfifo slowfail/endless.htm
  python3 - "$exe" > slow-fail.txt 2> err.txt <<PY; st=$?
import resource, sys, threading
sys.path.insert(0, "$here")
import slow_reader
def feed():
    with open("slowfail/endless.htm", "wb") as f:
        f.write(b"<B><I></B>" * 1000)
        try:
            while True:
                f.write(b"words " * 10000)
        except BrokenPipeError:
            pass
def limit():
    resource.setrlimit(resource.RLIMIT_AS, (600 << 20, 600 << 20))
sys.exit(slow_reader.run([sys.argv[1], "-x", "endless.htm"], cwd="slowfail", preexec_fn=limit,
                         started=threading.Thread(target=feed, daemon=True).start, pause=0.002))
PY
  check "failure report to a slow non-blocking reader" 203 $st slow-fail.txt "Runtime error 203 at allocating memory for the document (out of memory)."
  warnings=$(grep -c 'Backtrack successful!' slow-fail.txt)
  [ "$warnings" = 1000 ] || { echo "FAIL failure report to a slow reader: $warnings of 1000 warnings"; failures=$((failures + 1)); }
fi

# A disk that fills up once the output is written behind the conversion: 5.8 MB of source
# leave room for about 5 MB of its 6 MB of output (root only: a small file system of its own).
# The failure is reported once, and the file holds the output's first bytes, as many as fit.
if [ "$(id -u)" -eq 0 ] && mkdir small && mount -t tmpfs -o size=11m tmpfs small 2>/dev/null; then
  python3 -c 'open("small/long.htm", "w").write("<P>some words of a paragraph\n" * 200000)'
  mkdir whole && cp small/long.htm whole/ && (cd whole && "$exe" long.htm > /dev/null)
  (cd small && "$exe" long.htm > ../out.txt 2>&1); st=$?
  check "disk full past the first buffers" 101 $st out.txt "Runtime error 101 at writing output file LONG.TXT (disk full)."
  if [ "$(grep -c "Runtime error" out.txt)" != 1 ]; then echo "FAIL disk full: not one report"; failures=$((failures + 1)); fi
  size=$(stat -c %s small/LONG.TXT)
  if [ "$size" -lt 4500000 ] || ! cmp -s -n "$size" small/LONG.TXT whole/LONG.TXT; then
    echo "FAIL disk full: LONG.TXT ($size bytes) is not the output's start"; failures=$((failures + 1))
  fi
  umount small
else
  echo "skip disk full (needs root and tmpfs)"
fi

# A large document whose load halts at its very end ("extra /"): no output file appears, and
# an existing one keeps its bytes.
mkdir halts && python3 -c 'open("halts/late.htm", "w").write("<P>some words of a paragraph\n" * 200000 + "</B>")'
(cd halts && "$exe" late.htm > ../out.txt 2>&1); st=$?
check "load halting late" 1 $st out.txt "Error - extra / somewhere"
[ -e halts/LATE.TXT ] && { echo "FAIL load halting late: LATE.TXT created"; failures=$((failures + 1)); }
printf 'old text\r\n' > halts/LATE.TXT
(cd halts && "$exe" late.htm > ../out.txt 2>&1); st=$?
check "load halting late over an old output" 1 $st out.txt "Error - extra / somewhere"
[ "$(cat halts/LATE.TXT)" = $'old text\r' ] || { echo "FAIL load halting late: the old LATE.TXT changed"; failures=$((failures + 1)); }
[ "$(ls -A halts | wc -l)" = 2 ] || { echo "FAIL load halting late: files left: $(ls -A halts)"; failures=$((failures + 1)); }

# A source file nobody may read.
mkdir locked && cp page.htm locked/page.htm && chmod 000 locked/page.htm && chmod 777 locked
(cd locked && as_user "$exe" page.htm > ../out.txt 2>&1); st=$?
check "unreadable source" 13 $st out.txt "Runtime error 013 at opening source file PAGE.HTM (Permission denied)."

# An output directory without write permission.
mkdir readonly && cp page.htm readonly/page.htm && chmod 555 readonly
(cd readonly && as_user "$exe" page.htm > ../out.txt 2>&1); st=$?
check "read-only output directory" 13 $st out.txt "Runtime error 013 at creating output file PAGE.TXT (Permission denied)."

# A directory passes the existence test; reading it fails.
mkdir sub
"$exe" sub > out.txt 2>&1; st=$?
check "source is a directory" 21 $st out.txt "Runtime error 021 at reading source file SUB (Is a directory)."

# A wildcard that matches passes the existence test; no file has that name.
"$exe" 'P*.HTM' > out.txt 2>&1; st=$?
check "wildcard source" 2 $st out.txt "Runtime error 002 at opening source file P*.HTM (No such file or directory)."

# Links: one to nothing passes the existence test (the entry is there) and fails to open; a
# loop of two likewise.
ln -s nowhere dangling.htm
"$exe" dangling.htm > out.txt 2>&1; st=$?
check "dangling link" 2 $st out.txt "Runtime error 002 at opening source file DANGLING.HTM (No such file or directory)."
ln -s loop2.htm loop1.htm && ln -s loop1.htm loop2.htm
"$exe" loop1.htm > out.txt 2>&1; st=$?
check "link loop" 40 $st out.txt "Runtime error 040 at opening source file LOOP1.HTM (Too many levels of symbolic links)."
# A device is read to its end of file: /dev/zero has none, so the document grows until the
# memory runs out, under a limit here.
ln -s /dev/zero zero.htm
if [ -n "$limited" ]; then
  (ulimit -v 600000; exec "$exe" -c zero.htm) > out.txt 2>&1; st=$?
  check "link to /dev/zero" 203 $st out.txt "Runtime error 203 at allocating memory for the document (out of memory)."
else
  echo "skip link to /dev/zero (sanitizer or valgrind)"
fi

# The document's region takes the address space a limit leaves, less the heap's share: a
# small page converts under a limit of 32 MB, and 40 MB of paragraphs, whose tree needs some
# 75 MB, under a limit of 120 MB.
if [ -z "$limited" ]; then
  echo "skip small address spaces (sanitizer or valgrind)"
else
  mkdir small-space && cp page.htm small-space/page.htm
  (cd small-space && ulimit -v 32768 && "$exe" page.htm > ../out.txt 2>&1); st=$?
  check "small page under a limit of 32 MB" 0 $st out.txt "Program terminated normally."
  (cd small-space && "$exe" -x page.htm > /dev/null) && mkdir small-space/ref && cp page.htm small-space/ref/ &&
    (cd small-space/ref && "$exe" page.htm > /dev/null)
  cmp -s small-space/PAGE.TXT small-space/ref/PAGE.TXT || { echo "FAIL small page under a limit: PAGE.TXT differs from the run without one"; failures=$((failures + 1)); }
  python3 -c 'open("small-space/doc.htm", "w").write("<P>some words of a paragraph and <B>more</B> words\n" * 800000)'
  (cd small-space && ulimit -v 122880 && "$exe" doc.htm > ../out.txt 2>&1); st=$?
  check "large page under a limit of 120 MB" 0 $st out.txt "Program terminated normally."
  rm -rf small-space
fi

# Memory exhausted: a document that does not fit under a limit of the address space.
if [ -z "$limited" ]; then
  echo "skip memory exhausted (sanitizer or valgrind)"
else
  # One word of 100 MB under a limit of 100 MB: its token alone cannot be held.
  head -c 100000000 /dev/zero | tr '\0' w > big.htm
  (ulimit -v 100000 && "$exe" -x big.htm > out.txt 2>&1); st=$?
  check "memory exhausted" 203 $st out.txt "Runtime error 203 at allocating memory"
  check "memory exhausted, its reason" 203 $st out.txt " (out of memory)."
  rm -f big.htm
fi

# A keyboard break: the source is a pipe nobody writes, so loading waits until the break.
mkfifo pipe.htm
"$exe" pipe.htm > out.txt 2> err.txt &
pid=$!
for _ in $(seq 50); do grep -q "standby, loading" out.txt 2>/dev/null && break; sleep 0.1; done
sleep 0.2
kill -INT $pid
wait $pid; st=$?
check "keyboard break" 255 $st out.txt "standby, loading PIPE.HTM..."
if grep -q "Runtime error" out.txt err.txt; then echo "FAIL keyboard break: reported"; failures=$((failures + 1)); fi

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
