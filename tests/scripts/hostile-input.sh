#!/usr/bin/env bash
# Hostile input of modest size: random bytes, random tag soup, every byte value, NUL bytes,
# CR-only line ends, a file that is one "<". Every run must end in a way the program defines
# (see ending.bash); the inputs are generated here with fixed seeds. $1: the brevant executable.
set -u
exe=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ending.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

python3 - <<'PY'
import random

names = ("HTML TITLE BODY H1 H2 H3 H4 H5 H6 H7 H8 P UL OL DL LI DD DT ADDRESS B CITE DFN DIR EM I "
         "KBD LISTING PLAINTEXT S SAMP STRIKE STRONG TT U VAR XMP CODE CENTER NOBR PRE WBR "
         "BLOCKQUOTE BR HR IMG FORM INPUT ISINDEX SELECT OPTION TABLE TR TD TH MENU A ! X").split()

LEAVES = set("BR HR IMG INPUT ISINDEX WBR !".split())

def soup(r, size, hostile):
    """Tags with parameters, words, white space and escapes, mostly well nested so that the
    run reaches the layout; `hostile` adds stray end tags and unknown escapes, which end it."""
    parts, n, open_tags = [], 0, []
    while n < size:
        k = r.random()
        if k < 0.2 or (k < 0.3 and not open_tags):
            name = r.choice(names)
            params = ""
            for _ in range(r.choice((0, 0, 1, 3))):
                params += r.choice((" HREF=", " ALIGN=", " align=", " x=", " ")) + \
                          r.choice(("CENTER", "right", "left", "http://a.b/", '"q q"', "", "v"))
            parts.append("<" + (name.lower() if r.random() < 0.3 else name) + params + ">")
            if name not in LEAVES:
                open_tags.append(name)
        elif k < 0.3:
            # Mostly the innermost block; now and then an outer one, which backtracks.
            name = open_tags[-1] if r.random() < 0.9 else r.choice(open_tags)
            del open_tags[len(open_tags) - 1 - open_tags[::-1].index(name):]
            parts.append("</" + name + ">")
        elif k < 0.7:
            parts.append("".join(r.choice("abcdefghij\xc4\xe9\x01\t") for _ in range(r.randrange(1, 40))))
        elif k < 0.95:
            parts.append(r.choice((" ", "\r\n", "\n", "\r", "  \n ", "\n\n")))
        elif hostile and k < 0.952:
            parts.append(r.choice(("</" + r.choice(names) + ">", "&nbsp;", "&unclosed")))
        else:
            parts.append(r.choice(("&lt;", "&GT;", "&amp;", "&Amp;", "< x\ny>", ">", "\0")))
        n += len(parts[-1])
    return "".join(parts).encode("latin-1")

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
