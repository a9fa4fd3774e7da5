#!/usr/bin/env bash
# Big hostile input (label `slow`, not in the default suite): a 1 MB tag name and a 1 MB
# parameter, 1,000,000 parameters in one tag, 1,000,000 nested blocks, 1,000,000 table cells,
# 5 MB of tag soup and of random bytes, and a 200 MB file of one word. Each must end in a way the program defines (ending.bash) and
# give what it must; the files are generated here and removed at the end. $1: brevant.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ending.bash" "$1"

# expect NAME COMMAND...: the command (a check of the last run) succeeds.
expect() {
  local name=$1
  shift
  if ! "$@"; then echo "FAIL $name"; failures=$((failures + 1)); fi
}
# same FILE: FILE holds exactly the bytes of expected.bin.
same() { cmp -s "$1" expected.bin; }
# count_lines PATTERN N: N lines of run.out match the extended regex PATTERN.
count_lines() { [ "$(grep -acE -- "$1" run.out)" -eq "$2" ]; }

python3 - <<'PY'
N = 1_000_000
open("tag.htm", "w").write('<P>before<A HREF="' + "x" * N + '">link</A><' + "Q" * N + ">after")
open("params.htm", "w").write("<A" + "".join(" HREF=h%d" % i for i in range(N)) + ">text</A>")
kinds = ["UL", "LI", "BLOCKQUOTE", "DL", "DD", "CENTER", "X", "OL", "LI", "ADDRESS"]
opened = [kinds[i % len(kinds)] for i in range(N)]
open("nested.htm", "w").write("".join("<%s>" % k for k in opened) + "deep" +
                              "".join("</%s>" % k for k in reversed(opened)))
open("rows.htm", "w").write("<TABLE>" + "<TR><TD>c</TD></TR>" * N + "</TABLE>")
open("grid.htm", "w").write("<TABLE>" + ("<TR>" + "<TD>c" * 1000 + "</TR>") * 1000 + "</TABLE>")
open("wide.htm", "w").write("<TABLE><TR>" + "<TD>c</TD>" * N + "</TR></TABLE>")
# 1,000,000 rows of one cell: the box, one divider between each two rows.
open("expected.bin", "wb").write(b"\xda\xc4\xc4\xbf\r\n" + b"\xb3c \xb3\r\n\xc3\xc4\xc4\xb4\r\n" * (N - 1) +
                                 b"\xb3c \xb3\r\n\xc0\xc4\xc4\xd9\r\n\r\n")
PY

ends_cleanly "1 MB tag name and parameter" -u tag.htm
expect "1 MB parameter listed" test "$(awk '/^x+\r$/ { print length($0) }' run.out)" = 1000001
printf '\r\nbeforelinkafter\r\n\r\n' > want.txt
expect "1 MB tag: the text around it" cmp -s TAG.TXT want.txt

ends_cleanly "1,000,000 parameters" -u params.htm
expect "1,000,000 links" count_lines $'^h[0-9]+\r$' 1000000
expect "links, later parameters first" test "$(grep -a -m1 '^h' run.out)" = $'h999999\r'
expect "links, the first parameter last" test "$(grep -a '^h' run.out | tail -n 1)" = $'h0\r'

ends_cleanly "1,000,000 nested blocks" -c nested.htm
expect "nested blocks counted" count_lines $'^<UL> +100000\r$' 1
expect "nested blocks, one text" count_lines $'^Text +1\r$' 1

ends_cleanly "1,000,000 table rows" -c rows.htm
expect "1,000,000 cells counted" count_lines $'^<TD> +1000000\r$' 1
expect "1,000,000 rows drawn" same ROWS.TXT
ends_cleanly "1000 by 1000 cells, no end tags" -d grid.htm
ends_cleanly "1,000,000 cells in one row" -h wide.htm

# Tag soup and random bytes of 5 MB: tokens, escapes and tags across the reader's blocks.
for seed in 1 2 3; do
  python3 "$here/soup.py" $seed 5000000 $([ $seed -eq 3 ] && echo hostile) > soup$seed.htm
done
python3 -c 'import random, sys; r = random.Random(5); sys.stdout.buffer.write(bytes(r.choice(b"<>/ \n\r\0abcPTRDLI=\xc4") for _ in range(5000000)))' > bytes.htm
ends_cleanly "5 MB of tag soup" -c -u soup1.htm
ends_cleanly "5 MB of tag soup, narrow" -t -h -d -l10 -r30 soup2.htm
ends_cleanly "5 MB of hostile tag soup" soup3.htm
ends_cleanly "5 MB of random bytes without escapes" -t -c -u bytes.htm
rm -f soup*.htm bytes.htm

head -c 200000000 /dev/zero | tr '\0' w > word.htm
rm -f expected.bin want.txt
ends_cleanly "200 MB of one word" word.htm
# Cut into lines of 79: 2,531,645 whole ones and 45 characters, then the final empty line.
expect "200 MB word, the size" test "$(stat -c %s WORD.TXT)" -eq $((2531645 * 81 + 47 + 2))
expect "200 MB word, the lines" test "$(head -c 81 WORD.TXT | tr -d w | od -An -tx1 | tr -d ' ')" = 0d0a
expect "200 MB word, the end" test "$(tail -c 49 WORD.TXT | tr -d w | od -An -tx1 | tr -d ' ')" = 0d0a0d0a
rm -f word.htm WORD.TXT

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
