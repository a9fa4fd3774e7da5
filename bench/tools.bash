# Shared by the benchmark scripts: makes sure the tools and pages they need are there,
# installing the missing Debian packages when run as root, and builds the release preset.
# Source it.
# need_tools COMMAND:PACKAGE ...: the package that brings each command.
need_tools() {
  local need=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" > /dev/null || need+=("${pair#*:}")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  install_packages "${need[@]}"
}

# install_packages PACKAGE ...: as root, apt-get install (updating the lists first if the
# install fails on stale ones); otherwise the command to run, and stop.
install_packages() {
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" > /dev/null 2>&1 ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" > /dev/null; }
  else
    echo "missing packages; install them with: sudo apt-get install -y $*" >&2
    exit 1
  fi
}

# need_doc_pages N: at least N HTML pages under /usr/share/doc, for the benchmark of real
# pages; with fewer, installs the Python documentation (some five hundred pages).
need_doc_pages() {
  local found
  found=$(find /usr/share/doc -type f -name '*.html' | wc -l)
  [ "$found" -ge "$1" ] || install_packages python3-doc
}

build_release() {
  cmake --preset release > /dev/null
  cmake --build --preset release -j 6 > /dev/null
}
