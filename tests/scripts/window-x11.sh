#!/usr/bin/env bash
# brevantw under a virtual X server of its own: which endings leave the window open and
# inactive, the exit statuses, the failure box, the output file against brevant's, the run
# without a display; selecting and copying (read back from the X selections with xclip), the
# scroll bar for wide rows, the font size, the window's class and icon. Windows are found by
# title, keys typed and the mouse moved with xdotool.
# Usage: window-x11.sh BREVANTW BREVANT ARTEFACT_DIR (screenshots are kept there).
set -u

BREVANTW=$1
BREVANT=$2
ARTEFACTS=$3
# Every wait ends as soon as what it waits for is there, or the program it waits on has ended;
# these bounds only keep a lost run from holding up the suite. A wait for a window or an exit
# follows the program; a wait for the window to show what a key or a click did has nothing to
# follow but the clock.
WAIT_LIMIT=120    # seconds for the server, a window of a running program, an exit
SETTLE_LIMIT=30   # seconds for the window to answer a key, a click or a drag

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Without the X tools (a package build, say) the test is skipped, and says so (status 77).
missing=
for tool in Xvfb xdotool import convert compare xclip xprop; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "skip: the window test needs an X server and its tools, not installed:$missing" \
       "(Debian: xvfb xdotool imagemagick xclip x11-utils)"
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

