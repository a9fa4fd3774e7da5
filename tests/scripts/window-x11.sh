#!/usr/bin/env bash
# brevantw under a virtual X server of its own: which endings leave the window open and
# inactive, the exit statuses, the failure box, the output file against brevant's, and the
# run without a display. Windows are found by title and keys typed with xdotool.
# Usage: window-x11.sh BREVANTW BREVANT ARTEFACT_DIR (screenshots are kept there).
set -u

BREVANTW=$1
BREVANT=$2
ARTEFACTS=$3
WAIT_STEPS=300  # polls of 0.1 s before a window or an exit counts as missing

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Without the X tools (a package build, say) the test is skipped, and says so (status 77).
missing=
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "skip: the window test needs an X server and its tools, not installed:$missing" \
       "(Debian: xvfb xdotool imagemagick)"
  exit 77
fi

work=$(mktemp -d /tmp/brevant-window-XXXXXX)
mkdir -p "$ARTEFACTS"
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and names it on descriptor 9 once it is ready.
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq "$WAIT_STEPS"); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The id of the one window whose title matches the pattern, once it is there.
wait_window() {
  local ids
  for _ in $(seq "$WAIT_STEPS"); do
    ids=$(xdotool search --name "$1" 2>/dev/null)
    if [ -n "$ids" ]; then
      echo "$ids" | head -n1
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits for a background run of this shell to end; sets status to its exit status, or "hung".
wait_exit() {
  for _ in $(seq "$WAIT_STEPS"); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      status=$?
      return
    fi
    sleep 0.1
  done
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  status=hung
}

# A fresh directory holding page.htm.
new_case() {
  local dir="$work/$1"
  mkdir -p "$dir"
  printf '<html><body><h1>Window</h1><p>Text \xC4\xB3 <b>bold</b></p></body></html>\r\n' \
    >"$dir/page.htm"
  echo "$dir"
}

# Starts brevantw in the case directory; sets run_pid.
start_window_run() {
  local dir=$1
  shift
  (cd "$dir" && exec "$BREVANTW" "$@" >"$dir/stdout" 2>"$dir/stderr") &
  run_pid=$!
}

# One ending that must leave the window open and inactive until a key closes it.
# inactive_case NAME KEY STATUS SCREENSHOT ARGS...
inactive_case() {
  local name=$1 key=$2 expected=$3 shot=$4
  shift 4
  local dir id
  dir=$(new_case "$name")
  start_window_run "$dir" "$@"
  if ! id=$(wait_window '^\(Inactive brevantw\)$'); then
    local state="still running"
    kill -0 "$run_pid" 2>/dev/null || { wait "$run_pid"; state="ended with status $?"; }
    fail "$name: no window titled (Inactive brevantw); the program $state; windows: $(xdotool search --name brevantw getwindowname %@ 2>&1 | tr '\n' '|'); stderr: $(cat "$dir/stderr")"
    kill "$run_pid" 2>/dev/null
    return
  fi
  kill -0 "$run_pid" 2>/dev/null || fail "$name: the program ended without waiting for the user"
  [ -n "$shot" ] && import -window root "$ARTEFACTS/$shot"
  xdotool windowfocus --sync "$id"
  xdotool key "$key"
  wait_exit "$run_pid"
  [ "$status" = "$expected" ] || fail "$name: exit status $status after $key, expected $expected"
  [ -s "$dir/stdout" ] && fail "$name: brevantw wrote to standard output with a display"
  [ -s "$dir/stderr" ] && fail "$name: brevantw wrote to standard error: $(cat "$dir/stderr")"
}

# -- A normal end with -w closes the window and exits 0; the output matches brevant's.
dir=$(new_case closes)
ref=$(new_case reference)
start_window_run "$dir" -w page.htm
wait_exit "$run_pid"
[ "$status" = 0 ] || fail "-w: exit status $status, expected 0"
[ -s "$dir/stderr" ] && fail "-w: standard error: $(cat "$dir/stderr")"
(cd "$ref" && "$BREVANT" page.htm >stdout)
if [ ! -f "$dir/PAGE.TXT" ]; then
  fail "-w: PAGE.TXT not written"
elif ! cmp -s "$dir/PAGE.TXT" "$ref/PAGE.TXT"; then
  fail "-w: PAGE.TXT differs from brevant's"
fi
xdotool search --name 'brevantw' >/dev/null 2>&1 && fail "-w: a brevantw window is still there"

# -- Every other ending leaves the window inactive; it closes on Escape (or Alt+F4).
inactive_case no-w Escape 0 "" page.htm
cmp -s "$work/no-w/PAGE.TXT" "$ref/PAGE.TXT" || fail "no -w: PAGE.TXT differs from brevant's"
inactive_case usage Escape 0 ""
# The name comes back in the message: its bytes show as code page 437 draws them (┌─┐│☺).
inactive_case missing-file Escape 1 window-inactive.png -w $'nope\xDA\xC4\xBF\xB3\x01.htm'
inactive_case alt-f4 alt+F4 0 "" -x page.htm

# -- Scroll-back: a message longer than the window (a name of 2000 characters wraps into 26
# rows) shows its end; Home, Page Up and the wheel show the start, End comes back.
# view_is ID REFERENCE same|different: waits for the window's picture to match or differ.
view_is() {
  local pixels
  for _ in $(seq 50); do
    import -window "$1" "$work/view.png"
    pixels=$(compare -metric AE "$2" "$work/view.png" null: 2>&1)
    if [ "$3" = same ] && [ "$pixels" = 0 ]; then return 0; fi
    if [ "$3" = different ] && [ "$pixels" != 0 ]; then return 0; fi
    sleep 0.1
  done
  return 1
}
dir=$(new_case scrolling)
start_window_run "$dir" "$(printf 'N%.0s' $(seq 2000))"
if id=$(wait_window '^\(Inactive brevantw\)$'); then
  import -window "$id" "$work/end.png"
  for _ in 1 2 3 4 5; do  # the picture to compare with, once drawing has settled
    view_is "$id" "$work/end.png" same && break
    import -window "$id" "$work/end.png"
  done
  xdotool windowfocus --sync "$id"
  xdotool key Home
  view_is "$id" "$work/end.png" different || fail "scrolling: Home did not move the view"
  xdotool key End
  view_is "$id" "$work/end.png" same || fail "scrolling: End did not come back to the last row"
  xdotool key Page_Up
  view_is "$id" "$work/end.png" different || fail "scrolling: Page Up did not move the view"
  xdotool key Page_Down
  view_is "$id" "$work/end.png" same || fail "scrolling: Page Down did not come back"
  xdotool mousemove --window "$id" 50 50 click 4
  view_is "$id" "$work/end.png" different || fail "scrolling: the wheel did not move the view"
  xdotool click 5 click 5
  view_is "$id" "$work/end.png" same || fail "scrolling: the wheel did not come back"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = 1 ] || fail "scrolling: exit status $status, expected 1"
