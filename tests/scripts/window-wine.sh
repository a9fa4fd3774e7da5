#!/usr/bin/env bash
# brevantw.exe under Wine on a virtual X server of its own: the window and its titles, the
# endings that leave it open and inactive and their exit statuses, -w and the output file
# against brevant.exe's, the text and a table's box lines drawn (read from screenshots), the
# clipboard after Ctrl+C, Ctrl+Insert, Ctrl+A and the right button's menu (Wine hands the
# program's Unicode text to X's CLIPBOARD, read back with xclip), the view keeping 25 rows
# beside the bar for wide rows, the font size, the icon, and the failure's message box over
# the window. Windows are found by title, keys typed and the mouse moved with xdotool; every
# wait polls for what it waits for until a deadline.
# Usage: window-wine.sh BREVANTW.EXE BREVANT.EXE WORK_DIR
# WORK_DIR (under build/) keeps the screenshots and the test's own Wine prefix (WORK_DIR/wine).
set -u

BREVANTW=$(realpath "$1")
BREVANT=$(realpath "$2")
WORK_DIR=$3
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINE_RUN=$ROOT/tests/wine/run
DEADLINE=60  # seconds before a window, a picture or an exit counts as missing (Wine's first start is slow)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

missing=
for tool in Xvfb xdotool import convert xclip xprop python3 wineserver; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "FAIL: the Windows window test needs Wine, an X server and its tools, not installed:$missing" \
       "(Debian: wine wine64 xvfb xdotool imagemagick xclip x11-utils python3)"
  exit 1
fi

