# Shared by the hostile-input scripts: runs the real program on one input and checks that it
# ended in one of the ways the program defines. Source it with the script's own arguments: it
# sets exe from $1, makes a scratch folder that goes away at the end and works there, and sets
# failures to 0.
exe=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
#
# ends_cleanly NAME ARGS...: runs "$exe ARGS..." (the last argument is the source) with a
# time limit and passes when
#   - nothing went to standard error (a sanitizer's report would),
#   - status 0 ends standard output with "Program terminated normally.", status 1 with one of
#     the error endings' lines, any other status with its own "Runtime error NNN at" line,
#   - an output file written by a normal end ends with a whole line. (Its lines may hold a
#     raw LF or CR: a tag with an empty name is text, its characters stored raw.)
# Sets `status` and leaves the run's standard output in run.out.
ends_cleanly() {
  local name=$1
  shift
  local source=${!#} why=""
  timeout "${ENDS_TIME_LIMIT:-600}" "$exe" "$@" > run.out 2> run.err
  status=$?
  local last
  # The last console line, up to its CR LF: an escape's name in it may hold a line feed.
  last=$(python3 -c 'import sys; d = open("run.out", "rb").read(); print(d[:-2].split(b"\r\n")[-1].replace(b"\0", b"").decode("latin-1") if d.endswith(b"\r\n") else "(no CR LF at the end)")')
  if [ -s run.err ]; then
    why="standard error: $(head -c 2000 run.err)"
  elif [ $status -eq 124 ]; then
    why="no end within the time limit"
  elif [ $status -eq 0 ]; then
    [ "$last" = "Program terminated normally." ] || why="status 0 ends with '$last'"
  elif [ $status -eq 1 ]; then
    case $last in
      "Backtrack unsuccessful! Halting." | "Error - extra / somewhere" | \
        "malformed escape sequence, "* | "unknown escape sequence, "*) ;;
      *) why="status 1 ends with '$last'" ;;
    esac
  else
    case $last in
      "Runtime error $(printf %03d $status) at "*) ;;
      *) why="status $status ends with '$last'" ;;
    esac
  fi
  if [ -z "$why" ] && [ $status -eq 0 ] && ! printf '%s\n' "$@" | grep -qiE -- '^[-/]x$'; then
    local out=${source##*/}
    out=${out%%.*}
    out=${out^^}.TXT
    if [ ! -f "$out" ]; then
      why="no output file $out"
    elif [ -n "$(head -c 1 "$out")" ] && [ "$(tail -c 2 "$out" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
      why="$out does not end with CR LF"
    fi
  fi
  if [ -n "$why" ]; then
    echo "FAIL $name: $why"
    failures=$((failures + 1))
    return 1
  fi
  echo "ok   $name (status $status)"
}