else
  fail "scrolling: no inactive window"
  kill "$run_pid" 2>/dev/null
fi

# -- A run-time failure: a message box, and the failure's number as the exit status.
# Creating the output file fails when its name is taken by a directory (EISDIR, 21).
dir=$(new_case failure)
mkdir "$dir/PAGE.TXT"
ref=$(new_case failure-reference)
mkdir "$ref/PAGE.TXT"
(cd "$ref" && "$BREVANT" page.htm >stdout)
expected=$?
[ "$expected" = 21 ] || fail "brevant's own status for the failure is $expected, expected 21"
start_window_run "$dir" -w page.htm
if id=$(wait_window '^Error$'); then
  kill -0 "$run_pid" 2>/dev/null || fail "failure: the program ended before the box was dismissed"
  import -window root "$ARTEFACTS/window-failure.png"
  xdotool windowfocus --sync "$id"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = "$expected" ] || fail "failure: exit status $status, expected $expected"
else
  fail "failure: no message box titled Error"
  kill "$run_pid" 2>/dev/null
fi
xdotool search --name 'Inactive' >/dev/null 2>&1 && fail "failure: a window waits after the box"

# -- Without a display: one line on standard error, then exactly brevant's output.
for display in unset dead; do
  dir=$(new_case "no-display-$display")
  ref=$(new_case "no-display-$display-reference")
  (cd "$ref" && "$BREVANT" -t page.htm >stdout 2>stderr)
  expected=$?
  if [ "$display" = unset ]; then
    (cd "$dir" && env -u DISPLAY "$BREVANTW" -t page.htm >stdout 2>stderr)
  else
    # A display number with no server behind it.
    n=100
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    (cd "$dir" && DISPLAY=":$n" "$BREVANTW" -t page.htm >stdout 2>stderr)
  fi
  status=$?
  [ "$status" = "$expected" ] || fail "no display ($display): exit status $status, expected $expected"
  cmp -s "$dir/stdout" "$ref/stdout" || fail "no display ($display): standard output differs"
  cmp -s "$dir/PAGE.TXT" "$ref/PAGE.TXT" || fail "no display ($display): PAGE.TXT differs"
  [ "$(wc -l <"$dir/stderr")" = 1 ] && grep -q 'no display' "$dir/stderr" ||
    fail "no display ($display): standard error is not one line about the display: $(cat "$dir/stderr")"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all window checks passed; screenshots in $ARTEFACTS"
