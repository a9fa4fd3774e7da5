# Shared by the benchmark scripts: makes sure the tools they run are there, installing the
# missing Debian packages when run as root, and builds the release preset. Source it.
# need_tools COMMAND:PACKAGE ...: the package that brings each command.
need_tools() {
  local need=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" > /dev/null || need+=("${pair#*:}")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}" > /dev/null
  else
    echo "missing tools; install them with: sudo apt-get install -y ${need[*]}" >&2
    exit 1
  fi
}

build_release() {
  cmake --preset release > /dev/null
  cmake --build --preset release > /dev/null
}
