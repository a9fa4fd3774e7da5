#!/usr/bin/env bash
# A directory that cannot be opened or listed while a name is looked up (no descriptor left, no
# read permission) is a run-time failure with its reason, never a missing file nor a second
# file beside the first. A directory that may be searched but not listed (mode 711) still finds
# the all-lower-case spelling of a name.
# $1: the brevant executable.
set -u
exe=$(readlink -f "$1")
work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# Runs a command as an unprivileged user when we are root, so that permissions apply.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}

# check NAME EXPECTED_STATUS ACTUAL_STATUS FILE LINE: the status matches and FILE holds LINE.
check() {
  local name=$1 want=$2 got=$3 file=$4 line=$5
  if [ "$got" != "$want" ]; then
    fail "$name: status $got, expected $want: $(tr -d '\r' <"$file" | tail -n 2 | tr '\n' '|')"
    return
  fi
  grep -qF -- "$line" "$file" || { fail "$name: '$line' not in: $(tr -d '\r' <"$file" | tr '\n' '|')"; return; }
  echo "ok   $name"
}

# Runs the command with no descriptor open past standard input, output and error (the test
# runner may leave some open) and at most `limit` of them.
with_descriptors() {
  local limit=$1 fd
  shift
  for fd in $(ls /proc/$BASHPID/fd); do
    [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
  done
  exec prlimit --nofile="$limit" "$@"
}

# A limit of 4 descriptors leaves one past standard input, output and error: the folder of
# the name can be opened, not listed. Valgrind needs descriptors of its own.
if ! command -v prlimit >/dev/null; then
  echo "skip descriptor limits (no prlimit)"
elif [[ ${LD_PRELOAD:-} == *vgpreload* ]]; then
  echo "skip descriptor limits (valgrind)"
else
  mkdir fds && printf '<P>Hello\r\n' >fds/page.htm
  (cd fds && with_descriptors 4 "$exe" page.htm >../out.txt 2>&1); st=$?
  check "no descriptor to list the source's folder" 24 $st out.txt \
    "Runtime error 024 at looking up PAGE.HTM (Too many open files)."
  [ -e fds/PAGE.TXT ] && fail "no descriptor for the source: PAGE.TXT created"

  # The source is found as written; the output's lower-case spelling is not, and a second file
  # beside page.txt must not appear.
  mkdir fds2 && printf '<P>Hello\r\n' >fds2/PAGE.HTM && printf 'old text\r\n' >fds2/page.txt
  (cd fds2 && with_descriptors 4 "$exe" page.htm >../out.txt 2>&1); st=$?
  check "no descriptor to list the output's folder" 24 $st out.txt \
    "Runtime error 024 at looking up PAGE.TXT (Too many open files)."
  [ "$(ls fds2 | tr '\n' ' ')" = "PAGE.HTM page.txt " ] || fail "no descriptor for the output: files $(ls fds2 | tr '\n' ' ')"
  [ "$(cat fds2/page.txt)" = $'old text\r' ] || fail "no descriptor for the output: page.txt changed"
fi

# A folder that may be searched, not listed: the lower-case spelling is found with one lookup,
# a mixed-case one cannot be, and an output name of no spelling there cannot be looked up.
mkdir -p sealed && printf '<P>Hello\r\n' >sealed/page.htm && printf '<P>Hello\r\n' >sealed/Mixed.Htm
chmod 711 sealed
(cd sealed && as_user "$exe" -x page.htm >../out.txt 2>&1); st=$?
check "unlistable folder, lower-case name" 0 $st out.txt "load complete."
(cd sealed && as_user "$exe" -x Page.HTM >../out.txt 2>&1); st=$?
check "unlistable folder, the name in other letters" 0 $st out.txt "load complete."
(cd sealed && as_user "$exe" -x mixed.htm >../out.txt 2>&1); st=$?
check "unlistable folder, a mixed-case entry" 13 $st out.txt \
  "Runtime error 013 at looking up MIXED.HTM (Permission denied)."
(as_user "$exe" -x sealed/mixed.htm >out.txt 2>&1); st=$?
check "unlistable folder in the middle of a name" 13 $st out.txt \
  "Runtime error 013 at looking up SEALED/MIXED.HTM (Permission denied)."
chmod 733 sealed
(cd sealed && as_user "$exe" page.htm >../out.txt 2>&1); st=$?
check "unlistable folder, the output's name" 13 $st out.txt \
  "Runtime error 013 at looking up PAGE.TXT (Permission denied)."
[ -e sealed/PAGE.TXT ] && fail "unlistable folder: PAGE.TXT created"

# A folder that may not even be searched: its entries cannot be seen, nor listed.
mkdir -p shut && printf '<P>Hello\r\n' >shut/page.htm && chmod 700 shut
(as_user "$exe" -x shut/page.htm >out.txt 2>&1); st=$?
if [ "$(id -u)" -eq 0 ] || [ ! -O shut ]; then
  check "unsearchable folder" 13 $st out.txt "Runtime error 013 at looking up SHUT/PAGE.HTM (Permission denied)."
else
  echo "skip unsearchable folder (our own folder)"
fi

# Where listing works nothing changes: the entry that differs only in case is found.
mkdir -p open && printf '<P>Hello\r\n' >open/Mixed.Htm
(cd open && "$exe" mixed.htm >../out.txt 2>&1); st=$?
check "listable folder, a mixed-case entry" 0 $st out.txt "Program terminated normally."
[ "$(ls open | tr '\n' ' ')" = "MIXED.TXT Mixed.Htm " ] || fail "listable folder: files $(ls open | tr '\n' ' ')"

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
