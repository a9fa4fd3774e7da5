#!/usr/bin/env bash
# Today's pages (-e) on the HTML that Debian packages install under /usr/share/doc: none may end
# in an error; the share of words kept against w3m -dump is printed, not judged. With fewer
# than 300 pages on the machine, installs documentation packages with HTML manuals first (as
# root; otherwise it checks what there is). Usage: slow-real-pages.sh BREVANT
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
install() {
  [ "$(id -u)" -eq 0 ] || return 0
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" > /dev/null 2>&1 ||
    { apt-get update -qq > /dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" > /dev/null 2>&1; } || true
}
command -v w3m > /dev/null || install w3m
command -v w3m > /dev/null || { echo "real pages: w3m is not installed"; exit 1; }
pages=$(find /usr/share/doc -type f \( -name '*.html' -o -name '*.htm' \) | wc -l)
if [ "$pages" -lt 300 ]; then
  install python3-doc debian-reference-en debian-faq gettext-doc cmake-doc glibc-doc
fi
python3 "$here/real_pages.py" "$exe" --jobs 2 --worst 5