# Runs the command until it succeeds, SETTLE_LIMIT seconds at most.
settles() {
  local deadline=$((SECONDS + SETTLE_LIMIT))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# The server picks a free display itself and names it on descriptor 9 once it is ready. It
# must not reset when its last client leaves (-noreset): between two cases there is none, and
# a client that connects while the server resets is cut off, so that brevantw finds no display
# and rightly writes to standard output instead (under load, one connection in a dozen).
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp -noreset 9>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
deadline=$((SECONDS + WAIT_LIMIT))
until [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The id of the one window whose title matches the pattern, once it is there; it fails as soon
# as the program (a pid of this shell) has ended without one. wait_window PATTERN PID
wait_window() {
  local ids deadline=$((SECONDS + WAIT_LIMIT))
  while :; do
    ids=$(xdotool search --name "$1" 2>/dev/null)
    if [ -n "$ids" ]; then
      echo "$ids" | head -n1
      return 0
    fi
    kill -0 "$2" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Waits for a background run of this shell to end; sets status to its exit status, or "hung".
wait_exit() {
  local deadline=$((SECONDS + WAIT_LIMIT))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      kill "$1" 2>/dev/null
      wait "$1" 2>/dev/null
      status=hung
      return
    fi
    sleep 0.1
  done
  wait "$1"
  status=$?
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

# Reports a run whose window did not become inactive: how the program stands, which windows
# there are. no_inactive_window NAME DIR
no_inactive_window() {
  local state="still running"
  kill -0 "$run_pid" 2>/dev/null || { wait "$run_pid"; state="ended with status $?"; }
  fail "$1: no window titled (Inactive brevantw); the program $state; windows: $(xdotool search --name brevantw getwindowname %@ 2>&1 | tr '\n' '|'); stderr: $(cat "$2/stderr")"
  kill "$run_pid" 2>/dev/null
}

# Starts brevantw in the case directory and waits for its inactive window; sets run_pid and
# id, or reports the run and returns 1. open_inactive_window NAME DIR ARGS...
open_inactive_window() {
  local name=$1 dir=$2
  shift 2
  start_window_run "$dir" "$@"
  id=$(wait_window '^\(Inactive brevantw\)$' "$run_pid") && return 0
  no_inactive_window "$name" "$dir"
  return 1
}

# The cell grid is read from the window's size: it opens at 80 by 25 cells beside a vertical
# scroll bar of FLTK's standard width, and grows by a bar's height when a row wider than the
# view brings the bar for columns, so that it still shows 25 rows.
BAR=16
CELLS=255  # cells of one row; a longer line goes on in the next row

# Sets win_w and win_h to the window's size.
window_size() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  win_w=$WIDTH
  win_h=$HEIGHT
}

# Sets cell_w and cell_h from the size of the window, 80 by 25 cells beside the vertical bar,
# over the bar for columns when there is one: cells_fit ID narrow|wide
cells_fit() {
  local bars=0
  [ "$2" = wide ] && bars=$BAR
  window_size "$1"
  cell_w=$(((win_w - BAR) / 80))
  cell_h=$(((win_h - bars) / 25))
  [ $((cell_w * 80 + BAR)) = "$win_w" ] && [ $((cell_h * 25 + bars)) = "$win_h" ]
}
# The same, once the window has taken that size; false when it does not.
measure_cells() { settles cells_fit "$@"; }

# One ending that must leave the window open and inactive until a key closes it; its rows are
# narrow.
# inactive_case NAME KEY STATUS SCREENSHOT ARGS...
inactive_case() {
  local name=$1 key=$2 expected=$3 shot=$4
  shift 4
  local dir
  dir=$(new_case "$name")
  open_inactive_window "$name" "$dir" "$@" || return
  kill -0 "$run_pid" 2>/dev/null || fail "$name: the program ended without waiting for the user"
  measure_cells "$id" narrow || fail "$name: the window is not 80 by 25 cells beside a bar (${win_w}x${win_h})"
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


# The first row of the window that shows a line of brevant's standard output (given without its
# CR LF), counting two or more rows for a line longer than a row.
row_of() {
  tr -d '\r' <"$1" | LC_ALL=C awk -v want="$2" -v cells="$CELLS" '
    $0 == want { print row; found = 1; exit }
    { row += length($0) > cells ? int((length($0) + cells - 1) / cells) : 1 }
    END { if (!found) exit 1 }'
}

# The middle of a row on the screen, in pixels from the window's top.
row_y() { echo $(($1 * cell_h + cell_h / 2)); }

# selection_is primary|clipboard FILE: waits for the X selection to hold the file's bytes.
selection_holds() { xclip -o -selection "$1" >"$work/selection" 2>/dev/null && cmp -s "$work/selection" "$2"; }
selection_is() { settles selection_holds "$@"; }
selection_now() { xclip -o -selection "$1" 2>&1 | head -c 400; }

# A left-button drag from one pixel of the window to another, by way of a third.
drag() {
  local id=$1
  xdotool mousemove --window "$id" "$2" "$3" mousedown 1
  sleep 0.1
  xdotool mousemove --window "$id" "$4" "$5"
  sleep 0.1
  xdotool mousemove --window "$id" "$6" "$7" mouseup 1
}

# -- Scroll-back: a message longer than the window (a name of 7000 characters wraps into 28
# rows of 255 cells) shows its end; Home, Page Up and the wheel show the start, End comes back.
# view_is ID REFERENCE same|different: waits for the window's picture to match or differ.
view_compares() {
  local pixels
  import -window "$1" "$work/view.png"
  pixels=$(compare -metric AE "$2" "$work/view.png" null: 2>&1)
  if [ "$3" = same ]; then [ "$pixels" = 0 ]; else [ "$pixels" != 0 ]; fi
}
view_is() { settles view_compares "$@"; }
# Waits until the window's picture has stayed the same for a second: a scroll that a held
# drag drives has come to its end.
view_settles() {
  local deadline=$((SECONDS + SETTLE_LIMIT)) still=0
  import -window "$1" "$work/before.png"
  while [ "$still" -lt 5 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
    if view_compares "$1" "$work/before.png" same; then
      still=$((still + 1))
    else
      still=0
      cp "$work/view.png" "$work/before.png"
    fi
  done
  [ "$still" -ge 5 ]
}
dir=$(new_case scrolling)
if open_inactive_window scrolling "$dir" "$(printf 'N%.0s' $(seq 7000))"; then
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
  # A drag from the name's first row held past the view's bottom right corner scrolls down and
  # right to the end (the pointer stays within a few rows of the view): the whole message is
  # selected, its rows joined as the one line they are, with the line feed before the empty
  # last row.
  measure_cells "$id" wide || fail "scrolling: the window is not 80 by 25 cells over the bars (${win_w}x${win_h})"
  xdotool key Home
  xdotool mousemove --window "$id" 1 "$(row_y 2)" mousedown 1
  sleep 0.1
  xdotool mousemove --window "$id" $((win_w + 100)) $((win_h + 5))  # a row's step at a time
  sleep 1
  view_settles "$id" || fail "scrolling: a drag held past the corner keeps the view moving"
  xdotool mouseup 1
  printf '%s does not exist.\n' "$(printf 'N%.0s' $(seq 7000))" >"$work/expected"
  selection_is primary "$work/expected" ||
    fail "scrolling: a drag held past the corner selects $(xclip -o -selection primary 2>&1 | wc -c) bytes, ending $(xclip -o -selection primary 2>&1 | tail -c 40)"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = 1 ] || fail "scrolling: exit status $status, expected 1"
fi

# -- Selecting and copying, the window's class and icon. The -u list has one reference longer
# than a row among short ones.
dir=$(new_case selecting)
long="http://example.org/$(printf 'p%.0s' $(seq 300))/end"
printf '<html><body><p><a href="http://example.org/first">one</a> <a href="second.htm">two</a> <a href="%s">three</a> <a href="last.htm#end">four</a></p></body></html>\r\n' \
  "$long" >"$dir/page.htm"
(cd "$dir" && "$BREVANT" -u -x page.htm >reference)
if open_inactive_window selecting "$dir" -u -x page.htm; then
  measure_cells "$id" wide || fail "selecting: the window is not 80 by 25 cells over the bars (${win_w}x${win_h})"
  class=$(xprop -id "$id" WM_CLASS)
  [ "$class" = 'WM_CLASS(STRING) = "brevantw", "Brevantw"' ] || fail "selecting: $class"
  xprop -id "$id" _NET_WM_ICON | head -n1 | grep -q 'Icon (48 x 48)' ||
    fail "selecting: no icon of 48 by 48 on the window: $(xprop -id "$id" _NET_WM_ICON | head -n1)"
  xdotool windowfocus --sync "$id"

  # A drag across the banner row, from its first cell to past its end: PRIMARY at once, and
  # Ctrl+C puts the same on the clipboard.
  printf 'Brevant, Version 1.02 [BETA]' >"$work/expected"
  y=$(row_y 0)
  drag "$id" 1 "$y" $((cell_w * 20)) "$y" $((cell_w * 60)) "$y"
  selection_is primary "$work/expected" ||
    fail "selecting: PRIMARY after a drag over the banner is '$(selection_now primary)'"
  import -window root "$ARTEFACTS/window-selection.png"
  xdotool key ctrl+c
  selection_is clipboard "$work/expected" ||
    fail "selecting: the clipboard after Ctrl+C is '$(selection_now clipboard)'"

  # A triple click on a row of the list gives that reference; the long one comes whole from a
  # click on its second row.
  row=$(row_of "$dir/reference" second.htm)
  xdotool mousemove --window "$id" $((cell_w * 3)) "$(row_y "$row")" click --repeat 3 --delay 80 1
  printf 'second.htm' >"$work/expected"
  selection_is primary "$work/expected" ||
    fail "selecting: a triple click on second.htm gives '$(selection_now primary)'"
  row=$(row_of "$dir/reference" "$long")
  xdotool mousemove --window "$id" $((cell_w * 30)) "$(row_y $((row + 1)))" click --repeat 3 --delay 80 1
  printf '%s' "$long" >"$work/expected"
  selection_is primary "$work/expected" ||
    fail "selecting: a triple click on the long reference's second row gives '$(selection_now primary)'"

  # The whole list in one drag, from its first row to the end of its last.
  first=$(row_of "$dir/reference" http://example.org/first)
  last=$(row_of "$dir/reference" last.htm#end)
  drag "$id" 1 "$(row_y "$first")" $((cell_w * 40)) "$(row_y $((first + 2)))" \
    $((cell_w * 80 - 1)) "$(row_y "$last")"
  printf '%s\n%s\n%s\n%s' http://example.org/first second.htm "$long" last.htm#end >"$work/expected"
  selection_is primary "$work/expected" ||
    fail "selecting: a drag over the list gives '$(selection_now primary)'"
  xdotool key ctrl+Insert
  selection_is clipboard "$work/expected" ||
    fail "selecting: the clipboard after Ctrl+Insert is '$(selection_now clipboard)'"

  # The right button's menu: Select all (the second item) takes every row written. The keys
  # go to the menu once it shows on the screen.
  xdotool mousemove --window "$id" $((cell_w * 10)) "$(row_y 15)"
  import -window root "$work/no-menu.png"
  xdotool click 3
  view_is root "$work/no-menu.png" different || fail "selecting: the right button shows no menu"
  xdotool key Down Down Return
  tr -d '\r' <"$dir/reference" >"$work/expected"
  selection_is primary "$work/expected" ||
    fail "selecting: Select all gives '$(selection_now primary)'"

  # Ctrl+A selects all as the menu does, once a triple click has taken one row.
  row=$(row_of "$dir/reference" second.htm)
  xdotool mousemove --window "$id" $((cell_w * 3)) "$(row_y "$row")" click --repeat 3 --delay 80 1
  printf 'second.htm' >"$work/one-row"
  selection_is primary "$work/one-row" ||
    fail "selecting: a triple click after Select all gives '$(selection_now primary)'"
  xdotool key ctrl+a
  selection_is primary "$work/expected" || fail "selecting: Ctrl+A gives '$(selection_now primary)'"

  xdotool windowfocus --sync "$id"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = 0 ] || fail "selecting: exit status $status after Escape, expected 0"
fi

# -- -s shows the text in the window after the last message, and writes no file; with -8 the
# window shows the very same characters (the same picture), and both copy as UTF-8: the
# messages and the text of brevant -s, code page 437 decoded, without the blanks at line ends.
dir=$(new_case text)
printf '<html><body><h1>Caf\x82</h1><table border><tr><td>a</td><td>\xE0\xE1</td></tr></table></body></html>\r\n' \
  >"$dir/page.htm"
(cd "$dir" && "$BREVANT" -s page.htm >reference.text 2>reference.messages)
python3 - "$dir" "$work/expected" <<'PY'
import sys
d = sys.argv[1]
raw = open(d + '/reference.messages', 'rb').read() + open(d + '/reference.text', 'rb').read()
lines = raw.decode('cp437').split('\r\n')
open(sys.argv[2], 'wb').write('\n'.join(l.rstrip(' ') for l in lines).encode())
PY
for variant in plain utf8; do
  args=(-s page.htm)
  [ $variant = utf8 ] && args=(-8 -s page.htm)
  rm -f "$dir/PAGE.TXT"
  open_inactive_window "text $variant" "$dir" "${args[@]}" || continue
  measure_cells "$id" narrow || fail "text $variant: the window is not 80 by 25 cells beside a bar (${win_w}x${win_h})"
  xdotool windowfocus --sync "$id"
  xdotool mousemove --window "$id" $((cell_w * 10)) "$(row_y 5)" click 3
  sleep 0.3
  xdotool key Down Down Return
  selection_is primary "$work/expected" ||
    fail "text $variant: Select all gives '$(selection_now primary)'"
  xdotool mousemove --window "$id" $((cell_w * 70)) "$(row_y 24)" click 1  # the selection goes
  sleep 0.3
  import -window "$id" "$work/text-$variant.png"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = 0 ] || fail "text $variant: exit status $status after Escape, expected 0"
  [ -e "$dir/PAGE.TXT" ] && fail "text $variant: PAGE.TXT written under -s"
  [ -s "$dir/stdout" ] && fail "text $variant: brevantw wrote to standard output with a display"
done
if [ -f "$work/text-plain.png" ] && [ -f "$work/text-utf8.png" ]; then
  cp "$work/text-utf8.png" "$ARTEFACTS/window-text-utf8.png"
  [ "$(compare -metric AE "$work/text-plain.png" "$work/text-utf8.png" null: 2>&1)" = 0 ] ||
    fail "text: the window under -8 does not show what it shows without it"
fi

# -- A table 140 columns wide in the tree dump: the Right key brings its right border into the
# view, drawn as its left border was; Ctrl+plus makes the cells larger, Ctrl+0 gives them back.
dir=$(new_case wide)
python3 - "$dir/page.htm" <<'EOF'
import sys
w = 140
rows = [b'\xda' + b'\xc4' * (w - 2) + b'\xbf', b'\xb3' + b' ' * (w - 2) + b'\xb3',
        b'\xc0' + b'\xc4' * (w - 2) + b'\xd9']
open(sys.argv[1], 'wb').write(b'<html><body><pre>\r\n' + b'\r\n'.join(rows) + b'\r\n</pre></body></html>\r\n')
EOF
(cd "$dir" && "$BREVANT" -t -x page.htm >reference)
if open_inactive_window wide "$dir" -t -x page.htm; then
  measure_cells "$id" wide || fail "wide: the window is not 80 by 25 cells over the bars (${win_w}x${win_h})"
  opened_w=$win_w
  xdotool windowfocus --sync "$id"
  # The dump's line "   Text: " and the border: the left border in column 9, the right one in
  # column 148, the last of the widest row; scrolled right to the end it is the view's last.
  row=$(row_of "$dir/reference" "   Text: "$'\xB3'"$(printf ' %.0s' $(seq 138))"$'\xB3')
  y=$((row * cell_h))
  import -window "$id" "$work/wide-left.png"
  convert "$work/wide-left.png" -crop "${cell_w}x${cell_h}+$((cell_w * 9))+$y" +repage "$work/left-border.png"
  convert "$work/wide-left.png" -crop "${cell_w}x${cell_h}+$((cell_w * 79))+$y" +repage "$work/no-border.png"
  [ "$(compare -metric AE "$work/left-border.png" "$work/no-border.png" null: 2>&1)" != 0 ] ||
    fail "wide: the left border does not show before scrolling"
  xdotool key --repeat 100 --delay 5 Right
  right_border_shows() {
    import -window "$id" "$work/wide-right.png"
    convert "$work/wide-right.png" -crop "${cell_w}x${cell_h}+$((cell_w * 79))+$y" +repage "$work/right-border.png"
    [ "$(compare -metric AE "$work/left-border.png" "$work/right-border.png" null: 2>&1)" = 0 ]
  }
  settles right_border_shows || fail "wide: scrolled right, the view's last column is not the table's right border"
  cp "$work/wide-right.png" "$ARTEFACTS/window-wide-right.png"
  xdotool key --repeat 100 --delay 5 Left
  view_is "$id" "$work/wide-left.png" same || fail "wide: the Left key did not come back to column 0"

  xdotool key ctrl+plus
  wider_than_opened() { window_size "$id" && [ "$win_w" -gt "$opened_w" ]; }
  grown=
  settles wider_than_opened && grown=yes
  import -window "$id" "$work/larger.png"
  read -r shot_w shot_h < <(identify -format '%w %h' "$work/larger.png")
  [ -n "$grown" ] && [ "$shot_w" -gt "$opened_w" ] && [ $(((shot_w - BAR) % 80)) = 0 ] &&
    [ $(((shot_w - BAR) / 80)) -gt "$cell_w" ] ||
    fail "wide: Ctrl+plus left the window ${shot_w}x${shot_h} (it opened ${opened_w} wide, cells $cell_w)"
  xdotool key ctrl+0
  as_opened() { window_size "$id" && [ "$win_w" = "$opened_w" ]; }
  settles as_opened || fail "wide: Ctrl+0 left the window $win_w wide, it opened $opened_w"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = 0 ] || fail "wide: exit status $status after Escape, expected 0"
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
# The pointer is far from where the window opens: the box opens over the window, not under it.
xdotool mousemove 1010 750
start_window_run "$dir" -w page.htm
if id=$(wait_window '^Error$' "$run_pid"); then
  kill -0 "$run_pid" 2>/dev/null || fail "failure: the program ended before the box was dismissed"
  console=$(xdotool search --name '^brevantw$' | head -n1)
  box_over_window() {
    local X Y WIDTH HEIGHT cx cy
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    cx=$((X + WIDTH / 2))
    cy=$((Y + HEIGHT / 2))
    eval "$(xdotool getwindowgeometry --shell "$console" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    [ "$cx" -ge "$X" ] && [ "$cx" -lt $((X + WIDTH)) ] && [ "$cy" -ge "$Y" ] && [ "$cy" -lt $((Y + HEIGHT)) ]
  }
  [ -n "$console" ] && settles box_over_window ||
    fail "failure: the box ($(xdotool getwindowgeometry "$id" | tr '\n' ' ')) is not over the window ($(xdotool getwindowgeometry "$console" 2>&1 | tr '\n' ' '))"
  import -window root "$ARTEFACTS/window-failure.png"
  xdotool windowfocus --sync "$id"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = "$expected" ] || fail "failure: exit status $status, expected $expected"
else
  state="still running"
  kill -0 "$run_pid" 2>/dev/null || { wait "$run_pid"; state="ended with status $?"; }
  fail "failure: no message box titled Error; the program $state; stderr: $(cat "$dir/stderr")"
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
