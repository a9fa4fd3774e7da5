#!/usr/bin/env bash
# Hostile input of modest size: random bytes, random tag soup, every byte value, NUL bytes,
# CR-only line ends, a file that is one "<". Every run must end in a way the program defines
# (see ending.bash); the inputs are generated here with fixed seeds. $1: the brevant executable.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ending.bash" "$1"

python3 - "$here" <<'PY'
import random
import sys

sys.path.insert(0, sys.argv[1])
from soup import soup

for seed in range(12):
    r = random.Random(seed)
    open("random%d.htm" % seed, "wb").write(bytes(r.randrange(256) for _ in range(65536)))
    # Without "&" the run gets past the first escape and deep into the tree and the layout.
    open("noamp%d.htm" % seed, "wb").write(bytes(r.choice([b for b in range(256) if b != 38])
                                                 for _ in range(65536)))
    open("soup%d.htm" % seed, "wb").write(soup(r, 200000, seed % 3 == 0))

every = bytes(range(256))
plain = every.replace(b"&", b"&amp;").replace(b"<", b"&lt;")
open("bytes.htm", "wb").write(every * 2)
open("bytesok.htm", "wb").write(b"<P>" + plain + b"<PRE>" + plain + b"</PRE><TABLE><TR><TD>" +
                                plain + b"<TD>" + every.replace(b"&", b"") .replace(b"<", b"") +
                                b"</TABLE><A HREF=\"" + every.replace(b">", b"") + b"\">" +
                                plain + b"</A>")
open("nul.htm", "wb").write(b"\0" * 5000 + b"<P\0>a\0b</P><\0/P><PRE>\0\n\0</PRE>" + b"\0" * 70000)
open("cr.htm", "wb").write(b"<HTML>\r<BODY>\r<H1>Title\r</H1>\r<P>one\rtwo\r\r<PRE>a\rb\r\r</PRE>\r"
                           b"<TABLE><TR><TD>x\ry</TD></TR></TABLE>\r<UL><LI>i\r</UL>\r&lt;\r"
                           b"</BODY>\r</HTML>\r" * 3000)
open("lt.htm", "wb").write(b"<")
PY

switches=("" "-t -c -u" "-h -d -l5 -r40" "-uf -l0 -r20" "-l3 -r135")
i=0
for f in random*.htm noamp*.htm soup*.htm bytes.htm bytesok.htm nul.htm cr.htm lt.htm; do
  sw=${switches[$((i % ${#switches[@]}))]}
  i=$((i + 1))
  # shellcheck disable=SC2086
  ends_cleanly "$f $sw" $sw "$f"
  # shellcheck disable=SC2086
  [ -z "$sw" ] || ends_cleanly "$f" -h "$f"
done

# What the small ones must give, beyond ending cleanly.
ends_cleanly "lt.htm, exact" -t lt.htm
[ "$status" -eq 0 ] || { echo "FAIL lt.htm: status $status"; failures=$((failures + 1)); }
ends_cleanly "cr.htm, lines" -x -c cr.htm
grep -q $'^<PRE>        3000\r$' run.out || { echo "FAIL cr.htm: PRE count"; failures=$((failures + 1)); }
ends_cleanly "bytes.htm" -x bytes.htm
[ "$status" -eq 1 ] && grep -q $'^unknown escape sequence, "&\'()\\*+,-./0123456789:;" on line 1\r$' run.out ||
  { echo "FAIL bytes.htm: not the unknown escape"; cat -A run.out | tail -n 2; failures=$((failures + 1)); }

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