mkdir -p "$WORK_DIR"
WORK_DIR=$(cd "$WORK_DIR" && pwd)
ARTEFACTS=$WORK_DIR
# A prefix of the test's own: its desktop process is started here with the X server's display,
# which is what hands the clipboard to X.
export WINEPREFIX=$WORK_DIR/wine
work=$(mktemp -d /tmp/brevant-wine-window-XXXXXX)
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null  # this prefix's processes only: the ones this test started
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# poll SECONDS COMMAND...: runs the command every tenth of a second until it succeeds or the
# seconds have passed.
poll() {
  local until=$(($(date +%s) + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$(date +%s)" -ge "$until" ] && return 1
    sleep 0.1
  done
}

# The server picks a free display itself and names it on descriptor 9 once it is ready.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
poll "$DEADLINE" test -s "$work/display" || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The prefix is made (or brought up) by a first run of the console program, which also says
# whether Wine runs Windows programs here at all.
if ! "$WINE_RUN" "$BREVANT" >"$work/first-run" 2>&1 || ! grep -q '^Brevant, Version' "$work/first-run"; then
  echo "FAIL: brevant.exe does not run under Wine: $(head -c 400 "$work/first-run")"
  exit 1
fi

# window_id PATTERN: prints the id of the first window whose title matches.
window_id() {
  local ids
  ids=$(xdotool search --name "$1" 2>/dev/null) || return 1
  [ -n "$ids" ] && echo "$ids" | head -n1
}
wait_window() { poll "$DEADLINE" window_id "$1" >/dev/null && window_id "$1"; }

# Waits for a background run of this shell to end; sets status to its exit status, or "hung".
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_exit() {
  if poll "$DEADLINE" ended "$1"; then
    wait "$1"
    status=$?
  else
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    status=hung
  fi
}

# A fresh directory holding page.htm.
new_case() {
  local dir="$work/$1"
  mkdir -p "$dir"
  printf '<html><body><h1>Window</h1><p>Text \xC4\xB3 <b>bold</b></p></body></html>\r\n' \
    >"$dir/page.htm"
  echo "$dir"
}

# Starts brevantw.exe in the case directory; sets run_pid.
start_window_run() {
  local dir=$1
  shift
  (cd "$dir" && exec "$WINE_RUN" "$BREVANTW" "$@" >"$dir/stdout" 2>"$dir/stderr") &
  run_pid=$!
}

# Starts brevantw.exe and waits for its inactive window; sets run_pid and id, or reports the
# run and returns 1. open_inactive_window NAME DIR ARGS...
open_inactive_window() {
  local name=$1 dir=$2
  shift 2
  start_window_run "$dir" "$@"
  id=$(wait_window '^\(Inactive brevantw\)$') && return 0
  local state="still running"
  ended "$run_pid" && { wait "$run_pid"; state="ended with status $?"; }
  fail "$name: no window titled (Inactive brevantw); the program $state; stderr: $(head -c 400 "$dir/stderr")"
  kill "$run_pid" 2>/dev/null
  return 1
}

# Gives the window the keyboard: X's focus, and a click in its top-left corner (which selects
# nothing) for Wine to take it as the active window.
focus() {
  xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" 1 1 click 1
}

# Closes the inactive window with a key and checks the exit status. close_with KEY NAME STATUS
close_with() {
  focus "$id"
  xdotool key "$1"
  wait_exit "$run_pid"
  [ "$status" = "$3" ] || fail "$2: exit status $status after $1, expected $3"
}

# Sets win_x, win_y, win_w and win_h to the window's place and size (its view and scroll bars).
window_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# The pixels dark enough to be text in a rectangle of a picture: dark_pixels FILE W H X Y
dark_pixels() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -colorspace Gray -threshold 50% -negate \
    -format '%[fx:round(mean*w*h)]' info:
}

# clipboard_is FILE: the clipboard holds the file's bytes (Wine gives its lines without CR).
clipboard_is() { xclip -o -selection clipboard >"$work/clipboard" 2>/dev/null && cmp -s "$work/clipboard" "$1"; }
clipboard_now() { xclip -o -selection clipboard 2>&1 | head -c 400; }

# The row of a line of brevant.exe's standard output (given without its CR LF) in the window,
# counting two or more rows for a line longer than a row of 255 cells.
row_of() {
  tr -d '\r' <"$1" | LC_ALL=C awk -v want="$2" '
    index($0, want) == 1 { print row; found = 1; exit }
    { row += length($0) > 255 ? int((length($0) + 254) / 255) : 1 }
    END { if (!found) exit 1 }'
}

# -- A normal end with -w closes the window and exits 0; the output matches brevant.exe's.
dir=$(new_case closes)
ref=$(new_case reference)
(cd "$ref" && "$WINE_RUN" "$BREVANT" page.htm >stdout)
start_window_run "$dir" -w page.htm
wait_exit "$run_pid"
[ "$status" = 0 ] || fail "-w: exit status $status, expected 0"
if [ ! -f "$dir/PAGE.TXT" ]; then
  fail "-w: PAGE.TXT not written"
elif ! cmp -s "$dir/PAGE.TXT" "$ref/PAGE.TXT"; then
  fail "-w: PAGE.TXT differs from brevant.exe's"
fi
[ -s "$dir/stdout" ] && fail "-w: brevantw.exe wrote to standard output: $(head -c 200 "$dir/stdout")"
window_id brevantw >/dev/null && fail "-w: a brevantw window is still there"

# -- Without -w the window stays, inactive, until Escape or Alt+F4; after an error too.
dir=$(new_case no-w)
if open_inactive_window no-w "$dir" page.htm; then
  ended "$run_pid" && fail "no -w: the program ended without waiting for the user"
  cmp -s "$dir/PAGE.TXT" "$ref/PAGE.TXT" || fail "no -w: PAGE.TXT differs from brevant.exe's"
  close_with Escape no-w 0
fi
dir=$(new_case missing-file)
if open_inactive_window missing-file "$dir" -w nope.htm; then
  close_with alt+F4 missing-file 1
fi

# -- With -s the text comes into the window after the run's last message: copied whole, it is
# brevant.exe's messages (on standard error there) and then its text, as UTF-8.
dir=$(new_case text)
(cd "$dir" && "$WINE_RUN" "$BREVANT" -s page.htm >text 2>messages)
if open_inactive_window text "$dir" -s page.htm; then
  [ -e "$dir/PAGE.TXT" ] && fail "-s: a file was written"
  cat "$dir/messages" "$dir/text" | tr -d '\r' | iconv -f CP437 -t UTF-8 >"$work/expected"
  focus "$id"
  xdotool key ctrl+a ctrl+c
  poll "$DEADLINE" clipboard_is "$work/expected" ||
    fail "-s: the clipboard after Ctrl+A and Ctrl+C is '$(clipboard_now)'"
  close_with Escape text 0
fi

# -- The text: the banner row is drawn (dark pixels in its cells, none past its end), the
# cells measured from the window's size (80 by 25 beside a vertical bar), the icon, and copies.
dir=$(new_case selecting)
printf '<html><body><p><a href="http://example.org/first">one</a> <a href="second.htm">two</a></p></body></html>\r\n' \
  >"$dir/page.htm"
(cd "$dir" && "$WINE_RUN" "$BREVANT" -u -x page.htm >reference)
cell_w=0
cell_h=0
if open_inactive_window selecting "$dir" -u -x page.htm; then
  window_geometry "$id"
  cell_w=$((win_w / 80))
  cell_h=$((win_h / 25))
  bar=$((win_w - cell_w * 80))
  if [ "$cell_w" -lt 4 ] || [ $((cell_h * 25)) != "$win_h" ] || [ "$bar" -lt 8 ] || [ "$bar" -gt 32 ]; then
    fail "selecting: the window (${win_w}x${win_h}) is not 80 by 25 cells beside a scroll bar"
  fi
  xprop -id "$id" _NET_WM_ICON | head -n1 | grep -q 'Icon (' ||
    fail "selecting: the window shows no icon: $(xprop -id "$id" _NET_WM_ICON | head -c 100)"
  focus "$id"
  shot="$ARTEFACTS/wine-window-text.png"
  drawn() {
    import -window root "$shot" &&
      [ "$(dark_pixels "$shot" $((cell_w * 28)) "$cell_h" "$win_x" "$win_y")" -gt $((cell_w * cell_h)) ] &&
      [ "$(dark_pixels "$shot" $((cell_w * 40)) "$cell_h" $((win_x + cell_w * 40)) "$win_y")" = 0 ]
  }
  poll "$DEADLINE" drawn || fail "selecting: the banner row is not drawn (see $shot)"

  # A drag across the banner row, from its first cell to past its end, and Ctrl+C.
  printf 'Brevant, Version 1.02 [BETA]' >"$work/expected"
  y=$((cell_h / 2))
  xdotool mousemove --window "$id" 1 "$y" mousedown 1 mousemove --window "$id" $((cell_w * 20)) "$y" \
    mousemove --window "$id" $((cell_w * 60)) "$y" mouseup 1
  xdotool key ctrl+c
  poll "$DEADLINE" clipboard_is "$work/expected" ||
    fail "selecting: the clipboard after a drag over the banner and Ctrl+C is '$(clipboard_now)'"

  # A triple click on a row of the list selects the line; Ctrl+Insert copies it.
  row=$(row_of "$dir/reference" second.htm) || fail "selecting: no second.htm in the reference"
  printf 'second.htm' >"$work/expected"
  xdotool mousemove --window "$id" $((cell_w * 3)) $((row * cell_h + cell_h / 2)) click --repeat 3 --delay 80 1
  xdotool key ctrl+Insert
  poll "$DEADLINE" clipboard_is "$work/expected" ||
    fail "selecting: the clipboard after a triple click and Ctrl+Insert is '$(clipboard_now)'"

  # Ctrl+A selects every row written; the menu's Select all (its key A) does too.
  tr -d '\r' <"$dir/reference" >"$work/expected"
  xdotool key ctrl+a ctrl+c
  poll "$DEADLINE" clipboard_is "$work/expected" ||
    fail "selecting: the clipboard after Ctrl+A and Ctrl+C is '$(clipboard_now)'"
  printf 'x' | xclip -selection clipboard
  xdotool mousemove --window "$id" 1 1 click 1  # one click selects nothing
  xdotool mousemove --window "$id" $((cell_w * 10)) $((cell_h * 15)) click 3
  xdotool key a
  xdotool key ctrl+c
  poll "$DEADLINE" clipboard_is "$work/expected" ||
    fail "selecting: the clipboard after the menu's Select all and Ctrl+C is '$(clipboard_now)'"
  close_with Escape selecting 0
fi

# -- A table of single and double lines drawn as lines that meet: one text of the tree dump,
# 1024 characters that wrap at 255 cells so that its five rows lie under one another from
# column 9. The rows are wider than the view: the bar for columns shows below 25 rows.
dir=$(new_case box)
python3 - "$dir/page.htm" <<'EOF'
import sys
rows = [b'\xc9' + b'\xcd' * 10 + b'\xd1' + b'\xcd' * 11 + b'\xbb',  # ╔══╤══╗
        b'\xba Double   \xb3 single    \xba',                         # ║  │  ║
        b'\xc7' + b'\xc4' * 10 + b'\xc5' + b'\xc4' * 11 + b'\xb6',   # ╟──┼──╢
        b'\xba left     \xb3 right     \xba',
        b'\xc8' + b'\xcd' * 10 + b'\xcf' + b'\xcd' * 11 + b'\xbc']   # ╚══╧══╝
text = rows[0] + b' ' * (255 - 9 - 24)
for r in rows[1:-1]:
    text += b' ' * 9 + r + b' ' * (255 - 9 - 24)
text += b' ' * 9 + rows[-1]
open(sys.argv[1], 'wb').write(b'<html><body><pre>' + text + b'</pre></body></html>\r\n')
EOF
(cd "$dir" && "$WINE_RUN" "$BREVANT" -t -x page.htm >reference)
if [ "$cell_h" -gt 0 ] && open_inactive_window box "$dir" -t -x page.htm; then
  top=$(row_of "$dir/reference" "   Text: "$'\xC9')
  # lines_meet CELL_W CELL_H SHOT: the box's borders run unbroken through every cell they
  # cross, in the picture of the screen.
  lines_meet() {
    window_geometry "$id"
    import -window root "$3" || return 1
    convert "$3" -crop "$(($1 * 24))x$(($2 * 5))+$((win_x + $1 * 9))+$((win_y + top * $2))" \
      +repage -colorspace Gray -compress none pgm:"$work/box.pgm" || return 1
    python3 - "$work/box.pgm" "$1" "$2" <<'EOF'
import sys
words = open(sys.argv[1]).read().split()
w, h, cw, ch = int(words[1]), int(words[2]), int(sys.argv[2]), int(sys.argv[3])
dark = [[int(v) < 128 for v in words[4 + y * w:4 + (y + 1) * w]] for y in range(h)]
def rows_across(y0, y1, x0, x1):  # pixel rows of cell rows y0..y1 dark from x0 to x1
    return sum(all(dark[y][x0:x1]) for y in range(y0, y1))
def columns_down(x0, x1, y0, y1):
    return sum(all(dark[y][x] for y in range(y0, y1)) for x in range(x0, x1))
checks = {
    'top border (two lines between its corners)': rows_across(0, ch, cw, 23 * cw) >= 2,
    'bottom border': rows_across(4 * ch, 5 * ch, cw, 23 * cw) >= 2,
    'middle rule (one line between the borders)': rows_across(2 * ch, 3 * ch, cw, 23 * cw) >= 1,
    'left border (two lines down between its corners)': columns_down(0, cw, ch, 4 * ch) >= 2,
    'right border': columns_down(23 * cw, 24 * cw, ch, 4 * ch) >= 2,
    'middle column (one line between the borders)': columns_down(11 * cw, 12 * cw, ch, 4 * ch) >= 1,
}
bad = [name for name, ok in checks.items() if not ok]
if bad:
    print('; '.join(bad))
    sys.exit(1)
EOF
  }
  shot="$ARTEFACTS/wine-window-box.png"
  poll "$DEADLINE" lines_meet "$cell_w" "$cell_h" "$shot" >"$work/box-check" ||
    fail "box: the table's lines do not meet: $(tail -n1 "$work/box-check") (see $shot)"
  window_geometry "$id"
  below=$((win_h - cell_h * 25))
  [ "$below" -ge 8 ] && [ "$below" -le 32 ] ||
    fail "box: beside the bar for wide rows the window is $win_h high, not 25 rows of $cell_h and a bar"

  # Ctrl+plus makes the cells larger and the window with them, the lines still meeting;
  # Ctrl+0 gives the size back.
  opened_w=$win_w
  focus "$id"
  xdotool key ctrl+plus
  wider() { window_geometry "$id"; [ "$win_w" -gt "$opened_w" ]; }
  if poll "$DEADLINE" wider; then
    larger_w=$(((win_w - bar) / 80))
    larger_h=$(((win_h - below) / 25))
    shot="$ARTEFACTS/wine-window-box-larger.png"
    poll "$DEADLINE" lines_meet "$larger_w" "$larger_h" "$shot" >"$work/box-check" ||
      fail "box: in cells of ${larger_w}x$larger_h the lines do not meet: $(tail -n1 "$work/box-check") (see $shot)"
  else
    fail "box: Ctrl+plus left the window $win_w wide (it opened $opened_w wide)"
  fi
  xdotool key ctrl+0
  as_opened() { window_geometry "$id"; [ "$win_w" = "$opened_w" ]; }
  poll "$DEADLINE" as_opened || fail "box: Ctrl+0 left the window $win_w wide, it opened $opened_w wide"
  close_with Escape box 0
fi

# -- Scroll-back: a tree dump longer than the window (forty lines of a PRE and their line
# breaks, one of them 300 characters wide) shows its end; Home and the wheel move the view, End
# and the wheel come back.
dir=$(new_case scrolling)
{
  printf '<html><body><pre>'
  for n in $(seq 40); do printf 'line %s\r\n' "$n"; done
  printf 'W%.0s' $(seq 300)
  printf '</pre></body></html>\r\n'
} >"$dir/page.htm"
if open_inactive_window scrolling "$dir" -t -x page.htm; then
  # The picture to compare with is the view once two pictures of it in a row are the same.
  settled() {
    import -window "$id" "$work/view.png" || return 1
    [ -f "$work/end.png" ] && [ "$(compare -metric AE "$work/end.png" "$work/view.png" null: 2>&1)" = 0 ] && return 0
    mv "$work/view.png" "$work/end.png"
    return 1
  }
  poll "$DEADLINE" settled || fail "scrolling: the view did not settle"
  view_is() {  # view_is same|different
    import -window "$id" "$work/view.png" || return 1
    local pixels
    pixels=$(compare -metric AE "$work/end.png" "$work/view.png" null: 2>&1)
    if [ "$1" = same ]; then [ "$pixels" = 0 ]; else [ "$pixels" != 0 ]; fi
  }
  focus "$id"
  xdotool key Home
  poll "$DEADLINE" view_is different || fail "scrolling: Home did not move the view"
  xdotool key End
  poll "$DEADLINE" view_is same || fail "scrolling: End did not come back to the last row"
  xdotool mousemove --window "$id" 50 50 click 4
  poll "$DEADLINE" view_is different || fail "scrolling: the wheel did not move the view"
  xdotool click 5
  poll "$DEADLINE" view_is same || fail "scrolling: the wheel did not come back"
  # The rows of 255 cells are wider than the view: Right and Shift with the wheel move it
  # sideways, Left and the wheel's other way come back.
  xdotool key Right
  poll "$DEADLINE" view_is different || fail "scrolling: Right did not move the view"
  xdotool key Left
  poll "$DEADLINE" view_is same || fail "scrolling: Left did not come back"
  xdotool keydown shift click 5 keyup shift
  poll "$DEADLINE" view_is different || fail "scrolling: Shift and the wheel did not move the view"
  xdotool keydown shift click 4 keyup shift
  poll "$DEADLINE" view_is same || fail "scrolling: Shift and the wheel did not come back"
  close_with Escape scrolling 0
fi

# -- A run-time failure: a message box titled Error over the console window, and the
# failure's number as the exit status. Creating the output file fails when its name is taken
# by a folder.
dir=$(new_case failure)
mkdir "$dir/PAGE.TXT"
ref=$(new_case failure-reference)
mkdir "$ref/PAGE.TXT"
(cd "$ref" && "$WINE_RUN" "$BREVANT" page.htm >stdout)
expected=$?
[ "$expected" -gt 1 ] || fail "failure: brevant.exe's own status is $expected, not a failure's"
start_window_run "$dir" -w page.htm
if box=$(wait_window '^Error$'); then
  ended "$run_pid" && fail "failure: the program ended before the box was dismissed"
  import -window root "$ARTEFACTS/wine-window-failure.png"
  if console=$(window_id '^brevantw$'); then
    window_geometry "$box"
    middle_x=$((win_x + win_w / 2))
    middle_y=$((win_y + win_h / 2))
    window_geometry "$console"
    [ "$middle_x" -ge "$win_x" ] && [ "$middle_x" -lt $((win_x + win_w)) ] &&
      [ "$middle_y" -ge "$win_y" ] && [ "$middle_y" -lt $((win_y + win_h)) ] ||
      fail "failure: the box (middle $middle_x,$middle_y) is not over the console window"
  else
    fail "failure: no console window under the box"
  fi
  xdotool windowfocus --sync "$box"
  xdotool key Escape
  wait_exit "$run_pid"
  [ "$status" = "$expected" ] || fail "failure: exit status $status, expected $expected"
else
  fail "failure: no message box titled Error"
  kill "$run_pid" 2>/dev/null
fi
window_id Inactive >/dev/null && fail "failure: a window waits after the box"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Windows window checks passed; screenshots in $ARTEFACTS"
